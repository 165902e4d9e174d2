#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Refreshes the ABI baselines under abi/ from the x86_64 and i386 builds of
# the library. Run it, and commit the result with the change, only when the
# exported interface is meant to change: the daemon on the device links
# against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# shellcheck source=scripts/abi/abi.sh
source scripts/abi/abi.sh
for preset in "${ABI_PRESETS[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target trellane -j "$(nproc)" >/dev/null
  abi_dump "$(abi_library "$preset")" "$(abi_baseline "$preset")"
  echo "$(abi_baseline "$preset"): $(grep -c '<function-decl' "$(abi_baseline "$preset")") functions," \
    "$(grep -c '<var-decl.*elf-symbol-id' "$(abi_baseline "$preset")") variables"
done
