# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the completion tests: loads Debian's bash-completion and
# trellane's completion script ($1), and gives offer LINE, which prints what
# the completion offers for LINE with the cursor at its end, one a line,
# sorted. LINE is split into words as readline splits it for bash: at blanks,
# and each "=" a word of its own; a LINE ending in a blank completes an empty
# word. Quotes in LINE are not handled.
completion_script=$1
bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -r "$bash_completion" ]; then
  echo "no $bash_completion: install bash-completion (scripts/packages/docs.txt)" >&2
  exit 1
fi
# shellcheck disable=SC1090
source "$bash_completion"
# shellcheck disable=SC1090
source "$completion_script"

offer() {
  local line=$1 spaced
  local -a words
  spaced=${line//=/ = }
  read -ra words <<<"$spaced"
  [[ $line == *[[:blank:]] ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _trellane trellane "${words[-1]}" "${words[-2]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}
