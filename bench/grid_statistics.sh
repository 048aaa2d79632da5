#!/usr/bin/env bash
# The cost of the weighted combination in a grid: times `kestrelshake grid` on
# the same scenarios without statistics, with the combined row (mixture,
# equal weights, median only) and with the mixture's 16th, 50th and 84th
# percentiles, epsilon +-1 and one exceedance probability per model and for
# the combination; the best of --reps runs each, and the ratios to the plain
# grid. The combination's target: under 1.2 times the plain grid.
#
# usage: bench/grid_statistics.sh [--bin-dir DIR] [--reps 5] [--rjb N]
# Without --bin-dir it builds a Release tree in build-bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=""
reps=5
rjb=400
while [ $# -gt 0 ]; do
  case "$1" in
    --bin-dir) bin="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --rjb) rjb="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$bin" ]; then
  bin="$root/build-bench"
  mkdir -p "$bin"
  cmake -S "$root" -B "$bin" -DCMAKE_BUILD_TYPE=Release -DKESTRELSHAKE_BUILD_TESTS=OFF >"$bin/build.log" 2>&1
  cmake --build "$bin" -j4 --target kestrelshake >>"$bin/build.log" 2>&1
fi
program="$bin/kestrelshake"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every tabulated period (24), 5 magnitudes, 2 mechanisms, 3 sites and rjb
# distances: 24 * 5 * 2 * 3 * rjb scenarios, four model rows each.
scenario=(--T all --M 5:8:5 --rake 0,90 --Vs30 270,400,760 --Rjb "1:200:$rjb:log")
scenarios=$((24 * 5 * 2 * 3 * rjb))

best_time() {
  local best=""
  for _ in $(seq "$reps"); do
    local start end t
    start=$(date +%s.%N)
    "$program" grid "${scenario[@]}" "$@" -o "$work/out.csv"
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

plain=$(best_time)
combined=$(best_time --combine mixture)
levels=$(best_time --percentiles 16,50,84 --epsilon -1,1 --exceed 0.1)
printf 'scenarios: %d (best of %d runs, %s)\n' "$scenarios" "$reps" "$program"
printf '%-58s %8.3f s  %s\n' "grid" "$plain" "1.000"
printf '%-58s %8.3f s  %.3f\n' "grid --combine mixture (combined row, median)" "$combined" \
  "$(ratio "$combined" "$plain")"
printf '%-58s %8.3f s  %.3f\n' "grid --percentiles 16,50,84 --epsilon -1,1 --exceed 0.1" "$levels" \
  "$(ratio "$levels" "$plain")"
