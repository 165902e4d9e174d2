#!/usr/bin/env bash
# Sets up a Debian 12 machine, then builds and runs every test of the three
# host builds: x86_64, i386 (the device's word size) and ASan+UBSan, and then
# every check under scripts/checks/ in name order (each prints its figures).
# A check that exits 77 is skipped, having said why; the run fails when a
# build, a test or a check fails, after the remaining checks have run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for preset in x86_64 i386 asan; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
passed=() skipped=() failed=()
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
echo "checks: ${#passed[@]} passed, ${#failed[@]} failed, ${#skipped[@]} skipped"
[ ${#failed[@]} -eq 0 ]
