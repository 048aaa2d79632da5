"""evaluate(), grid() and spectrum() against the program's table and each other."""

import math
import os
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import kestrelshake as ks
from conftest import DATA_DIR, PROGRAM, control_file, record_values, run_program
from kestrelshake.readers import _LAYOUT

# The program's missing mark, which the table writes where Python has NaN.
MISSING = np.float32(ks._core.MISSING_MARK)

ARGS = ("T", "M", "Fhw", "Az", "Rjb", "Rrup", "Zhyp", "rake", "dip", "W", "Ztor", "Vs30",
        "Zsed1p0", "Zsed2p5", "AS")


def as_table_text(value, form, width, decimals):
    """A value as the table writes it in its field (asterisks when it does not fit)."""
    if form == "s":
        text = f"{value:.3E}"
    elif form == "i":
        text = str(int(value))
    else:
        text = f"{value:.{decimals}f}"
        if text.startswith("-0.") or text.startswith("0."):
            text = text if len(text) <= width else text.replace("0.", ".", 1)
    return text if len(text) <= width else "*" * width


def table_fields(path):
    with open(path) as f:
        lines = [l.rstrip("\n") for l in f if not l.startswith("!")][1:]
    fields, position = [], 0
    for _, blanks, width, _, _ in _LAYOUT:
        position += blanks
        fields.append((position, position + width))
        position += width
    return [[line[a:b].strip() for a, b in fields] for line in lines]


def evaluate_records(lines, **options):
    values = np.array([record_values(l) for l in lines])
    return ks.evaluate(**{a: values[:, j] for j, a in enumerate(ARGS)}, **options)


def test_every_field_of_the_shipped_example_is_the_programs(example_table):
    path, records = example_table
    frame = evaluate_records(records)
    fields = table_fields(path)
    assert len(fields) == len(frame) and frame["error"].isna().all()
    for i, row in enumerate(fields):
        for j, (title, _, width, form, decimals) in enumerate(_LAYOUT):
            value = frame[title].iloc[i]
            value = MISSING if math.isnan(value) else value
            assert as_table_text(float(value), form, width, decimals) == row[j], (i, title)


def random_records(n, seed):
    rng = np.random.default_rng(seed)
    def maybe(values, p=0.5):
        return np.where(rng.random(n) < p, np.nan, values)
    return dict(
        T=rng.choice([0.0, -1.0, 0.01, 0.1, 0.35, 1.0, 2.5, 10.0], n), M=rng.uniform(4.5, 8.0, n),
        Fhw=maybe(rng.choice([0.0, 1.0], n)), Az=rng.uniform(-180, 180, n),
        Rjb=rng.choice([0.0, 5.0, 30.0, 150.0], n), Rrup=maybe(rng.uniform(30, 200, n), 0.8),
        Zhyp=maybe(rng.uniform(2, 15, n)), rake=maybe(rng.uniform(-180, 180, n), 0.2),
        dip=maybe(rng.uniform(20, 90, n)), W=maybe(rng.uniform(3, 30, n)),
        Ztor=maybe(rng.uniform(0, 8, n)), Vs30=rng.uniform(150, 1500, n),
        Zsed1p0=maybe(rng.uniform(0, 800, n)), Zsed2p5=maybe(rng.uniform(0, 5000, n)),
        AS=rng.choice([0.0, 1.0], n, p=[0.9, 0.1]))


def control_line(row):
    """A record line for a scenario, with -9.99 or 999 written for an unspecified input."""
    out = []
    for j, a in enumerate(ARGS):
        v = row[a]
        if math.isnan(v):
            v = 999.0 if a in ("Az", "rake") else -9.99
        out.append(repr(float(np.float32(v))))
    return " ".join(out)


