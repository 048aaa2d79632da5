"""Figures written to files, opened again, and the command line that draws a CSV."""

import subprocess
import sys

import matplotlib.image
import numpy as np
import pytest

import kestrelshake as ks
import kestrelshake.plot


def reopened(path):
    image = matplotlib.image.imread(str(path))
    assert image.ndim == 3 and image.shape[0] > 300 and image.shape[1] > 400
    # Drawn on, not blank: many distinct colours, the four models' among them.
    assert len(np.unique(image.reshape(-1, image.shape[2]), axis=0)) > 50
    return image


def has_colour(image, hex_colour):
    rgb = np.array([int(hex_colour[i:i + 2], 16) / 255 for i in (1, 3, 5)])
    return (np.abs(image[..., :3] - rgb).max(axis=-1) < 0.02).any()


def test_spectra_and_curves_are_written_and_read_back(tmp_path):
    sp = ks.spectrum(M=7.0, Rjb=10.0, Vs30=400.0, rake=0.0, dip=90.0)
    fig = ks.plot.spectra(sp)
    ax = fig.axes[0]
    assert ax.get_xscale() == "log" and ax.get_yscale() == "log"
    assert "(s)" in ax.get_xlabel() and "(g)" in ax.get_ylabel()
    fig.savefig(tmp_path / "spectrum.png")
    image = reopened(tmp_path / "spectrum.png")
    for colour in ks.plot.COLOURS.values():
        assert has_colour(image, colour)

    g = ks.grid(T=[0.0, 1.0, -1.0], M=6.5, Rjb=np.geomspace(1, 200, 25), Vs30=760, rake=0.0)
    fig = ks.plot.curves(g, x="Rjb")
    assert len(fig.axes) == 3
    assert [a.get_ylabel() for a in fig.axes] == ["PGA (g)", "PSA, T = 1 s (g)", "PGV (cm/s)"]
    assert fig.axes[0].get_xlabel() == "Joyner-Boore distance Rjb (km)"
    fig.savefig(tmp_path / "curves.png")
    reopened(tmp_path / "curves.png")


def test_the_table_form_is_drawn_as_well():
    frame = ks.evaluate(T=1.0, M=[5.5, 7.5], Rjb=np.geomspace(1, 100, 10)[:, None], Vs30=300,
                        rake=90.0, Fhw=1)
    fig = ks.plot.curves(frame, x="Rjb")
    assert len(fig.axes) == 2 and len(fig.axes[0].lines) == 4 * 3


def test_bad_requests_are_refused():
    g = ks.grid(T=1.0, M=[6.0, 7.0], Rjb=[5.0, 50.0], Vs30=[300.0, 700.0], rake=0.0, dip=[45, 90])
    with pytest.raises(ValueError, match="more than two inputs vary"):
        ks.plot.curves(g, x="Rjb")
    with pytest.raises(ValueError, match="x: no column 'distance'"):
        ks.plot.curves(g, x="distance")
    with pytest.raises(ValueError, match="no spectral period"):
        ks.plot.spectra(ks.grid(T=0.0, M=6.0, Rjb=10.0, Vs30=400.0, rake=0.0))


