"""The four 2008 ground-motion models AS08, BA08, CB08 and CY08 from Python.

Each scenario goes the way of a record of a control file -- the record checks,
the derivation of what it leaves unspecified, the four models at its period --
in compiled code, so every number equals the program's table value (before the
table rounds it).

Functions
---------
evaluate(T=..., M=..., Rjb=..., Vs30=..., ...)
    Scenarios with numpy broadcasting; one row per scenario, the table's columns.
spectrum(M=..., Rjb=..., Vs30=..., T="all", ...)
    A response spectrum: one row per period and model (the long form).
grid(T=..., M=..., Rjb=..., ...)
    The cross product of the values given for each input, in the long form.
to_long(frame, ...)
    Rows of evaluate() (or of a run's CSV or table) in the long form.
combine(T=..., M=..., ..., weights=..., rule=..., percentiles=...)
    grid() with the weighted combination of the models, percentiles, epsilon
    levels and exceedance (a row model="combined" per scenario).
cms(Tstar=..., epsilon=... | Sa=... | percentile=..., M=..., ...)
    The conditional mean spectrum of a scenario (Lin et al. 2013, exact).
correlation(T1, T2)
    Correlation of epsilon between periods (Baker and Jayaram 2008).
read_table(path), read_csv(path)
    The fixed-width table and the CSV a run writes.
data_dir(), models()
    The data directory in use and its loaded tables.

Submodules: kestrelshake.plot (spectra and attenuation curves with matplotlib)
and kestrelshake.dask (evaluate a Dask DataFrame partition by partition).

Units: magnitudes are moment magnitudes; distances, depths of rupture and widths
in km; angles in degrees; Vs30 in m/s; sediment depths in m (Zsd2p5(km) and
Zsed2p5_km in km); periods in s (T = 0 is PGA, T = -1 is PGV). Medians in g for
PSA and PGA and in cm/s for PGV; standard deviations of the natural logarithm.
Values are single precision (float32), as in the program. The missing mark of
the program (-9.99: a model that does not apply, a flag that cannot be formed)
and every unspecified input are NaN.
"""

import itertools
import numbers
import os
import threading
import warnings

import numpy as np

from . import _core
from ._location import DATA_DIR as _DATA_DIR
from .readers import read_csv, read_table

try:
    import pandas as _pd
except ImportError:  # the functions then return dicts of arrays
    _pd = None

__all__ = ["evaluate", "spectrum", "grid", "to_long", "combine", "cms", "correlation", "read_table",
           "read_csv", "units_of", "data_dir", "models", "TABLE_COLUMNS", "LONG_COLUMNS", "INPUTS", "PERIODS"]

#: The 52 columns of the program's output table, in order.
TABLE_COLUMNS = tuple(_core.TABLE_TITLES)

#: The fifteen inputs of a record, in record order, as the long form names them.
INPUTS = tuple(_core.INPUT_NAMES)

#: The columns of the long form (grid, spectrum, to_long), as the command line writes them.
LONG_COLUMNS = tuple(_core.LONG_COLUMNS)

#: PGV (-1), PGA (0) and every spectral period tabulated by any of the four models (s), in
#: increasing order, as the command line's grid --T all gives them.
PERIODS = (-1.0, 0.0, 0.01, 0.02, 0.03, 0.04, 0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5,
           0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 7.5, 10.0)

#: Mechanisms by name, where a rake is asked for, with the rake (degrees) each stands for.
MECHANISMS = dict(_core.MECHANISMS)

# The models that give no value without a style of faulting, and what is said of it.
_RAKE_NOTE = ("the rake is unspecified (no rake or mechanism, or |rake| > 180), so "
              + " and ".join([", ".join(_core.MODELS_NEEDING_RAKE[:-1]), _core.MODELS_NEEDING_RAKE[-1]])
              + " give no values; give rake= or mechanism= ("
              + ", ".join(MECHANISMS) + ")")

MODELS = tuple(_core.MODELS)

# The record position of the rake, which chooses the mechanism.
_RAKE = INPUTS.index("rake")


# Argument names of evaluate() and grid(), in record order; each input may also
# be spelled as the record names it or as the command line does.
_ARGUMENT_NAMES = ("T", "M", "Fhw", "Az", "Rjb", "Rrup", "Zhyp", "rake", "dip", "W", "Ztor",
                   "Vs30", "Zsed1p0", "Zsed2p5", "AS")
