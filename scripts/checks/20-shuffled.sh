#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every GoogleTest binary of the x86_64 build once more, all its tests in
# one process and in a random order: ctest gives each test a process of its
# own, so a test that leans on what another left behind (a property, the
# environment, liblog's logger) fails only here. TRELLANE_SHUFFLE_SEED
# repeats an order.
set -euo pipefail
# shellcheck source=scripts/lib/gtest.sh
source "$(dirname "$0")/../lib/gtest.sh"
cd "$(dirname "$0")/../.."
seed=${TRELLANE_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
binaries=0
tests=0
for binary in build/x86_64/tests/*_tests; do
  [ -x "$binary" ] || continue
  if ! output=$("$binary" --gtest_shuffle --gtest_random_seed="$seed" 2>&1); then
    grep -E '^\[  FAILED  \]|Failure|Expected|Which is|actual' <<<"$output" | head -40
    echo "FAIL: $binary in shuffled order; repeat with TRELLANE_SHUFFLE_SEED=$seed $0" >&2
    exit 1
  fi
  passed=$(gtest_passed <<<"$output")
  echo "$(basename "$binary"): ${passed:-0} tests passed in shuffled order"
  binaries=$((binaries + 1))
  tests=$((tests + ${passed:-0}))
done
[ "$binaries" -gt 0 ] || { echo "no test binaries under build/x86_64/tests" >&2; exit 1; }
echo "shuffled with seed $seed: $tests tests in $binaries binaries passed"