def test_random_scenarios_equal_the_programs_table_and_refusals_match(tmp_path):
    inputs = random_records(400, 11)
    frame = ks.evaluate(**inputs)
    rows = [{a: inputs[a][i] for a in ARGS} for i in range(400)]
    accepted = frame["error"].isna().to_numpy()
    path = run_program(str(tmp_path), [control_line(r) for r in rows])
    table = ks.read_table(path)
    assert len(table) == accepted.sum() > 250
    ours = frame[accepted].reset_index(drop=True)
    for title in ks.TABLE_COLUMNS:
        if title in ("Az_in", "rake"):
            continue  # unspecified: 999 in the table, NaN here
        a = ours[title].to_numpy(np.float64)
        b = table[title].to_numpy(np.float64)
        both = ~np.isnan(a) & ~np.isnan(b)
        assert (np.isnan(a) == np.isnan(b)).all(), title
        tolerance = np.where(np.abs(b) > 0, 6e-4 * np.abs(a), 0) + 0.051
        assert (np.abs(a - b)[both] <= tolerance[both]).all(), title


def test_broadcasting_gives_the_scenarios_of_the_broadcast_shape_in_c_order():
    T = np.array([0.2, 1.0, -1.0])
    M = np.array([[6.0], [7.5]])
    frame = ks.evaluate(T=T, M=M, Rjb=20.0, Vs30=500.0, rake=90.0, Fhw=1)
    assert len(frame) == 6
    for k, (m, t) in enumerate((m, t) for m in M[:, 0] for t in T):
        one = ks.evaluate(T=t, M=m, Rjb=20.0, Vs30=500.0, rake=90.0, Fhw=1)
        pd.testing.assert_frame_equal(frame.iloc[[k]].reset_index(drop=True), one)


@pytest.mark.parametrize("call, named", [
    (dict(T=[0.1, 0.2, 0.3], M=[6.0, 7.0], Rjb=10, Vs30=400, Az=10), "M"),
    (dict(T=0.1, M=6, Rjb=np.ones((2, 3)), Vs30=np.ones(2), Az=10), "Vs30"),
    (dict(T=0.1, M=6, Rjb=10, Vs30=400, Az=10, Depth=3), "Depth"),
    (dict(T=0.1, M=6, Rjb=10, Vs30=400, Az=10, dip=45, Dip_in=50), "Dip_in"),
    (dict(T=0.1, M="six", Rjb=10, Vs30=400, Az=10), "M"),
    (dict(T=0.1, M=6, Rjb=10, Vs30=400, Az=10, threads=0), "threads"),
])
def test_a_bad_argument_raises_value_error_naming_it(call, named):
    with pytest.raises(ValueError, match=named):
        ks.evaluate(**call)


def test_none_nan_and_a_negative_value_leave_an_input_unspecified():
    base = dict(T=0.5, M=6.5, Rjb=15.0, Vs30=350.0, rake=-90.0, Az=30.0)
    none = ks.evaluate(**base, Zhyp=None, dip=None)
    nan = ks.evaluate(**base, Zhyp=np.nan, dip=float("nan"))
    negative = ks.evaluate(**base, Zhyp=-1.0, dip=-5.0)
    pd.testing.assert_frame_equal(none, nan)
    assert math.isnan(none["Zhyp_in"][0]) and negative["Zhyp_in"][0] == -1.0
    derived = [c for c in ks.TABLE_COLUMNS if c not in ("Zhyp_in", "Dip_in")]
    pd.testing.assert_frame_equal(none[derived], negative[derived])
    assert none["Dip_use"][0] == 55.0  # a normal fault's typical dip
    # With the mechanism unspecified only BA08 applies, with its unspecified-mechanism terms.
    free = ks.evaluate(**{**base, "rake": None})
    assert math.isnan(free["rake"][0]) and math.isnan(free["Y_as"][0]) and math.isnan(free["Y_cy"][0])
    assert free["Y_ba"][0] > 0 and free["Dip_use"][0] == 45.0


def test_with_neither_side_given_the_site_is_on_the_footwall_as_in_grid():
    base = dict(T=1.0, M=7.0, Rjb=[5.0, 30.0], Vs30=400.0, rake=90.0, dip=45.0)
    left_out = ks.evaluate(**base)
    footwall = ks.evaluate(**base, Fhw=0)
    pd.testing.assert_frame_equal(left_out, footwall)
    assert left_out["error"].isna().all() and (left_out["Rx_calc"] < 0).all()
    # Both given as unspecified: refused, as a control file's record is.
    refused = ks.evaluate(**base, Fhw=np.nan, Az=np.nan)
    assert refused["error"].tolist() == [
        "ERROR: Both Fhw_in and az_in are undefined, SKIP TO NEXT RECORD!!!"] * 2