_SPELLINGS = {
    argument: tuple(dict.fromkeys((argument, record, short)))
    for argument, record, short in zip(_ARGUMENT_NAMES, _core.INPUT_NAMES, _core.INPUT_SHORT_NAMES)
}
_ARGUMENTS = tuple(_SPELLINGS)  # in record order
_ALIAS = {spelling: short for short, names in _SPELLINGS.items() for spelling in names}

# Table columns of the inputs, by record position.
_TABLE_INPUT = _core.TABLE_INPUT_TITLES

_models = None
_models_lock = threading.Lock()


def data_dir():
    """The data directory in use (holding coefficients/ and rjb2rrup/).

    The environment variable KESTRELSHAKE_DATA names it; without it, the data
    installed beside the package (<prefix>/share/kestrelshake/data), or in a
    build tree the source tree's data/.
    """
    from_environment = os.environ.get("KESTRELSHAKE_DATA")
    if from_environment:
        # Relative to the working directory, as the command line takes it.
        return os.path.abspath(from_environment)
    chosen = _DATA_DIR
    if not os.path.isabs(chosen):
        chosen = os.path.normpath(os.path.join(os.path.dirname(__file__), chosen))
    return chosen


def models():
    """The loaded tables of data_dir(), loaded on first use (shared by all threads)."""
    global _models
    with _models_lock:
        if _models is None:
            root = data_dir()
            for sub in ("coefficients", "rjb2rrup"):
                if not os.path.isdir(os.path.join(root, sub)):
                    raise FileNotFoundError(
                        f"kestrelshake data directory {root!r} has no {sub}/ "
                        "(set KESTRELSHAKE_DATA to the directory holding coefficients/ and rjb2rrup/)")
            ranges = os.path.join(root, "applicability", "ranges.csv")
            try:
                _models = _core.Models(os.path.join(root, "coefficients"),
                                       os.path.join(root, "rjb2rrup"),
                                       ranges if os.path.isfile(ranges) else "")
            except _core.FatalError as e:
                raise RuntimeError(str(e).strip()) from None
        return _models


def _frame(columns, units_psa_pga="g"):
    """A pandas DataFrame of the columns, or the dict itself without pandas.

    frame.attrs["units_psa_pga"] names the units of the PSA and PGA medians
    ("g", "cm/s/s", or None where they are not known); PGV is in cm/s.
    """
    if _pd is None:
        return columns
    frame = _pd.DataFrame(columns, copy=False)
    frame.attrs["units_psa_pga"] = units_psa_pga
    return frame


def units_of(frame):
    """The units of a frame's PSA and PGA medians: "g", "cm/s/s", or None when not known.

    evaluate(), grid() and spectrum() give g; read_table records the table's
    units, read_csv a grid's g (a run's CSV does not say them); to_long keeps them.
    """
    attrs = getattr(frame, "attrs", None)
    if attrs is None:
        return "g"
    return attrs.get("units_psa_pga", "g")


def _as_float_array(name, value):
    """An input as float64, NaN where it is unspecified (None, NaN, a masked element)."""
    if value is None:
        return np.array(np.nan)
    if np.ma.isMaskedArray(value):
        return np.where(np.ma.getmaskarray(value), np.nan, _as_float_array(name, np.ma.getdata(value)))
    try:
        given = np.asarray(value)
    except (TypeError, ValueError):
        given = None
    if given is not None and given.dtype == object:
        # A list may leave single scenarios unspecified with None.
        cells = given.reshape(-1)
        if all(c is None or (isinstance(c, numbers.Real) and not isinstance(c, np.datetime64))
               for c in cells):
            given = np.array([np.nan if c is None else float(c) for c in cells]).reshape(given.shape)
    # A complex number, a date, a duration or a text is no number of these units.
    if given is None or given.dtype.kind not in "biuf":
        raise ValueError(f"{name}: expected real numbers (None or NaN for unspecified), got {value!r}")
    return given.astype(np.float64)


