"""Figures of the four models' medians and their +-n sigma range.

spectra(frame)            response spectra: median against period, one panel per scenario
                          (with the combination's median and percentile band of combine())
curves(frame, x="Rjb")    attenuation curves: median against a distance (or any input)
cms(frame)                a conditional mean spectrum (of kestrelshake.cms) with its +-sigma

Both take the long form (grid, spectrum, read_csv of a grid) or the table's
form (evaluate, read_table, read_csv of a run, converted with to_long), draw
on log axes with one colour per model and return a matplotlib Figure (made
without pyplot, so nothing is shown and any backend works; save it with
figure.savefig). Panels form a trellis: the inputs that vary besides the
plotted one give the columns and rows.

From the command line, for CSV the program or kestrelshake wrote:
    python3 -m kestrelshake.plot FILE.csv -o FILE.png [--kind spectra|curves] [--x Rjb]
                                 [--row INPUT] [--col INPUT] [--own-y] [--no-sigma]
"""

import argparse
import math
import sys

import numpy as np
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.ticker import LogLocator, NullFormatter

import kestrelshake as _ks

COLOURS = {"AS08": "#1f77b4", "BA08": "#d62728", "CB08": "#2ca02c", "CY08": "#9467bd"}

# Units of the inputs as axis labels and panel titles give them.
_UNITS = {"T": "s", "M": "", "Fhw_in": "", "Az_in": "°", "Rjb": "km", "Rrup_in": "km",
          "Zhyp_in": "km", "rake": "°", "Dip_in": "°", "W_in": "km", "Ztor_in": "km",
          "Vs30": "m/s", "Zsed1p0_in": "m", "Zsed2p5_in": "m", "AS": "", "Rrup": "km",
          "Rx": "km", "Ztor": "km", "W": "km", "Dip": "°", "Zhyp": "km"}
_LABELS = {"Rjb": "Joyner-Boore distance Rjb", "Rrup": "Rupture distance Rrup",
           "Rx": "Distance from the top edge Rx", "M": "Moment magnitude M",
           "Vs30": "Vs30", "T": "Period T", "Ztor": "Depth to top of rupture Ztor"}
_SHORT = {"Fhw_in": "Fhw", "Az_in": "Az", "Rrup_in": "Rrup", "Zhyp_in": "Zhyp", "Dip_in": "dip",
          "W_in": "W", "Ztor_in": "Ztor", "Zsed1p0_in": "Z1.0", "Zsed2p5_in": "Z2.5"}


# The most panels a trellis draws: more are too small to read and take minutes to draw.
MOST_PANELS = 64


def _long(frame):
    names = list(frame)
    if not names or len(_array(frame, names[0])) == 0:
        raise ValueError("nothing to draw: the frame has no rows")
    if "model" in frame:
        return frame
    return _ks.to_long(frame)


def _acceleration_unit(frame):
    """The unit of PSA and PGA medians as an axis names it."""
    units = _ks.units_of(frame)
    return units if units is not None else "units of the run's table"


def _array(frame, name):
    return np.asarray(frame[name])


# The mechanisms by the rake each name stands for, as titles name them.
_MECHANISM_OF_RAKE = {rake: name for name, rake in _ks.MECHANISMS.items()}


def _value_text(name, value, vertical=False):
    """An input's value as a title gives it; vertical: the rupture is vertical, so no side matters."""
    if name == "Fhw_in" and value in (0, 1):
        if vertical:
            return "vertical fault"
        return "hanging wall" if value == 1 else "footwall"
    if name == "rake" and value in _MECHANISM_OF_RAKE:
        return _MECHANISM_OF_RAKE[value]
    unit = _UNITS.get(name, "")
    text = f"{value:g}"
    if unit == "°":
        return f"{_SHORT.get(name, name)} {text}°"
    return f"{_SHORT.get(name, name)} {text}" + (f" {unit}" if unit else "")


def _period_text(T):
    if T == 0:
        return "PGA"
    if T == -1:
        return "PGV"
    return f"PSA at T = {T:g} s"


def _motion_label(T, unit):
    if T == -1:
        return "PGV (cm/s)"
    if T == 0:
        return f"PGA ({unit})"
    return f"PSA, T = {T:g} s ({unit})"


def _varying(frame, exclude):
    """The inputs taking more than one value (NaN counts as one value)."""
    names = []
    for name in _ks.INPUTS:
        if name in exclude or name not in frame:
            continue
        values = np.unique(np.nan_to_num(_array(frame, name).astype(np.float64), nan=-1e30))
        if len(values) > 1:
            names.append(name)
    return names