def test_refused_scenarios_come_back_per_row_with_their_inputs():
    frame = ks.evaluate(T=[0.2, 0.2, -0.5, 20.0, 0.2], M=[6.0, None, 6.0, 6.0, 6.0], Rjb=10,
                        Vs30=[400, 400, 400, 400, 0], Az=20, rake=0)
    assert frame["error"].tolist() == [
        None,
        "ERROR: M is unspecified, SKIP TO NEXT RECORD!!!",
        "ERROR: T<0 and T/=-1, not a valid entry, SKIP TO NEXT RECORD!!!",
        "ERROR: per = 20 is outside the tabulated range in per_gmpe table",
        "ERROR: Vs30 is unspecified, SKIP TO NEXT RECORD!!!",
    ]
    assert frame["Y_as"].notna().tolist() == [True, False, False, False, False]
    assert frame["T"].tolist()[2:4] == [-0.5, 20.0] and frame["Vs30"][4] == 0.0


def test_the_numbers_do_not_depend_on_the_thread_count():
    inputs = random_records(3000, 5)
    one = ks.evaluate(**inputs, threads=1)
    for threads in (2, 7):
        pd.testing.assert_frame_equal(ks.evaluate(**inputs, threads=threads), one)


def test_grid_is_the_cross_product_in_the_long_form_with_the_agreed_columns():
    g = ks.grid(T=[0.0, 1.0], M=[6.0, 7.0], Rjb=[5.0, 50.0, 150.0], Vs30=760, rake=0.0)
    assert tuple(g.columns) == ks.LONG_COLUMNS
    assert len(g) == 2 * 2 * 3 * 4
    assert g["model"].tolist()[:8] == ["AS08", "BA08", "CB08", "CY08"] * 2
    assert (g["Fhw_in"] == 0).all() and (g["AS"] == 0).all() and g["Az_in"].isna().all()
    # The last input varies fastest: Rjb within M within T.
    assert g["Rjb"].tolist()[:12:4] == [5.0, 50.0, 150.0] and g["M"].tolist()[12] == 7.0
    wide = ks.evaluate(T=1.0, M=7.0, Rjb=50.0, Vs30=760, rake=0.0, Fhw=0)
    row = g[(g["T"] == 1.0) & (g["M"] == 7.0) & (g["Rjb"] == 50.0)].set_index("model")
    assert row.loc["AS08", "median"] == wide["Y_as"][0]
    assert row.loc["AS08", "sigma"] == wide["SigTest_as"][0] and row.loc["AS08", "phi"] == wide["Sigestv_as"][0]
    assert row.loc["BA08", "sigma"] == wide["Sig_TM_ba"][0] and row.loc["BA08", "tau"] == wide["Tau_M_ba"][0]
    assert row.loc["CB08", "sigma"] == wide["SigT_cb"][0] and row.loc["CY08", "sigma"] == wide["SgTinfr_cy"][0]
    assert row.loc["CY08", "Rrup"] == wide["Rrup_use"][0] and row.loc["CY08", "Rx"] == wide["Rx_calc"][0]
    m, s = np.float32(row.loc["CB08", "median"]), np.float32(row.loc["CB08", "sigma"])
    assert row.loc["CB08", "median_plus"] == m * np.float32(math.exp(s))
    assert abs(row.loc["CB08", "median_minus"] / (m * math.exp(-s)) - 1) < 1e-6


