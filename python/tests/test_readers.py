"""read_table() and read_csv(): the program's files as frames, and files that are not."""

import math
import subprocess

import numpy as np
import pytest

import kestrelshake as ks
from kestrelshake.readers import NotATableError, RUN_CSV_COLUMNS

from conftest import PROGRAM, control_file, run_program


def test_read_table_holds_every_line_and_column_of_the_example(example_table):
    path, records = example_table
    table = ks.read_table(path)
    assert tuple(table.columns) == ks.TABLE_COLUMNS and len(table) == len(records)
    assert table.attrs["units_psa_pga"] == "g"
    assert table["T"].tolist()[:3] == [0.0, -1.0, np.float32(0.2)]
    assert table["Rjb"].tolist()[-1] == 100.0 and table["Vs30"][9] == 1100.0
    # The aftershock: BA08 and CB08 do not apply; the missing mark reads NaN.
    aftershock = table[table["AS"] == 1]
    assert len(aftershock) == 1
    assert aftershock[["Y_ba", "Sigma_ba", "Y_cb", "SigT_cb"]].isna().all(axis=None)
    assert aftershock["Y_as"].notna().all()
    # An unspecified mechanism leaves only BA08.
    free = table[table["rake"] == 999.0]
    assert free["Y_as"].isna().all() and free["Y_ba"].notna().all()


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return str(path)


def test_a_file_that_is_not_a_table_is_refused_naming_the_line(tmp_path, example_table):
    with pytest.raises(NotATableError, match=r"line 1: no column-title line"):
        ks.read_table(write(tmp_path, "notes.txt", "a shopping list\neggs\n"))
    with pytest.raises(NotATableError, match="no column-title line"):
        ks.read_table(write(tmp_path, "empty.out", ""))
    lines = open(example_table[0]).read().splitlines()
    cut = lines[:7] + [lines[7][:300]] + lines[8:]
    with pytest.raises(NotATableError, match=r"line 8: 300 characters"):
        ks.read_table(write(tmp_path, "cut.out", "\n".join(cut) + "\n"))
    bad = lines[:6] + [lines[6][:40] + "  x.x" + lines[6][45:]] + lines[7:]
    with pytest.raises(NotATableError, match=r"line 7: column Rrup_in holds 'x.x'"):
        ks.read_table(write(tmp_path, "bad.out", "\n".join(bad) + "\n"))
    with pytest.raises(FileNotFoundError):
        ks.read_table(str(tmp_path / "absent.out"))


def shortest(value):
    """The shortest text that reads back as the same float32, empty for NaN."""
    if math.isnan(value):
        return ""
    return np.format_float_positional(np.float32(value), unique=True, trim="-")


def test_read_csv_gives_back_the_float32_values_exactly(tmp_path):
    frame = ks.evaluate(T=[0.0, 0.35, -1.0], M=6.3, Rjb=[0.0, 12.5, 80.0], Vs30=410.0,
                        rake=[0.0, None, 90.0], AS=[0, 0, 1], Fhw=1)
    lines = [",".join(RUN_CSV_COLUMNS)]
    for i in range(len(frame)):
        lines.append(",".join(shortest(frame[c][i]) for c in ks.TABLE_COLUMNS) + ",AS08_M;CY08_Rrup")
    back = ks.read_csv(write(tmp_path, "run.csv", "\n".join(lines) + "\n"))
    assert tuple(back.columns) == RUN_CSV_COLUMNS
    for c in ks.TABLE_COLUMNS:
        np.testing.assert_array_equal(back[c].to_numpy(), frame[c].to_numpy(), err_msg=c)
        assert back[c].dtype == np.float32
    assert back["outside_ranges"].tolist() == ["AS08_M;CY08_Rrup"] * 3


