#!/usr/bin/env bash
# Builds the test programs of the MIP search (tests/mip_*, target search_tests) under
# ThreadSanitizer, with the invariant checks of the library switched on (ZORVA_CHECKS, see
# scripts/test-checks.sh), into build-tsan/ (or $ZORVA_TSAN_DIR) and runs them, as many at once as
# there are processors. Only these programs start threads, so only they are built here; the whole
# suite runs under the other sanitizers. One build serves both: the checks cost the search far less
# than the sanitizer does, and a second build of the library would cost more than both.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZORVA_TSAN_DIR:-build-tsan}
cmake -S . -B "$dir" -DZORVA_SANITIZE=thread -DZORVA_CHECKS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target search_tests
TSAN_OPTIONS=halt_on_error=1 bash scripts/run-search-tests.sh "$dir" "ThreadSanitizer and invariant checks"