def test_grid_standard_deviation_kinds_and_nsigma():
    args = dict(T=0.3, M=6.0, Rjb=20.0, Vs30=300.0, rake=-90.0)
    wide = ks.evaluate(**args, Fhw=0)
    g = ks.grid(**args, vs30_kind="measured", component="arbitrary", nsigma=2).set_index("model")
    assert g.loc["AS08", "sigma"] == wide["SigTmea_as"][0] and g.loc["AS08", "phi"] == wide["Sigmeav_as"][0]
    assert g.loc["CY08", "sigma"] == wide["SgTmeas_cy"][0] and g.loc["CY08", "phi"] == wide["SigMeas_cy"][0]
    assert g.loc["CB08", "sigma"] == wide["Sig_Arb_cb"][0] and g.loc["CB08", "tau"] == wide["Tau_cb"][0]
    free = ks.grid(**{**args, "rake": None}).set_index("model")
    ref = ks.evaluate(**{**args, "rake": None}, Fhw=0)
    assert free.loc["BA08", "sigma"] == ref["Sig_TU_ba"][0] and free.loc["BA08", "tau"] == ref["Tau_U_ba"][0]
    assert math.isnan(free.loc["CY08", "median"]) and math.isnan(free.loc["AS08", "sigma"])
    plus = g.loc["BA08", "median_plus"] / g.loc["BA08", "median"]
    assert abs(math.log(plus) - 2 * g.loc["BA08", "sigma"]) < 1e-5
    with pytest.raises(ValueError, match="vs30_kind"):
        ks.grid(**args, vs30_kind="guessed")


