#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: sets up a Debian 12 machine, builds the library and the
# trellane tool, and drives a fresh device root with the tool: records a few
# results, cuts the Test NV short, watches the next read rebuild it from the
# History NV in its scratch copy (the tool says so on stderr), rebuilds the
# root's own with recover, and ends with show. Then the
# example daemon step, for C developers, in a root of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target trellane_tool trellane_example -j "$(nproc)" >/dev/null
tool=build/x86_64/tools/trellane/trellane

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/device
mkdir -p "$root/efs/imei" "$root/system/csc"
printf 'XAA' >"$root/system/csc/sales_code.dat"
export TRELLANE_SYSROOT=$root
echo "device root: $root (stands for / on the device; TRELLANE_SYSROOT names it)"

# Each step as typed, then what the tool printed: the answer (stdout), then
# what the library restored or rebuilt, in the tool's words (stderr).
step() {
  echo
  echo "\$ trellane $*"
  "$tool" "$@" 2>&1 || echo "(exit status $?)"
}

step init
step record 12 P
step record 13 f
step record 45 P
echo
echo "\$ truncate -s 100 \$TRELLANE_SYSROOT/efs/FactoryApp/test_nv   # a Test NV cut short"
truncate -s 100 "$root/efs/FactoryApp/test_nv"
step get 45
step recover
step show

echo
echo "The example daemon step (examples/record_result.c) in a fresh root:"
export TRELLANE_SYSROOT=$work/example
mkdir -p "$TRELLANE_SYSROOT/efs"
build/x86_64/examples/trellane_example 2>&1
