#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The worst-case stack of every exported call over the library's own frames,
# in both word sizes, from GCC's -fstack-usage and -fcallgraph-info=su files
# that the x86_64 and i386 builds leave beside their objects, against the
# budget of 8 KiB per call. The daemon calls the library on its own thread and
# stack; libc's and liblog's frames come on top and are not counted.
set -euo pipefail
cd "$(dirname "$0")/../.."
budget=8192
builds=(x86_64 i386)
# Recursions that the walk may meet, each with why it is bounded; the walk
# follows any recursion once around. The library has none.
allowed_cycles=()

mapfile -t exports < <(sed -n '/global:/,/local:/p' libtrellane.map.txt |
  grep -o '^ *[A-Za-z_][A-Za-z0-9_]*;' | tr -d ' ;')
failed=0
declare -A bytes path
for build in "${builds[@]}"; do
  facts=build/$build/trellane_build_facts.txt
  [ -f "$facts" ] || { echo "stack budget: no $facts: build the $build preset first"; exit 1; }
  files=()
  while read -r source; do
    file=build/$build/CMakeFiles/trellane.dir/$source.ci
    if [ ! -f "$file" ] || [ "$file" -ot "$source" ]; then
      echo "stack budget: no $file newer than $source: build the $build preset first"
      exit 1
    fi
    files+=("$file")
  done < <(awk -F'\t' '$1 == "sources" { print $2 }' "$facts")
  while IFS=$'\t' read -r kind a b c; do
    case $kind in
      stack) bytes[$build,$a]=$b path[$build,$a]=$c ;;
      unbounded) echo "stack budget: $build: $a: $b"; failed=1 ;;
      cycle)
        known=no
        for cycle in "${allowed_cycles[@]}"; do [ "$cycle" = "$a" ] && known=yes; done
        if [ $known = no ]; then
          echo "stack budget: $build: recursion $a: counted once around; say why it is bounded"
          failed=1
        fi
        ;;
    esac
  done < <(awk -v roots="${exports[*]}" -f scripts/lib/callgraph.awk "${files[@]}")
done

printf 'stack budget: %d bytes per exported call, library frames only\n' "$budget"
printf '%-28s %7s %7s  %s\n' function x86_64 i386 "deepest path (i386)"
functions=0
worst=0
for name in "${exports[@]}"; do
  [ -n "${bytes[i386,$name]:-}" ] || [ -n "${bytes[x86_64,$name]:-}" ] || continue
  functions=$((functions + 1))
  verdict=
  for build in "${builds[@]}"; do
    value=${bytes[$build,$name]:-}
    if [ -z "$value" ]; then
      verdict="  MISSING in $build"
      failed=1
    elif [ "$value" -gt "$budget" ]; then
      verdict="  OVER BUDGET"
      failed=1
    fi
    [ "${value:-0}" -gt "$worst" ] && worst=$value
  done
  printf '%-28s %7s %7s  %s%s\n' "$name" "${bytes[x86_64,$name]:--}" "${bytes[i386,$name]:--}" \
    "${path[i386,$name]:-}" "$verdict"
done
# The two exported variables have no frames.
if [ "$functions" -ne $((${#exports[@]} - 2)) ]; then
  echo "stack budget: $functions exported functions found in the call graphs, not $((${#exports[@]} - 2))"
  failed=1
fi
echo "stack budget: $functions functions, deepest $worst of $budget bytes"
[ "$failed" -eq 0 ]
