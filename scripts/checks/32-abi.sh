#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The exported interface against its baselines under abi/: the x86_64 and i386
# libraries that scripts/test.sh built must show no change that abidiff
# reports. Then the check proves itself: a copy of the sources with a changed
# parameter of LogPrintUart, then of RecoverTestNVByUsingHistNV, is built in a
# temporary directory and must fail the same comparison, naming the function.
# Refresh the baselines with scripts/abi-refresh.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/abi/abi.sh
source scripts/abi/abi.sh
start=$SECONDS

for preset in "${ABI_PRESETS[@]}"; do
  library=$(abi_library "$preset")
  [ -e "$library" ] || { echo "no $library: build the $preset preset first" >&2; exit 1; }
  if ! report=$(abi_compare "$(abi_baseline "$preset")" "$library"); then
    echo "$report"
    echo "FAIL: $preset: the exported interface differs from $(abi_baseline "$preset")." >&2
    echo "If the change is meant, run scripts/abi-refresh.sh and commit the baselines." >&2
    exit 1
  fi
  echo "$preset: $(grep -c '<elf-symbol' "$(abi_baseline "$preset")") exported symbols match $(abi_baseline "$preset")"
done

# The self-test edits a copy: each edit gives the function a leading int
# parameter, with a macro that keeps the library's own calls compiling.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$copy"

# edit_and_check NAME HEADER_FROM HEADER_TO DEFINITION_REGEX DEFINITION_TO
edit_and_check() {
  local name=$1 definition
  definition=$(grep -rlE "$4" "$copy/src")
  [ -n "$definition" ] || { echo "self-test: no definition of $name matches '$4'" >&2; exit 1; }
  cp "$definition" "$definition.orig"
  cp "$copy/include/trellane.h" "$copy/include/trellane.h.orig"
  sed -i -E "s/$4/$5/" "$definition"
  python3 - "$copy/include/trellane.h" "$2" "$3" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path).read()
if old not in text:
    sys.exit("self-test: the header no longer declares: " + old)
open(path, "w").write(text.replace(old, new))
PY
  cmake -S "$copy" -B "$copy/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLANE_BUILD_TESTS=OFF \
    -DTRELLANE_BUILD_EXAMPLES=OFF -DTRELLANE_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$copy/build" --target trellane -j "$(nproc)" >/dev/null
  local report status=0
  report=$(cd "$copy" && abi_compare "$OLDPWD/$(abi_baseline x86_64)" build/libtrellane.so) || status=$?
  mv "$definition.orig" "$definition"
  mv "$copy/include/trellane.h.orig" "$copy/include/trellane.h"
  if [ "$status" -eq 0 ] || ! grep -q "$name" <<<"$report"; then
    echo "$report"
    echo "FAIL: the check let a changed parameter of $name pass (abidiff status $status)" >&2
    exit 1
  fi
  echo "self-test: a changed parameter of $name fails the check (abidiff status $status):"
  grep -E "^  \[C\]|parameter" <<<"$report" | sed 's/^/    /'
}

edit_and_check LogPrintUart \
  'void LogPrintUart(const char* format, ...) TRELLANE_PRINTF(1, 2);' \
  'void LogPrintUart(int channel, const char* format, ...) TRELLANE_PRINTF(2, 3);
#define LogPrintUart(...) (LogPrintUart)(0, __VA_ARGS__)' \
  '^void LogPrintUart\(const char\* format, \.\.\.\) \{' \
  'void (LogPrintUart)(int, const char* format, ...) {'
edit_and_check RecoverTestNVByUsingHistNV \
  'void RecoverTestNVByUsingHistNV(void);' \
  'void RecoverTestNVByUsingHistNV(int attempts);
#define RecoverTestNVByUsingHistNV() (RecoverTestNVByUsingHistNV)(0)' \
  '^void RecoverTestNVByUsingHistNV\((void)?\) \{' \
  'void (RecoverTestNVByUsingHistNV)(int) {'
echo "abi check: $((SECONDS - start)) s"
