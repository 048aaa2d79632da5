"""Scenario statistics: the weighted combination of the four models, its
percentiles, epsilon levels and exceedance probabilities, the conditional mean
spectrum and the correlation of epsilon between periods.

Every number comes from the compiled core (the program's own statistics), so
it equals what `kestrelshake grid --percentiles ...` and `kestrelshake cms`
write. See docs/statistics.md for the conventions.
"""

import numpy as np

import kestrelshake as _ks
from . import _core

#: The columns the long form gains with statistics, before the level columns.
STATISTICS_COLUMNS = tuple(_core.STATISTICS_COLUMNS)
#: The columns of cms().
CMS_COLUMNS = tuple(_core.CMS_COLUMNS)
#: The combination conventions.
RULES = tuple(_core.rule_names())


def _refused(error):
    return ValueError(str(error).strip())


def _weights(weights):
    """None (equal), four numbers in model order, a dict by model name, or a CSV file name."""
    if weights is None or isinstance(weights, str):
        return weights
    if isinstance(weights, dict):
        unknown = set(weights) - set(_ks.MODELS)
        if unknown:
            raise ValueError(f"weights: {sorted(unknown)} name no model; the models are "
                             + ", ".join(_ks.MODELS))
        return [float(weights.get(m, 0.0)) for m in _ks.MODELS]
    values = [float(w) for w in weights]
    if len(values) != 4:
        raise ValueError("weights: four numbers (AS08, BA08, CB08, CY08), a dict by model or a CSV file")
    return values


def _numbers(name, values):
    array = np.atleast_1d(np.asarray(values, dtype=np.float64))
    if array.ndim != 1:
        raise ValueError(f"{name}: a number or a list of numbers")
    return [float(v) for v in array]


def _sigma_kind(vs30_kind, component):
    return f"vs30-kind={vs30_kind};component={component}"


def combine(*, weights=None, rule="mixture", percentiles=(), epsilon=(), exceed=(), truncate=0.0,
            vs30_kind="inferred", component="geomean", nsigma=1.0, threads=1, **inputs):
    """grid() with the weighted combination of the models: a row model="combined" per scenario.

    The inputs, vs30_kind, component, nsigma and threads are those of grid().
    weights: None (equal), four numbers (AS08, BA08, CB08, CY08), a dict
        {"AS08": 0.4, ...} (a model left out weighs 0), or the name of a CSV
        file "T,AS08,BA08,CB08,CY08" of weights by period, interpolated
        linearly in ln T. Finite, non-negative, not all 0; normalised over the
        models that give a value (a model that gives none is dropped and named).
    rule: "mixture" (default; ln Y the weighted mixture of the models'
        normals, percentiles solved to 1e-9 in ln units), "logmean" (median
        exp(sum w mu), sigma sqrt(sum w sigma^2)) or "linear" (median
        sum w exp(mu), sigma sum w sigma: a plotting convention, not a
        distribution).
    percentiles: levels at these percentiles (0 < p < 100), columns "p84".
    epsilon: levels at these epsilons, columns "eps1" (median*exp(eps sigma)
        per model; for the combination the level at the normal probability).
    exceed: probabilities of exceeding these levels (g, cm/s for PGV), "exceed0.2".
    truncate: each model's distribution cut at +-n sigma and renormalised (0: none).

    Returns the long form (LONG_COLUMNS) with STATISTICS_COLUMNS and the level
    columns, five rows per scenario: the four models, then "combined" (median
    and sigma of the rule; median_minus/plus its levels at -/+ nsigma).

    Example: the 84th-percentile spectrum of the equally weighted models
    >>> sp = ks.combine(T="all", M=7, Rjb=10, Vs30=400, rake=0, percentiles=[16, 50, 84])
    >>> sp[sp.model == "combined"][["T", "median", "p84"]]
    """
    if rule not in RULES:
        raise ValueError(f"rule: one of {', '.join(RULES)}, got {rule!r}")
    nsigma = _ks._check_kinds(vs30_kind, component, nsigma)
    records, table = _ks._grid_table(inputs, threads)
    long = _ks.to_long(table, inputs=records, vs30_kind=vs30_kind, component=component, nsigma=nsigma)
    columns = {name: np.asarray(long[name]) for name in _ks.LONG_COLUMNS}
    n = len(columns["T"]) // 4
    levels = (_numbers("percentiles", percentiles), _numbers("epsilon", epsilon), _numbers("exceed", exceed))
    try:
        r = _core.combine(columns["median"].reshape(n, 4), columns["sigma"].reshape(n, 4),
                          columns["T"].reshape(n, 4)[:, 0], _weights(weights), rule, float(truncate),
                          *levels, float(nsigma))
    except _core.FatalError as e:
        raise _refused(e) from None
    return _ks._frame(_with_combined_rows(columns, np.asarray(table["outside_ranges"]), r, n, levels,
                                          rule, float(truncate), _sigma_kind(vs30_kind, component)))


