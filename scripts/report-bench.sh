#!/usr/bin/env bash
# Benchmark of trellane report (not a test: it prints, it does not judge):
# COUNT generated roots (default 10000) and a tenth as many, each reported by
# the x86_64 build to a page, a CSV and JSON at once, under /usr/bin/time -v.
# Prints roots per second and the peak memory of both runs, and how much the
# peak grew for each root more: the report keeps only per-item totals and
# the flagged roots' names, so that stays small. Then, where chromium is
# installed, how long it takes headless to open the larger page and show
# its first screen, against an empty page.
#   scripts/report-bench.sh [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-10000}
small=$((count / 10 > 0 ? count / 10 : 1))
# shellcheck source=scripts/report/tool.sh
source scripts/report/tool.sh

# run N: reports N roots; sets seconds and peak_kib
run() {
  local n=$1
  scripts/report/make-roots.py "$work/lot$n" "$n" >/dev/null
  local status=0
  /usr/bin/time -v -o "$work/time$n" "$tool" report -q --json --html "$work/page$n.html" \
    --csv "$work/lot$n.csv" "$work/lot$n" >"$work/json$n" 2>"$work/err$n" || status=$?
  # The generated lots hold unusable roots on purpose, for which the report exits 1.
  if [ "$status" -gt 1 ] || [ "$(($(wc -l <"$work/lot$n.csv") - 1))" -ne "$n" ]; then
    echo "FAIL: the report of $n roots exited $status:" >&2
    cat "$work/err$n" >&2
    exit 1
  fi
  seconds=$(sed -n 's/.*Elapsed (wall clock) time.*: \(.*\)/\1/p' "$work/time$n" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time$n")
  awk -v n="$n" -v s="$seconds" -v kib="$peak_kib" -v page="$(stat -c %s "$work/page$n.html")" \
    'BEGIN { printf "%5d roots: %6.2f s, %7.0f roots/s, peak memory %6.1f MiB, page %.1f MiB\n",
             n, s, n / (s > 0 ? s : 0.01), kib / 1024, page / 1048576 }'
}

run "$small"
small_kib=$peak_kib
run "$count"
awk -v a="$small_kib" -v b="$peak_kib" -v n=$((count - small)) \
  'BEGIN { printf "peak memory grew by %.0f KiB for %d roots more: %.0f bytes a root\n",
           b - a, n, (b - a) * 1024 / n }'

if command -v chromium >/dev/null; then
  # shellcheck source=scripts/report/chromium.sh
  source scripts/report/chromium.sh
  # seconds_to_show PAGE: sets shown to the seconds chromium took for PAGE's screenshot
  seconds_to_show() {
    local began=$EPOCHREALTIME
    report_chromium --window-size=1400,900 --screenshot="$work/shot.png" "file://$1" >/dev/null
    shown=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  }
  printf '<!DOCTYPE html>\n<title>empty</title>\n' >"$work/empty.html"
  seconds_to_show "$work/empty.html"
  empty=$shown
  seconds_to_show "$work/page$count.html"
  echo "chromium headless shows the page of $count roots in $shown s (an empty page: $empty s)"
fi
