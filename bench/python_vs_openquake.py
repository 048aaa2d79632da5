#!/usr/bin/python3
"""Python evaluate() of the four 2008 models against OpenQuake hazardlib's.

N random scenarios are evaluated by kestrelshake.evaluate(threads=1), and the
same scenarios (the derived values evaluate() used: Rrup, Rx, dip, width,
Ztor, Z1.0, Z2.5) by OpenQuake hazardlib's vectorised models
AbrahamsonSilva2008, BooreAtkinson2008, CampbellBozorgnia2008 and
ChiouYoungs2008: each model's compute() on the whole context, at one intensity
measure (ContextMaker.get_mean_stds calls them once per distinct magnitude,
which for random magnitudes is far slower; compute() is the peer's fastest
path). The two take turns, round
after round; the median of the rounds is printed per scenario, with the
ratio (hazardlib's time over evaluate's) and the largest relative difference of
the four medians, as a check that both computed the same scenarios.

hazardlib is a peer for comparison only; when it cannot be imported (see its
README for the packages and the PYTHONPATH it needs) the peer is skipped and
the output says so.

usage: bench/python_vs_openquake.py [--build-dir build] [--n "100000 1000000"]
                                    [--periods "0 1.0"] [--reps 5]
"""

import argparse
import os
import statistics
import sys
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODELS = ("as", "ba", "cb", "cy")


def scenarios(n, period, seed=2008):
    """Main shocks of the four models' common ranges; every input given but the geometry."""
    rng = np.random.default_rng(seed)
    return dict(
        T=np.full(n, period), M=rng.uniform(5.0, 7.8, n), Rjb=rng.uniform(0.0, 200.0, n),
        Az=rng.uniform(-180.0, 180.0, n), rake=rng.choice([0.0, 90.0, -90.0, 45.0], n),
        dip=rng.uniform(30.0, 90.0, n), Vs30=rng.uniform(180.0, 1200.0, n),
        Zsed1p0=rng.uniform(20.0, 800.0, n), Zsed2p5=rng.uniform(600.0, 4000.0, n), AS=np.zeros(n))


def load_peer():
    """hazardlib's context maker of the four models, or None with the reason."""
    try:
        import oqshim_perf  # noqa: F401  (the shim of the peer's README, when on the path)
    except ImportError:
        pass
    try:
        from openquake.hazardlib.contexts import ContextMaker
        from openquake.hazardlib.gsim.abrahamson_silva_2008 import AbrahamsonSilva2008
        from openquake.hazardlib.gsim.boore_atkinson_2008 import BooreAtkinson2008
        from openquake.hazardlib.gsim.campbell_bozorgnia_2008 import CampbellBozorgnia2008
        from openquake.hazardlib.gsim.chiou_youngs_2008 import ChiouYoungs2008
    except ImportError as e:
        return None, str(e)
    from openquake.hazardlib.imt import from_string
    gsims = [AbrahamsonSilva2008(), BooreAtkinson2008(), CampbellBozorgnia2008(), ChiouYoungs2008()]
    return (ContextMaker, gsims, from_string), None


def peer_context(cm, table, inputs):
    """hazardlib's context of the scenarios, from the values evaluate() used."""
    n = len(inputs["M"])
    ctx = cm.new_ctx(n)
    ctx["mag"] = inputs["M"]
    ctx["rake"] = inputs["rake"]
    ctx["dip"] = table["Dip_use"]
    ctx["width"] = table["W_use"]
    ctx["ztor"] = table["Ztor_use"]
    ctx["rjb"] = inputs["Rjb"]
    ctx["rrup"] = table["Rrup_use"]
    ctx["rx"] = table["Rx_calc"]
    ctx["vs30"] = inputs["Vs30"]
    ctx["vs30measured"] = False
    ctx["z1pt0"] = table["Zsd1p0_AS"]
    ctx["z2pt5"] = table["Zsd2p5(km)"]
    return ctx


def seconds(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--n", default="100000 1000000")
    parser.add_argument("--periods", default="0 1.0")
    parser.add_argument("--reps", type=int, default=5)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build_dir, "python"))
    import kestrelshake as ks

    peer, reason = load_peer()
    if peer is None:
        print(f"OpenQuake hazardlib not importable ({reason}): timing evaluate() alone")
    print(f"{'N':>9} {'IMT':>8} {'evaluate us':>12} {'hazardlib us':>13} {'ratio':>7} {'median rel diff':>16}")
    for n in (int(v) for v in args.n.split()):
        for period in (float(v) for v in args.periods.split()):
            inputs = scenarios(n, period)
            imt = "PGA" if period == 0 else f"SA({period:g})"
            ks.evaluate(**{k: v[:10] for k, v in inputs.items()})  # loads the tables
            ours, theirs = [], []
            table = None
            cm = ctx = None
            if peer is not None:
                ContextMaker, gsims, imt_of = peer
                cm = ContextMaker("*", gsims, dict(imtls={imt: [0]}))
                imts = [imt_of(imt)]
                mean = np.zeros((len(gsims), 1, n))
                stds = np.zeros((3, len(gsims), 1, n))

                def peer_models():
                    for i, gsim in enumerate(gsims):
                        gsim.compute(ctx, imts, mean[i], stds[0, i], stds[1, i], stds[2, i])
                    return mean
            for _ in range(args.reps):
                t, table = seconds(lambda: ks.evaluate(**inputs, threads=1))
                ours.append(t)
                if cm is not None:
                    if ctx is None:
                        ctx = peer_context(cm, table, inputs)
                    t, result = seconds(peer_models)
                    theirs.append(t)
            per = lambda ts: 1e6 * statistics.median(ts) / n
            if cm is None:
                print(f"{n:9d} {imt:>8} {per(ours):12.3f} {'skipped':>13}")
                continue
            medians = np.exp(result[:, 0, :])
            diff = max(float(np.nanmax(np.abs(np.asarray(table[f"Y_{m}"], dtype=np.float64) /
                                              medians[i] - 1.0)))
                       for i, m in enumerate(MODELS))
            ratio = statistics.median(b / a for a, b in zip(ours, theirs))
            print(f"{n:9d} {imt:>8} {per(ours):12.3f} {per(theirs):13.3f} {ratio:7.2f} {diff:16.2e}")
    print(f"(median of {args.reps} interleaved rounds, one thread each; ratio = hazardlib's time "
          "over evaluate's, round by round)")


if __name__ == "__main__":
    main()
