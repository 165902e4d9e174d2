#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Android.bp read by the format's own parser (bpfmt) and held to the CMake
# build: the library's sources, flags, libraries and version script, the
# module types, and the tests that can run on hosts without a tracer.
# Usage: android_bp_test.sh ROOT FACTS [ANDROID_BP]
#   FACTS is the build's trellane_build_facts.txt; ANDROID_BP defaults to ROOT/Android.bp.
set -uo pipefail
root=$1
facts=$2
bp=${3:-$root/Android.bp}
here=$(cd "$(dirname "$0")" && pwd)
reader=$here/../../scripts/lib/blueprint.awk

# What the platform's build adds to every device module unasked; CMake adds
# these to the library itself (trellane_device_defaults), Android.bp must not.
platform_defaults=(-fno-exceptions -fno-rtti -fstack-protector-strong -D_FORTIFY_SOURCE=2
  -Wl,-z,relro -Wl,-z,now)

failures=0
fail() {
  echo "android_bp: $*" >&2
  failures=$((failures + 1))
}

if ! format_diff=$(bpfmt -d "$bp" 2>&1); then
  echo "android_bp: bpfmt does not parse $bp:" >&2
  echo "$format_diff" >&2
  exit 1
fi
if [ -n "$format_diff" ]; then
  echo "android_bp: $bp is not in bpfmt's form (bpfmt -w fixes it):" >&2
  echo "$format_diff" >&2
  exit 1
fi
if ! properties=$(bpfmt -o "$bp" | awk -f "$reader"); then
  echo "android_bp: $bp has a construct this check does not read" >&2
  exit 1
fi

# values MODULE PROPERTY...: the module's values of those properties, one a line, sorted.
values() {
  local module=$1
  shift
  local property
  for property in "$@"; do
    awk -F'\t' -v m="$module" -v p="$property" '$1 == m && $3 == p { print $4 }' <<<"$properties"
  done | sort
}
type_of() {
  awk -F'\t' -v m="$1" '$1 == m { print $2; exit }' <<<"$properties"
}
fact() {
  awk -F'\t' -v k="$1" '$1 == k { print $2 }' "$facts" | sort
}
# same WHAT ANDROID_BP_VALUES CMAKE_VALUES: reports the difference.
same() {
  if [ "$2" != "$3" ]; then
    fail "$1 differ from the CMake build (< Android.bp, > CMake):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' >&2
  fi
}
expect() {
  local module=$1 property=$2 wanted=$3
  local got
  got=$(values "$module" "$property")
  [ "$got" = "$wanted" ] || fail "$module: $property is '${got//$'\n'/ }', not '$wanted'"
}

# The library.
library=libtrellane
[ "$(type_of $library)" = cc_library_shared ] ||
  fail "$library is a '$(type_of $library)' module, not cc_library_shared"
expect $library vendor true
expect $library version_script "$(fact version_script)"

common=$(values $library srcs)
host_only=$(values $library target.host.srcs)
device_only=$(values $library target.android.srcs)
same "$library sources (srcs and target.host.srcs)" \
  "$(sort <<<"$common"$'\n'"$host_only" | sed '/^$/d')" "$(fact sources)"
both=$(comm -12 <(echo "$host_only") <(echo "$device_only") | sed '/^$/d')
[ -z "$both" ] && [ -n "$device_only" ] ||
  fail "$library: target.android.srcs must name the device twins, apart from target.host.srcs"
tree=$(cd "$root" && find src -name '*.cpp' | sort)
same "$library sources with the device's (srcs, both targets' srcs) against the tree's" \
  "$(sort <<<"$common"$'\n'"$host_only"$'\n'"$device_only" | sed '/^$/d')" "$tree"

same "$library cflags" "$(values $library cflags cppflags)" "$(fact own)"
same "$library ldflags" "$(values $library ldflags)" "$(fact own_ldflags)"
platform=$(printf '%s\n' "${platform_defaults[@]}" | sort)
same "the platform's default flags that the CMake build adds" "$platform" \
  "$(sort <<<"$(fact platform)"$'\n'"$(fact platform_skipped)" | sed '/^$/d')"

same "$library host libraries (shared_libs, static_libs, target.host.*)" \
  "$(values $library shared_libs static_libs target.host.shared_libs target.host.static_libs)" \
  "$(fact host_modules)"
same "$library device libraries (shared_libs, static_libs, target.android.*)" \
  "$(values $library shared_libs static_libs target.android.shared_libs \
    target.android.static_libs)" "$(fact device_modules)"

# The programs.
[ "$(type_of trellane_example)" = cc_binary ] || fail "no cc_binary trellane_example"
if [ -d "$root/tools/trellane" ]; then
  [ "$(type_of trellane)" = cc_binary ] || fail "no cc_binary trellane for tools/trellane"
  expect trellane vendor true
  # The tool's sources, each host-only file's device twin in its place; the
  # report (report/) and the scratch copy of a root (scratch/) run on hosts alone.
  same "trellane sources against the tool's device sources" "$(values trellane srcs)" \
    "$(cd "$root" && find tools/trellane -name '*.cpp' ! -name '*_host.cpp' \
      ! -path 'tools/trellane/report/*' ! -path 'tools/trellane/scratch/*' | sort)"
  same "trellane libraries" "$(values trellane shared_libs static_libs)" \
    "$(printf '%s\n' libjsoncpp liblog libtrellane)"
  # The version is the header's alone; a build file that restates it drifts.
  ! values trellane cflags | grep -q -- "-DTRELLANE_VERSION" ||
    fail "trellane's cflags restate the version, which the header gives (tools/trellane/version.h)"
fi

# The host tests: every suite and support file that needs neither strace, the
# driver program nor the built library's path, and no other.
tests=$(awk -F'\t' '$2 == "cc_test" { print $1 }' <<<"$properties" | sort -u)
if [ "$(wc -w <<<"$tests")" -ne 1 ]; then
  fail "one cc_test module expected, found: ${tests:-none}"
else
  expect "$tests" host_supported true
  expect "$tests" compile_multilib both
  expect "$tests" target.android.enabled false
  runnable=$(cd "$root" && find tests -name '*_test.cpp' -o -path 'tests/support/*.cpp' | sort |
    while read -r file; do
      grep -qE '"strace\.h"|"drive\.h"|TRELLANE_DRIVE|TRELLANE_LIBRARY|TRELLANE_TOOL|int main\(' "$file" ||
        echo "$file"
    done)
  same "$tests srcs against the tree's tests that need no tracer" "$(values "$tests" srcs)" \
    "$runnable"
fi

# Every path named exists.
while IFS=$'\t' read -r module _ property value; do
  case $property in
    srcs | *.srcs | version_script | local_include_dirs | export_include_dirs)
      [ -e "$root/$value" ] || fail "$module: $property names $value, which is not in the tree"
      ;;
  esac
done <<<"$properties"

if [ "$failures" -ne 0 ]; then
  echo "android_bp: $failures difference(s)" >&2
  exit 1
fi
modules=$(cut -f1 <<<"$properties" | sort -u | wc -l)
echo "android_bp: $modules modules; $library: $(wc -l <<<"$common") common +" \
  "$(wc -l <<<"$host_only") host + $(wc -l <<<"$device_only") device sources," \
  "$(values $library cflags cppflags | wc -l) cflags, $(fact host_modules | wc -l) host and" \
  "$(fact device_modules | wc -l) device libraries, as CMake builds it;" \
  "$tests: $(values "$tests" srcs | wc -l) sources"
