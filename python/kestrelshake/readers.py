"""Readers of what a run writes: the fixed-width output table and the CSV.

read_table(path) and read_csv(path) return a pandas DataFrame (a dict of
float32 arrays without pandas) whose values are float32, the program's precision.
"""

import os

from . import _core

try:
    import pandas as _pd
except ImportError:
    _pd = None

# The output table's columns: title, blanks before the value, field width, form
# (s = scientific 10 wide with 3 decimals, f = fixed, i = integer), decimals.
_LAYOUT = (
    ('T', 1, 10, 's', 3),
    ('M', 1, 4, 'f', 2),
    ('Az_in', 1, 7, 'f', 1),
    ('Az_use', 1, 6, 'f', 1),
    ('Rjb', 1, 5, 'f', 1),
    ('Rrup_in', 1, 7, 'f', 1),
    ('Rrup_calc', 3, 7, 'f', 1),
    ('Rrup_scherbaum', 9, 6, 'f', 1),
    ('Rrup_use', 3, 6, 'f', 1),
    ('Rx_calc', 1, 7, 'f', 1),
    ('Zhyp_in', 2, 6, 'f', 2),
    ('Zhyp_use', 3, 6, 'f', 2),
    ('Fhw_in', 5, 2, 'i', 0),
    ('Fhw', 2, 2, 'i', 0),
    ('rake', 1, 6, 'f', 1),
    ('Dip_in', 1, 6, 'f', 1),
    ('Dip_use', 4, 4, 'f', 1),
    ('W_in', 1, 6, 'f', 1),
    ('W_use', 1, 5, 'f', 1),
    ('Ztor_in', 3, 5, 'f', 1),
    ('Ztor_use', 5, 4, 'f', 1),
    ('Vs30', 1, 6, 'f', 1),
    ('Zsd1p0_in', 3, 7, 'f', 1),
    ('Zsd1p0_AS', 3, 7, 'f', 1),
    ('Zsd1p0_CY', 3, 7, 'f', 1),
    ('Zsd2p5_in', 3, 7, 'f', 1),
    ('Zsd2p5(km)', 4, 7, 'f', 3),
    ('AS', 2, 1, 'i', 0),
    ('Y_as', 1, 10, 's', 3),
    ('Sigestv_as', 1, 10, 's', 3),
    ('Sigmeav_as', 1, 10, 's', 3),
    ('Tau_as', 1, 10, 's', 3),
    ('SigTest_as', 1, 10, 's', 3),
    ('SigTmea_as', 1, 10, 's', 3),
    ('Y_ba', 1, 10, 's', 3),
    ('Y-bamod', 1, 10, 's', 3),
    ('Sigma_ba', 1, 10, 's', 3),
    ('Tau_U_ba', 1, 10, 's', 3),
    ('Sig_TU_ba', 1, 10, 's', 3),
    ('Tau_M_ba', 1, 10, 's', 3),
    ('Sig_TM_ba', 1, 10, 's', 3),
    ('Y_cb', 1, 10, 's', 3),
    ('Sigma_cb', 1, 10, 's', 3),
    ('Tau_cb', 1, 10, 's', 3),
    ('Sig_Arb_cb', 1, 10, 's', 3),
    ('SigT_cb', 1, 10, 's', 3),
    ('Y_cy', 1, 10, 's', 3),
    ('Tau_cy', 1, 10, 's', 3),
    ('SigInfr_cy', 1, 10, 's', 3),
    ('SgTinfr_cy', 1, 10, 's', 3),
    ('SigMeas_cy', 1, 10, 's', 3),
    ('SgTmeas_cy', 1, 10, 's', 3),
)
TABLE_TITLES = tuple(c[0] for c in _LAYOUT)
LINE_LENGTH = 492

#: The run's CSV: the table's columns and the applicability column.
RUN_CSV_COLUMNS = TABLE_TITLES + ("outside_ranges",)

# Inputs that a negative value leaves unspecified: the missing mark there is NaN.
_MARKED_INPUTS = ("Fhw_in", "Rrup_in", "Zhyp_in", "Dip_in", "W_in", "Ztor_in", "Zsd1p0_in",
                  "Zsd2p5_in")
_MISSING_MARK = -9.99


def _table_columns():
    """The layout as the compiled reader takes it: each field's start, width and mark."""
    columns, position = [], 0
    for title, blanks, width, form, decimals in _LAYOUT:
        position += blanks
        marked = form == "s" and title != "T" or title in _MARKED_INPUTS
        mark = _mark_text(form, width, decimals) if marked else ""
        columns.append(_core.TableColumn(title, position, width, mark))
        position += width
    return columns


