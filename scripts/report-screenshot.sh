#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes docs/report.png, docs/report.md's picture of trellane report's page: six
# generated devices (a sound one, one retested, one whose Test NV was cut
# short and is rebuilt, one with lower-case and non-ASCII results, one whose
# Test NV is a link, one without an MPS code) reported by the x86_64 build
# and shot by chromium headless 1400 pixels wide, at a fixed date.
#   scripts/report-screenshot.sh [PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/report/chromium.sh
source scripts/report/chromium.sh
png=${1:-docs/report.png}
# shellcheck source=scripts/report/tool.sh
source scripts/report/tool.sh
scripts/report/make-roots.py "$work/lot7" 6 --seed 7 --kinds sound,retested,short,odd,link,no-mps \
  >/dev/null
(cd "$work" && SOURCE_DATE_EPOCH=1798156800 "$OLDPWD/$tool" report -q --html page.html lot7)
mkdir -p "$(dirname "$png")"
report_chromium --window-size=1400,560 --screenshot="$work/shot.png" "file://$work/page.html" >/dev/null
cp "$work/shot.png" "$png"
echo "wrote $png"
