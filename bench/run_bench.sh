#!/usr/bin/env bash
# Times kestrelshake on generated control files against the I/O floor (the
# unavoidable text work alone, done as fast as it can be done exactly, writing
# the same data and console lines byte for byte), reports records per second,
# peak memory and start-up time, then times parallel runs (--jobs) on a large
# file and checks that every thread count writes the same table and console.
#
# usage: bench/run_bench.sh [--sizes "1000 200000"] [--reps 5] [--seed 2008]
#                           [--parallel-size 1000000] [--jobs "1 2 4 8"]
#                           [--bin-dir DIR] [--work-dir DIR] [--no-micro]
# Without --bin-dir it builds a Release tree in build-bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="1000 200000"
reps=5
seed=2008
parallel_size=1000000
jobs_list="1 2 4 8"
bin=""
work="$root/build-bench/work"
micro=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --reps) reps="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --parallel-size) parallel_size="$2"; shift 2 ;;
    --jobs) jobs_list="$2"; shift 2 ;;
    --bin-dir) bin="$2"; micro=0; shift 2 ;;
    --work-dir) work="$2"; shift 2 ;;
    --no-micro) micro=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

if [ -z "$bin" ]; then
  bin="$root/build-bench"
  mkdir -p "$bin"
  cmake -S "$root" -B "$bin" -DCMAKE_BUILD_TYPE=Release -DKESTRELSHAKE_BUILD_TESTS=OFF >"$bin/build.log" 2>&1
  cmake --build "$bin" -j4 --target kestrelshake bench_generate io_floor micro_bench >>"$bin/build.log" 2>&1 ||
    { cat "$bin/build.log" >&2; exit 1; }
fi
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package time)" >&2; exit 2; }
mkdir -p "$work"
ks="$bin/kestrelshake"
floor="$bin/bench/io_floor"

# Runs a command once, its standard output to a file; prints "microseconds peak-KiB".
measure() {
  local console="$1" start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >"$console"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# The data lines of a table and the record lines of a dialogue's console
# (after the prompt line and the two echoes of the output file).
data_lines() { grep -v '^!' "$1" | tail -n +2; }
record_console() { tail -n +4 "$1"; }

echo "== single thread against the I/O floor"
printf '%9s %12s %10s %12s %10s %12s %8s\n' records kestrelshake us/record records/s peak_KiB floor ratio
declare -A rss_of time_of
for n in $sizes; do
  ctl="$work/bench_$n.ctl"
  out="$work/bench_$n.out"
  "$bin/bench/bench_generate" "$n" "$seed" "$ctl" "$out" "$root/data"
  "$floor" prepare "$ctl" "$work/bench_$n.values"
  : > "$work/t_ks"; : > "$work/t_floor"; : > "$work/m_ks"
  for _ in $(seq "$reps"); do
    read -r us kib < <(measure "$work/console_$n" sh -c "echo '$ctl' | '$ks'")
    echo "$us" >> "$work/t_ks"; echo "$kib" >> "$work/m_ks"
    read -r us _ < <(measure /dev/null "$floor" "$ctl" "$work/bench_$n.values" \
                       "$work/floor_$n.table" "$work/floor_$n.console")
    echo "$us" >> "$work/t_floor"
  done
  cmp -s <(data_lines "$out") "$work/floor_$n.table" ||
    { echo "the floor's data lines differ from the program's for $n records" >&2; exit 1; }
  cmp -s <(record_console "$work/console_$n") "$work/floor_$n.console" ||
    { echo "the floor's console lines differ from the program's for $n records" >&2; exit 1; }
  t_ks=$(median < "$work/t_ks"); t_floor=$(median < "$work/t_floor"); kib=$(median < "$work/m_ks")
  time_of[$n]=$t_ks; rss_of[$n]=$kib
  awk -v n="$n" -v t="$t_ks" -v f="$t_floor" -v m="$kib" 'BEGIN {
    printf "%9d %11.3fs %10.2f %12.0f %10d %11.3fs %8.2f\n", n, t / 1e6, t / n, n / (t / 1e6), m, f / 1e6, t / f }'
done
echo "(ratio: kestrelshake time over the floor's, median of $reps runs; the floor writes the same data and console lines)"

first=${sizes%% *}; last=${sizes##* }
if [ "$first" != "$last" ]; then
  awk -v a="${rss_of[$first]}" -v b="${rss_of[$last]}" -v na="$first" -v nb="$last" 'BEGIN {
    printf "peak memory growth from %d to %d records: %d KiB\n", na, nb, b - a }'
fi

# Start-up: a run whose records end at once (settings, heading, the four coefficient files).
"$bin/bench/bench_generate" 0 "$seed" "$work/empty.ctl" "$work/empty.out" "$root/data"
: > "$work/t_start"
for _ in $(seq "$reps"); do
  read -r us _ < <(measure /dev/null sh -c "echo '$work/empty.ctl' | '$ks'")
  echo "$us" >> "$work/t_start"
done
: > "$work/t_shell"
for _ in $(seq "$reps"); do
  read -r us _ < <(measure /dev/null sh -c "echo '$work/empty.ctl' | true")
  echo "$us" >> "$work/t_shell"
done
awk -v t="$(median < "$work/t_start")" -v s="$(median < "$work/t_shell")" 'BEGIN {
  printf "start-up (a run of no records, less the shell around it): %.2f ms\n", (t - s) / 1000 }'

echo "== parallel runs at $parallel_size records: kestrelshake run FILE --jobs N"
ctl="$work/parallel.ctl"
out="$work/parallel.out"
"$bin/bench/bench_generate" "$parallel_size" "$seed" "$ctl" "$out" "$root/data"
printf '%6s %12s %10s %10s %10s\n' jobs time speed-up fraction peak_KiB
t_single=""
for j in $jobs_list; do
  : > "$work/t_par"; : > "$work/m_par"
  for _ in $(seq "$reps"); do
    read -r us kib < <(measure "$work/parallel_console_$j" "$ks" run "$ctl" --jobs "$j")
    echo "$us" >> "$work/t_par"; echo "$kib" >> "$work/m_par"
  done
  mv "$out" "$work/parallel_table_$j"
  t=$(median < "$work/t_par"); kib=$(median < "$work/m_par")
  [ -n "$t_single" ] || { t_single=$t; j_single=$j; }
  for f in table console; do
    cmp -s "$work/parallel_${f}_$j_single" "$work/parallel_${f}_$j" ||
      { echo "the $f of --jobs $j differs from that of --jobs $j_single" >&2; exit 1; }
  done
  awk -v j="$j" -v t="$t" -v s="$t_single" -v m="$kib" 'BEGIN {
    printf "%6d %11.3fs %10.2f %10.3f %10d\n", j, t / 1e6, s / t, t / s, m }'
done
echo "identical tables and consoles for --jobs $jobs_list; cores: $(nproc)"

if [ "$micro" = 1 ]; then
  "$bin/bench/micro_bench" --benchmark_min_time=0.2
fi