def _mechanism_rakes(mechanism):
    """The rakes (degrees) that a mechanism's name, or a list or array of names, stand for."""
    names = np.asarray(mechanism, dtype=object)
    rakes = np.empty(names.shape, dtype=np.float64)
    for at, name in np.ndenumerate(names):
        if name not in MECHANISMS:
            raise ValueError(f"mechanism: {name!r} is not a mechanism: "
                             + ", ".join(f"{n} (rake {r:g})" for n, r in MECHANISMS.items()))
        rakes[at] = MECHANISMS[name]
    return rakes


def _rake_notes(inputs, errors):
    """The note of an evaluated scenario without a rake (None for the others), per row."""
    rake = inputs[:, _RAKE]
    refused = np.array([e is not None and not e.startswith("WARNING:") for e in errors], dtype=bool)
    without = (np.isnan(rake) | (np.abs(rake) > 180.0)) & ~refused
    notes = np.full(len(rake), None, dtype=object)
    notes[without] = _RAKE_NOTE
    return notes


def _named_inputs(given, extra):
    """The arguments by short name; a spelling given twice or unknown is refused.

    With neither the side of the fault nor the azimuth given, the site is on
    the footwall (Fhw = 0).
    """
    values = dict(given)
    mechanism = values.pop("mechanism", None)
    if mechanism is None:
        mechanism = extra.pop("mechanism", None)
    elif "mechanism" in extra:
        raise ValueError("'mechanism' given twice")
    if mechanism is not None:
        if values.get("rake") is not None or "rake" in extra:
            raise ValueError("'rake' and 'mechanism' name the same input; give one")
        values["rake"] = _mechanism_rakes(mechanism)
    for spelling, value in extra.items():
        short = _ALIAS.get(spelling)
        if short is None:
            raise ValueError(f"unknown argument {spelling!r}; the inputs are "
                             + ", ".join(_ARGUMENTS) + " (and mechanism, threads)")
        if values.get(short) is not None and short != spelling:
            raise ValueError(f"{spelling!r} and {short!r} name the same input; give one")
        values[short] = value
    if values.get("Fhw") is None and values.get("Az") is None:
        values["Fhw"] = 0.0
    return values


def _broadcast(values):
    """The inputs broadcast together; an input that does not fit is named."""
    arrays = {name: _as_float_array(name, values.get(name)) for name in _ARGUMENTS}
    shape = ()
    for name, array in arrays.items():
        try:
            shape = np.broadcast_shapes(shape, array.shape)
        except ValueError:
            raise ValueError(f"{name}: shape {array.shape} does not broadcast with the other "
                             f"inputs' shape {shape}") from None
    return arrays, shape


def _record_array(arrays, shape):
    n = int(np.prod(shape, dtype=np.int64))
    inputs = np.empty((n, len(INPUTS)), dtype=np.float32)
    for j, name in enumerate(_ARGUMENTS):
        inputs[:, j] = np.broadcast_to(arrays[name], shape).reshape(n)
    return inputs


# The threads a caller may ask for, as the command line's --jobs.
_MOST_THREADS = 1024


def _evaluate_records(inputs, threads):
    """Table lines (n, 52) with NaN for the missing mark and unspecified inputs, errors, ranges."""
    if isinstance(threads, bool) or int(threads) != threads:
        raise ValueError(f"threads: a whole number, got {threads!r}")
    threads = int(threads)
    if not 1 <= threads <= _MOST_THREADS:
        raise ValueError(f"threads: from 1 to {_MOST_THREADS}, got {threads}")
    return models().evaluate(inputs, threads)


def _table_frame(inputs, lines, errors, outside):
    columns = {name: lines[:, j] for j, name in enumerate(TABLE_COLUMNS)}
    columns["outside_ranges"] = outside
    columns["error"] = errors
    columns["note"] = _rake_notes(inputs, errors)
    return columns


