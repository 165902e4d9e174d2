#!/usr/bin/env bash
# The device build cannot be run here, so check that Android.bp compiles the
# same library sources as the tree holds.
set -euo pipefail
cd "$1"
listed=$(grep -o '"src/[^"]*\.cpp"' Android.bp | tr -d '"' | sort)
# Hosts build the host OS boundary in its place.
present=$(find src -name '*.cpp' ! -name os_host.cpp | sort)
if [ "$listed" != "$present" ]; then
  diff <(echo "$listed") <(echo "$present") || true
  echo "Android.bp srcs (<) differ from the sources under src/ (>)" >&2
  exit 1
fi
