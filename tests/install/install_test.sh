#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs a build into a temporary prefix, runs the pkg-config example of
# docs/device.md against the installed tree as it stands, builds the consumer
# with find_package, and runs both, and the installed tool, in a fresh device
# root; then finds the man page and the completion where man and
# bash-completion look for them, and the licence where a vendor tree's is.
# Usage: install_test.sh BUILD_DIR C_COMPILER C_FLAGS VERSION
set -euo pipefail
build=$1 compiler=$2 cflags=$3 version=$4
consumer=$(cd "$(dirname "$0")/consumer" && pwd)
doc=$(cd "$(dirname "$0")/../.." && pwd)/docs/device.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example installs under $HOME/opt/trellane.
home=$work/home
prefix=$home/opt/trellane
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
library=$(find "$prefix" -name libtrellane.so -path '*/lib*')
libdir=$(dirname "$library")
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libtrellane.so.${version%%.*}" ] || fail "soname '$soname', not libtrellane.so.${version%%.*}"
[ -e "$libdir/libtrellane.so.$version" ] || fail "no $libdir/libtrellane.so.$version"
[ -e "$prefix/include/trellane.h" ] || fail "no header under $prefix/include"
echo "installed: $(cd "$prefix" && find . -type f -o -type l | sort | tr '\n' ' ')"

# The fenced block after the marker line of docs/device.md, run word for
# word; its cc is this build's compiler with its flags (-m32 for i386).
example=$(awk '/install_test.sh runs the next block/ { marked = 1; next }
  marked && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$doc")
[ -n "$example" ] || fail "no example block after the marker in $doc"
mkdir -p "$work/doc" "$work/device-pkg-config/efs"
cp "$consumer/consumer.c" "$work/doc/"
expected="recorded P, reads P, history 12P"
got=$(cd "$work/doc" && HOME=$home TRELLANE_SYSROOT=$work/device-pkg-config \
  PKG_CONFIG_PATH='' bash -euo pipefail -c "
    cc() { \"$compiler\" $cflags \"\$@\"; }
    $example" 2>"$work/doc.err") ||
  fail "the pkg-config example of docs/device.md failed:"$'\n'"$(cat "$work/doc.err")"
[ "$got" = "$expected" ] || fail "the pkg-config example of docs/device.md printed '$got', not '$expected'"
echo "pkg-config example of docs/device.md: $got"

cmake -S "$consumer" -B "$work/find_package" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$compiler" -DCMAKE_C_FLAGS="$cflags" >/dev/null
cmake --build "$work/find_package" >/dev/null
root=$work/device-find_package
mkdir -p "$root/efs"
got=$(TRELLANE_SYSROOT=$root "$work/find_package/consumer" 2>/dev/null)
[ "$got" = "$expected" ] || fail "consumer built with find_package printed '$got', not '$expected'"
echo "consumer built with find_package: $got"

cmp -s "$prefix/share/doc/trellane/LICENSE" "$(dirname "$doc")/../LICENSE" ||
  fail "the licence is not installed as $prefix/share/doc/trellane/LICENSE"
echo "licence: $prefix/share/doc/trellane/LICENSE"

if [ -e "$prefix/bin/trellane" ]; then
  [ "$("$prefix/bin/trellane" --version)" = "trellane $version" ] || fail "installed tool's version"
  got=$("$prefix/bin/trellane" -q --root "$root" get 12)
  [ "$got" = P ] || fail "installed tool reads item 12 as '$got'"
  echo "installed tool: trellane $version, item 12 reads $got"

  page=$(MANPATH=$prefix/share/man man -w trellane 2>&1) || fail "man -w trellane: $page"
  [ "$page" = "$prefix/share/man/man1/trellane.1" ] || fail "man finds trellane(1) at '$page'"
  # bash-completion's own loader, as on the first <TAB> after trellane.
  loaded=$(XDG_DATA_DIRS=$prefix/share bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion trellane && complete -p trellane' 2>&1) ||
    fail "bash-completion does not load a completion for trellane from $prefix/share: $loaded"
  echo "man page: $page; completion: $loaded"
fi