def _with_combined_rows(columns, outside, r, n, levels, rule, truncate, kind):
    models = (np.arange(n)[:, None] * 5 + np.arange(4)).ravel()
    combined = np.arange(n) * 5 + 4
    out = {}
    for name, column in columns.items():
        new = np.full(5 * n, None if column.dtype == object else np.nan,
                      dtype=object if column.dtype == object else column.dtype)
        new[models] = column
        new[combined] = column.reshape(n, 4)[:, 0]
        out[name] = new
    out["model"][combined] = "combined"
    for name in ("median", "sigma", "median_minus", "median_plus"):
        out[name][combined] = r[name].astype(np.float32)
    out["tau"][combined] = np.nan
    out["phi"][combined] = np.nan
    out["outside_ranges"][combined] = outside
    refused = np.array([e is not None for e in columns["error"].reshape(n, 4)[:, 0]])

    def text(model_value, combined_values):
        column = np.full(5 * n, model_value, dtype=object)
        column[combined] = combined_values
        return column

    def number(model_values, combined_values):
        column = np.full(5 * n, np.nan)
        if model_values is not None:
            column[models] = model_values
        if combined_values is not None:
            column[combined] = combined_values
        return column

    out["sigma_kind"] = np.full(5 * n, kind, dtype=object)
    out["weight"] = number(r["weight"].ravel(), None)
    out["combine"] = text("", rule)
    out["weights"] = text("", np.array(r["weights"], dtype=object))
    out["dropped"] = text("", np.where(refused, "", np.array(r["dropped"], dtype=object)))
    out["truncate"] = np.full(5 * n, truncate if truncate > 0 else np.nan)
    for name in STATISTICS_COLUMNS[6:]:
        out[name] = number(None, r[name])
    for j, name in enumerate(_core.level_columns(*levels)):
        out[name] = number(r["model_levels"][:, :, j].ravel(), r["levels"][:, j])
    return out