def evaluate(*, T=None, M=None, Rjb=None, Vs30=None, Fhw=None, Az=None, Rrup=None, Zhyp=None,
             rake=None, dip=None, W=None, Ztor=None, Zsed1p0=None, Zsed2p5=None, AS=0,
             mechanism=None, threads=1, **spellings):
    """Evaluates the four models for scenarios given by their inputs.

    Every input is a number or an array; the inputs are broadcast together as
    numpy broadcasts (a scalar M with an array of Rjb gives one scenario per
    Rjb), and the scenarios are the elements of the broadcast shape in C order.
    None or NaN leaves an input unspecified: it is then derived as a control
    file's record derives it (a negative value, or a rake or azimuth beyond
    +-180, means unspecified too, as in a control file).

    Parameters (units as the program's)
    -----------------------------------
    T : period of PSA in s (0.01 to 10, between tabulated periods interpolated);
        0 = PGA, -1 = PGV. A period is needed: a scenario with T None or NaN
        is refused ("T is unspecified").
    M : moment magnitude.
    Rjb : distance to the surface projection of the rupture, km.
    Vs30 : shear-wave velocity of the top 30 m, m/s.
    Fhw : hanging-wall flag, 1 hanging wall, 0 footwall (also Fhw_in).
    Az : source-to-site azimuth from strike, -180 to 180 degrees (also Az_in);
        with neither given the site is on the footwall (Fhw = 0), as in grid();
        given as NaN or negative, both are unspecified and the scenario is
        refused, as a control file's record is.
    Rrup : rupture distance, km (also Rrup_in; used on the hanging wall only).
    Zhyp : hypocentral depth, km (also Zhyp_in).
    rake : rake, degrees; None = mechanism unspecified (only BA08 then applies).
    mechanism : instead of rake, the mechanism by name (or an array of names):
        "strike-slip" (rake 0), "normal" (-90) or "reverse" (90); MECHANISMS.
    dip : dip, degrees, 0 < dip <= 90 (also Dip, Dip_in).
    W : down-dip rupture width, km (also W_in).
    Ztor : depth to the top of the rupture, km (also Ztor_in).
    Zsed1p0 : depth to Vs = 1.0 km/s, m (also Zsed1p0_in, Z1p0).
    Zsed2p5 : depth to Vs = 2.5 km/s, m (also Zsed2p5_in, Z2p5).
    AS : aftershock flag, 1 aftershock, 0 main shock (default; None or NaN
        takes the default too).
    threads : worker threads of the compiled loop, 1 to 1024 (at most 64 are
        started; a thread that cannot be started raises RuntimeError after
        the others are done; the interpreter lock is
        released); the numbers are the same for every thread count.

    Returns
    -------
    A pandas DataFrame (a dict of arrays when pandas is absent), one row per
    scenario, with the 52 columns of the program's table (TABLE_COLUMNS: the
    inputs, the derived values in use such as Rrup_use, Rx_calc, Ztor_use,
    Zsd2p5(km), and each model's median and standard deviations: Y_as,
    Sigestv_as, ..., SgTmeas_cy), float32, medians in g (PSA, PGA) or cm/s
    (PGV); then "outside_ranges", the models' ranges of applicability the
    scenario lies outside of (names model:quantity joined by ";", "" when none;
    nothing is refused for it), as in the CSV of a run; and "error": None, or
    the message of the record check that refused the scenario (its values are
    then NaN, its inputs kept), or a warning beginning "WARNING:" naming the
    columns whose values are not finite (NaN or Inf where a model breaks down,
    as for a vanishing Vs30; a model that does not apply is NaN without a
    word); and "note": None, or for a scenario evaluated without a rake the
    note that AS08, CB08 and CY08 give no values for it. Az_in is
    the azimuth after derivation, as in the table (-180 becomes 180; 90 above
    the rupture).

    Raises
    ------
    ValueError for an unknown argument name, an input that is not numeric or
    whose shape does not broadcast with the others (the message names it).

    Example
    -------
    >>> import numpy as np, kestrelshake as ks
    >>> df = ks.evaluate(T=1.0, M=7.0, Rjb=np.geomspace(1, 200, 50), Vs30=400,
    ...                  rake=0.0, dip=90.0, Fhw=0)
    >>> df[["Rjb", "Rrup_use", "Y_as", "Y_ba", "Y_cb", "Y_cy"]]
    """
    given = dict(T=T, M=M, Rjb=Rjb, Vs30=Vs30, Fhw=Fhw, Az=Az, Rrup=Rrup, Zhyp=Zhyp, rake=rake,
                 dip=dip, W=W, Ztor=Ztor, Zsed1p0=Zsed1p0, Zsed2p5=Zsed2p5, AS=AS,
                 mechanism=mechanism)
    values = _named_inputs(given, spellings)
    arrays, shape = _broadcast(values)
    records = _record_array(arrays, shape)
    return _frame(_table_frame(records, *_evaluate_records(records, threads)))


