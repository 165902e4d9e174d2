#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs the benchmark: every exported operation on sound files, on
# tmpfs (/dev/shm) and on disk (/var/tmp), beside its floor and SQLite, in
# rounds; prints each one's median time and the library's ratios to both.
# The library runs as it ships: no stand-in root, the device's calls on /efs
# and /system/csc, which are the place's own directories bound there in a
# mount namespace of the benchmark's own (scripts/lib/on-device-paths.sh);
# the floor and SQLite work on the same directories by their host paths.
# --stand_in_root runs the library in the stand-in root instead, as the tool
# and the report do, to time what that root costs.
# Arguments go to the benchmark: Google Benchmark's flags (--benchmark_filter=,
# --benchmark_repetitions=, --benchmark_min_time=, --benchmark_out=) and
# --tmpfs_dir=DIR, --disk_dir=DIR for the two places.
# The library and both baselines give their files owners, which takes root: a
# user who is not root runs the benchmark in a user namespace, or is told why
# it cannot run (exit 77). The benchmark's sysroots live in scratch
# directories under the two places, removed on every exit, signals included.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/userns.sh
source scripts/lib/userns.sh
scripts/setup.sh
if ! find_root; then
  echo "bench: the benchmark sets owners as the library does, which needs root: $why_not_root" >&2
  exit 77
fi
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target trellane_bench -j "$(nproc)" >/dev/null

tmpfs_dir=/dev/shm disk_dir=/var/tmp
args=()
device_paths=1
for arg in "$@"; do
  case $arg in
    --stand_in_root) device_paths=0 ;;
    --tmpfs_dir=*) tmpfs_dir=${arg#*=} ;;
    --disk_dir=*) disk_dir=${arg#*=} ;;
    *) args+=("$arg") ;;
  esac
done
scratch=()
# Removed as root too: the benchmark's files belong to 1000:1001.
clean() { [ ${#scratch[@]} -eq 0 ] || "${as_root[@]}" rm -rf "${scratch[@]}"; }
trap clean EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
scratch+=("$(mktemp -d "$tmpfs_dir/trellane-bench.XXXXXX")")
scratch+=("$(mktemp -d "$disk_dir/trellane-bench.XXXXXX")")
# A mount namespace of its own: as root unshare's, otherwise inside the user
# namespace in which the user is root.
if [ ${#as_root[@]} -eq 0 ]; then
  namespace=(unshare -m --propagation private --)
else
  namespace=("${as_root[@]:0:${#as_root[@]}-1}" -m --propagation private --)
fi
run=(build/x86_64/bench/trellane_bench --tmpfs_dir="${scratch[0]}" --disk_dir="${scratch[1]}")
if [ "$device_paths" -eq 1 ]; then
  scratch+=("$(mktemp -d "$tmpfs_dir/trellane-device-paths.XXXXXX")")
  run=("${namespace[@]}" scripts/lib/on-device-paths.sh "${scratch[2]}" "${run[@]}" --device_paths=1)
else
  run=("${as_root[@]}" "${run[@]}")
fi
"${run[@]}" ${args[@]+"${args[@]}"}
