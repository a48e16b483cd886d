#!/usr/bin/env bash
# Builds the test programs of the MIP search (tests/mip_*) with the invariant checks of the
# library switched on (ZORVA_CHECKS: work-array borrows, integer sub-bits of stored nodes, LU
# checks) into build-checks/ (or $ZORVA_CHECKS_DIR) and runs each of them. A failing program shows
# the end of its error stream: a few tests of badly scaled searches log many solution-check lines
# there, which passing programs keep to themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZORVA_CHECKS_DIR:-build-checks}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZORVA_CHECKS=ON >/dev/null
targets=()
for t in tests/mip_*/; do
  if ls "$t"*.cpp >/dev/null 2>&1; then targets+=("test_$(basename "$t")"); fi
done
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  echo "== $t (invariant checks)"
  "$dir/tests/$t" --gtest_brief=1 2>"$dir/$t.err" || { tail -n 50 "$dir/$t.err"; exit 1; }
done
