#!/usr/bin/python3
"""The Python readers against the run that wrote their files.

A control file of N records (bench_generate) is run once with --csv; then
kestrelshake.read_table() reads the table and read_csv() the CSV, each in a
fresh interpreter. Prints the wall time and the peak memory (maximum resident
set) of the run and of each reader, and each reader's time relative to the
run's. The readers should take at most a few times the run's time.

usage: bench/python_readers.py [--build-dir build] [--n 1000000]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(command, env=None):
    """Wall time (s) and peak resident memory (MB) of one child process."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"{command[0]} ended with status {child.returncode}")
    return seconds, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--n", type=int, default=1000000)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    env = {**os.environ, "PYTHONPATH": os.path.join(build, "python")}
    with tempfile.TemporaryDirectory() as work:
        ctl, out, csv = (os.path.join(work, name) for name in ("big.ctl", "big.out", "big.csv"))
        subprocess.run([os.path.join(build, "bench", "bench_generate"), str(args.n), "7", ctl, out,
                        os.path.join(ROOT, "data") + "/"], check=True, stdout=subprocess.DEVNULL)
        run_s, run_mb = timed([os.path.join(build, "kestrelshake"), "run", "--quiet", ctl, "--csv", csv])
        print(f"run of {args.n} records (table and CSV): {run_s:.2f} s, peak {run_mb:.0f} MB")
        for reader, path in (("read_table", out), ("read_csv", csv)):
            code = f"import kestrelshake as ks; ks.{reader}({path!r})"
            seconds, mb = timed([sys.executable, "-c", code], env)
            print(f"{reader}: {seconds:.2f} s ({seconds / run_s:.1f} x the run), peak {mb:.0f} MB")


if __name__ == "__main__":
    main()
