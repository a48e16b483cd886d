#!/usr/bin/env bash
# Installs the build dependencies, builds the command-line solver and runs the main job: mps_ZORVA
# solves a MIP. Only the solver and the library it links are built; the test command builds the rest.
# Without arguments it solves the small MIPLIB3 problem p0033 shipped in data/miplib3; with
# arguments (bash scripts/run.sh FILE [options]) it solves the given MPS file with those options.
# The solution file is written in the directory the script was started from.
set -euo pipefail
start_dir=$PWD
cd "$(dirname "$0")/.."
repo=$PWD
if [ "${ZORVA_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup.sh; fi
build_dir=${ZORVA_BUILD_DIR:-build}
case "$build_dir" in /*) ;; *) build_dir=$repo/$build_dir ;; esac
# A build folder that was configured once is only built: the build itself configures again when
# a CMake file has changed, so a repeated solve does not wait for a full configuration.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then cmake -S . -B "$build_dir" >/dev/null; fi
cmake --build "$build_dir" -j"$(nproc)" --target mps_ZORVA
cd "$start_dir"
if [ $# -eq 0 ]; then set -- "$repo/data/miplib3/p0033.mps.gz"; fi
exec "$build_dir/apps/mps/mps_ZORVA" "$@"