def test_spectrum_has_the_periods_of_the_programs_grid_in_its_order(tmp_path):
    sp = ks.spectrum(M=7.0, Rjb=10.0, Vs30=400.0, rake=0.0, dip=90.0)
    done = subprocess.run([PROGRAM, "grid", "--T", "all", "--M", "7", "--Rjb", "10", "--Vs30", "400",
                           "--rake", "0", "--Dip", "90", "-o", str(tmp_path / "sp.csv")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    program = ks.read_csv(str(tmp_path / "sp.csv"))
    assert sp["T"].tolist() == program["T"].tolist()
    assert sp["T"].tolist()[:12:4] == [-1.0, 0.0, np.float32(0.01)]
    assert sp["T"].tolist()[::4] == [np.float32(t) for t in ks.PERIODS]
    assert sp["error"].isna().all() and (sp["median"] > 0).all()
    with pytest.raises(ValueError, match="Rjb"):
        ks.spectrum(M=7.0, Rjb=[10.0, 20.0], Vs30=400.0)


def test_evaluate_equals_the_csv_of_a_run_value_for_value(tmp_path):
    inputs = random_records(600, 23)
    frame = ks.evaluate(**inputs)
    rows = [{a: inputs[a][i] for a in ARGS} for i in range(600)]
    ctl = tmp_path / "run.ctl"
    ctl.write_text(control_file([control_line(r) for r in rows], str(tmp_path / "run.out")))
    csv = tmp_path / "run.csv"
    done = subprocess.run([PROGRAM, "run", "--quiet", "--csv", str(csv), str(ctl)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    run = ks.read_csv(str(csv))
    ours = frame[frame["error"].isna()].drop(columns=["error", "note"]).reset_index(drop=True)
    assert len(run) == len(ours) > 400
    assert (run["outside_ranges"] != "").any()
    for unspecified, mark in (("Az_in", 999.0), ("rake", 999.0)):
        ours[unspecified] = ours[unspecified].fillna(np.float32(mark))
    pd.testing.assert_frame_equal(run, ours)


def test_grid_equals_the_programs_grid_value_for_value(tmp_path):
    args = ["--T", "0,-1,0.01,0.35,1,7.5", "--M", "5,6.5,8", "--Rjb", "0,12,150",
            "--Vs30", "250,760", "--rake", "0,-90", "--Ztor", "2", "--AS", "0,1"]
    done = subprocess.run([PROGRAM, "grid", *args, "-o", str(tmp_path / "grid.csv")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    program = ks.read_csv(str(tmp_path / "grid.csv"))
    ours = ks.grid(T=[0, -1, 0.01, 0.35, 1, 7.5], M=[5, 6.5, 8], Rjb=[0, 12, 150], Vs30=[250, 760],
                   rake=[0, -90], Ztor=2, AS=[0, 1])
    assert (program["outside_ranges"] != "").any() and program["median"].isna().any()
    pd.testing.assert_frame_equal(program, ours)


@pytest.mark.parametrize("value, named", [
    (np.array([0.1 + 2j, 0.2]), "expected real numbers"),
    (np.array(["2020-01-01"], dtype="datetime64[D]"), "expected real numbers"),
    (np.datetime64("2020-01-01"), "expected real numbers"),
    (np.array([1, 2], dtype="timedelta64[s]"), "expected real numbers"),
    (["0.1", "0.2"], "expected real numbers"),
])
def test_an_input_that_is_no_real_number_is_refused(value, named):
    with pytest.raises(ValueError, match=named):
        ks.evaluate(T=value, M=6, Rjb=10, Vs30=400)
    with pytest.raises(ValueError, match=named):
        ks.evaluate(T=0.1, M=6, Rjb=10, Vs30=400, Rrup=value)


def test_a_masked_element_and_a_none_in_a_list_are_unspecified():
    base = dict(T=1.0, M=6.5, Rjb=10.0, Vs30=400.0, rake=90.0, Fhw=1)
    dips = np.ma.masked_array([30.0, 1000.0, 60.0], mask=[False, True, False])
    masked = ks.evaluate(**base, dip=dips)
    listed = ks.evaluate(**base, dip=[30.0, None, 60.0])
    plain = ks.evaluate(**base, dip=[30.0, np.nan, 60.0])
    pd.testing.assert_frame_equal(masked, plain)
    pd.testing.assert_frame_equal(listed, plain)
    assert masked["Dip_use"].tolist() == [30.0, 40.0, 60.0] and masked["error"].isna().all()


def test_none_for_the_period_and_the_aftershock_flag():
    base = dict(M=6.5, Rjb=10.0, Vs30=400.0, rake=0.0, Az=30)
    refused = ks.evaluate(T=[None, 0.2], **base)
    assert refused["error"].tolist() == ["ERROR: T is unspecified, SKIP TO NEXT RECORD!!!", None]
    # AS left unspecified is the default, a main shock.
    pd.testing.assert_frame_equal(ks.evaluate(T=0.2, AS=None, **base), ks.evaluate(T=0.2, AS=0, **base))
    pd.testing.assert_frame_equal(ks.evaluate(T=0.2, AS=[np.nan], **base), ks.evaluate(T=0.2, **base))


@pytest.mark.parametrize("nsigma", [-1.0, float("nan"), float("inf"), 10.5, 1e30])
def test_nsigma_outside_0_to_10_is_refused_as_on_the_command_line(nsigma):
    with pytest.raises(ValueError, match="nsigma: a number of standard deviations from 0 to 10"):
        ks.grid(T=1.0, M=6.0, Rjb=10.0, Vs30=400.0, nsigma=nsigma)
    with pytest.raises(ValueError, match="nsigma"):
        ks.to_long(ks.evaluate(T=1.0, M=6.0, Rjb=10.0, Vs30=400.0), nsigma=nsigma)


def test_values_that_are_not_finite_are_said_in_the_rows_error():
    frame = ks.evaluate(T=0.1, M=6.0, Rjb=10.0, Vs30=[1e-30, 400.0], rake=0.0)
    assert frame["error"][0] == ("WARNING: values that are not finite (NaN or Inf) in the columns Y_as; "
                                 "given as they are")
    assert math.isnan(frame["Y_as"][0]) and np.isfinite(frame["Y_ba"][0])
    assert frame["error"][1] is None
    # A model that does not apply is NaN without a word.
    free = ks.evaluate(T=0.1, M=6.0, Rjb=10.0, Vs30=400.0)
    assert math.isnan(free["Y_as"][0]) and free["error"][0] is None
    long = ks.grid(T=0.1, M=6.0, Rjb=10.0, Vs30=1e-30, rake=0.0)
    assert long["error"].str.startswith("WARNING:").all()


@pytest.mark.parametrize("threads", [0, 1025, 2000, 1.5])
def test_threads_outside_1_to_1024_are_refused(threads):
    with pytest.raises(ValueError, match="threads"):
        ks.evaluate(T=0.1, M=6.0, Rjb=10.0, Vs30=400.0, threads=threads)


def test_a_thread_that_cannot_start_is_an_exception_after_the_others_are_joined():
    # Address space for a few thread stacks only: most of 64 workers cannot start.
    script = """
import resource, numpy as np, kestrelshake as ks
ks.models()
rows = dict(T=0.1, M=6.0, Rjb=np.linspace(1, 100, 640), Vs30=400.0)
ks.evaluate(**rows)
with open("/proc/self/status") as f:
    size = next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmSize"))
resource.setrlimit(resource.RLIMIT_AS, (size + (48 << 20), resource.RLIM_INFINITY))
try:
    ks.evaluate(**rows, threads=64)
except RuntimeError as e:
    print("raised:", e)
print("alive")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "raised: could not start worker thread" in done.stdout and "try fewer threads" in done.stdout
    assert done.stdout.rstrip().endswith("alive")


def test_a_relative_data_directory_is_taken_against_the_working_directory(tmp_path):
    here = tmp_path / "work"
    (here / "mydata").mkdir(parents=True)
    for part in ("coefficients", "rjb2rrup", "applicability"):
        shutil.copytree(os.path.join(DATA_DIR, part), here / "mydata" / part)
    script = "import kestrelshake as ks; print(ks.data_dir()); print(len(ks.evaluate(T=0, M=6, Rjb=10, Vs30=400)))"
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, cwd=here,
                          env={**os.environ, "KESTRELSHAKE_DATA": "mydata"})
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [str(here / "mydata"), "1"]


def test_a_mechanism_by_name_is_the_rake_it_stands_for():
    scenario = dict(T=[0.2, 1.0], M=6.5, Rjb=5.0, Vs30=400.0, Fhw=1)
    by_rake = ks.evaluate(**{**scenario, "T": 0.2}, rake=np.array([0.0, -90.0, 90.0]))
    by_name = ks.evaluate(**{**scenario, "T": 0.2}, mechanism=["strike-slip", "normal", "reverse"])
    pd.testing.assert_frame_equal(by_name, by_rake)
    assert ks.MECHANISMS == {"strike-slip": 0.0, "normal": -90.0, "reverse": 90.0}
    pd.testing.assert_frame_equal(ks.grid(**scenario, mechanism=["reverse", "normal"]),
                                  ks.grid(**scenario, rake=[90.0, -90.0]))
    pd.testing.assert_frame_equal(ks.spectrum(M=7.0, Rjb=10.0, Vs30=400.0, mechanism="normal"),
                                  ks.spectrum(M=7.0, Rjb=10.0, Vs30=400.0, rake=-90.0))
    with pytest.raises(ValueError, match="'oblique' is not a mechanism: strike-slip \\(rake 0\\), normal"):
        ks.evaluate(**scenario, mechanism="oblique")
    with pytest.raises(ValueError, match="'rake' and 'mechanism'"):
        ks.grid(**scenario, rake=0.0, mechanism="normal")


def test_a_scenario_without_a_rake_says_which_models_give_nothing():
    frame = ks.evaluate(T=1.0, M=[6.5, 6.5, 6.5, None], Rjb=10.0, Vs30=400.0, rake=[0.0, None, 999.0, None])
    note = frame["note"].tolist()
    assert note[0] is None and note[3] is None  # given a rake; refused (no magnitude)
    assert note[1] == note[2] and "so AS08, CB08 and CY08 give no values" in note[1]
    assert frame["Y_as"].isna().tolist() == [False, True, True, True]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        g = ks.grid(T=[0.2, 1.0], M=[6.0, 7.0], Rjb=10.0, Vs30=400.0)
        ks.grid(T=1.0, M=6.0, Rjb=10.0, Vs30=400.0, rake=0.0)
    assert [str(w.message) for w in caught] == [note[1]]
    assert g[g["model"] == "CY08"]["median"].isna().all() and g[g["model"] == "BA08"]["median"].notna().all()
