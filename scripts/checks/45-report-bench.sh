#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A smoke run of the report benchmark on lots of 1,000 and 10,000 generated
# roots: the floor, trellane report with --jobs 1 and on every core, the
# merge, peak memory and how long a browser takes to show the page. It fails
# only when the report does, or when the outputs of one lot differ between
# runs; the figures are for reading, not for judging. The page of 100,000
# roots is left to the benchmark run by hand: its lot alone takes minutes on
# two cores and more inodes than a small /dev/shm has.
set -euo pipefail
cd "$(dirname "$0")/../.."
TRELLANE_BENCH_PAGES=10000 scripts/report-bench.sh 1000 10000
