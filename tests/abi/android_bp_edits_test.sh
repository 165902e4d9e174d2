#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Each edit that once slipped past a grep of Android.bp must fail
# android_bp_test.sh, for its own reason. Edits are made on copies, with
# sed or bpmodify, and brought back to bpfmt's form unless the edit is the
# syntax error, so that only the edit itself is wrong.
# Usage: android_bp_edits_test.sh ROOT FACTS
set -uo pipefail
root=$1
facts=$2
check=$(dirname "$0")/android_bp_test.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | edit (a command on $bp) | canonicalise? | message the check must print
edits=(
  'commented-out source|sed -i "s@\"src/diag/uart.cpp\",@// &@" "$bp"|yes|sources (srcs and target.host.srcs) differ'
  'syntax error|sed -i "0,/vendor: true,/s//vendor: true/" "$bp"|no|bpfmt does not parse'
  'removed version_script|sed -i "/version_script:/d" "$bp"|yes|version_script is'
  'removed liblog|bpmodify -w -m libtrellane -property shared_libs -r liblog "$bp"|yes|host libraries'
  'dropped -Werror|bpmodify -w -m libtrellane_defaults -property cflags -r=-Werror "$bp"|yes|cflags differ'
  'library turned into a test|sed -i "s/^cc_library_shared {/cc_test {/" "$bp"|yes|not cc_library_shared'
)

failed=0
bp=$work/Android.bp
cp "$root/Android.bp" "$bp"
if ! "$check" "$root" "$facts" "$bp" >/dev/null 2>"$work/stderr"; then
  echo "FAIL: the unedited Android.bp fails the check:" && cat "$work/stderr"
  exit 1
fi
for row in "${edits[@]}"; do
  IFS='|' read -r name edit canonical message <<<"$row"
  cp "$root/Android.bp" "$bp"
  eval "$edit"
  if cmp -s "$root/Android.bp" "$bp"; then
    echo "FAIL: $name: the edit changed nothing"
    failed=$((failed + 1))
    continue
  fi
  [ "$canonical" = yes ] && bpfmt -w "$bp"
  if "$check" "$root" "$facts" "$bp" >/dev/null 2>"$work/stderr"; then
    echo "FAIL: $name: the check passed"
    failed=$((failed + 1))
  elif ! grep -qF -- "$message" "$work/stderr"; then
    echo "FAIL: $name: the check failed without \"$message\":"
    cat "$work/stderr"
    failed=$((failed + 1))
  else
    echo "caught: $name ($(grep -m1 -F -- "$message" "$work/stderr"))"
  fi
done
echo "edits caught: $((${#edits[@]} - failed)) of ${#edits[@]}"
[ "$failed" -eq 0 ]