def _vertical(frame, mask=None):
    """Whether every rupture drawn (of the rows in mask) is vertical: the hanging-wall terms vanish."""
    if "Dip" not in frame:
        return False
    dips = _array(frame, "Dip") if mask is None else _array(frame, "Dip")[mask]
    return len(dips) > 0 and bool(np.all(dips == 90))


def _constant_text(frame, exclude):
    parts = []
    vertical = _vertical(frame)
    for name in ("M", "Rjb", "Vs30", "rake", "Dip_in", "Ztor_in", "Zhyp_in", "W_in", "Fhw_in",
                 "Az_in", "Rrup_in", "Zsed1p0_in", "Zsed2p5_in"):
        if name in exclude or name not in frame:
            continue
        value = _array(frame, name)[0]
        if np.isnan(value):
            continue
        parts.append(_value_text(name, float(value), vertical))
    if "AS" in frame and "AS" not in exclude and _array(frame, "AS")[0] == 1:
        parts.append("aftershock")
    return ", ".join(parts)


def _panels(frame, row, col, exclude):
    """Trellis layout: the distinct values of the row and column inputs."""
    varying = _varying(frame, exclude)
    if row is None and col is None:
        if len(varying) > 2:
            raise ValueError("more than two inputs vary besides the plotted one ("
                             + ", ".join(varying) + "): select rows or give row= and col= "
                             "(--row and --col on the command line)")
        col = varying[0] if varying else None
        row = varying[1] if len(varying) > 1 else None
    for name in (row, col):
        if name is not None and name not in frame:
            raise ValueError(f"no column {name!r} to make panels of")
    others = [v for v in varying if v not in (row, col)]
    if others:
        raise ValueError(", ".join(others) + " also vary, and would be drawn in one panel: select rows "
                         "or give them as row= or col= (--row or --col on the command line)")
    row_values = _distinct(frame, row)
    col_values = _distinct(frame, col)
    if len(row_values) * len(col_values) > MOST_PANELS:
        raise ValueError(f"{len(row_values)} x {len(col_values)} panels ("
                         + " by ".join(n for n in (row, col) if n) + f"), more than the {MOST_PANELS} "
                         "a figure draws: select fewer values")
    return row, col, row_values, col_values, others


def _distinct(frame, name):
    if name is None:
        return [None]
    # In the order of the rows (a grid's order: as the values were given).
    return list(dict.fromkeys(_array(frame, name).tolist()))


def _select(frame, mask_parts):
    mask = np.ones(len(_array(frame, "model")), dtype=bool)
    for name, value in mask_parts:
        if name is None:
            continue
        column = _array(frame, name)
        mask &= np.isnan(column) if (isinstance(value, float) and math.isnan(value)) else column == value
    return mask


def _style_axes(ax):
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.grid(True, which="major", color="0.82", linewidth=0.7)
    ax.grid(True, which="minor", color="0.92", linewidth=0.5)
    ax.yaxis.set_minor_locator(LogLocator(subs=np.arange(2, 10), numticks=12))
    ax.yaxis.set_minor_formatter(NullFormatter())
    ax.tick_params(labelsize=8.5)


def _draw_models(ax, frame, mask, x_name, sigma_lines=True):
    nsigmas = []
    for model in _ks.MODELS:
        rows = mask & (_array(frame, "model") == model)
        x = _array(frame, x_name)[rows].astype(np.float64)
        median = _array(frame, "median")[rows].astype(np.float64)
        good = np.isfinite(median) & np.isfinite(x) & (x > 0) & (median > 0)
        if not good.any():
            continue
        order = np.argsort(x[good])
        xs = x[good][order]
        lo = _array(frame, "median_minus")[rows][good][order]
        hi = _array(frame, "median_plus")[rows][good][order]
        sigma = _array(frame, "sigma")[rows][good][order].astype(np.float64)
        colour = COLOURS[model]
        ax.plot(xs, median[good][order], color=colour, linewidth=2.0, label=model)
        if not sigma_lines:
            continue
        ax.plot(xs, lo, color=colour, linewidth=0.9, linestyle=(0, (4, 2.5)), alpha=0.8)
        ax.plot(xs, hi, color=colour, linewidth=0.9, linestyle=(0, (4, 2.5)), alpha=0.8)
        with np.errstate(divide="ignore", invalid="ignore"):
            ratio = np.log(hi.astype(np.float64) / median[good][order]) / sigma
        nsigmas.extend(ratio[np.isfinite(ratio)].tolist())
    return nsigmas


