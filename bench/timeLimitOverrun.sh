#!/usr/bin/env bash
# How far past its time limit mps_ZORVA runs: solves every MIPLIB 3 problem of data/miplib3 with
# "-threads 1 -time T" for each limit T given, measures the wall time of the whole process (reading
# the file included) and prints, per run, the wall time minus the limit; the runs that overran by
# more than the tolerance are listed again at the end, with the worst overrun of each limit.
#
#   bash bench/timeLimitOverrun.sh [-b BUILD_DIR] [-j PARALLEL_RUNS] [-t TOLERANCE_S] [-k LOG_DIR]
#                                  [LIMIT ...]
#
# Defaults: build/, 4 runs at once, tolerance 1 second, limits 5 and 20. Runs at once share the
# machine, which lengthens each of them; a figure taken on a busy machine is an upper bound. The
# solution files and the output of each run go to a scratch directory that is removed at the end;
# -k copies the outputs (NAME.LIMIT.log) to LOG_DIR first. PROBLEMS="p0033 nw04" limits the run to
# the named problems. SOLVER names another mps_ZORVA to measure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
jobs=4
tolerance=1
keep=
while getopts "b:j:t:k:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) tolerance=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) exit 1 ;;
  esac
done
shift $((OPTIND - 1))
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=(5 20)
solver=${SOLVER:-$PWD/$build/apps/mps/mps_ZORVA}
[ -x "$solver" ] || { echo "no solver at $solver (build it first)" >&2; exit 1; }
data=$PWD/data/miplib3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ -n "${PROBLEMS:-}" ]; then
  names=($PROBLEMS)
else
  names=()
  for f in "$data"/*.mps.gz; do names+=("$(basename "$f" .mps.gz)"); done
fi

# One run: prints "limit name wall overrun exit-code".
runOne() {
  local limit=$1 name=$2
  local start end rc=0
  start=$(date +%s.%N)
  "$solver" -threads 1 -time "$limit" -solfile "$scratch/$name.$limit.sol" "$data/$name.mps.gz" \
    >"$scratch/$name.$limit.log" 2>&1 || rc=$?
  end=$(date +%s.%N)
  awk -v l="$limit" -v n="$name" -v s="$start" -v e="$end" -v rc="$rc" \
    'BEGIN { printf "%s %s %.2f %+.2f %d\n", l, n, e - s, e - s - l, rc }'
}
export -f runOne
export solver data scratch

for limit in "${limits[@]}"; do
  for name in "${names[@]}"; do echo "$limit $name"; done
done | xargs -P "$jobs" -n 2 bash -c 'runOne "$0" "$1"' | tee "$scratch/all.txt"

echo "---- runs over the limit by more than ${tolerance} s (limit name wall overrun exit) ----"
sort -k4,4gr "$scratch/all.txt" | awk -v t="$tolerance" '$4 > t'
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$scratch"/*.log "$keep"/
fi
for limit in "${limits[@]}"; do
  awk -v l="$limit" '$1 == l && (w == "" || $4 > w) { w = $4; n = $2 }
    END { printf "worst overrun at -time %s: %s s (%s)\n", l, w, n }' "$scratch/all.txt"
done
