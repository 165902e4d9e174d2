#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (the fuzz preset) and runs each for
# FUZZ_SECONDS (20 by default) from its seed corpus in fuzz/corpus/<target>/.
# A crash, a sanitizer report or a broken invariant fails the check; the input
# that did it is printed in base64 with the command that replays it.
set -euo pipefail
# As the test programs do, in a user namespace when not root; else skipped (77).
# shellcheck source=scripts/lib/userns.sh
source "$(dirname "$0")/../lib/userns.sh"
rerun_as_root "$@"
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
work=$(mktemp -d /dev/shm/trellane-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT

failed=0
total=0
for fuzzer in build/fuzz/fuzz/*_fuzzer; do
  target=$(basename "$fuzzer")
  seeds=fuzz/corpus/$target
  if [ ! -d "$seeds" ]; then
    echo "$target: no seed corpus in $seeds"
    failed=1
    continue
  fi
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  status=0
  # New inputs go to the scratch corpus; the committed seeds are only read.
  TMPDIR=$dir/tmp "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$seeds" >"$dir/log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  found=$(ls "$dir/corpus" | wc -l)
  total=$((total + ${executions:-0}))
  echo "$target: ${executions:-no} executions in $seconds s, $(ls "$seeds" | wc -l) seeds," \
    "$found new inputs, exit $status"
  if [ "$status" -ne 0 ] || [ -n "$(ls "$dir/artifacts")" ]; then
    failed=1
    grep -v '^INFO:\|^#[0-9]' "$dir/log" | head -80
    for artifact in "$dir"/artifacts/*; do
      [ -e "$artifact" ] || continue
      echo "input $(basename "$artifact") (base64; replay: base64 -d >input, then $fuzzer input):"
      base64 "$artifact"
    done
  fi
done
echo "fuzz: $total executions over $(ls -d build/fuzz/fuzz/*_fuzzer | wc -l) targets," \
  "$([ $failed -eq 0 ] && echo passed || echo FAILED)"
exit "$failed"
