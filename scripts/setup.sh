#!/usr/bin/env bash
# Installs the Debian packages the build needs; safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  cmake make g++ pkg-config libgtest-dev zlib1g-dev pybind11-dev python3-dev flex bison