def cms(*, Tstar, epsilon=None, Sa=None, percentile=None, T=None, weights=None,
        vs30_kind="inferred", component="geomean", covariance=False, **inputs):
    """The conditional mean spectrum of one scenario, as `kestrelshake cms` writes it.

    Tstar: the conditioning period, s (0.01 to 10; 0 = PGA, taken as 0.01 s).
    One of epsilon (of the models' mixture at T*: the level at the normal
    probability of epsilon), Sa (the level Sa(T*), g, above 0) or percentile
    (of the mixture at T*, 0 < p < 100).
    T: the periods of the spectrum, s (0.01 to 10 or 0; PGV has no correlation
        and is refused); default every spectral period all four models
        tabulate, and T*.
    weights: the models' prior weights, as for combine() (taken at T*).
    The other inputs are the scenario's, one value each, as for spectrum().
    The correlation of epsilon is Baker and Jayaram (2008); the combination
    of the models the exact method of Lin et al. (2013): posterior weights
    w f(Sa) / sum w f(Sa), the conditional mean the posterior-weighted mean,
    its sigma by the law of total variance.

    Returns a frame with CMS_COLUMNS, one row per period and model and one
    row "combined" per period: median and sigma (unconditional), rho(T, T*),
    epsilon at T*, prior and posterior weights, cms_median (exp of the
    conditional mean of ln Sa) and cms_sigma, and the conventions. With
    covariance=True, also a dict of the conditional covariance matrices of
    ln Sa between the periods: one per model and "combined".

    Example
    >>> c = ks.cms(Tstar=1.0, epsilon=2.0, M=7, Rjb=10, Vs30=400, rake=0)
    >>> ks.plot.cms(c)
    """
    given = [name for name, v in (("epsilon", epsilon), ("Sa", Sa), ("percentile", percentile)) if v is not None]
    if len(given) != 1:
        raise ValueError("cms: give one of epsilon, Sa or percentile")
    on = given[0]
    value = float({"epsilon": epsilon, "Sa": Sa, "percentile": percentile}[on])
    _ks._check_kinds(vs30_kind, component, 1.0)
    for name, v in inputs.items():
        if np.ndim(v) != 0:
            raise ValueError(f"{name}: cms() takes one value per input")
    values = _ks._named_inputs({}, inputs)
    if values.get("AS") is None:
        values["AS"] = 0.0
    arrays, shape = _ks._broadcast(values)
    record = _ks._record_array(arrays, shape)[0]
    periods = [] if T is None else _numbers("T", T)
    try:
        r = _core.cms(_ks.models(), record.tolist(), float(Tstar), on, value, periods, _weights(weights),
                      vs30_kind == "measured", component == "arbitrary", bool(covariance))
    except _core.FatalError as e:
        raise _refused(e) from None
    frame = _ks._frame(_cms_columns(r, float(Tstar), on, value))
    if covariance:
        return frame, r["covariance"]
    return frame


def _cms_columns(r, Tstar, on, value):
    n = len(r["T"])
    rows = 5 * n
    models = (np.arange(n)[:, None] * 5 + np.arange(4)).ravel()
    combined = np.arange(n) * 5 + 4

    def number(model_values, combined_values):
        column = np.full(rows, np.nan)
        if model_values is not None:
            column[models] = model_values
        if combined_values is not None:
            column[combined] = combined_values
        return column

    epsilon = np.broadcast_to(np.asarray(r["epsilon"], dtype=np.float64), (n, 4))
    used = np.isfinite(r["mean_ln"])
    out = {
        "T": np.repeat(r["T"], 5),
        "model": np.tile(np.array(_ks.MODELS + ("combined",), dtype=object), n),
        "median": number(r["median"].ravel(), r["combined_median"]),
        "sigma": number(r["sigma"].ravel(), None),
        "rho": np.repeat(r["rho"], 5),
        "epsilon": number(np.where(used, epsilon, np.nan).ravel(), np.full(n, r["combined_epsilon"])),
        "prior_weight": number(np.tile(r["prior"], n), None),
        "posterior_weight": number(np.tile(r["posterior"], n), None),
        "cms_median": number(np.exp(r["mean_ln"]).ravel(), np.exp(r["combined_mean_ln"])),
        "cms_sigma": number(r["sigma_ln"].ravel(), r["combined_sigma_ln"]),
        "Tstar": np.full(rows, Tstar),
        "condition": np.full(rows, on, dtype=object),
        "value": np.full(rows, value),
        "Sa_Tstar": np.full(rows, r["level"]),
        "sigma_kind": np.full(rows, r["sigma_kind"], dtype=object),
        "method": np.full(rows, _core.CMS_METHOD, dtype=object),
        "correlation": np.full(rows, _core.CMS_CORRELATION, dtype=object),
    }
    return {name: out[name] for name in CMS_COLUMNS}


def correlation(T1, T2):
    """Correlation of epsilon between periods T1 and T2 (s, broadcast together) by
    Baker and Jayaram (2008): 0.01 to 10 s, PGA (0) as 0.01 s; PGV has none (ValueError)."""
    a, b = np.broadcast_arrays(np.asarray(T1, dtype=np.float64), np.asarray(T2, dtype=np.float64))
    out = np.empty(a.shape)
    try:
        for i in np.ndindex(a.shape):
            out[i] = _core.correlation(float(a[i]), float(b[i]))
    except _core.FatalError as e:
        raise _refused(e) from None
    return out if out.ndim else float(out)
