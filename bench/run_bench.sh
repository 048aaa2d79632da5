#!/usr/bin/env bash
# Times kestrelshake on generated control files of growing size against the I/O
# floor (the text work alone), reports records per second and peak memory, and
# runs the microbenchmarks.
#
# usage: bench/run_bench.sh [--sizes "1000 10000 200000"] [--reps 5] [--seed 2008]
#                           [--bin-dir DIR] [--work-dir DIR] [--no-micro]
# Without --bin-dir it builds a Release tree in build-bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="1000 10000 200000"
reps=5
seed=2008
bin=""
work="$root/build-bench/work"
micro=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --bin-dir) bin="$2"; micro=0; shift 2 ;;
    --work-dir) work="$2"; shift 2 ;;
    --no-micro) micro=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -z "$bin" ]; then
  bin="$root/build-bench"
  cmake -S "$root" -B "$bin" -DCMAKE_BUILD_TYPE=Release -DKESTRELSHAKE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$bin" -j4 --target kestrelshake bench_generate io_floor micro_bench >/dev/null
fi
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package time)" >&2; exit 2; }
mkdir -p "$work"

# Runs a command once; prints "seconds peak-KiB".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

printf '%9s %12s %12s %12s %12s %8s\n' records kestrelshake records/s peak_KiB floor ratio
declare -A rss_of time_of
for n in $sizes; do
  ctl="$work/bench_$n.ctl"
  "$bin/bench/bench_generate" "$n" "$seed" "$ctl" "$work/bench_$n.out" "$root/data"
  : > "$work/t_ks"; : > "$work/t_floor"; : > "$work/m_ks"
  for _ in $(seq "$reps"); do
    read -r us kib < <(measure sh -c "echo '$ctl' | '$bin/kestrelshake'")
    echo "$us" >> "$work/t_ks"; echo "$kib" >> "$work/m_ks"
    read -r us _ < <(measure "$bin/bench/io_floor" "$ctl" "$work/floor_$n.out")
    echo "$us" >> "$work/t_floor"
  done
  lines=$(grep -c -v '^!' "$work/bench_$n.out" || true)
  [ "$lines" -gt 1 ] || { echo "kestrelshake wrote no table for $n records" >&2; exit 1; }
  t_ks=$(median < "$work/t_ks"); t_floor=$(median < "$work/t_floor"); kib=$(median < "$work/m_ks")
  time_of[$n]=$t_ks; rss_of[$n]=$kib
  awk -v n="$n" -v t="$t_ks" -v f="$t_floor" -v m="$kib" 'BEGIN {
    printf "%9d %11.3fs %12.0f %12d %11.3fs %8.2f\n", n, t / 1e6, n / (t / 1e6), m, f / 1e6, t / f }'
done

first=${sizes%% *}; last=${sizes##* }
if [ "$first" != "$last" ]; then
  awk -v a="${rss_of[$first]}" -v b="${rss_of[$last]}" -v na="$first" -v nb="$last" \
      -v ta="${time_of[$first]}" -v tb="${time_of[$last]}" 'BEGIN {
    printf "peak memory growth from %d to %d records: %d KiB (target: within 1024)\n", na, nb, b - a
    printf "time per record: %.2f us at %d, %.2f us at %d\n", ta / na, na, tb / nb, nb }'
fi

if [ "$micro" = 1 ]; then
  "$bin/bench/micro_bench" --benchmark_min_time=0.2
fi
