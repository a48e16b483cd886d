#!/usr/bin/env bash
# Installs the build dependencies, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${ZORVA_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh "$@"
ctest --test-dir "${ZORVA_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
