#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the library and runs the example daemon
# step in a fresh sysroot, then shows the files it left there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target trellane_example -j "$(nproc)" >/dev/null

sysroot=$(mktemp -d)
trap 'rm -rf "$sysroot"' EXIT
mkdir -p "$sysroot/efs"
echo "sysroot: $sysroot (stands for / on the device)"
TRELLANE_SYSROOT="$sysroot" build/x86_64/examples/trellane_example 2>"$sysroot/log"
echo
echo "log (liblog's host logger and the UART, both on standard error):"
cat "$sysroot/log"
echo
for file in "$sysroot"/efs/FactoryApp/*; do
  printf '%s (%s bytes, mode %s, owner %s):\n' "${file#"$sysroot"}" "$(stat -c %s "$file")" \
    "$(stat -c %a "$file")" "$(stat -c %u:%g "$file")"
  cat "$file"
  echo
done