def test_read_csv_reads_the_long_form_of_a_grid(tmp_path):
    g = ks.grid(T=[0.1, 1.0], M=6.0, Rjb=[1.0, 300.0], Vs30=550.0, rake=None)
    path = str(tmp_path / "grid.csv")
    g.to_csv(path, index=False, float_format=None)
    back = ks.read_csv(path)
    assert tuple(back.columns) == ks.LONG_COLUMNS and len(back) == len(g)
    assert back["model"].tolist() == g["model"].tolist()
    np.testing.assert_array_equal(back["median"].to_numpy(), g["median"].to_numpy())
    assert back["error"].isna().all()
    assert back["outside_ranges"].tolist() == g["outside_ranges"].tolist()
    assert "BA08:Rjb" in back["outside_ranges"].tolist()


def test_read_csv_refuses_a_header_or_a_cell_it_does_not_know(tmp_path):
    header = list(RUN_CSV_COLUMNS)
    header[4] = "Rrup"
    with pytest.raises(NotATableError, match=r"column 5 is 'Rrup', expected 'Rjb'"):
        ks.read_csv(write(tmp_path, "h.csv", ",".join(header) + "\n"))
    with pytest.raises(NotATableError, match="empty"):
        ks.read_csv(write(tmp_path, "e.csv", ""))
    row = ["1"] * 52 + [""]
    row[7] = "near"
    with pytest.raises(NotATableError, match=r"row 2, column Rrup_scherbaum holds 'near'"):
        ks.read_csv(write(tmp_path, "c.csv", ",".join(RUN_CSV_COLUMNS) + "\n" + ",".join(row) + "\n"))


def run_csv_text(rows):
    """A run's CSV: the heading, then the given rows of cells."""
    return ",".join(RUN_CSV_COLUMNS) + "\n" + "".join(row + "\n" for row in rows)


@pytest.mark.parametrize("rows, message", [
    # A spreadsheet's comma at the end of every row would shift every column.
    ([",".join(["1"] * 52) + ",,"], r"line 2 holds 54 fields where the heading has 53: a comma at its end"),
    ([",".join(["1"] * 53), ",".join(["1"] * 10)], r"line 3 holds 10 fields where the heading has 53"),
    ([",".join(["1"] * 53), ",".join(["1"] * 53), ",".join(["1"] * 55)], r"line 4 holds 55 fields"),
    ([",".join(["1"] * 52) + ',"AS08:M'], r"line 2: a quoted field that never ends"),
])
def test_read_csv_refuses_a_row_of_another_number_of_fields_naming_its_line(tmp_path, rows, message):
    with pytest.raises(NotATableError, match=message):
        ks.read_csv(write(tmp_path, "run.csv", run_csv_text(rows)))


def test_a_heading_with_a_quote_that_never_ends_is_refused(tmp_path):
    with pytest.raises(NotATableError, match=r"line 1: a quoted field that never ends"):
        ks.read_csv(write(tmp_path, "quote.csv", 'T,"M,Az_in\n1,2,3\n'))


def test_the_programs_csv_reads_back_nan_and_infinities(tmp_path):
    # A vanishing Vs30 drives AS08 beyond numbers; the program writes its NaN as "nan".
    out = tmp_path / "breakdown.csv"
    done = subprocess.run([PROGRAM, "grid", "--T", "0.1", "--M", "6", "--Rjb", "10", "--rake", "0",
                           "--Vs30", "1e-30,400", "-o", str(out)], capture_output=True, text=True)
    assert done.returncode == 0 and "not finite" in done.stderr, done.stderr
    assert ",nan," in out.read_text()
    back = ks.read_csv(str(out))
    assert math.isnan(back["median"][0]) and back["model"][0] == "AS08"
    assert np.isfinite(back["median"][4])
    # Every spelling a writer may have used for what is not a number.
    cells = ["1"] * 52
    cells[28], cells[29], cells[30], cells[31] = "-nan", "inf", "-inf", "nan"
    row = ks.read_csv(write(tmp_path, "spellings.csv", run_csv_text([",".join(cells) + ","])))
    assert math.isnan(row["Y_as"][0]) and math.isnan(row["Tau_as"][0])
    assert row["Sigestv_as"][0] == np.inf and row["Sigmeav_as"][0] == -np.inf


