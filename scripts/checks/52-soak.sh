#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the soak, 100,000 checked operations on tmpfs, on the x86_64, i386 and
# ASan builds side by side, all three with one seed so that they make the same
# run. SOAK_SEED picks the seed (a failing run prints it); SOAK_OPS the length.
set -euo pipefail
# As the test programs do, in a user namespace when not root; else skipped (77).
# shellcheck source=scripts/lib/userns.sh
source "$(dirname "$0")/../lib/userns.sh"
rerun_as_root "$@"
cd "$(dirname "$0")/../.."

seed=${SOAK_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
ops=${SOAK_OPS:-100000}
presets=(x86_64 i386 asan)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target trellane_soak >/dev/null
done
echo "soak: seed $seed, $ops operations per build (reproduce: SOAK_SEED=$seed $0," \
  "or build/<preset>/tests/trellane_soak --seed $seed --ops $ops)"
pids=()
for preset in "${presets[@]}"; do
  # Without glibc's thread cache the heap figure is what is allocated (ASan ignores it).
  GLIBC_TUNABLES=glibc.malloc.tcache_count=0 \
    build/$preset/tests/trellane_soak --seed "$seed" --ops "$ops" --dir /dev/shm \
    >"$logs/$preset" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!presets[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  echo "--- ${presets[$i]} (exit $status)"
  cat "$logs/${presets[$i]}"
  [ "$status" -eq 0 ] || failed=1
done
echo "soak: $([ $failed -eq 0 ] && echo passed || echo FAILED) on ${presets[*]}"
exit "$failed"
