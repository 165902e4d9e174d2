#!/usr/bin/env bash
# Benchmark of trellane report (not a test: it prints, it does not judge):
# COUNT generated roots (default 10000) and a tenth as many, each reported by
# the x86_64 build to a page, a CSV and JSON at once, under /usr/bin/time -v.
# Prints roots per second and the peak memory of both runs, and how much the
# peak grew for each root more: the report keeps only per-item totals and
# the flagged roots' names, so that stays small. Then, where chromium is
# installed, the page's figures at 10,000 and 100,000 roots: its size, how
# long chromium headless takes to show its first screen, against an empty
# page, and its renderer's peak memory.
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

# The page: its size, and how long chromium headless takes to show it and how
# much memory its renderer holds, for lots of 10,000 and of 100,000 roots
# (TRELLANE_BENCH_PAGES), the pages above reused where they are of that size.
if command -v chromium >/dev/null; then
  pages=()
  for n in ${TRELLANE_BENCH_PAGES:-10000 100000}; do
    if [ ! -f "$work/page$n.html" ]; then
      # On tmpfs where there is one: on disk the lot alone takes minutes.
      lot=$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo "$work")")
      scripts/report/make-roots.py "$lot/lot" "$n" >/dev/null
      "$tool" report -q --html "$work/page$n.html" "$lot/lot" >/dev/null 2>&1 || [ $? -eq 1 ]
      rm -rf "$lot"
    fi
    pages+=("$work/page$n.html")
  done
  scripts/report/page-figures.py "${pages[@]}"
fi
