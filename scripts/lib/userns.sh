# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the scripts that run the library's programs outside ctest. The
# library chowns to 1000:1000 and 1000:1001, which only root may do; a user
# who is not root runs them, as the test programs run themselves
# (tests/support/privileges.cpp), in a user namespace in which the user is root and
# the ids 1 to 65535 are mapped.

# The words that run a command as root in ${as_root[@]}: none for root, else
# unshare into the namespace. When there is no namespace to be had, returns 1
# with the reason in $why_not_root.
as_root=()
why_not_root=
find_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  local error
  if error=$(unshare --map-root-user --map-auto -- true 2>&1); then
    as_root=(unshare --map-root-user --map-auto --)
    return 0
  fi
  why_not_root="not root, and no user namespace to be root in (${error%%$'\n'*}); give"
  why_not_root+=" $(id -un) subordinate ids (uidmap installed, usermod --add-subuids"
  why_not_root+=" 100000-165535 --add-subgids 100000-165535) or run as root"
  return 1
}

# Re-runs the calling script ($0 "$@") in the namespace unless it is root
# already; exits 77, skipped, saying why when there is none.
rerun_as_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  if ! find_root; then
    echo "$(basename "$0"): skipped: $why_not_root"
    exit 77
  fi
  exec "${as_root[@]}" "$0" "$@"
}
