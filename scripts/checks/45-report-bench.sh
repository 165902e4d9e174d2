#!/usr/bin/env bash
# A smoke run of the report benchmark: 1,000 generated roots through
# trellane report, printing roots per second and peak memory. It fails only
# when the report does; the figures are for reading, not for judging.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/report-bench.sh 1000
