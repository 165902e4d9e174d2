#!/usr/bin/env bash
# Sets up a Debian 12 machine, then builds and runs every test of the three
# host builds: x86_64, i386 (the device's word size) and ASan+UBSan, and then
# every check under scripts/checks/ in name order (each prints its figures).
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
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "=== $(basename "$check" .sh)"
  "$check"
done
