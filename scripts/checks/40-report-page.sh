#!/usr/bin/env bash
# trellane report's page in a real browser: a lot of generated roots (every
# kind that make-roots.py makes, 1,000 by default) reported by the x86_64
# build, the page loaded by Debian's chromium headless, and its rendered DOM
# checked row by row and bar by bar against the CSV of the same run, with a
# screenshot that must show the heatmap. TRELLANE_PAGE_ROOTS sets the count.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/report/chromium.sh
source scripts/report/chromium.sh
if ! command -v chromium >/dev/null; then
  echo "SKIP: chromium is not installed and could not be here; scripts/setup.sh installs it"
  echo "      (scripts/packages/report.txt) as root where Debian offers it."
  exit 0
fi
# shellcheck source=scripts/report/tool.sh
source scripts/report/tool.sh
count=${TRELLANE_PAGE_ROOTS:-1000}
start=$SECONDS

scripts/report/make-roots.py "$work/lot" "$count" >/dev/null
status=0
"$tool" report -q --html "$work/page.html" --csv "$work/lot.csv" "$work/lot" >"$work/out" 2>"$work/err" ||
  status=$?
# The lot holds unusable roots on purpose: the report exits 1 for them.
if [ "$status" -ne 1 ] || ! grep -q 'roots could not be read' "$work/err"; then
  echo "FAIL: the report exited $status:" >&2
  cat "$work/err" >&2
  exit 1
fi
tail -2 "$work/out"
echo "page: $(stat -c %s "$work/page.html") bytes for $count roots"

report_chromium --dump-dom "file://$work/page.html" >"$work/dom.html"
report_chromium --window-size=1840,900 --screenshot="$work/shot.png" "file://$work/page.html" \
  >/dev/null
/usr/bin/python3 scripts/report/check-page.py "$work/page.html" "$work/dom.html" "$work/shot.png" \
  "$work/lot.csv"
echo "report page checked in a browser in $((SECONDS - start)) s"