def test_units_of_a_table_in_cm_s2_are_carried_to_the_long_form(tmp_path):
    ctl = tmp_path / "gals.ctl"
    out = tmp_path / "gals.out"
    ctl.write_text(control_file(["0.2 6.5 -1 30 10 -1 -1 0 -1 -1 -1 400 -1 -1 0"], str(out))
                   .replace("! units\nN\n", "! units\nY\n"))
    subprocess.run([PROGRAM, "run", str(ctl), "--csv", str(tmp_path / "gals.csv")], check=True,
                   capture_output=True)
    table = ks.read_table(str(out))
    assert ks.units_of(table) == "cm/s/s"
    long = ks.to_long(table)
    assert ks.units_of(long) == "cm/s/s"
    in_g = ks.evaluate(T=0.2, M=6.5, Az=30, Rjb=10, Vs30=400, rake=0)
    assert ks.units_of(ks.to_long(in_g)) == "g"
    assert long["median"][0] == pytest.approx(981 * in_g["Y_as"][0], rel=1e-3)
    # The CSV does not say its units: the caller does, or they stay unknown.
    assert ks.units_of(ks.read_csv(str(tmp_path / "gals.csv"))) is None
    assert ks.units_of(ks.read_csv(str(tmp_path / "gals.csv"), units_psa_pga="cm/s/s")) == "cm/s/s"
    import kestrelshake.plot
    fig = ks.plot.curves(ks.to_long(table), x="Rjb")
    assert fig.axes[0].get_ylabel() == "PSA, T = 0.2 s (cm/s/s)"


def test_minus_9_99_is_blank_only_where_it_means_no_value(tmp_path):
    # An azimuth and a rake of -9.99 degrees are angles; W_in -9.99 leaves the width unspecified.
    ctl = tmp_path / "angles.ctl"
    out = tmp_path / "angles.out"
    ctl.write_text(control_file(["0.2 6.5 -1 -9.99 10 -1 -1 -9.99 -1 -9.99 -1 400 -1 -1 0"], str(out)))
    csv = tmp_path / "angles.csv"
    subprocess.run([PROGRAM, "run", str(ctl), "--csv", str(csv)], check=True, capture_output=True)
    table, rows = ks.read_table(str(out)), ks.read_csv(str(csv))
    # The table rounds the angles to its one decimal; the CSV keeps them.
    assert table["Az_in"][0] == -10.0 and table["rake"][0] == -10.0
    assert rows["Az_in"][0] == np.float32(-9.99) and rows["rake"][0] == np.float32(-9.99)
    assert rows["Az_use"][0] == np.float32(-9.99)
    assert math.isnan(table["W_in"][0]) and math.isnan(rows["W_in"][0])
    evaluated = ks.evaluate(T=0.2, M=6.5, Az=-9.99, Rjb=10, Vs30=400, rake=-9.99)
    assert evaluated["Az_in"][0] == np.float32(-9.99) and evaluated["rake"][0] == np.float32(-9.99)
    assert evaluated["Az_use"][0] == np.float32(-9.99)


def test_the_readers_read_every_line_of_files_larger_than_their_blocks(tmp_path):
    # Files of more than one block (8 MiB) are read in pieces of whole rows: every line, in order.
    n = 30000
    ctl = tmp_path / "many.ctl"
    out = tmp_path / "many.out"
    ctl.write_text(control_file([f"0.2 6.5 -1 30 {1 + k % 90} -1 -1 0 -1 -1 -1 400 -1 -1 0" for k in range(n)],
                                str(out)))
    csv = tmp_path / "many.csv"
    subprocess.run([PROGRAM, "run", "--quiet", str(ctl), "--csv", str(csv)], check=True, capture_output=True)
    assert out.stat().st_size > 8 << 20 and csv.stat().st_size > 8 << 20
    expected = [float(1 + k % 90) for k in range(n)]
    table, rows = ks.read_table(str(out)), ks.read_csv(str(csv))
    assert table["Rjb"].tolist() == expected and rows["Rjb"].tolist() == expected
    np.testing.assert_allclose(rows["Y_as"].to_numpy(), table["Y_as"].to_numpy(), rtol=5e-4)
