#!/usr/bin/env bash
# Builds the test programs of the MIP search (tests/mip_*, target search_tests) with the invariant
# checks of the library switched on (ZORVA_CHECKS: work-array borrows, integer sub-bits of stored
# nodes, LU checks) into build-checks/ (or $ZORVA_CHECKS_DIR) and runs them, as many at once as
# there are processors. The checks, not the speed, are what this build is for: it is compiled at
# -O1, which takes half the time of -O3 to compile.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZORVA_CHECKS_DIR:-build-checks}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DZORVA_CHECKS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target search_tests
bash scripts/run-search-tests.sh "$dir" "invariant checks"
