#!/usr/bin/env bash
# Builds and runs the benchmark: every exported operation on sound files, on
# tmpfs (/dev/shm) and on disk (/var/tmp), beside its floor and SQLite, in
# rounds; prints each one's median time and the library's ratios to both.
# Arguments go to the benchmark: Google Benchmark's flags (--benchmark_filter=,
# --benchmark_repetitions=, --benchmark_min_time=, --benchmark_out=) and
# --tmpfs_dir=DIR, --disk_dir=DIR for the two places.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target trellane_bench -j 4 >/dev/null
exec build/x86_64/bench/trellane_bench "$@"
