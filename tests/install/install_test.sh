#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds the consumer against the
# installed tree, once with pkg-config and once with find_package, and runs
# both, and the installed tool, in a fresh device root.
# Usage: install_test.sh BUILD_DIR C_COMPILER C_FLAGS VERSION
set -euo pipefail
build=$1 compiler=$2 cflags=$3 version=$4
consumer=$(cd "$(dirname "$0")/consumer" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
library=$(find "$prefix" -name libtrellane.so -path '*/lib*')
libdir=$(dirname "$library")
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libtrellane.so.${version%%.*}" ] || fail "soname '$soname', not libtrellane.so.${version%%.*}"
[ -e "$libdir/libtrellane.so.$version" ] || fail "no $libdir/libtrellane.so.$version"
[ -e "$prefix/include/trellane.h" ] || fail "no header under $prefix/include"
echo "installed: $(cd "$prefix" && find . -type f -o -type l | sort | tr '\n' ' ')"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion trellane)" = "$version" ] || fail "pkg-config version $(pkg-config --modversion trellane)"
# shellcheck disable=SC2046,SC2086  # the flags are lists of words
"$compiler" $cflags "$consumer/consumer.c" -o "$work/pkg_config_consumer" \
  $(pkg-config --cflags --libs trellane) -Wl,-rpath,"$(pkg-config --variable=libdir trellane)"

cmake -S "$consumer" -B "$work/find_package" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$compiler" -DCMAKE_C_FLAGS="$cflags" >/dev/null
cmake --build "$work/find_package" >/dev/null

expected="recorded P, reads P, history 12P"
for way in pkg-config find_package; do
  program=$work/pkg_config_consumer
  [ "$way" = find_package ] && program=$work/find_package/consumer
  root=$work/device-$way
  mkdir -p "$root/efs"
  got=$(TRELLANE_SYSROOT=$root "$program" 2>/dev/null)
  [ "$got" = "$expected" ] || fail "consumer built with $way printed '$got', not '$expected'"
  echo "consumer built with $way: $got"
done

if [ -e "$prefix/bin/trellane" ]; then
  [ "$("$prefix/bin/trellane" --version)" = "trellane $version" ] || fail "installed tool's version"
  got=$("$prefix/bin/trellane" -q --root "$root" get 12)
  [ "$got" = P ] || fail "installed tool reads item 12 as '$got'"
  echo "installed tool: trellane $version, item 12 reads $got"
fi
