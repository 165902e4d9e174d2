# SPDX-License-Identifier: Apache-2.0
# The ABI baseline's dump and comparison, sourced by scripts/abi-refresh.sh and
# scripts/checks/32-abi.sh so that both see the library the same way.
#
# Only the exported interfaces are dumped: a default dump leaves LogPrintUart
# and RecoverTestNVByUsingHistNV as bare symbols, whose parameters then change
# unnoticed. Locations and paths are left out, so that the baseline changes
# only with the interface.

# The presets whose library has a baseline, and where each baseline lives.
ABI_PRESETS=(x86_64 i386)
abi_baseline() { echo "abi/libtrellane.$1.abi"; }
abi_library() { echo "build/$1/libtrellane.so"; }

# abi_dump LIBRARY OUT [SOURCE_DIR]: SOURCE_DIR (the working directory by
# default) is cut from the translation units' paths.
abi_dump() {
  local source_dir=${3:-$PWD}
  abidw --exported-interfaces-only --no-corpus-path --no-comp-dir-path --no-show-locs "$1" |
    sed "s|path='$source_dir/|path='|" >"$2"
}

# abi_compare BASELINE LIBRARY: prints abidiff's report and fails on any
# change it reports (a changed type or parameter, an added or removed symbol,
# a new soname), when abidiff fails, and when it read either dump only in
# part, which it reports on stderr but does not count as a failure.
abi_compare() {
  local dump errors status=0
  dump=$(mktemp)
  errors=$(mktemp)
  abi_dump "$2" "$dump"
  abidiff --no-show-locs "$1" "$dump" 2>"$errors" || status=$?
  if [ -s "$errors" ]; then
    cat "$errors"
    [ "$status" -ne 0 ] || status=1
  fi
  if ! diff <(abi_symbols "$1") <(abi_symbols "$dump"); then
    echo "exported symbols differ: < $1, > $2"
    [ "$status" -ne 0 ] || status=1
  fi
  rm -f "$dump" "$errors"
  return "$status"
}

abi_symbols() {
  grep -o "<elf-symbol name='[^']*'" "$1" | sort
}
