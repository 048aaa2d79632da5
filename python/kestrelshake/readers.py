"""Readers of what a run writes: the fixed-width output table and the CSV.

read_table(path) and read_csv(path) return a pandas DataFrame (a dict of
float32 arrays without pandas) whose values are float32, the program's precision.
"""

import csv
import os

import numpy as np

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


def _field_slices():
    slices, position = [], 0
    for _, blanks, width, _, _ in _LAYOUT:
        position += blanks
        slices.append(slice(position, position + width))
        position += width
    return slices


_SLICES = _field_slices()


def _mark_text(form, width, decimals):
    """The missing mark as the table writes it in a field."""
    if form == "s":
        text = "-9.990E+00"
    elif form == "i":
        text = str(int(_MISSING_MARK))
    else:
        text = f"{_MISSING_MARK:.{decimals}f}"
    return text if len(text) <= width else "*" * width


# Columns whose missing mark reads NaN, with the text of the mark in each.
_MARKS = {title: _mark_text(form, width, decimals) for title, _, width, form, decimals in _LAYOUT
          if form == "s" and title != "T" or title in _MARKED_INPUTS}


def _frame(columns, attrs=None):
    if _pd is None:
        return columns
    frame = _pd.DataFrame(columns, copy=False)
    frame.attrs.update(attrs or {})
    return frame


class NotATableError(ValueError):
    """The file is not what the reader reads; the message says where it differs."""


def _not_a_table(path, line_number, why):
    return NotATableError(f"{path}: not a kestrelshake output table (line {line_number}: {why})")


def _parse_line(path, number, line):
    if len(line) != LINE_LENGTH:
        raise _not_a_table(path, number, f"{len(line)} characters where a data line has {LINE_LENGTH}")
    values = []
    for (title, _, _, _, _), field in zip(_LAYOUT, _SLICES):
        text = line[field].strip()
        if text == _MARKS.get(title) or text.startswith("*"):
            values.append(np.nan)
            continue
        try:
            values.append(float(text))
        except ValueError:
            raise _not_a_table(path, number, f"column {title} holds {text!r}, not a number") from None
    return values


def read_table(path):
    """The output table a run writes (the fixed-width file of 492-character lines).

    Returns one row per data line with the table's 52 columns (titles as in the
    file: T, M, Az_in, ..., SgTmeas_cy), float32 values as written (4
    significant digits in the scientific columns). The missing mark -9.99 of a
    result or of an unspecified input, and a field of asterisks (a value too
    wide for its field), are NaN. The heading's units line is kept in
    frame.attrs["units_psa_pga"] ("g" or "cm/s/s"; PGV is always cm/s).

    Raises FileNotFoundError for a missing file and NotATableError (a
    ValueError) naming the line for a file that is not such a table.
    """
    units = None
    rows = []
    titles_seen = False
    with open(path, "r", encoding="ascii", errors="replace", newline=None) as f:
        for number, raw in enumerate(f, start=1):
            line = raw.rstrip("\n")
            if not titles_seen:
                if line.startswith("!"):
                    if line.startswith("! Units of PSA, PGA:"):
                        units = line.split(":", 1)[1].strip()
                    continue
                if tuple(line.split()) != TABLE_TITLES:
                    raise _not_a_table(path, number, "no column-title line after the heading")
                titles_seen = True
                continue
            rows.append(_parse_line(path, number, line))
    if not titles_seen:
        raise _not_a_table(path, 1, "no column-title line")
    values = np.array(rows, dtype=np.float32).reshape(len(rows), len(TABLE_TITLES))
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


def read_csv(path):
    """The CSV of a run (run --csv) or of a grid (the long form), as a frame.

    A run's CSV has the table's 52 columns and outside_ranges; a grid's has the
    columns of kestrelshake.LONG_COLUMNS. Numbers are read as float32 (the
    file holds each as the shortest text of its single-precision value, so the
    values are the program's exactly); an empty field (the missing mark, an
    unspecified input) is NaN; outside_ranges is "" when empty and error None.

    Raises FileNotFoundError for a missing file and NotATableError (a
    ValueError) for a file whose header is not one of the two.
    """
    with open(path, newline="", encoding="utf-8") as f:
        header = next(csv.reader(f), None)
    if header is None:
        raise NotATableError(f"{path}: not a kestrelshake CSV (the file is empty)")
    _csv_kind(path, header)
    if _pd is not None:
        return _read_csv_pandas(path, header)
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))[1:]
    return {name: _column_of(path, name, [row[j] if j < len(row) else "" for row in rows])
            for j, name in enumerate(header)}


def _read_csv_pandas(path, header):
    text = {name: str for name in header if name in _TEXT_COLUMNS}
    frame = _pd.read_csv(path, dtype=text, keep_default_na=False, na_values={
        name: [""] for name in header if name not in _TEXT_COLUMNS}, float_precision="round_trip")
    for name in header:
        if name in _TEXT_COLUMNS:
            if name == "error":
                frame[name] = frame[name].where(frame[name] != "", None)
            continue
        if frame[name].dtype == object:
            bad = next(i for i, c in enumerate(frame[name]) if not _is_number(c))
            raise NotATableError(f"{path}: not a kestrelshake CSV (row {bad + 2}, column {name} "
                                 f"holds {frame[name][bad]!r})")
        frame[name] = frame[name].astype(np.float32)
    return frame


def _column_of(path, name, cells):
    if name in _TEXT_COLUMNS:
        default = "" if name == "outside_ranges" else None
        return np.array([c if c != "" else default for c in cells], dtype=object)
    for i, c in enumerate(cells):
        if c != "" and not _is_number(c):
            raise NotATableError(f"{path}: not a kestrelshake CSV (row {i + 2}, column {name} "
                                 f"holds {c!r})")
    return np.array([float(c) if c != "" else np.nan for c in cells], dtype=np.float32)


def _is_number(text):
    try:
        float(text)
    except ValueError:
        return False
    return True
