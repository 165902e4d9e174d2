#!/usr/bin/env bash
# The device build of the tool cannot be run here, so check that Android.bp's
# cc_binary "trellane" compiles the tool's sources, each host-only file's
# device twin in its place, with the version of the CMake build.
# Usage: android_bp_tool_test.sh SOURCE_DIR VERSION
set -euo pipefail
cd "$1"
version=$2
block=$(awk '/^cc_binary \{/ {inside = 1} inside {print} inside && /^\}/ {exit}' Android.bp)
grep -q 'name: "trellane"' <<<"$block" || { echo "Android.bp has no cc_binary \"trellane\"" >&2; exit 1; }
listed=$(grep -o '"tools/trellane/[^"]*\.cpp"' <<<"$block" | tr -d '"' | sort)
expected=$(find tools/trellane -name '*.cpp' ! -name '*_device.cpp' | sed 's/_host\.cpp$/_device.cpp/' | sort)
if [ "$listed" != "$expected" ]; then
  diff <(echo "$listed") <(echo "$expected") || true
  echo "Android.bp's trellane srcs (<) differ from the tool's device sources (>)" >&2
  exit 1
fi
grep -qF -- "-DTRELLANE_VERSION=\\\"$version\\\"" <<<"$block" ||
  { echo "Android.bp's trellane is not built as version $version" >&2; exit 1; }