def _mark_text(form, width, decimals):
    """The missing mark as the table writes it in a field."""
    if form == "s":
        text = "-9.990E+00"
    elif form == "i":
        text = str(int(_MISSING_MARK))
    else:
        text = f"{_MISSING_MARK:.{decimals}f}"
    return text if len(text) <= width else "*" * width


_COLUMNS = _table_columns()


def _frame(columns, attrs=None):
    if _pd is None:
        return columns
    frame = _pd.DataFrame(columns, copy=False)
    frame.attrs.update(attrs or {})
    return frame


class NotATableError(ValueError):
    """The file is not what the reader reads; the message says where it differs."""


def read_table(path):
    """The output table a run writes (the fixed-width file of 492-character lines).

    Returns one row per data line with the table's 52 columns (titles as in the
    file: T, M, Az_in, ..., SgTmeas_cy), float32 values as written (4
    significant digits in the scientific columns). The missing mark -9.99 of a
    result or of an unspecified input, and a field of asterisks (a value too
    wide for its field), are NaN; elsewhere -9.99 is a value (an azimuth, a
    rake, Rx). The heading's units line is kept in frame.attrs["units_psa_pga"]
    ("g" or "cm/s/s"; PGV is always cm/s).

    Raises FileNotFoundError for a missing file and NotATableError (a
    ValueError) naming the line for a file that is not such a table.
    """
    try:
        values, units = _core.read_table(os.fspath(path), _COLUMNS, LINE_LENGTH)
    except _core.NotATable as e:
        raise NotATableError(str(e)) from None
    columns = {title: values[:, j] for j, title in enumerate(TABLE_TITLES)}
    return _frame(columns, {"units_psa_pga": units})


def _csv_kind(path, header):
    from . import LONG_COLUMNS
    if tuple(header) == RUN_CSV_COLUMNS:
        return "run"
    if tuple(header) == LONG_COLUMNS:
        return "long"
    expected = RUN_CSV_COLUMNS if header[:1] == ["T"] and len(header) <= len(RUN_CSV_COLUMNS) + 2 \
        and "model" not in header else LONG_COLUMNS
    for j, (got, want) in enumerate(zip(header, expected)):
        if got != want:
            raise NotATableError(f"{path}: not a kestrelshake CSV (column {j + 1} is {got!r}, "
                                 f"expected {want!r})")
    raise NotATableError(f"{path}: not a kestrelshake CSV ({len(header)} columns, expected "
                         f"{len(expected)})")


_TEXT_COLUMNS = ("model", "error", "outside_ranges")


def read_csv(path, *, units_psa_pga=None):
    """The CSV of a run (run --csv) or of a grid (the long form), as a frame.

    A run's CSV has the table's 52 columns and outside_ranges; a grid's has the
    columns of kestrelshake.LONG_COLUMNS. Numbers are read as float32 (the
    file holds each as the shortest text of its single-precision value, so the
    values are the program's exactly; nan, inf and -inf as such); an empty
    field (the missing mark, an unspecified input) is NaN; outside_ranges is ""
    when empty and error None. Every row holds the heading's number of fields.

    Units: a grid's medians are in g (PSA, PGA); a run's CSV holds them in the
    units of its table, which the CSV does not say: give units_psa_pga ("g" or
    "cm/s/s") to have them recorded, as read_table records them, in
    frame.attrs["units_psa_pga"] (None when not known).

    Raises FileNotFoundError for a missing file and NotATableError (a
    ValueError) naming the line for a file that is not one of the two.
    """
    if units_psa_pga not in (None, "g", "cm/s/s"):
        raise ValueError(f"units_psa_pga: 'g', 'cm/s/s' or None, got {units_psa_pga!r}")
    path = os.fspath(path)
    try:
        header = _core.read_csv_heading(path)
        if not header:
            raise NotATableError(f"{path}: not a kestrelshake CSV (the file is empty)")
        kind = _csv_kind(path, header)
        columns = _core.read_csv(path, [name for name in header if name in _TEXT_COLUMNS])
    except _core.NotATable as e:
        raise NotATableError(str(e)) from None
    if "error" in columns:
        error = columns["error"]
        error[error == ""] = None
    if kind == "long":
        if units_psa_pga not in (None, "g"):
            raise ValueError("units_psa_pga: a grid's CSV holds its medians in g")
        units_psa_pga = "g"
    return _frame(columns, {"units_psa_pga": units_psa_pga})
