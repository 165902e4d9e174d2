#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian 12 packages that the builds, tests and checks need: every
# list under scripts/packages/ but npm.txt, one package a line, # starts a
# comment. As root it installs what is missing; otherwise it prints the
# command to run. Then the npm packages of npm.txt, at their pinned versions,
# into build/npm (no root needed).
set -euo pipefail
cd "$(dirname "$0")"

debian_lists=()
for list in packages/*.txt; do
  [ "$list" = packages/npm.txt ] || debian_lists+=("$list")
done
mapfile -t packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${debian_lists[@]}" | tr -d ' \t' | sort -u)
# A Node.js from elsewhere may bring its own npm, which Debian's npm would replace.
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

# npm_packages: installs npm.txt's packages into build/npm unless each is
# there at its version already.
npm_packages() {
  local wanted dir=$PWD/../build/npm
  mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' packages/npm.txt | tr -d ' \t')
  local pinned
  for pinned in "${wanted[@]}"; do
    local name=${pinned%@*} version=${pinned##*@}
    if [ "$(node -p "require('$dir/node_modules/$name/package.json').version" 2>/dev/null)" \
      != "$version" ]; then
      echo "Installing into build/npm: ${wanted[*]}"
      mkdir -p "$dir"
      # No install scripts: the checker's would fetch a Java runtime of its
      # own, where Debian's is installed.
      npm install --prefix "$dir" --no-save --no-audit --no-fund --no-package-lock \
        --ignore-scripts --loglevel=error "${wanted[@]}"
      return
    fi
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi

command="dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root: $command" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
dpkg --add-architecture i386
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
npm_packages
