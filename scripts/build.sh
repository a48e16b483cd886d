#!/usr/bin/env bash
# Configures and builds into build/ (or $ZORVA_BUILD_DIR), passing extra arguments to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZORVA_BUILD_DIR:-build}
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
