#!/usr/bin/env bash
# A smoke run of the report benchmark: 10,000 generated roots through
# trellane report, printing roots per second, peak memory and how long a
# browser takes to show the page. It fails only when the report does; the
# figures are for reading, not for judging.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/report-bench.sh 10000