def _spread(median, sigma, nsigma):
    """median * exp(-/+ nsigma * sigma) in single precision, as the command line forms it."""
    return _core.spread(np.ascontiguousarray(median, dtype=np.float32),
                        np.ascontiguousarray(sigma, dtype=np.float32), float(nsigma))


# Each model's columns of median, total, between-event and within-event
# standard deviation, by kind, as the compiled core chooses them.
def _sigma_columns(model, vs30_kind, component, rake_given):
    return _core.long_form_titles(model, vs30_kind == "measured", component == "arbitrary", rake_given)


_MOST_NSIGMA = 10.0


def _check_kinds(vs30_kind, component, nsigma):
    if vs30_kind not in ("inferred", "measured"):
        raise ValueError(f"vs30_kind: 'inferred' or 'measured', got {vs30_kind!r}")
    if component not in ("geomean", "arbitrary"):
        raise ValueError(f"component: 'geomean' or 'arbitrary', got {component!r}")
    try:
        nsigma = float(nsigma)
    except (TypeError, ValueError):
        raise ValueError(f"nsigma: a number, got {nsigma!r}") from None
    # As the command line's --nsigma: exp(n * sigma) stays finite for every sigma.
    if not 0.0 <= nsigma <= _MOST_NSIGMA:
        raise ValueError(f"nsigma: a number of standard deviations from 0 to {_MOST_NSIGMA:g}, got {nsigma!r}")
    return nsigma


def _column(frame, name):
    return np.asarray(frame[name])


def to_long(frame, *, inputs=None, vs30_kind="inferred", component="geomean", nsigma=1.0):
    """Rows of the program's table (from evaluate, read_table or read_csv) in the long form.

    One row per scenario and model, with the columns LONG_COLUMNS of the command
    line's grid: the inputs (as given when `inputs` holds the (n, 15) record
    inputs, else as the table shows them), the derived values in use, the model,
    median, sigma (total), tau (between-event), phi (within-event),
    median_minus and median_plus (median * exp(-/+ nsigma * sigma)), error and
    outside_ranges. The medians keep the frame's units (units_of(frame):
    read_table of a table in cm/s/s gives cm/s/s), recorded in the result's
    attrs["units_psa_pga"].

    Standard deviations by kind: AS08 SigTest/Tau/Sigest (vs30_kind="inferred")
    or SigTmea/Tau/Sigmea ("measured"); BA08 Sig_TM/Tau_M/Sigma with a rake,
    Sig_TU/Tau_U/Sigma without; CB08 SigT/Tau/Sigma, sigma = Sig_Arb with
    component="arbitrary"; CY08 SgTinfr/Tau/SigInfr or SgTmeas/Tau/SigMeas.
    """
    nsigma = _check_kinds(vs30_kind, component, nsigma)

    def values(name):
        return _column(frame, name).astype(np.float32)

    n = len(_column(frame, "T"))
    if inputs is None:
        inputs = np.stack([values(c) for c in _TABLE_INPUT], axis=1)
    rake = inputs[:, _RAKE]
    rake_given = ~np.isnan(rake) & (np.abs(rake) <= 180.0)
    errors = _column(frame, "error") if "error" in frame else np.full(n, None, dtype=object)
    ranges = _column(frame, "outside_ranges") if "outside_ranges" in frame else np.full(n, "", dtype=object)
    derived = dict(_core.LONG_DERIVED)
    # The inputs and derived values, the same in each model's rows.
    common = {name: inputs[:, j] for j, name in enumerate(INPUTS)}
    for long_name, table_name in derived.items():
        common[long_name] = values(table_name)
    range_names = [(names or "").split(";") for names in ranges]
    blocks = []
    for model in MODELS:
        block = dict(common)
        block["model"] = np.full(n, model, dtype=object)
        # Only BA08's columns depend on whether the rake is given.
        median, sigma, tau, phi = (
            values(a) if a == b else np.where(rake_given, values(a), values(b))
            for a, b in zip(_sigma_columns(model, vs30_kind, component, True),
                            _sigma_columns(model, vs30_kind, component, False)))
        minus, plus = _spread(median, sigma, nsigma)
        mine = np.array([";".join(r for r in names if r.startswith(model + ":"))
                         for names in range_names], dtype=object)
        block.update(median=median, sigma=sigma, tau=tau, phi=phi, median_minus=minus,
                     median_plus=plus, error=errors, outside_ranges=mine)
        blocks.append(block)
    # Scenario by scenario, the four models in turn.
    columns = {}
    for name in LONG_COLUMNS:
        stacked = np.stack([np.asarray(b[name]) for b in blocks], axis=1)
        columns[name] = stacked.reshape(4 * n)
    return _frame(columns, units_of(frame))