COMBINED_COLOUR = "#111111"


def _percentile_columns(frame):
    """The level columns "pP" of a combination, by percentile."""
    found = {}
    for name in frame:
        if name.startswith("p") and name[1:].replace(".", "", 1).isdigit():
            found[float(name[1:])] = name
    return dict(sorted(found.items()))


def _draw_combined(ax, frame, mask, x_name):
    """The combination's median and the band between its lowest and highest percentile."""
    if "model" not in frame:
        return
    rows = mask & (_array(frame, "model") == "combined")
    if not rows.any():
        return
    x = _array(frame, x_name)[rows].astype(np.float64)
    order = np.argsort(x)
    rule = _array(frame, "combine")[rows][0] if "combine" in frame else "combined"
    median = _array(frame, "median")[rows].astype(np.float64)[order]
    percentiles = _percentile_columns(frame)
    if percentiles:
        lo_p, hi_p = min(percentiles), max(percentiles)
        lo = _array(frame, percentiles[lo_p])[rows].astype(np.float64)[order]
        hi = _array(frame, percentiles[hi_p])[rows].astype(np.float64)[order]
        if lo_p < hi_p:
            ax.fill_between(x[order], lo, hi, color="0.55", alpha=0.28, linewidth=0,
                            label=f"combined, {lo_p:g}th to {hi_p:g}th percentile")
        else:
            ax.plot(x[order], hi, color=COMBINED_COLOUR, linewidth=1.6, linestyle=(0, (1.5, 1.5)),
                    label=f"combined, {hi_p:g}th percentile")
    ax.plot(x[order], median, color=COMBINED_COLOUR, linewidth=2.6, label=f"combined ({rule}) median")


def _figure(nrows, ncols):
    width = 2.0 + 3.6 * ncols
    height = 1.2 + 3.0 * nrows
    fig = Figure(figsize=(width, height), dpi=150, layout="constrained")
    axes = fig.subplots(nrows, ncols, squeeze=False, sharex=True)
    return fig, axes


def _share_y(axes, kinds):
    """One vertical scale for the panels of one kind of value (PGV apart from accelerations),
    so that the panels compare at a glance."""
    first = {}
    for ax, kind in zip(axes.flat, kinds):
        if kind in first:
            ax.sharey(first[kind])
        else:
            first[kind] = ax


def _finish(fig, axes, nsigmas, subtitle, what, sigma_lines=True):
    if not any(ax.get_lines() for ax in axes.flat):
        raise ValueError("nothing to draw: no positive, finite median in the selection")
    n = float(np.round(np.median(nsigmas), 2)) if nsigmas else 1.0
    handles, labels = [], []
    for ax in axes.flat:
        h, l = ax.get_legend_handles_labels()
        for hh, ll in zip(h, l):
            if ll not in labels:
                handles.append(hh)
                labels.append(ll)
    fig.suptitle(what + (f"\n{subtitle}" if subtitle else ""), fontsize=10)
    if handles and sigma_lines:
        handles.append(Line2D([], [], color="0.35", linewidth=0.9, linestyle=(0, (4, 2.5))))
        labels.append(f"median·exp(±{n:g}σ)")
    if handles:
        axes.flat[0].legend(handles, labels, loc="best", fontsize=8, framealpha=0.9)


