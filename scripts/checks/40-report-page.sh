#!/usr/bin/env bash
# trellane report's page in a real browser, for a lot of 1,000 generated
# roots and one of 10,000 (every kind that make-roots.py makes): each reported
# by the x86_64 build, the page loaded by Debian's chromium headless 1400
# pixels wide, and its rendered DOM checked row by row and bar by bar against
# the CSV of the same run, with the browser's own measurements (the grid fits
# the width, the counts under the bars do not run together, the ranked items
# come first and rank as the CSV does) and a screenshot that must show the
# heatmap. TRELLANE_PAGE_ROOTS sets the counts ("1000 10000").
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

for count in ${TRELLANE_PAGE_ROOTS:-1000 10000}; do
  start=$SECONDS
  lot=$work/lot$count
  scripts/report/make-roots.py "$lot" "$count" >/dev/null
  status=0
  "$tool" report -q --html "$lot.html" --csv "$lot.csv" "$lot" >"$lot.out" 2>"$lot.err" || status=$?
  # The lot holds unusable roots on purpose: the report exits 1 for them.
  if [ "$status" -ne 1 ] || ! grep -q 'roots could not be read' "$lot.err"; then
    echo "FAIL: the report of $count roots exited $status:" >&2
    cat "$lot.err" >&2
    exit 1
  fi
  tail -2 "$lot.out"
  echo "page: $(stat -c %s "$lot.html") bytes for $count roots"
  # The measurements come from a script in a copy; the page itself has none.
  { sed '$d' "$lot.html"; printf '<script>\n'; cat scripts/report/probe.js; printf '</script>\n</html>\n'; } \
    >"$lot.probe.html"
  report_chromium --window-size=1400,900 --dump-dom "file://$lot.probe.html" >"$lot.dom"
  report_chromium --window-size=1400,900 --screenshot="$lot.png" "file://$lot.html" >/dev/null
  /usr/bin/python3 scripts/report/check-page.py "$lot.html" "$lot.dom" "$lot.png" "$lot.csv"
  echo "report page of $count roots checked in a browser in $((SECONDS - start)) s"
  rm -rf "$lot" "$lot".*
done
