#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The benchmark runs and prints its table: one short round, every operation
# once. It asserts nothing about time; scripts/bench.sh takes the figures.
# Skipped (77) when scripts/bench.sh cannot be root, with its reason.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
output=$(scripts/bench.sh --benchmark_repetitions=1 --benchmark_min_time=0.001) || status=$?
[ -z "$output" ] || echo "$output"
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || { echo "bench smoke: the benchmark exited $status" >&2; exit 1; }
for place in tmpfs disk; do
  grep -q "^$place (" <<<"$output" || { echo "bench smoke: no $place table" >&2; exit 1; }
done
if grep -q '(no run)' <<<"$output"; then
  echo "bench smoke: an operation or its floor did not run" >&2
  exit 1
fi
