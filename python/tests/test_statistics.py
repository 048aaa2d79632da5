"""combine, cms and correlation against the command line's numbers, against an
independent normal quantile, their refusals, and their figures."""

import csv
import io
import subprocess
from statistics import NormalDist

import matplotlib.image
import numpy as np
import pytest

import kestrelshake as ks
import kestrelshake.plot
from conftest import PROGRAM

SCENARIO = dict(M=7.0, Rjb=10.0, Vs30=400.0, rake=0.0)
CLI_SCENARIO = ["--M", "7", "--Rjb", "10", "--Vs30", "400", "--rake", "0"]


def cli_rows(*args):
    done = subprocess.run([PROGRAM, *args], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return list(csv.DictReader(io.StringIO(done.stdout)))


def as_float32(text):
    return np.float32(text) if text != "" else np.float32(np.nan)


def same_float32(python_values, cli_texts):
    ours = np.asarray(python_values, dtype=np.float64).astype(np.float32)
    theirs = np.array([as_float32(t) for t in cli_texts], dtype=np.float32)
    np.testing.assert_array_equal(ours, theirs)


@pytest.mark.parametrize("rule", ["mixture", "logmean", "linear"])
def test_combine_gives_the_command_lines_numbers(rule):
    frame = ks.combine(T=[0.0, 0.3, 2.0], AS=[0, 1], weights=[1, 2, 3, 4], rule=rule, percentiles=[16, 84],
                       epsilon=[-1, 1.5], exceed=[0.05], truncate=2.5, **SCENARIO)
    rows = cli_rows("grid", "--T", "0,0.3,2", "--AS", "0,1", "--weights", "1,2,3,4", "--combine", rule,
                    "--percentiles", "16,84", "--epsilon", "-1,1.5", "--exceed", "0.05", "--truncate", "2.5",
                    *CLI_SCENARIO)
    assert len(rows) == len(frame) == 30
    assert list(frame["model"]) == [r["model"] for r in rows]
    for column in ("median", "sigma", "median_minus", "median_plus", "weight", "mean_ln", "sigma_aleatory",
                   "sigma_between", "sigma_total", "p16", "p84", "eps-1", "eps1.5", "exceed0.05", "truncate"):
        same_float32(frame[column], [r[column] for r in rows])
    for column in ("combine", "weights", "dropped", "sigma_kind"):
        assert list(frame[column]) == [r[column] for r in rows], column
    assert set(frame["dropped"][frame["model"] == "combined"]) == {"", "BA08;CB08"}


def test_one_models_percentiles_are_its_lognormal_quantiles():
    frame = ks.combine(T="all", weights={"BA08": 1.0}, percentiles=[2.5, 16, 50, 84, 97.5], **SCENARIO)
    ba = frame[frame["model"] == "BA08"]
    combined = frame[frame["model"] == "combined"]
    mu = np.log(ba["median"].to_numpy(np.float64))
    sigma = ba["sigma"].to_numpy(np.float64)
    for p in (2.5, 16, 50, 84, 97.5):
        expected = np.exp(mu + sigma * NormalDist().inv_cdf(p / 100))
        np.testing.assert_allclose(ba[f"p{p:g}"], expected, rtol=1e-12)
        np.testing.assert_allclose(combined[f"p{p:g}"], expected, rtol=1e-12)


def test_cms_gives_the_command_lines_numbers():
    frame, covariance = ks.cms(Tstar=0.5, percentile=84, T=[0.1, 0.5, 2.0], weights=[1, 2, 3, 4],
                               covariance=True, **SCENARIO)
    rows = cli_rows("cms", "--Tstar", "0.5", "--percentile", "84", "--T", "0.1,0.5,2", "--weights", "1,2,3,4",
                    *CLI_SCENARIO)
    assert list(frame.columns) == list(rows[0])
    for column in ("T", "median", "sigma", "rho", "epsilon", "prior_weight", "posterior_weight", "cms_median",
                   "cms_sigma", "Sa_Tstar"):
        same_float32(frame[column], [r[column] for r in rows])
    at = frame[(frame["T"] == np.float32(0.5)) & (frame["model"] == "combined")]
    assert float(at["cms_sigma"].iloc[0]) == 0.0
    assert np.float32(at["cms_median"].iloc[0]) == np.float32(at["Sa_Tstar"].iloc[0])
    c = covariance["combined"]
    assert c.shape == (3, 3)
    np.testing.assert_array_equal(c, c.T)
    combined_sigma = frame[frame["model"] == "combined"]["cms_sigma"].to_numpy()
    np.testing.assert_allclose(np.diag(c), combined_sigma ** 2, atol=1e-15)


def test_correlation_is_the_models():
    assert ks.correlation(1.0, 1.0) == 1.0
    # The model's long-period branch at 1 and 2 s, evaluated by hand.
    assert ks.correlation(1.0, 2.0) == pytest.approx(1 - np.cos(np.pi / 2 - 0.366 * np.log(2.0)), rel=1e-14)
    grid = ks.correlation(np.array([0.05, 0.2, 3.0])[:, None], [0.05, 0.2, 3.0])
    np.testing.assert_array_equal(grid, grid.T)
    with pytest.raises(ValueError, match="PGV"):
        ks.correlation(-1.0, 1.0)


@pytest.mark.parametrize("call, message", [
    (lambda: ks.combine(T=1, weights=[1, -1, 1, 1], **SCENARIO), "weight of BA08"),
    (lambda: ks.combine(T=1, weights=[0, 0, 0, 0], **SCENARIO), "must not all be 0"),
    (lambda: ks.combine(T=1, weights=[1, np.nan, 1, 1], **SCENARIO), "weight of BA08"),
    (lambda: ks.combine(T=1, weights={"XX08": 1}, **SCENARIO), "name no model"),
    (lambda: ks.combine(T=1, percentiles=[100], **SCENARIO), "strictly between 0 and 100"),
    (lambda: ks.combine(T=1, exceed=[0], **SCENARIO), "positive number"),
    (lambda: ks.combine(T=1, rule="average", **SCENARIO), "rule"),
    (lambda: ks.cms(Tstar=11, epsilon=1, **SCENARIO), "outside the correlation model"),
    (lambda: ks.cms(Tstar=1, Sa=0, **SCENARIO), "positive number"),
    (lambda: ks.cms(Tstar=1, percentile=0, **SCENARIO), "strictly between 0 and 100"),
    (lambda: ks.cms(Tstar=1, **SCENARIO), "one of epsilon, Sa or percentile"),
    (lambda: ks.cms(Tstar=1, epsilon=1, Sa=0.2, **SCENARIO), "one of epsilon, Sa or percentile"),
    (lambda: ks.cms(Tstar=1, epsilon=1, T=[0.1, -1], **SCENARIO), "PGV"),
])
def test_bad_requests_are_refused(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_the_combined_spectrum_and_the_cms_are_drawn(tmp_path):
    sp = ks.combine(T="all", percentiles=[16, 84], **SCENARIO)
    fig = ks.plot.spectra(sp)
    labels = fig.axes[0].get_legend_handles_labels()[1]
    assert "combined (mixture) median" in labels and "combined, 16th to 84th percentile" in labels
    fig.savefig(tmp_path / "combined.png")
    c = ks.cms(Tstar=1.0, epsilon=2.0, **SCENARIO)
    fig = ks.plot.cms(c)
    ax = fig.axes[0]
    assert ax.get_xscale() == "log" and "Lin et al. (2013)" in fig._suptitle.get_text()
    # The conditional mean passes through the target at T*.
    line = [l for l in ax.lines if l.get_label() == "conditional mean spectrum (combined)"][0]
    x, y = line.get_data()
    target = float(c["Sa_Tstar"].iloc[0])
    assert y[np.flatnonzero(x == np.float32(1.0))[0]] == pytest.approx(target, rel=1e-12)
    fig.savefig(tmp_path / "cms.png")
    image = matplotlib.image.imread(str(tmp_path / "cms.png"))
    assert image.shape[0] > 300 and len(np.unique(image.reshape(-1, image.shape[2]), axis=0)) > 50