def spectra(frame, *, row=None, col=None, title=None, share_y=True, sigma=True):
    """Response spectra of the four models: median and +-n sigma against period.

    frame: the long form (spectrum, grid, read_csv of a grid) or the table's
    form (evaluate, read_table, read_csv of a run). Spectral periods (T > 0)
    are drawn; PGA and PGV rows are left out. Rows "combined" (of combine()
    or `grid --percentiles`) add the combination's median and, shaded, the
    band between its lowest and highest percentile column (p16 to p84). The inputs that vary besides T
    make the panels (at most two: columns, then rows), unless row= and col=
    name them (at most MOST_PANELS panels). Log axes: period in s, PSA in the
    frame's units (kestrelshake.units_of). share_y: one vertical scale for
    every panel (default), so that the panels compare at a glance; sigma: draw
    median*exp(+-n sigma) (default). Titles name a rake by its mechanism
    (strike-slip for rake 0) and, for a vertical rupture, say so instead of a
    side of the fault. Returns a matplotlib Figure; a selection with nothing
    to draw raises ValueError.
    """
    long = _long(frame)
    mask_psa = _array(long, "T") > 0
    if not mask_psa.any():
        raise ValueError("no spectral period (T > 0) to draw a spectrum of")
    row, col, row_values, col_values, others = _panels(_subset(long, mask_psa), row, col, {"T"})
    fig, axes = _figure(len(row_values), len(col_values))
    if share_y:
        _share_y(axes, ["PSA"] * axes.size)
    nsigmas = []
    for i, rv in enumerate(row_values):
        for j, cv in enumerate(col_values):
            ax = axes[i, j]
            mask = mask_psa & _select(long, [(row, rv), (col, cv)])
            nsigmas += _draw_models(ax, long, mask, "T", sigma)
            _draw_combined(ax, long, mask, "T")
            _style_axes(ax)
            vertical = _vertical(long, mask)
            ax.set_title(", ".join(_value_text(n, v, vertical) for n, v in ((col, cv), (row, rv)) if n),
                         fontsize=9)
            if i == len(row_values) - 1:
                ax.set_xlabel("Period T (s)", fontsize=9)
            if j == 0:
                ax.set_ylabel(f"Pseudo-spectral acceleration ({_acceleration_unit(long)})", fontsize=9)
    subtitle = title or _constant_text(long, {"T", row, col, *others})
    _finish(fig, axes, nsigmas, subtitle, "Response spectra (5% damped), median and spread", sigma)
    return fig


def curves(frame, x="Rjb", *, row=None, col=None, title=None, share_y=True, sigma=True):
    """Attenuation curves of the four models: median and +-n sigma against x.

    frame: as for spectra(). x: the input drawn along the horizontal axis
    (default Rjb, km; also Rrup, Rx, M, Vs30 or any input column). The other
    inputs that vary (the period, a magnitude) make the panels, at most two, or
    row= and col= name them (at most MOST_PANELS panels). Log axes; the
    vertical axis is PSA or PGA in the frame's units (kestrelshake.units_of)
    or PGV in cm/s as the panel's period says. share_y: one vertical scale for
    the panels of one kind (the accelerations; PGV apart), default; sigma and
    the titles as for spectra(). Returns a matplotlib Figure; a selection with
    nothing to draw raises ValueError.
    """
    long = _long(frame)
    if x not in long:
        raise ValueError(f"x: no column {x!r}")
    row, col, row_values, col_values, others = _panels(long, row, col, {x})
    fig, axes = _figure(len(row_values), len(col_values))
    masks = [_select(long, [(row, rv), (col, cv)]) for rv in row_values for cv in col_values]
    if share_y:
        _share_y(axes, [bool(m.any()) and float(_array(long, "T")[m][0]) == -1 for m in masks])
    nsigmas = []
    periods_fixed = "T" not in (row, col)
    for i, rv in enumerate(row_values):
        for j, cv in enumerate(col_values):
            ax = axes[i, j]
            mask = masks[i * len(col_values) + j]
            nsigmas += _draw_models(ax, long, mask, x, sigma)
            _style_axes(ax)
            T = float(_array(long, "T")[mask][0]) if mask.any() else 0.0
            vertical = _vertical(long, mask)
            parts = [_period_text(T) if n == "T" else _value_text(n, v, vertical)
                     for n, v in ((col, cv), (row, rv)) if n]
            ax.set_title(", ".join(parts), fontsize=9)
            if i == len(row_values) - 1:
                unit = _UNITS.get(x, "")
                ax.set_xlabel(_LABELS.get(x, x) + (f" ({unit})" if unit else ""), fontsize=9)
            if j == 0 or not periods_fixed:
                ax.set_ylabel(_motion_label(T, _acceleration_unit(long)), fontsize=9)
    subtitle = title or _constant_text(long, {x, "T", row, col, *others})
    what = "Attenuation with distance" if _UNITS.get(x) == "km" else f"Median against {x}"
    if periods_fixed:
        what += ", " + _period_text(float(_array(long, "T")[0]))
    _finish(fig, axes, nsigmas, subtitle, what, sigma)
    return fig


