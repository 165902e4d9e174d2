#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compiles the device build's C++ as Android.bp gives it, syntax only: the
# library (its srcs and target.android.srcs, the host's OS boundary left out)
# and the trellane tool (its device module's srcs), each with its module's
# flags and the platform's defaults for device code (-fno-exceptions and
# -fno-rtti among them), with clang for i686-linux-android and __ANDROID__.
# The headers are the platform's as Debian carries them (liblog, libcutils,
# jsoncpp) and the i386 host's C and C++ headers: Debian has no bionic or
# libc++ for Android. Where Debian lacks a platform declaration, a stand-in
# written from the platform's interface takes its place: the one bionic header
# that cutils needs (bionic/), and the logger hook of Android 11's liblog that
# the tool's log_hook_device.cpp uses (liblog/). Any error or warning fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
checks=scripts/checks

properties=$(bpfmt -o Android.bp | awk -f scripts/lib/blueprint.awk)
# values MODULE PROPERTY: the module's values, defaults merged, one a line.
values() {
  awk -F'\t' -v m="$1" -v p="$2" '$1 == m && $3 == p { print $4 }' <<<"$properties"
}

# The i386 host's C and C++ header directories, in its compiler's order, without
# GCC's own builtin headers (clang brings its own).
system=()
while read -r dir; do
  case $dir in /usr/lib/gcc/*) continue ;; esac
  system+=(-isystem "$dir")
done < <(g++ -m32 -E -x c++ - -v </dev/null 2>&1 | sed -n '/<\.\.\.> search starts/,/End of search/p' |
  sed '1d;$d;s/^ *//')

# The platform's defaults for device code (as Soong adds them), and -O2 so that
# FORTIFY's checked paths are the ones parsed.
device_flags=(--target=i686-linux-android -D__ANDROID__ -std=c++17 -O2 -fno-exceptions -fno-rtti
  -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIC)

out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0
total=0
# compile WHAT SOURCE... with the arrays cflags and includes set.
compile() {
  local what=$1 source clean=0
  shift
  for source in "$@"; do
    total=$((total + 1))
    if clang++ "${device_flags[@]}" "${cflags[@]}" -fsyntax-only -nostdlibinc -nostdinc++ \
      "${includes[@]}" "${system[@]}" "$source" >"$out" 2>&1 && [ ! -s "$out" ]; then
      echo "ok      $source"
      clean=$((clean + 1))
    else
      echo "FAILED  $source"
      sed 's/^/        /' "$out"
      failed=$((failed + 1))
    fi
  done
  summary+=("$clean of $# $what sources clean")
}
summary=()

# The library: its own flags and include directories, the platform's liblog
# and libcutils headers.
mapfile -t sources < <(values libtrellane srcs; values libtrellane target.android.srcs)
mapfile -t cflags < <(values libtrellane cflags; values libtrellane cppflags)
includes=()
while read -r dir; do includes+=(-I "$dir"); done < <(values libtrellane local_include_dirs
  values libtrellane export_include_dirs)
includes+=(-isystem /usr/include/android -isystem "$checks/bionic")
compile library "${sources[@]}"

# The tool: its flags (the version's quotes unescaped, as the build passes
# them), its include directories and those its libraries export: libtrellane's
# and jsoncpp's; liblog's through the stand-in alone, as Debian's declares
# the older hook under the same names.
mapfile -t sources < <(values trellane srcs)
mapfile -t cflags < <(values trellane cflags | sed 's/\\"/"/g'; values trellane cppflags)
includes=()
while read -r dir; do includes+=(-I "$dir"); done < <(values trellane local_include_dirs
  values libtrellane export_include_dirs)
includes+=(-isystem /usr/include/jsoncpp -isystem "$checks/liblog")
compile tool "${sources[@]}"

echo "device compile (clang $(clang++ -dumpversion), i686-linux-android, syntax only):" \
  "$(IFS=';'; echo "${summary[*]}" | sed 's/;/; /g')"
[ "$failed" -eq 0 ]
