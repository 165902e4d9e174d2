# SPDX-License-Identifier: Apache-2.0
# Sourced: report_chromium ARGS... runs Debian's chromium headless on a fresh
# profile that is removed afterwards, with nothing of its own fetched from
# the network; its chatter goes to stderr only when it fails.
report_chromium() {
  local profile status
  profile=$(mktemp -d)
  local sandbox=()
  # Chromium's sandbox refuses to start as root; elsewhere it stays on.
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
  status=0
  timeout 180 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile/data" "${sandbox[@]}" \
    "$@" 2>"$profile/log" || status=$?
  [ "$status" -eq 0 ] || { echo "chromium $* failed with status $status:" >&2; cat "$profile/log" >&2; }
  rm -rf "$profile"
  return "$status"
}
