#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# No built program or library, in the build tree or installed, has a RUNPATH
# or RPATH entry that the loader would take from the working directory: an
# empty entry, or a relative one. Each entry is absolute or starts at $ORIGIN.
# Usage: runpath_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

checked=0
bad=""
while IFS= read -r -d '' file; do
  readelf -h "$file" 2>/dev/null | grep -Eq 'Type: +(EXEC|DYN)' || continue
  checked=$((checked + 1))
  # One line for each RUNPATH or RPATH tag, an empty one for an empty value.
  while IFS= read -r value; do
    # Every entry, the empty ones too: ":a", "a::b" and "a:" each hold one.
    while IFS= read -r entry; do
      case $entry in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *) bad+="$file: [$value] has the entry '$entry'"$'\n' ;;
      esac
    done < <(awk -F: '{ for (i = 1; i <= NF; ++i) print $i; if (NF == 0) print "" }' <<<"$value")
  done < <(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p')
done < <(find "$build" "$work/prefix" -type f \( -perm -u+x -o -name '*.so*' \) \
           -not -path '*/CMakeFiles/*' -print0)

[ "$checked" -gt 0 ] || { echo "runpath test: no ELF file found under $build" >&2; exit 1; }
if [ -n "$bad" ]; then
  printf 'runpath test: entries the loader takes from the working directory:\n%s' "$bad" >&2
  exit 1
fi
echo "runpath test: $checked programs and libraries, each entry absolute or at \$ORIGIN"
