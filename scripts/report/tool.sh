# SPDX-License-Identifier: Apache-2.0
# Sourced by the report's scripts: sets tool to the x86_64 build's trellane,
# building it first when it is missing, and work to a fresh directory that
# is removed on exit.
tool=build/x86_64/tools/trellane/trellane
if [ ! -x "$tool" ]; then
  cmake --preset x86_64 >/dev/null
  cmake --build --preset x86_64 --target trellane_tool -j 4 >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
