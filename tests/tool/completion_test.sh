#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What trellane's bash completion offers for a table of command lines, asked
# of bash itself as <TAB> would ask it, in a directory holding one directory
# (lot7) and one file (notes.txt).
# Usage: completion_test.sh COMPLETION_SCRIPT, with the trellane it completes on $PATH
set -uo pipefail
script=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lot7"
touch "$work/notes.txt"
cd "$work" || exit 1
# shellcheck source=tests/tool/completion.bash
source "$here/completion.bash" "$script"

if ! complete -p trellane >/dev/null 2>&1; then
  echo "completion: $script registers no completion for trellane" >&2
  exit 1
fi

commands='fdata get help history init log-level read record recover report reset set-all show write'
globals='--color --help --json --quiet --root --uart --uart-level --verbose --version -h -q -v'
# line|what it must offer, space-separated in C sort order
cases=(
  "trellane |$commands"
  "trellane h|help history"
  "trellane re|read record recover report reset"
  "trellane history |append clear"
  "trellane fdata s|set set-all"
  "trellane fdata get |1 2 3 4"
  "trellane fdata set 2 |"
  "trellane reset |98 99"
  "trellane record 12 |F N P"
  "trellane record 12 f|f"
  "trellane record -|--color --help --json --quiet --raw --root --uart --uart-level --verbose --version -h -q -v"
  "trellane history append --r|--raw --root"
  "trellane fdata set 1 --r|--raw --root"
  "trellane fdata get --r|--root"
  "trellane report --r|"
  "trellane get 9|9 90"
  "trellane record 4|4 40 41 42 43 44 45 46 47 48 49"
  "trellane record 12 P |"
  "trellane read /efs/F|/efs/FactoryApp/fdata /efs/FactoryApp/hist_nv /efs/FactoryApp/test_nv"
  "trellane write /efs/i|/efs/imei/mps_code.dat"
  "trellane help fd|fdata"
  "trellane help fdata |get set set-all"
  "trellane --|${globals% -h -q -v}"
  "trellane report --h|--help --html"
  "trellane -q report |- lot7"
  "trellane report --html |- lot7 notes.txt"
  "trellane report --csv n|notes.txt"
  "trellane --root |lot7"
  "trellane --root lot7 h|help history"
  "trellane --color=a|always auto"
  "trellane --color h|help history"
  "trellane --uart-level |0 1 2"
  "trellane -v --uart u.log fd|fdata"
  "trellane -- -|"
  "trellane show -- |"
)

failed=0
for case in "${cases[@]}"; do
  line=${case%%|*}
  expected=${case#*|}
  got=$(offer "$line" | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$expected" ]; then
    printf "completion of '%s': offered '%s', expected '%s'\n" "$line" "$got" "$expected" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "completion: ${#cases[@]} command lines offer what they should"
exit $failed