def _grid_values(name, value):
    if name == "T" and isinstance(value, str):
        if value != "all":
            raise ValueError(f"T: a number, a list of numbers or 'all', got {value!r}")
        return np.array(PERIODS, dtype=np.float64)
    array = _as_float_array(name, value)
    if array.ndim > 1:
        raise ValueError(f"{name}: one value or a list of values, got shape {array.shape}")
    return array.reshape(-1)


def _grid_table(inputs, threads):
    """The record inputs of the cross product and their table frame."""
    values = _named_inputs({}, inputs)
    if values.get("AS") is None:
        values["AS"] = 0.0
    axes = [_grid_values(name, values.get(name)) for name in _ARGUMENTS]
    mesh = np.meshgrid(*axes, indexing="ij")
    records = _record_array(dict(zip(_ARGUMENTS, mesh)), mesh[0].shape)
    table = _table_frame(records, *_evaluate_records(records, threads))
    # The long form has no note column: said once, as the command line's grid says it.
    if any(note is not None for note in table["note"]):
        warnings.warn(_RAKE_NOTE, UserWarning, stacklevel=3)
    return records, table


def grid(*, vs30_kind="inferred", component="geomean", nsigma=1.0, threads=1, **inputs):
    """The cross product of the values given for each input, in the long form.

    Each input (names and units as for evaluate(), mechanism= too; T may be
    "all": PGV, PGA and every period tabulated by any model, PERIODS, as the
    command line's grid --T all) takes one value or a list of values. Without a
    rake (or mechanism) AS08, CB08 and CY08 give no values, and a UserWarning
    says so once. An input left out is unspecified, except AS, which is 0 (main
    shock), and the side of the fault: with neither Fhw nor Az given the site is
    on the footwall (Fhw = 0). The scenarios run through the record path of a
    run; the cross product varies the last input fastest in record order (T,
    M, Fhw, Az, Rjb, Rrup, Zhyp, rake, dip, W, Ztor, Vs30, Zsed1p0, Zsed2p5, AS).

    Returns the long form (see to_long): one row per scenario and model, the
    columns LONG_COLUMNS, with the standard deviations of vs30_kind
    ("inferred" or "measured") and component ("geomean" or "arbitrary"), and
    median_minus/plus at nsigma standard deviations.

    Example: an attenuation curve at 1 s and PGA for two magnitudes
    >>> ks.grid(T=[0, 1], M=[6, 7], Rjb=np.geomspace(1, 200, 40), Vs30=760, rake=0)
    """
    nsigma = _check_kinds(vs30_kind, component, nsigma)
    records, table = _grid_table(inputs, threads)
    return to_long(table, inputs=records, vs30_kind=vs30_kind, component=component, nsigma=nsigma)


def spectrum(*, T="all", vs30_kind="inferred", component="geomean", nsigma=1.0, **inputs):
    """A response spectrum at one site: grid() over the periods T (default "all").

    The other inputs are single values (as for grid(); with neither Fhw nor Az
    the site is on the footwall). Returns the long form, one row per period and
    model; with T = "all" PGV (T = -1) and PGA (T = 0) come first, then the
    spectral periods, as in the command line's grid --T all.

    Example
    >>> sp = ks.spectrum(M=7.0, Rjb=10.0, Vs30=400.0, rake=0.0, dip=90.0)
    >>> ks.plot.spectra(sp)
    """
    for name, value in inputs.items():
        if np.ndim(value) != 0:
            raise ValueError(f"{name}: spectrum() takes one value per input other than T")
    return grid(T=T, vs30_kind=vs30_kind, component=component, nsigma=nsigma, **inputs)


from .statistics import combine, cms, correlation  # noqa: E402  (they build on the functions above)


def __getattr__(name):
    # The plotting and Dask modules load matplotlib and dask only when used.
    if name in ("plot", "dask"):
        import importlib
        return importlib.import_module(f"{__name__}.{name}")
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
