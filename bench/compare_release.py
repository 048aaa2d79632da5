#!/usr/bin/python3
"""Every output byte of a build against those of an earlier commit.

Builds the reference commit (git archive into a scratch directory, then cmake),
or takes a build directory of it, and runs both programs and both Python
packages on the same random scenario records:

  run      table, CSV, console and exit status, units g and cm/s/s, one and
           four threads; the dialogue; runs that end at a record (a period
           outside the tables, conversion files missing after an azimuth note)
  check    the report and exit status of the same control files
  grid     long CSV and table, the kinds of standard deviation, refusals
  Python   evaluate() (table values, messages, ranges), grid() and to_long()

and reports the first difference of each comparison. Both use the data
directory of the candidate's source tree. The exit status is 0 when every
output is the same.

  bench/compare_release.py --candidate build --reference 0eb2857 --records 300000
"""

import argparse
import math
import os
import pickle
import random
import shutil
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

PERIODS = [0.01, 0.02, 0.03, 0.04, 0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75,
           1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 7.5, 10.0, 0.0, -1.0]
RAKE_EDGES = [-180.0, -150.0, -120.0, -90.0, -60.0, -30.0, 0.0, 30.0, 90.0, 150.0, 180.0]


def build_reference(commit, scratch, jobs):
    source = os.path.join(scratch, "reference-source")
    os.makedirs(source)
    archive = subprocess.run(["git", "-C", SOURCE_DIR, "archive", commit], check=True,
                             capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
    build = os.path.join(scratch, "reference-build")
    subprocess.run(["cmake", "-S", source, "-B", build, "-DKESTRELSHAKE_BUILD_TESTS=OFF",
                    "-DKESTRELSHAKE_BUILD_TOOLS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, f"-j{jobs}"], check=True, stdout=subprocess.DEVNULL)
    return build


def value(rng, unspecified, given):
    return unspecified if rng.random() < 0.4 else given()


def random_record(rng, spectral_only=False):
    """Fifteen values of a record line, most of them valid, some refused by a check."""
    r = rng.random()
    if r < 0.35:
        T = rng.choice(PERIODS)
    else:
        T = round(math.exp(rng.uniform(math.log(0.01), math.log(10.0))), rng.choice([2, 3, 5, 7]))
        T = min(max(T, 0.01), 10.0)
    if spectral_only and T <= 0:
        T = 1.0
    M = round(rng.uniform(3.5, 8.6), rng.choice([1, 2, 3]))
    Fhw = rng.choices([-1.0, 0.0, 1.0, 0.5], [5, 3, 3, 0.05])[0]
    Az = rng.choices([999.0, -180.0, 180.0, 90.0, 0.0, None], [1, 1, 1, 1, 1, 6])[0]
    if Az is None:
        Az = round(rng.uniform(-180.0, 180.0), 1)
    # Mostly a side and an azimuth that agree (the checks refuse the others).
    if Fhw == 0.0 and 0.0 <= Az <= 180.0 and rng.random() < 0.9:
        Az = -Az if Az > 0.0 else 999.0
    if Fhw == 1.0 and -180.0 < Az < 0.0 and rng.random() < 0.9:
        Az = -Az
    if Fhw < 0.0 and abs(Az) > 180.0 and rng.random() < 0.9:
        Fhw = rng.choice([0.0, 1.0])
    Rjb = 0.0 if rng.random() < 0.1 else round(math.exp(rng.uniform(math.log(0.1), math.log(300.0))), 2)
    Rrup = value(rng, -1.0, lambda: round(Rjb + rng.uniform(-2.0, 25.0), 2))
    Zhyp = value(rng, -1.0, lambda: round(rng.uniform(0.0, 20.0), 2))
    rake = rng.choices([999.0, None, None], [1, 1, 1])[0]
    if rake is None:
        rake = rng.choice(RAKE_EDGES) if rng.random() < 0.3 else round(rng.uniform(-180.0, 180.0), 1)
    Dip = rng.choices([-1.0, 90.0, None, 0.0, 95.0], [4, 2, 6, 0.05, 0.05])[0]
    if Dip is None:
        Dip = round(rng.uniform(5.0, 89.9), 1)
    W = value(rng, -1.0, lambda: round(rng.uniform(0.5, 60.0), 2))
    Ztor = value(rng, -1.0, lambda: round(rng.uniform(0.0, 18.0), 2))
    Vs30 = 0.0 if rng.random() < 0.003 else round(math.exp(rng.uniform(math.log(90.0), math.log(2500.0))), 1)
    Z1 = value(rng, -1.0, lambda: round(rng.uniform(0.0, 1500.0), 1))
    Z25 = value(rng, -1.0, lambda: round(rng.uniform(0.0, 9000.0), 1))
    AS = rng.choices([0.0, 1.0, 0.5], [8, 2, 0.02])[0]
    if rng.random() < 0.003:
        M = -1.0
    if rng.random() < 0.003:
        Rjb = -1.0
    return [T, M, Fhw, Az, Rjb, Rrup, Zhyp, rake, Dip, W, Ztor, Vs30, Z1, Z25, AS]


def text_of(v):
    return repr(v) if v != int(v) else f"{v:.1f}"


def control_file(path, data_dir, output, records, gals, conversion_dir=None):
    lines = ["! comparison run", "09/09/10", "! heading", "Scenarios of the comparison",
             "! coefficients", os.path.join(data_dir, "coefficients") + "/",
             "! conversion", (conversion_dir or os.path.join(data_dir, "rjb2rrup")) + "/",
             "! output", output, "! units", "Y" if gals else "N", "! records"]
    lines += [" ".join(text_of(v) for v in r) for r in records]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


class Comparison:
    def __init__(self):
        self.failures = 0
        self.compared = 0

    def same(self, what, reference, candidate):
        self.compared += 1
        if reference == candidate:
            return
        self.failures += 1
        first = next((i for i, (a, b) in enumerate(zip(reference, candidate)) if a != b),
                     min(len(reference), len(candidate)))
        print(f"DIFFERENT: {what}: first difference at byte/element {first} "
              f"(lengths {len(reference)}, {len(candidate)})")
        print(f"  reference: {reference[max(0, first - 80):first + 80]!r}")
        print(f"  candidate: {candidate[max(0, first - 80):first + 80]!r}")


def run(program, args, cwd, env, stdin=None):
    p = subprocess.run([program] + args, cwd=cwd, env=env, input=stdin, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def read(path):
    if not os.path.exists(path):
        return b"<no file>"
    with open(path, "rb") as f:
        return f.read()


def compare_runs(cmp, programs, work, env, records, chunk):
    data_dir = env["KESTRELSHAKE_DATA"]
    for start in range(0, len(records), chunk):
        part = records[start:start + chunk]
        for gals in (False, True):
            for jobs in ("1", "4"):
                outputs = {}
                for side, program in programs.items():
                    d = os.path.join(work, side)
                    ctl = os.path.join(d, "run.ctl")
                    control_file(ctl, data_dir, "run.out", part, gals)
                    status, out, err = run(program, ["run", "--csv", "run.csv", "-j", jobs, "run.ctl"], d, env)
                    outputs[side] = (status, out, err, read(os.path.join(d, "run.out")),
                                     read(os.path.join(d, "run.csv")))
                label = f"run records {start}.. gals={gals} jobs={jobs}"
                for k, name in enumerate(("status", "console", "stderr", "table", "csv")):
                    cmp.same(f"{label} {name}", outputs["reference"][k], outputs["candidate"][k])
        outputs = {}
        for side, program in programs.items():
            d = os.path.join(work, side)
            status, out, err = run(program, ["check", "run.ctl"], d, env)
            outputs[side] = (status, out, err)
        for k, name in enumerate(("status", "report", "stderr")):
            cmp.same(f"check records {start}.. {name}", outputs["reference"][k], outputs["candidate"][k])


def compare_dialogue(cmp, programs, work, env, records):
    outputs = {}
    for side, program in programs.items():
        d = os.path.join(work, side)
        control_file(os.path.join(d, "dialogue.ctl"), env["KESTRELSHAKE_DATA"], "dialogue.out", records, False)
        status, out, err = run(program, [], d, env, stdin=b"dialogue.ctl\n")
        outputs[side] = (status, out, err, read(os.path.join(d, "dialogue.out")))
    for k, name in enumerate(("status", "console", "stderr", "table")):
        cmp.same(f"dialogue {name}", outputs["reference"][k], outputs["candidate"][k])


def compare_ending_runs(cmp, programs, work, env, rng):
    """Runs that end at a record: a period outside the tables, conversion files missing."""
    data_dir = env["KESTRELSHAKE_DATA"]
    good = [random_record(rng) for _ in range(20)]
    outside = list(good[0])
    outside[0] = 12.5
    outside_no_rake = list(outside)
    outside_no_rake[7] = 999.0
    reset = [1.0, 6.5, -1.0, -180.0, 10.0, -1.0, -1.0, 0.0, 90.0, -1.0, -1.0, 400.0, -1.0, -1.0, 0.0]
    cases = [("outside", good[:5] + [outside] + good[5:], None),
             ("outside-no-rake", good[:5] + [outside_no_rake] + good[5:], None),
             ("azimuth-note-then-missing-conversion", [reset] + good, "/nonexistent/rjb2rrup")]
    for name, records, conversion in cases:
        outputs = {}
        for side, program in programs.items():
            d = os.path.join(work, side)
            control_file(os.path.join(d, "ends.ctl"), data_dir, "ends.out", records, False, conversion)
            status, out, err = run(program, ["run", "--csv", "ends.csv", "ends.ctl"], d, env)
            cstatus, cout, cerr = run(program, ["check", "ends.ctl"], d, env)
            outputs[side] = (status, out, err, read(os.path.join(d, "ends.out")),
                             read(os.path.join(d, "ends.csv")), cstatus, cout, cerr)
        for k, what in enumerate(("status", "console", "stderr", "table", "csv",
                                  "check status", "check report", "check stderr")):
            cmp.same(f"{name} {what}", outputs["reference"][k], outputs["candidate"][k])


GRIDS = [
    ["--T", "all", "--M", "5,6.5,7.5", "--Rjb", "0,1:100:5:log", "--Vs30", "200,760",
     "--rake", "999,0,90,-90"],
    ["--T", "0.01:10:7:log", "--M", "4.5:8:4", "--Rjb", "0,5,50", "--Vs30", "150,400,1200",
     "--Az", "-180,-90,0,45,180", "--Dip", "30,90", "--AS", "0,1"],
    ["--T", "0.2,1", "--M", "7", "--Rjb", "0,3,10", "--Rrup", "1,20", "--Ztor", "0,5",
     "--Fhw", "1", "--Vs30", "300", "--rake", "90", "--Z1p0", "100,800", "--Z2p5", "1000,4000"],
]
GRID_OPTIONS = [[], ["--format", "table"], ["--vs30-kind", "measured", "--component", "arbitrary",
                                            "--nsigma", "2"]]


def compare_grids(cmp, programs, work, env):
    for i, grid in enumerate(GRIDS):
        for options in GRID_OPTIONS:
            outputs = {side: run(program, ["grid"] + grid + options, os.path.join(work, side), env)
                       for side, program in programs.items()}
            for k, name in enumerate(("status", "data", "messages")):
                cmp.same(f"grid {i} {' '.join(options)} {name}", outputs["reference"][k],
                         outputs["candidate"][k])


PYTHON_DRIVER = r"""
import pickle, sys
import numpy as np
import kestrelshake as ks
records = np.load(sys.argv[1])
out = {}
lines, errors, outside = ks.models().evaluate(records, 4)
out["lines"] = lines.tobytes()
out["errors"] = list(errors)
out["outside"] = list(outside)
frame = ks.evaluate(T=records[:2000, 0], M=records[:2000, 1], Fhw=records[:2000, 2],
                    Az=records[:2000, 3], Rjb=records[:2000, 4], Rrup=records[:2000, 5],
                    Zhyp=records[:2000, 6], rake=records[:2000, 7], dip=records[:2000, 8],
                    W=records[:2000, 9], Ztor=records[:2000, 10], Vs30=records[:2000, 11],
                    Zsed1p0=records[:2000, 12], Zsed2p5=records[:2000, 13], AS=records[:2000, 14])
out["evaluate"] = frame.to_csv(index=False) if hasattr(frame, "to_csv") else repr(frame)
for kind in ("inferred", "measured"):
    long = ks.to_long(frame, vs30_kind=kind, component="arbitrary" if kind == "measured" else "geomean")
    out["to_long " + kind] = long.to_csv(index=False) if hasattr(long, "to_csv") else repr(long)
g = ks.grid(T=[0, -1, 0.3, 1], M=[5.5, 7], Rjb=[0, 10, 80], Vs30=[300, 900], rake=[None, 0, 90],
            Az=[-180, 45], nsigma=1.5)
out["grid"] = g.to_csv(index=False) if hasattr(g, "to_csv") else repr(g)
sp = ks.spectrum(M=6.5, Rjb=20.0, Vs30=500.0, rake=-90.0, dip=50.0)
out["spectrum"] = sp.to_csv(index=False) if hasattr(sp, "to_csv") else repr(sp)
with open(sys.argv[2], "wb") as f:
    pickle.dump(out, f)
"""


def compare_python(cmp, python_dirs, work, env, records):
    import numpy as np
    rows = np.array(records, dtype=np.float32)
    # Python leaves an input unspecified as NaN: a part of the negative marks become NaN.
    rng = np.random.default_rng(7)
    marks = (rows < 0) | (np.abs(rows) == 999.0)
    marks[:, [0, 14]] = False
    rows[marks & (rng.random(rows.shape) < 0.5)] = np.nan
    path = os.path.join(work, "python_records.npy")
    np.save(path, rows)
    script = os.path.join(work, "python_driver.py")
    with open(script, "w") as f:
        f.write(PYTHON_DRIVER)
    results = {}
    for side, python_dir in python_dirs.items():
        e = dict(env, PYTHONPATH=python_dir)
        result = os.path.join(work, side + "_python.pickle")
        p = subprocess.run([PYTHON, script, path, result], env=e, capture_output=True)
        if p.returncode != 0:
            print(f"Python {side} failed: {p.stderr.decode()[-2000:]}")
            cmp.failures += 1
            return
        with open(result, "rb") as f:
            results[side] = pickle.load(f)
    for key in results["reference"]:
        cmp.same(f"Python {key}", results["reference"][key], results["candidate"][key])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--candidate", required=True, help="build directory of this tree")
    parser.add_argument("--reference", required=True,
                        help="a commit to build, or the build directory of one")
    parser.add_argument("--records", type=int, default=300000)
    parser.add_argument("--chunk", type=int, default=100000, help="records per control file")
    parser.add_argument("--seed", type=int, default=17)
    parser.add_argument("--jobs", type=int, default=5, help="parallel jobs of the reference build")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="compare_release_")
    try:
        reference = args.reference if os.path.isdir(args.reference) else \
            build_reference(args.reference, scratch, args.jobs)
        builds = {"reference": os.path.abspath(reference), "candidate": os.path.abspath(args.candidate)}
        programs = {side: os.path.join(b, "kestrelshake") for side, b in builds.items()}
        for side in builds:
            os.makedirs(os.path.join(scratch, side))
        env = dict(os.environ, KESTRELSHAKE_DATA=os.path.join(SOURCE_DIR, "data"))
        env.pop("KESTRELSHAKE_JOBS", None)
        rng = random.Random(args.seed)
        records = [random_record(rng) for _ in range(args.records)]
        cmp = Comparison()
        compare_runs(cmp, programs, scratch, env, records, args.chunk)
        compare_dialogue(cmp, programs, scratch, env, records[:5000])
        compare_ending_runs(cmp, programs, scratch, env, rng)
        compare_grids(cmp, programs, scratch, env)
        python_dirs = {side: os.path.join(b, "python") for side, b in builds.items()}
        if all(os.path.isdir(p) for p in python_dirs.values()):
            compare_python(cmp, python_dirs, scratch, env, records)
        else:
            print("Python package not built on both sides: Python not compared")
        print(f"{cmp.compared} outputs compared over {args.records} records, {cmp.failures} different")
        return 1 if cmp.failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
