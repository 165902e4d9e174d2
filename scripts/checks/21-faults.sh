#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The fault matrix (every failing step of every operation, made for real) and
# the crash points and power-loss states of every writing operation, run from
# the x86_64 build with their figures: the power-loss states per storage
# model (byte tear, sector-atomic, sector-atomic with the size ahead of the
# data), each with its states, distinct states, failures and the losses the
# design accepts by cause. ctest runs the same tests in all three builds; this
# prints what they cover.
set -euo pipefail
# shellcheck source=scripts/lib/gtest.sh
source "$(dirname "$0")/../lib/gtest.sh"
cd "$(dirname "$0")/../.."
tests=build/x86_64/tests
for binary in fault_matrix_tests crash_point_tests; do
  [ -x "$tests/$binary" ] || { echo "faults: no $tests/$binary: build the x86_64 preset first"; exit 1; }
done

status=0
coverage=$("$tests/fault_matrix_tests" --gtest_filter='FaultMatrixTest.*' --gtest_brief=1 2>&1) ||
  status=1
rows=$("$tests/fault_matrix_tests" --gtest_filter='Matrix/*' --gtest_brief=1 2>&1) || status=1
grep -E '^fault matrix:' <<<"$coverage" || echo "$coverage"
ran=$(gtest_ran <<<"$rows")
passed=$(gtest_passed <<<"$rows")
echo "fault matrix: ${ran:-0} rows run, each at UART levels 0, 1 and 2; $(( ${ran:-0} - ${passed:-0} )) failed"
[ $status -eq 0 ] || grep -E 'Failure|FAILED' <<<"$rows$coverage" | head -40

crash=$("$tests/crash_point_tests" --gtest_brief=1 2>&1) || status=1
grep -E '^[A-Za-z0-9]+: [0-9]+ crash points|^crash points:|^power loss, ' <<<"$crash"
[ $status -eq 0 ] || grep -E -A12 'Failure' <<<"$crash" | head -80
exit $status
