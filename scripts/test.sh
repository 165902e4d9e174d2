#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up a Debian 12 machine, then builds and runs every test of the three
# host builds: x86_64, i386 (the device's word size) and ASan+UBSan, and then
# every check under scripts/checks/ in name order (each prints its figures).
# Everything runs even after something has failed: a build that does not
# build, or whose tests fail, fails; a check fails on any exit but 0 and 77,
# which is skipped, having said why. ctest's skipped tests are listed with
# why. The last line counts the builds and checks passed, failed and
# skipped; the run exits non-zero when any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/ctest.sh
source scripts/lib/ctest.sh
passed=() skipped=() failed=()
started=$SECONDS
if ! scripts/setup.sh; then
  failed+=("setup")
fi
jobs=$(nproc)
for preset in x86_64 i386 asan; do
  echo "=== $preset"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
    failed+=("$preset (build)")
    continue
  fi
  output=$(mktemp)
  status=0
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$output" || status=$?
  ctest_skip_reasons "build/$preset" <"$output"
  rm -f "$output"
  if [ "$status" -eq 0 ]; then
    passed+=("$preset")
  else
    failed+=("$preset (tests)")
  fi
done
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  name=$(basename "$check" .sh)
  echo "=== $name"
  status=0
  "$check" || status=$?
  case $status in
    0) passed+=("$name") ;;
    77) skipped+=("$name") ;;
    *) failed+=("$name (exit $status)") ;;
  esac
done
[ ${#skipped[@]} -eq 0 ] || echo "skipped: ${skipped[*]}"
[ ${#failed[@]} -eq 0 ] || echo "failed: ${failed[*]}"
echo "took $((SECONDS - started)) s on $jobs cores"
echo "checks: ${#passed[@]} passed, ${#failed[@]} failed, ${#skipped[@]} skipped"
[ ${#failed[@]} -eq 0 ]
