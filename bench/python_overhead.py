#!/usr/bin/python3
"""Overhead of the Python call against the same work in C++.

N scenarios (four models each, at one tabulated period) are evaluated on one
thread by kestrelshake.evaluate() and, on the same inputs, by the C++ program
facade_loop: through the facade, and through the record routines as a run
calls them, taking each record as far as a run does before it writes (the 52
values of the table line and the names of the ranges of applicability the
scenario lies outside of, which is what evaluate() returns per row); the
routines are also timed bare (the checks, the derivation and the four models
only). Every side takes the Rjb-to-Rrup coefficients from a cache read once.
Then evaluate() again on 4 threads. The measurements take turns round after
round, on one CPU (the 4 threads on any). Prints the best time of --reps
rounds of each, per scenario, and the Python overhead relative to the
C++ routines.

usage: bench/python_overhead.py [--build-dir build] [--n 100000] [--period 1.0] [--reps 15]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def scenarios(n, period, seed=2008):
    rng = np.random.default_rng(seed)
    return dict(
        T=np.full(n, period), M=rng.uniform(5.0, 8.0, n), Az=rng.uniform(-180, 180, n),
        Rjb=rng.uniform(0.0, 200.0, n), rake=rng.choice([0.0, 90.0, -90.0, 45.0], n),
        dip=np.where(rng.random(n) < 0.5, np.nan, rng.uniform(30, 90, n)),
        Vs30=rng.uniform(180.0, 1200.0, n), AS=np.zeros(n))


def seconds(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def cpp_seconds(program, path, data):
    """One repetition of each C++ loop: {facade, routines, bare} in seconds."""
    done = subprocess.run([program, path, os.path.join(data, "coefficients"),
                           os.path.join(data, "rjb2rrup"),
                           os.path.join(data, "applicability", "ranges.csv"), "1"],
                          capture_output=True, text=True, check=True)
    fields = done.stdout.split()
    return {k: float(fields[fields.index(k + "_seconds") + 1]) for k in ("facade", "routines", "bare")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--n", type=int, default=100_000)
    parser.add_argument("--period", type=float, default=1.0)
    parser.add_argument("--reps", type=int, default=15)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build_dir, "python"))
    import kestrelshake as ks

    inputs = scenarios(args.n, args.period)
    ks.evaluate(**{k: v[:10] for k, v in inputs.items()})  # loads the tables
    order = ("T", "M", None, "Az", "Rjb", None, None, "rake", "dip", None, None, "Vs30", None, None, "AS")
    records = np.stack([inputs[k] if k else np.full(args.n, np.nan) for k in order], axis=1)
    records32 = np.ascontiguousarray(records, dtype=np.float32)
    # The measurements take turns, round after round, so that a busy spell of
    # the machine falls on all of them alike; each keeps its best round.
    # The single-thread measurements run on one CPU, the C++ program (which
    # inherits the mask) and Python alike, so that neither moves between CPUs
    # mid-run; the 4 threads on the CPUs the scheduler finds free.
    cpus = os.sched_getaffinity(0)
    one_cpu = {max(cpus)}
    times = {}
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "scenarios.f32")
        records32.tofile(path)
        program = os.path.join(args.build_dir, "bench", "facade_loop")
        for _ in range(args.reps):
            os.sched_setaffinity(0, one_cpu)
            round_times = cpp_seconds(program, path, ks.data_dir())
            round_times["python_1"] = seconds(lambda: ks.evaluate(**inputs, threads=1))
            round_times["core"] = seconds(lambda: ks.models().evaluate(records32, 1))
            os.sched_setaffinity(0, cpus)
            round_times["python_4"] = seconds(lambda: ks.evaluate(**inputs, threads=4))
            for k, t in round_times.items():
                times[k] = min(t, times.get(k, t))
    facade, routines, bare = times["facade"], times["routines"], times["bare"]
    python_1, core, python_4 = times["python_1"], times["core"], times["python_4"]

    per = lambda seconds: 1e6 * seconds / args.n
    over = lambda seconds, base: f"{100 * (seconds - base) / base:+7.1f} %"
    print(f"N = {args.n:,} scenarios, T = {args.period:g} s, four models each, best of {args.reps}")
    print(f"  C++ record routines, as a run : {routines:8.3f} s  {per(routines):7.2f} us/scenario")
    print(f"  C++ record routines, bare     : {bare:8.3f} s  {per(bare):7.2f} us/scenario")
    print(f"  C++ facade, 1 thread          : {facade:8.3f} s  {per(facade):7.2f} us/scenario")
    print(f"  Python evaluate, 1 thread     : {python_1:8.3f} s  {per(python_1):7.2f} us/scenario")
    print(f"  compiled core call alone      : {core:8.3f} s  {per(core):7.2f} us/scenario")
    print(f"  Python overhead vs routines   : {over(python_1, routines)}   (vs bare {over(python_1, bare)})")
    print(f"  Python layer (evaluate - core): {python_1 - core:8.3f} s  "
          f"{100 * (python_1 - core) / routines:+7.1f} % of the routines' time")
    print(f"  Python evaluate, 4 threads    : {python_4:8.3f} s  speed-up {python_1 / python_4:.2f}x")

if __name__ == "__main__":
    main()