def test_the_command_line_draws_a_grid_csv(tmp_path):
    csv = tmp_path / "curve.csv"
    ks.grid(T=0.2, M=6.0, Rjb=np.geomspace(1, 150, 20), Vs30=500.0, rake=0.0).to_csv(csv, index=False)
    png = tmp_path / "curve.png"
    done = subprocess.run([sys.executable, "-m", "kestrelshake.plot", str(csv), "-o", str(png)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    reopened(png)
    bad = tmp_path / "bad.csv"
    bad.write_text("x,y\n1,2\n")
    done = subprocess.run([sys.executable, "-m", "kestrelshake.plot", str(bad), "-o", str(png)],
                          capture_output=True, text=True)
    assert done.returncode == 1 and "not a kestrelshake CSV" in done.stderr


def test_a_trellis_beyond_its_panels_and_nothing_to_draw_are_refused():
    many = ks.grid(T=1.0, M=np.linspace(5, 7.5, 10), Rjb=[5.0, 50.0], Vs30=np.linspace(200, 1000, 10),
                   rake=0.0)
    with pytest.raises(ValueError, match=r"10 x 10 panels \(Vs30 by M\), more than the 64"):
        ks.plot.curves(many, x="Rjb")
    empty = ks.grid(T=1.0, M=6.0, Rjb=[5.0, 50.0], Vs30=400.0, rake=0.0).iloc[0:0]
    for draw in (ks.plot.curves, ks.plot.spectra):
        with pytest.raises(ValueError, match="nothing to draw: the frame has no rows"):
            draw(empty)
    # Every scenario refused: rows, but no median to draw.
    refused = ks.grid(T=1.0, M=6.0, Rjb=[5.0, 50.0], Vs30=0.0, rake=0.0)
    with pytest.raises(ValueError, match="nothing to draw: no positive, finite median"):
        ks.plot.curves(refused, x="Rjb")
    done = subprocess.run([sys.executable, "-m", "kestrelshake.plot", "/dev/null", "-o", "never.png"],
                          capture_output=True, text=True)
    assert done.returncode == 1 and "empty" in done.stderr


def test_panels_share_their_vertical_scale_unless_told_not_to():
    g = ks.grid(T=[0.2, 1.0, -1.0], M=[5.0, 7.5], Rjb=np.geomspace(1, 200, 20), Vs30=400.0,
                mechanism="strike-slip")
    shared = ks.plot.curves(g, x="Rjb", row="M", col="T")
    limits = [a.get_ylim() for a in shared.axes]
    # Accelerations on one scale, PGV (the third column) on its own.
    accelerations = [limits[i] for i in (0, 1, 3, 4)]
    assert all(lim == accelerations[0] for lim in accelerations)
    assert limits[2] == limits[5] != accelerations[0]
    own = ks.plot.curves(g, x="Rjb", row="M", col="T", share_y=False)
    assert own.axes[0].get_ylim() != own.axes[3].get_ylim()
    sp = ks.plot.spectra(ks.grid(T="all", M=[5.0, 7.5], Rjb=10.0, Vs30=400.0, mechanism="reverse"))
    assert sp.axes[0].get_ylim() == sp.axes[1].get_ylim()


def test_the_sigma_lines_are_switched_off():
    sp = ks.spectrum(M=7.0, Rjb=10.0, Vs30=400.0, mechanism="strike-slip")
    with_sigma, without = ks.plot.spectra(sp), ks.plot.spectra(sp, sigma=False)
    assert len(with_sigma.axes[0].lines) == 4 * 3 and len(without.axes[0].lines) == 4
    labels = [t.get_text() for t in without.axes[0].get_legend().get_texts()]
    assert labels == ["AS08", "BA08", "CB08", "CY08"]


def test_titles_name_the_mechanism_and_a_vertical_fault():
    def title(fig):
        return fig.texts[0].get_text() if fig.texts else fig._suptitle.get_text()

    vertical = ks.plot.spectra(ks.spectrum(M=7.0, Rjb=10.0, Vs30=400.0, mechanism="strike-slip"))
    assert "strike-slip" in title(vertical) and "vertical fault" in title(vertical)
    assert "rake" not in title(vertical) and "footwall" not in title(vertical)
    dipping = ks.plot.spectra(ks.spectrum(M=6.5, Rjb=10.0, Vs30=400.0, mechanism="reverse"))
    assert "reverse" in title(dipping) and "footwall" in title(dipping)
    sides = ks.plot.curves(ks.grid(T=0.2, M=6.5, Rjb=np.geomspace(1, 50, 10), Vs30=400.0, rake=45.0,
                                   Fhw=[0, 1]), x="Rjb")
    assert [a.get_title() for a in sides.axes] == ["footwall", "hanging wall"]
    assert "rake 45°" in title(sides)


def test_the_command_line_takes_rows_columns_and_the_switches(tmp_path):
    csv = tmp_path / "three.csv"
    ks.grid(T=[0.2, 1.0], M=[6.0, 7.0], Rjb=np.geomspace(1, 100, 8), Vs30=[300.0, 700.0],
            mechanism="normal").to_csv(csv, index=False)
    png = tmp_path / "three.png"
    plot = [sys.executable, "-m", "kestrelshake.plot", str(csv), "-o", str(png), "--kind", "curves"]
    done = subprocess.run(plot, capture_output=True, text=True)
    assert done.returncode == 1 and "--row and --col" in done.stderr
    done = subprocess.run(plot + ["--row", "M", "--col", "Vs30", "--no-sigma", "--own-y"][:2],
                          capture_output=True, text=True)
    assert done.returncode == 1 and "T, Vs30 also vary" in done.stderr
    two = tmp_path / "two.csv"
    ks.grid(T=[0.2, 1.0], M=[6.0, 7.0], Rjb=np.geomspace(1, 100, 8), Vs30=300.0,
            mechanism="normal").to_csv(two, index=False)
    done = subprocess.run([sys.executable, "-m", "kestrelshake.plot", str(two), "-o", str(png), "--kind",
                           "curves", "--row", "T", "--col", "M", "--no-sigma", "--own-y"],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    reopened(png)
