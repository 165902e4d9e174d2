#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of trellane report (not a test: it prints, it does not judge).
#   scripts/report-bench.sh [COUNT...]     (default: 1000 10000 100000)
# For each COUNT, a generated lot of that many roots on tmpfs (/dev/shm where
# there is one), read to a CSV by the floor (scripts/report/floor.py: a plain
# reader of the same files in Python's standard library, no library, no
# copy), by the report with --jobs 1 and by the report on every core; each
# the best of three runs (one run at 100,000 roots and more). Then the lot
# read in two halves with --jsonl, and the time of --merge of the two into
# the CSV, which must be the one run's bytes. Then, on the largest lot, the
# page, the CSV and JSON at once under /usr/bin/time -v: peak memory, and
# how much it grew for each root more than on the smallest; and where
# chromium is installed, the page's figures at 10,000 and 100,000 roots
# (TRELLANE_BENCH_PAGES): its size, how long chromium headless takes to show
# its first screen, against an empty page, and its renderer's peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
# shellcheck source=scripts/report/tool.sh
source scripts/report/tool.sh
# The lots on tmpfs, as the figures are meant; beside the rest when there is none.
lots=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  lots=$(mktemp -d /dev/shm/report-bench.XXXXXX)
  trap 'rm -rf "$work" "$lots"' EXIT
fi
cores=$(nproc)

# best N COMMAND...: runs COMMAND N times; sets seconds to the shortest wall time
best() {
  local n=$1 i began took
  shift
  seconds=
  for ((i = 0; i < n; i++)); do
    began=$EPOCHREALTIME
    # The generated lots hold unusable roots on purpose, for which the report exits 1.
    "$@" >/dev/null 2>"$work/err" || [ $? -eq 1 ] || {
      echo "FAIL: $*" >&2
      cat "$work/err" >&2
      exit 1
    }
    took=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$seconds" ] || awk -v t="$took" -v s="$seconds" 'BEGIN { exit !(t < s) }'; then
      seconds=$took
    fi
  done
}

echo "trellane report on $cores cores ($(uname -r)), lots on $(df --output=fstype "$lots" | tail -1)"
printf '%8s | %13s | %13s %6s | %13s %6s | %8s\n' roots "floor" "--jobs 1" "×floor" \
  "--jobs $cores" "×floor" "merge"
for n in "${counts[@]}"; do
  lot=$lots/lot$n
  scripts/report/make-roots.py "$lot" "$n" >"$work/roots$n"
  runs=3
  [ "$n" -lt 100000 ] || runs=1
  best "$runs" scripts/report/floor.py "$work/floor$n.csv" "$lot"
  floor=$seconds
  best "$runs" "$tool" report -q --jobs 1 --csv "$work/one$n.csv" "$lot"
  one=$seconds
  best "$runs" "$tool" report -q --jobs "$cores" --csv "$work/all$n.csv" "$lot"
  all=$seconds
  half=$((n / 2))
  head -n "$half" "$work/roots$n" | "$tool" report -q --jsonl "$work/a$n.jsonl" - >/dev/null 2>&1 || true
  tail -n +$((half + 1)) "$work/roots$n" | "$tool" report -q --jsonl "$work/b$n.jsonl" - >/dev/null 2>&1 || true
  best "$runs" "$tool" report -q --merge "$work/a$n.jsonl" "$work/b$n.jsonl" --csv "$work/merged$n.csv"
  merge=$seconds
  for csv in "$work/all$n.csv" "$work/merged$n.csv"; do
    if ! cmp -s "$work/one$n.csv" "$csv"; then
      echo "FAIL: $csv differs from the CSV of --jobs 1" >&2
      exit 1
    fi
  done
  awk -v n="$n" -v f="$floor" -v o="$one" -v a="$all" -v m="$merge" 'BEGIN {
    printf "%8d | %5.2f s %5.0f/s | %5.2f s %5.0f/s %5.2f× | %5.2f s %5.0f/s %5.2f× | %6.2f s\n",
           n, f, n / f, o, n / o, o / f, a, n / a, a / f, m }'
  rm -rf "$lot" "$lot-outside"
done

# run N: reports N roots to a page, a CSV and JSON at once; sets seconds and peak_kib
run() {
  local n=$1
  scripts/report/make-roots.py "$lots/lot$n" "$n" >/dev/null
  local status=0
  /usr/bin/time -v -o "$work/time$n" "$tool" report -q --json --html "$work/page$n.html" \
    --csv "$work/lot$n.csv" "$lots/lot$n" >"$work/json$n" 2>"$work/err$n" || status=$?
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

small=${counts[0]}
count=${counts[-1]}
echo "the page, the CSV and JSON in one run:"
run "$small"
small_kib=$peak_kib
if [ "$count" -ne "$small" ]; then
  run "$count"
  awk -v a="$small_kib" -v b="$peak_kib" -v n=$((count - small)) \
    'BEGIN { printf "peak memory grew by %.0f KiB for %d roots more: %.0f bytes a root\n",
             b - a, n, (b - a) * 1024 / n }'
fi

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
