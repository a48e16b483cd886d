#!/usr/bin/env bash
# Runs the built test programs of the MIP search (tests/mip_*) of the build folder $1, as many at
# once as there are processors; $2 names the build in the lines printed. Each program's output
# goes to <build>/<program>.log; a failing program shows the end of its log, and the run fails
# when any program fails. (A few tests of badly scaled searches write many solution-check lines to
# the error stream, which passing programs keep to themselves.)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
what=$2
programs=()
for t in tests/mip_*/; do
  if ls "$t"*.cpp >/dev/null 2>&1; then programs+=("test_$(basename "$t")"); fi
done
run_one() {
  if "$1/tests/$3" --gtest_brief=1 >"$1/$3.log" 2>&1; then
    echo "== $3 ($2): passed"
  else
    echo "== $3 ($2): FAILED"
    tail -n 50 "$1/$3.log"
    return 1
  fi
}
export -f run_one
printf '%s\n' "${programs[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ "$dir" "$what" {}
