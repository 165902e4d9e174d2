#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every source, script and build file of the tree carries the licence's SPDX
# line among its first two lines (after a #! line), as a vendor tree's scanner
# reads it; generated baselines, data and prose are not sources.
# Usage: licence_test.sh ROOT
set -euo pipefail
root=$1
cd "$root"
[ -f LICENSE ] || { echo "licence: no LICENSE at the top of the tree" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files; }
else
  list() { find . -type f ! -path './.git/*' ! -path './build/*' | sed 's|^\./||'; }
fi
missing=() count=0
while IFS= read -r file; do
  case $file in
    fuzz/corpus/* | abi/* | *.md | *.png | *.json | LICENSE | .gitignore | .clang-format) continue ;;
    *.cpp | *.h | *.c | *.js | *.sh | *.py | *.awk | *.bash | *.supp | *.txt | *.in | *.cmake | \
      *.1 | *.bash-completion | Android.bp | CMakeLists.txt | .ci/run) ;;
    *) continue ;;
  esac
  count=$((count + 1))
  head -n 2 "$file" | grep -q 'SPDX-License-Identifier: Apache-2.0' || missing+=("$file")
done < <(list)
if [ ${#missing[@]} -ne 0 ]; then
  echo "licence: ${#missing[@]} of $count files lack 'SPDX-License-Identifier: Apache-2.0':" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "licence: all $count sources, scripts and build files carry the SPDX line"
