#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the ctest suites of the x86_64 build as a user who is not root, in a
# user namespace in which that user is root, as a developer runs them: there
# mknod makes no device node and no capability reaches outside. Fails on any
# failed test, and lists the skipped ones with why. As root the user is a
# range of ids no account holds (scripts/lib/unprivileged.py); otherwise it is
# the caller, in the namespace the test programs make themselves
# (scripts/lib/userns.sh), or the check is skipped (77) saying why.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/userns.sh
source scripts/lib/userns.sh
# shellcheck source=scripts/lib/ctest.sh
source scripts/lib/ctest.sh
build=build/x86_64
[ -f "$build/CTestTestfile.cmake" ] || { echo "unprivileged: no build in $build" >&2; exit 1; }
first=${TRELLANE_UNPRIVILEGED_ID:-1600000000}
if [ "$(id -u)" -eq 0 ]; then
  if getent passwd "$first" >/dev/null; then
    echo "unprivileged: uid $first is an account's; set TRELLANE_UNPRIVILEGED_ID" >&2
    exit 1
  fi
  as_user=(scripts/lib/unprivileged.py "$first")
elif find_root; then
  as_user=("${as_root[@]}")
else
  echo "unprivileged: skipped: $why_not_root"
  exit 77
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
"${as_user[@]}" ctest --test-dir "$build" -j "$(nproc)" >"$output" 2>&1 || status=$?
grep -E '^[0-9]+% tests passed|^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Child aborted|Subprocess aborted)\)' \
  "$output" || true
ctest_skip_reasons "$build" <"$output"
if [ "$status" -ne 0 ]; then
  tail -40 "$output" >&2
  echo "unprivileged: ctest as a user who is not root failed (exit $status)" >&2
  exit 1
fi
echo "unprivileged: the $build suites pass as a user who is not root"
