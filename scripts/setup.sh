#!/usr/bin/env bash
# Installs the Debian packages the build needs; safe to run again. When every package is already
# installed it does nothing, so a repeated build does not wait for the package lists.
set -euo pipefail
packages=(cmake make g++ pkg-config libgtest-dev zlib1g-dev pybind11-dev python3-dev flex bison)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
