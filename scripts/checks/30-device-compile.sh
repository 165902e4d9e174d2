#!/usr/bin/env bash
# Compiles the library as the device build does, syntax only: the sources and
# flags that Android.bp gives libtrellane for the device (its srcs and
# target.android.srcs, the host's OS boundary left out), with clang for
# i686-linux-android and __ANDROID__, against the platform's liblog and
# libcutils headers as Debian carries them. The C and C++ headers are the i386
# host's: Debian has no bionic or libc++ for Android, and the one bionic header
# that cutils needs is stood in for under bionic/. Any error or warning fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
stand_in=scripts/checks/bionic

properties=$(bpfmt -o Android.bp | awk -f scripts/lib/blueprint.awk)
values() {
  awk -F'\t' -v p="$1" '$1 == "libtrellane" && $3 == p { print $4 }' <<<"$properties"
}
mapfile -t sources < <(values srcs; values target.android.srcs)
mapfile -t cflags < <(values cflags; values cppflags)
includes=()
while read -r dir; do includes+=(-I "$dir"); done < <(values local_include_dirs; values export_include_dirs)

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
for source in "${sources[@]}"; do
  if clang++ "${device_flags[@]}" "${cflags[@]}" -fsyntax-only -nostdlibinc -nostdinc++ \
    "${includes[@]}" -isystem /usr/include/android -isystem "$stand_in" "${system[@]}" \
    "$source" >"$out" 2>&1 && [ ! -s "$out" ]; then
    echo "ok      $source"
  else
    echo "FAILED  $source"
    sed 's/^/        /' "$out"
    failed=$((failed + 1))
  fi
done
echo "device compile (clang $(clang++ -dumpversion), i686-linux-android, syntax only):" \
  "$((${#sources[@]} - failed)) of ${#sources[@]} library sources clean"
[ "$failed" -eq 0 ]
