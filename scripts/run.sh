#!/usr/bin/env bash
# Installs the build dependencies, builds everything and runs the main job: the LP example.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${ZORVA_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh
"${ZORVA_BUILD_DIR:-build}/apps/lp_example" "$@"
