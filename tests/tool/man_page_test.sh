#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# trellane(1) renders without a warning: by man -l as a user reads it (groff
# with every warning on), by mandoc's lint down to its style level, and
# within 80 columns.
# Usage: man_page_test.sh MAN_PAGE
set -uo pipefail
page=$1
failed=0
fail() { echo "man page: $*" >&2; failed=1; }

for tool in man groff mandoc; do
  command -v "$tool" >/dev/null || { echo "man page: no $tool (scripts/packages/docs.txt)" >&2; exit 1; }
done

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns:"$'\n'"$warnings"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -ww warns:"$'\n'"$warnings"
warnings=$(mandoc -T lint -W style "$page" 2>&1)
[ -z "$warnings" ] || fail "mandoc -T lint warns:"$'\n'"$warnings"

rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | sed 's/.\x08//g')
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS"; do
  grep -qx "$section" <<<"$rendered" || fail "no $section section"
done
wide=$(awk 'length > 80 { print NR ": " $0 }' <<<"$rendered")
[ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"

[ $failed -eq 0 ] && echo "man page: $(wc -l <<<"$rendered") lines at 80 columns, no warnings"
exit $failed
