#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Run in a mount namespace of its own (unshare -m): runs the command in a copy
# of the machine's tree that has empty /efs and /system/csc of its own, as a
# device has, so that a library with no stand-in root makes the device's calls
# on them. The copy is a tmpfs holding a bind of each entry of the machine's /
# (its links made again); nothing of the machine's own / changes.
#
#   unshare -m --propagation private scripts/lib/on-device-paths.sh TOP COMMAND [ARGUMENT...]
#
# TOP is an empty directory the caller makes and removes, where the copy is
# mounted.
set -euo pipefail
[ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt 2>/dev/null)" ] ||
  { echo "on-device-paths: not in a mount namespace of its own" >&2; exit 2; }
top=$1
shift
mount -t tmpfs -o mode=0755 trellane "$top"
for entry in /*; do
  name=${entry#/}
  case $name in efs | system) continue ;; esac
  if [ -L "$entry" ]; then
    ln -s "$(readlink "$entry")" "$top/$name"
  elif [ -d "$entry" ]; then
    mkdir "$top/$name"
    mount --rbind "$entry" "$top/$name"
  fi
done
mkdir -p "$top/efs" "$top/system/csc"
exec chroot "$top" /usr/bin/env -C "$PWD" "$@"