def cms(frame, *, title=None):
    """A conditional mean spectrum (the frame of kestrelshake.cms or of `kestrelshake cms`).

    Draws the combination's conditional mean (exp of the mean of ln Sa) with
    its +-1 conditional sigma, each model's conditional mean, the unconditional
    median of the combination, and the target Sa at T*. Log axes: period in s,
    Sa in g. Returns a matplotlib Figure.
    """
    model = _array(frame, "model")
    rows = model == "combined"
    if not rows.any():
        raise ValueError("no 'combined' rows: a frame of kestrelshake.cms is expected")
    T = _array(frame, "T")[rows].astype(np.float64)
    order = np.argsort(T)
    T = T[order]
    mean = _array(frame, "cms_median")[rows].astype(np.float64)[order]
    sigma = _array(frame, "cms_sigma")[rows].astype(np.float64)[order]
    median = _array(frame, "median")[rows].astype(np.float64)[order]
    fig = Figure(figsize=(6.4, 4.6), dpi=150, layout="constrained")
    ax = fig.subplots()
    for name in _ks.MODELS:
        mine = model == name
        x = _array(frame, "T")[mine].astype(np.float64)
        y = _array(frame, "cms_median")[mine].astype(np.float64)
        good = np.isfinite(y)
        if good.any():
            o = np.argsort(x[good])
            ax.plot(x[good][o], y[good][o], color=COLOURS[name], linewidth=1.0, alpha=0.85, label=name)
    ax.fill_between(T, mean * np.exp(-sigma), mean * np.exp(sigma), color="0.55", alpha=0.25, linewidth=0,
                    label="combined, ±1 conditional σ")
    ax.plot(T, median, color="0.4", linewidth=1.6, linestyle=(0, (4, 2.5)), label="unconditional median (mixture)")
    ax.plot(T, mean, color=COMBINED_COLOUR, linewidth=2.6, label="conditional mean spectrum (combined)")
    Tstar = float(_array(frame, "Tstar")[0])
    level = float(_array(frame, "Sa_Tstar")[0])
    ax.plot([Tstar], [level], marker="o", color=COMBINED_COLOUR, markersize=6, linestyle="none")
    ax.axvline(Tstar, color="0.6", linewidth=0.8)
    _style_axes(ax)
    ax.set_xlabel("Period T (s)", fontsize=9)
    ax.set_ylabel("Spectral acceleration (g)", fontsize=9)
    on = _array(frame, "condition")[0]
    value = float(_array(frame, "value")[0])
    condition = {"epsilon": f"ε = {value:g}", "Sa": f"Sa = {value:g} g", "percentile": f"{value:g}th percentile"}[on]
    fig.suptitle(title or f"Conditional mean spectrum, T* = {Tstar:g} s, {condition} (Sa(T*) = {level:.3g} g)\n"
                 f"{_array(frame, 'method')[0]}; correlation {_array(frame, 'correlation')[0]}", fontsize=9)
    ax.legend(loc="best", fontsize=7.5, framealpha=0.9)
    return fig


def _subset(frame, mask):
    return {name: _array(frame, name)[mask] for name in frame}


def _choose_kind(long):
    periods = np.unique(_array(long, "T"))
    if (periods > 0).sum() > 2:
        return "spectra"
    return "curves"


def _choose_x(long):
    for name in ("Rjb", "Rrup_in", "M", "Vs30"):
        if name in long and len(np.unique(_array(long, name))) > 2:
            return name
    raise ValueError("no input varies enough to draw curves of (give --x)")


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m kestrelshake.plot",
        description="Draws the spectra or attenuation curves of a CSV written by "
                    "'kestrelshake run --csv' or 'kestrelshake grid' (or kestrelshake in Python).")
    parser.add_argument("csv", help="the CSV file")
    parser.add_argument("-o", "--output", required=True, help="the image to write (.png, .pdf, .svg)")
    parser.add_argument("--kind", choices=("auto", "spectra", "curves"), default="auto",
                        help="spectra against period or curves against --x (default: by the data)")
    parser.add_argument("--x", default=None, help="input along the horizontal axis of curves (default Rjb)")
    parser.add_argument("--row", default=None, help="the input whose values make the rows of panels")
    parser.add_argument("--col", default=None, help="the input whose values make the columns of panels")
    parser.add_argument("--own-y", action="store_true",
                        help="a vertical scale of its own for each panel (default: one for all)")
    parser.add_argument("--no-sigma", action="store_true", help="leave out the median*exp(+-n sigma) lines")
    args = parser.parse_args(argv)
    look = dict(row=args.row, col=args.col, share_y=not args.own_y, sigma=not args.no_sigma)
    try:
        long = _long(_ks.read_csv(args.csv))
        kind = _choose_kind(long) if args.kind == "auto" else args.kind
        if kind == "spectra":
            fig = spectra(long, **look)
        else:
            fig = curves(long, x=args.x or _choose_x(long), **look)
        fig.savefig(args.output)
    except (OSError, ValueError) as e:
        print(f"kestrelshake.plot: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
