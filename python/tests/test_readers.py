"""read_table() and read_csv(): the program's files as frames, and files that are not."""

import math

import numpy as np
import pytest

import kestrelshake as ks
from kestrelshake.readers import NotATableError, RUN_CSV_COLUMNS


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
