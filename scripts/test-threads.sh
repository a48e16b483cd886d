#!/usr/bin/env bash
# Builds the test programs of the MIP search (tests/mip_*) under ThreadSanitizer into build-tsan/
# (or $ZORVA_TSAN_DIR) and runs each of them. Only these programs start threads, so only they are
# built here; the whole suite runs under the other sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZORVA_TSAN_DIR:-build-tsan}
cmake -S . -B "$dir" -DZORVA_SANITIZE=thread >/dev/null
targets=()
for t in tests/mip_*/; do
  if ls "$t"*.cpp >/dev/null 2>&1; then targets+=("test_$(basename "$t")"); fi
done
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  echo "== $t (ThreadSanitizer)"
  TSAN_OPTIONS=halt_on_error=1 "$dir/tests/$t" --gtest_brief=1
done
