#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every command and option that trellane's help texts print is in the man
# page and offered by the completion, and every command and option the
# completion offers is in the man page. A mismatch fails with the list of
# what is missing where.
# Usage: docs_cover_help_test.sh TOOL MAN_PAGE COMPLETION_SCRIPT
set -uo pipefail
tool=$1 page=$2 script=$3
here=$(dirname "$(realpath "$0")")
# shellcheck source=tests/tool/completion.bash
source "$here/completion.bash" "$script"

# The options a text names: --long and -s, as words of their own.
options_in() {
  grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]//' | LC_ALL=C sort -u
}

help=$("$tool" --help) || { echo "docs: $tool --help failed" >&2; exit 1; }
# The command names, confirmed by each one's own usage line: the first two
# lower-case words of each line of the command list are candidates.
mapfile -t candidates < <(sed -n '/^Commands/,/^$/p' <<<"$help" | sed -n 's/^  //p' |
  awk '$1 ~ /^[a-z][a-z-]*$/ { print $1; if ($2 ~ /^[a-z][a-z-]*$/) print $1 " " $2 }')
declare -A command_help
for candidate in "${candidates[@]}"; do
  # shellcheck disable=SC2086  # the candidate is one or two words
  text=$("$tool" $candidate --help 2>/dev/null) || continue
  name=$(sed -n '1s/^Usage: trellane //p' <<<"$text" | awk '{
    for (i = 1; i <= NF && $i ~ /^[a-z][a-z-]*$/; i++) printf "%s%s", (i > 1 ? " " : ""), $i }')
  [ -n "$name" ] && command_help[$name]=$text
done
if [ ${#command_help[@]} -eq 0 ]; then
  echo "docs: no command found in $tool --help" >&2
  exit 1
fi
# Options on a line of the command list are that command's, in its own help.
global_options=$(sed '/^Commands/,/^$/d' <<<"$help" | options_in)

# The man page as man renders it, its bold runs between \001 and \002.
rendered=$(groff -man -Tascii -P-c -rLL=200n "$page" 2>/dev/null |
  perl -pe 's/(.)\x08\1/\x01$1\x02/g; s/\x02\x01//g; s/_\x08(.)/$1/g')
man_options=$(tr -d '\001\002' <<<"$rendered" | options_in)
# The commands the page describes: the bold words that open each entry of its
# COMMANDS section.
man_commands=$(awk '{ plain = $0; gsub(/[\001\002]/, "", plain) }
  plain == "COMMANDS" { inside = 1; next }
  plain ~ /^[A-Z]/ { inside = 0 }
  inside && /^       \001/ {
    name = ""
    while (match($0, /^ *\001[a-z][a-z-]*\002( |$)/)) {
      word = substr($0, RSTART, RLENGTH); gsub(/[ \001\002]/, "", word)
      name = name (name == "" ? "" : " ") word
      $0 = substr($0, RSTART + RLENGTH)
    }
    if (name != "") print name
  }' <<<"$rendered" | LC_ALL=C sort -u)

missing=()
need_in_man() {  # WHAT SOURCE
  case $1 in
    -*) grep -qxF -- "$1" <<<"$man_options" ;;
    *) grep -qxF -- "$1" <<<"$man_commands" ;;
  esac || missing+=("man page lacks '$1' ($2)")
}
# A short option doubled (-vv) is offered as the one letter.
need_offered() {  # LINE WORD SOURCE
  local word=$2 letters=${2#-}
  [[ $word != --* && ${#letters} -gt 1 && -z ${letters//${letters:0:1}/} ]] && word=-${letters:0:1}
  offer "$1" | grep -qxF -- "$word" || missing+=("completion of '$1' lacks '$word' ($3)")
}

for option in $global_options; do
  need_in_man "$option" "trellane --help"
  need_offered "trellane -" "$option" "trellane --help"
done
for name in "${!command_help[@]}"; do
  need_in_man "$name" "trellane --help"
  read -r first second <<<"$name"
  if [ -n "${second-}" ]; then
    need_offered "trellane $first " "$second" "trellane --help"
  else
    need_offered "trellane " "$first" "trellane --help"
  fi
  for option in $(options_in <<<"${command_help[$name]}"); do
    need_in_man "$option" "trellane $name --help"
    need_offered "trellane $name -" "$option" "trellane $name --help"
  done
done

# What the completion offers that the man page does not explain, asked in an
# empty directory so that no file name is among it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
offered_commands=$(offer "trellane ")
for command in $offered_commands; do
  need_in_man "$command" "completion"
  for sub in $(offer "trellane $command "); do
    # help's arguments are the commands themselves
    [[ $sub == [a-z]* ]] && ! grep -qxF "$sub" <<<"$offered_commands" &&
      need_in_man "$command $sub" "completion"
  done
  for option in $(offer "trellane $command -"); do
    need_in_man "$option" "completion"
  done
done

if [ ${#missing[@]} -gt 0 ]; then
  printf 'docs: %s\n' "${missing[@]}" | LC_ALL=C sort -u >&2
  exit 1
fi
echo "docs: ${#command_help[@]} commands and $(wc -w <<<"$global_options") global options of" \
  "the help texts are in the man page and the completion"
