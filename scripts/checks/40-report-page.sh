#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# trellane report's page in a real browser and in the checkers the web uses,
# for generated lots of 10, 1,000 and 10,000 roots (every kind of damage
# that make-roots.py makes, every third name hostile): each reported by the
# x86_64 build, the page loaded by Debian's chromium headless 1400 pixels
# wide, and its rendered DOM checked row by row and bar by bar against the
# CSV of the same run, with the browser's own measurements (the grid fits
# the width, the counts under the bars do not run together, the ranked items
# come first and rank as the CSV does, the canvas shows the cells the rows
# hold) and a screenshot that must show the heatmap. Up to 1,000 roots the
# page must also pass the Nu Html Checker with no error and axe-core, run in
# the same chromium with a device's panel open, with no violation at any
# impact; the DOM with the panel open goes through the Nu Html Checker too.
# TRELLANE_PAGE_ROOTS sets the counts ("10 1000 10000").
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/report/chromium.sh
source scripts/report/chromium.sh
if ! command -v chromium >/dev/null; then
  echo "SKIP: chromium is not installed and could not be here; scripts/setup.sh installs it"
  echo "      (scripts/packages/report.txt) as root where Debian offers it."
  exit 77
fi
vnu=build/npm/node_modules/vnu-jar/build/dist/vnu.jar
axe=build/npm/node_modules/axe-core/axe.min.js
if [ ! -f "$vnu" ] || [ ! -f "$axe" ] || ! command -v java >/dev/null; then
  echo "FAIL: the page's checkers are missing ($vnu, $axe, java): run scripts/setup.sh" >&2
  exit 1
fi
# shellcheck source=scripts/report/tool.sh
source scripts/report/tool.sh
kinds=sound,retested,short,missing,odd,link,no-mps,unusable,no-efs,fifo,hardlink,long

# with_script PAGE FILE...: PAGE with the scripts of FILE... added at its end
with_script() {
  local page=$1
  shift
  sed '$d' "$page"
  local file
  for file in "$@"; do
    printf '<script>\n'
    cat "$file"
    printf '\n</script>\n'
  done
  printf '</html>\n'
}

for count in ${TRELLANE_PAGE_ROOTS:-10 1000 10000}; do
  start=$SECONDS
  lot=$work/lot$count
  scripts/report/make-roots.py "$lot" "$count" --kinds "$kinds" --hostile-names >/dev/null
  status=0
  "$tool" report -q --html "$lot.html" --csv "$lot.csv" "$lot" >"$lot.out" 2>"$lot.err" || status=$?
  # The lot holds unusable roots on purpose: the report exits 1 for them.
  if [ "$status" -ne 1 ] || ! grep -q 'roots could not be read' "$lot.err"; then
    echo "FAIL: the report of $count roots exited $status:" >&2
    cat "$lot.err" >&2
    exit 1
  fi
  echo "page: $(stat -c %s "$lot.html") bytes for $count roots"
  # The measurements come from a script in a copy; the page itself has its own only.
  with_script "$lot.html" scripts/report/probe.js >"$lot.probe.html"
  report_chromium --window-size=1400,900 --dump-dom "file://$lot.probe.html" >"$lot.dom"
  report_chromium --window-size=1400,900 --screenshot="$lot.png" "file://$lot.html" >/dev/null
  /usr/bin/python3 scripts/report/check-page.py "$lot.html" "$lot.dom" "$lot.png" "$lot.csv"
  if [ "$count" -le 1000 ]; then
    java -jar "$vnu" --also-check-css "$lot.html"
    # The panel of the first device with a serious finding, opened as a link to
    # it does: its line in the page's data begins with its flag, !.
    first=$(awk '/<script type="text\/plain" id=rows>/ { on = 1; sub(/.*id=rows>/, "") }
      on { n++; if ($0 ~ /^!\t/) { print "#r" n; exit } }' "$lot.html")
    if [ -z "$first" ]; then
      echo "FAIL: no device of $count with a serious finding, whose panel the checkers should see" >&2
      exit 1
    fi
    with_script "$lot.html" "$axe" scripts/report/axe.js >"$lot.axe.html"
    report_chromium --window-size=1400,900 --virtual-time-budget=120000 --dump-dom \
      "file://$lot.axe.html${first}" >"$lot.axe.dom"
    /usr/bin/python3 scripts/report/check-axe.py "$lot.axe.dom" "$lot.open.html"
    java -jar "$vnu" "$lot.open.html"
    echo "Nu Html Checker: no error; axe-core: no violation (panel $first open)"
  fi
  echo "report page of $count roots checked in $((SECONDS - start)) s"
  rm -rf "$lot" "$lot".*
done
