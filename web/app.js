// The page over the server's API: the form is built from GET /api/usage, every
// plot from the long CSV of POST /api/grid (the numbers of `kestrelshake grid`),
// and the whole state of a view lives in the address, so a link reproduces it.
"use strict";

const MODELS = ["AS08", "BA08", "CB08", "CY08"];
const COLOURS = { AS08: "#1b6ca8", BA08: "#d95f02", CB08: "#1a9850", CY08: "#7b3294" };
const DASHES = ["solid", "dash", "dot", "dashdot", "longdash", "longdashdot"];
const BAND_ALPHA = 0.1;

// What the page starts from; a key of the address overrides each.
const DEFAULTS = {
  view: "spectrum",
  band: "1",
  dist: "Rjb", dmin: "1", dmax: "200", dn: "40", dby: "M", dbyv: "5,6,7",
  mmin: "4", mmax: "8.5", mn: "28", mby: "Rjb", mbyv: "10,30,100",
  rows: "M", rowv: "5,6,7", cols: "Rjb", colv: "10,50",
  hxmax: "40", hn: "25",
  nsigma: "1", "vs30-kind": "inferred", component: "geomean",
};
const DEFAULT_SCENARIO = { T: "1", M: "7", Rjb: "10", Vs30: "760", rake: "0" };

// The derived values shown per scenario: CSV column, heading.
const DERIVED = [
  ["Ztor", "Ztor (km)"], ["W", "W (km)"], ["Dip", "Dip (°)"], ["Rrup", "Rrup (km)"],
  ["Rx", "Rx (km)"], ["Zhyp", "Zhyp (km)"], ["Az", "Az (°)"], ["Fhw", "Fhw"],
  ["Zsed1p0_AS08", "Z1.0 AS08 (m)"], ["Zsed1p0_CY08", "Z1.0 CY08 (m)"], ["Zsed2p5_km", "Z2.5 (km)"],
];
const SHOWN_SCENARIOS = 20;

let usage = null;
let state = {};
let plotted = { header: "", lines: [] };
let renderCount = 0;
let pending = null;
// Each render's number: a render that a later one overtook, or that a later
// one waits to follow, draws nothing.
let generation = 0;
let waiting = false;

const $ = (id) => document.getElementById(id);

// ------------------------------------------------------------------ state

function inputNames() { return usage.inputs.map((i) => i.name); }

function readAddress() {
  const params = new URLSearchParams(location.search);
  state = Object.assign({}, DEFAULTS);
  for (const name of inputNames()) state[name] = DEFAULT_SCENARIO[name] || "";
  for (const [key, value] of params) if (key in state) state[key] = value;
  if (!VIEWS[state.view]) state.view = DEFAULTS.view;
}

function writeAddress() {
  const params = new URLSearchParams();
  params.set("view", state.view);
  for (const [key, value] of Object.entries(state)) {
    if (key === "view") continue;
    const start = key in DEFAULTS ? DEFAULTS[key] : (DEFAULT_SCENARIO[key] || "");
    if (value !== start) params.set(key, value);
  }
  history.replaceState(null, "", "?" + params.toString());
  $("link").value = location.href;
}

// ------------------------------------------------------------------ the API

function csvFields(line) {
  const fields = [""];
  let quoted = false;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (quoted && c === '"' && line[i + 1] === '"') { fields[fields.length - 1] += '"'; ++i; }
    else if (c === '"') quoted = !quoted;
    else if (c === "," && !quoted) fields.push("");
    else fields[fields.length - 1] += c;
  }
  return fields;
}

// One grid: the heading, the CSV lines as the server wrote them, and the rows
// as objects (numbers parsed from the same text; an empty field is null).
async function fetchGrid(request) {
  const response = await fetch("api/grid", {
    method: "POST",
    headers: { "Content-Type": "application/json", Accept: "text/csv" },
    body: JSON.stringify(request),
  });
  const text = await response.text();
  if (!response.ok) {
    let message = text;
    try { message = JSON.parse(text).error; } catch (e) { /* the text as it came */ }
    throw new Error(message);
  }
  const lines = text.split("\n").filter((l) => l.length > 0);
  const header = lines.shift();
  const columns = csvFields(header);
  const rows = lines.map((line) => {
    const fields = csvFields(line);
    const row = { fields };
    columns.forEach((c, i) => {
      const f = fields[i];
      row[c] = f === "" ? null : (c === "model" || c === "error" || c === "outside_ranges" ? f : Number(f));
    });
    return row;
  });
  return { header, lines, rows, columns };
}

// The scenario inputs of the form, less those the view sets.
function baseRequest(controlled) {
  const request = {};
  for (const name of inputNames()) {
    if (controlled.includes(name)) continue;
    const v = state[name].trim();
    if (v !== "") request[name] = v;
  }
  request.nsigma = state.nsigma;
  request["vs30-kind"] = state["vs30-kind"];
  request.component = state.component;
  return request;
}

async function gridsInOrder(requests) {
  const results = await Promise.all(requests.map(fetchGrid));
  return results;
}

function remember(results) {
  plotted = { header: results.length ? results[0].header : "", lines: [] };
  for (const r of results) plotted.lines.push(...r.lines);
}

// ------------------------------------------------------------------ plotting helpers

function rgba(hex, alpha) {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${alpha})`;
}

function given(rows) { return rows.filter((r) => r.median !== null); }

// A median curve and, when the band is on, the +-nsigma band under it.
function curve(rows, x, model, name, dash, axes, showlegend) {
  const pts = given(rows).sort((a, b) => x(a) - x(b));
  const xs = pts.map(x);
  const colour = COLOURS[model];
  const traces = [];
  if (state.band === "1") {
    traces.push({ x: xs, y: pts.map((r) => r.median_minus), mode: "lines", line: { width: 0, color: colour },
      hoverinfo: "skip", showlegend: false, xaxis: axes[0], yaxis: axes[1], meta: "band" });
    traces.push({ x: xs, y: pts.map((r) => r.median_plus), mode: "lines", line: { width: 0, color: colour },
      fill: "tonexty", fillcolor: rgba(colour, BAND_ALPHA), hoverinfo: "skip", showlegend: false,
      xaxis: axes[0], yaxis: axes[1], meta: "band" });
  }
  traces.push({ x: xs, y: pts.map((r) => r.median), mode: "lines+markers", name,
    line: { color: colour, dash, width: 2 }, marker: { size: 4 }, legendgroup: name, showlegend,
    xaxis: axes[0], yaxis: axes[1], meta: "median" });
  return traces;
}

function axisTitle(text) { return { text }; }

function logAxis(more) { return Object.assign({ type: "log", exponentformat: "power", dtick: "D2" }, more); }

function valuesOf(text) { return text.split(",").map((s) => s.trim()).filter((s) => s !== ""); }

function unitOf(name) {
  const u = usage.inputs.find((i) => i.name === name).unit;
  return u ? ` ${u}` : "";
}

function inputPosition(name) { return inputNames().indexOf(name); }

// ------------------------------------------------------------------ views

const VIEWS = {
  spectrum: {
    title: "Response spectrum",
    controlled: () => ["T"],
    controls: [["band"]],
    async render() {
      const results = await gridsInOrder([Object.assign(baseRequest(["T"]), { T: "all" })]);
      const rows = results[0].rows;
      const traces = [];
      for (const m of MODELS) {
        const mine = rows.filter((r) => r.model === m);
        traces.push(...curve(mine.filter((r) => r.T > 0), (r) => r.T, m, m, "solid", ["x", "y"], true));
        for (const [T, axes] of [[0, ["x2", "y2"]], [-1, ["x3", "y3"]]]) {
          const at = given(mine.filter((r) => r.T === T));
          if (!at.length) continue;
          const r = at[0];
          const trace = { x: [m], y: [r.median], mode: "markers", marker: { color: COLOURS[m], size: 9 },
            showlegend: false, legendgroup: m, name: `${m} ${T === 0 ? "PGA" : "PGV"}`,
            xaxis: axes[0], yaxis: axes[1], meta: "median" };
          if (state.band === "1") {
            trace.error_y = { type: "data", symmetric: false, array: [r.median_plus - r.median],
              arrayminus: [r.median - r.median_minus], color: COLOURS[m] };
          }
          traces.push(trace);
        }
      }
      // PGA and PGV beside the spectrum; under it on a narrow window.
      const narrow = $("plot").offsetWidth < 700;
      const layout = {
        xaxis: logAxis({ title: axisTitle("Period T (s)"), domain: narrow ? [0, 1] : [0, 0.66] }),
        yaxis: logAxis({ title: axisTitle("PSA (g)"), domain: narrow ? [0.45, 1] : [0, 1] }),
        xaxis2: { domain: narrow ? [0, 0.4] : [0.74, 0.84], anchor: "y2", title: axisTitle("PGA") },
        yaxis2: logAxis({ anchor: "x2", title: axisTitle("PGA (g)"), domain: narrow ? [0, 0.3] : [0, 1] }),
        xaxis3: { domain: narrow ? [0.6, 1] : [0.92, 1], anchor: "y3", title: axisTitle("PGV") },
        yaxis3: logAxis({ anchor: "x3", title: axisTitle("PGV (cm/s)"), domain: narrow ? [0, 0.3] : [0, 1] }),
      };
      if (narrow) layout.height = 620;
      return { results, traces, layout };
    },
  },

  distance: {
    title: "Distance",
    controlled: () => ["Rjb", state.dby],
    controls: [["dist"], ["dmin", "dmax", "dn"], ["T1"], ["dby", "dbyv"], ["band"]],
    async render() {
      const by = state.dby;
      const request = Object.assign(baseRequest(["Rjb", by]),
        { Rjb: `${state.dmin}:${state.dmax}:${state.dn}:log`, [by]: state.dbyv });
      const results = await gridsInOrder([request]);
      const x = state.dist === "Rrup" ? (r) => r.Rrup : (r) => r.Rjb;
      const traces = byCurves(results[0], by, x, ["x", "y"], true);
      const layout = {
        xaxis: logAxis({ title: axisTitle(`${state.dist} (km)`) }),
        yaxis: logAxis({ title: axisTitle(periodName()) }),
      };
      return { results, traces, layout };
    },
  },

  magnitude: {
    title: "Magnitude",
    controlled: () => ["M", state.mby],
    controls: [["mmin", "mmax", "mn"], ["T1"], ["mby", "mbyv"], ["band"]],
    async render() {
      const by = state.mby;
      const request = Object.assign(baseRequest(["M", by]),
        { M: `${state.mmin}:${state.mmax}:${state.mn}`, [by]: state.mbyv });
      const results = await gridsInOrder([request]);
      const traces = byCurves(results[0], by, (r) => r.M, ["x", "y"], true);
      const layout = {
        xaxis: { title: axisTitle("Moment magnitude M") },
        yaxis: logAxis({ title: axisTitle(periodName()) }),
      };
      return { results, traces, layout };
    },
  },

  trellis: {
    title: "Trellis",
    controlled: () => ["T", state.rows, state.cols],
    controls: [["rows", "rowv"], ["cols", "colv"], ["band"]],
    async render() {
      const rowsIn = state.rows, colsIn = state.cols;
      if (rowsIn === colsIn) throw new Error("the rows and the columns need two different inputs");
      // The spectral periods alone: the CSV holds exactly what the panels show.
      const spectral = usage.periods.filter((T) => T > 0).join(",");
      const request = Object.assign(baseRequest(["T", rowsIn, colsIn]),
        { T: spectral, [rowsIn]: state.rowv, [colsIn]: state.colv });
      const results = await gridsInOrder([request]);
      const rows = results[0].rows;
      const ri = inputPosition(rowsIn), ci = inputPosition(colsIn);
      const rowValues = [...new Set(results[0].rows.map((r) => r.fields[ri]))];
      const colValues = [...new Set(results[0].rows.map((r) => r.fields[ci]))];
      const traces = [];
      const layout = { grid: { rows: rowValues.length, columns: colValues.length, pattern: "independent" },
        annotations: [] };
      rowValues.forEach((rv, i) => colValues.forEach((cv, j) => {
        const k = i * colValues.length + j + 1;
        const xa = k === 1 ? "x" : `x${k}`, ya = k === 1 ? "y" : `y${k}`;
        for (const m of MODELS) {
          const mine = rows.filter((r) => r.model === m && r.fields[ri] === rv && r.fields[ci] === cv);
          traces.push(...curve(mine, (r) => r.T, m, m, "solid", [xa, ya], k === 1));
        }
        const xaxis = logAxis({ matches: k === 1 ? undefined : "x" });
        const yaxis = logAxis({ matches: k === 1 ? undefined : "y" });
        if (i === rowValues.length - 1) xaxis.title = axisTitle("T (s)");
        if (j === 0) yaxis.title = axisTitle("PSA (g)");
        layout[k === 1 ? "xaxis" : `xaxis${k}`] = xaxis;
        layout[k === 1 ? "yaxis" : `yaxis${k}`] = yaxis;
        layout.annotations.push({ text: `${rowsIn} ${rv}${unitOf(rowsIn)}, ${colsIn} ${cv}${unitOf(colsIn)}`,
          xref: `${xa} domain`, yref: `${ya} domain`, x: 0.5, y: 1.0, yanchor: "bottom",
          showarrow: false, font: { size: 12 } });
      }));
      layout.height = Math.max(480, 220 * rowValues.length);
      return { results, traces, layout };
    },
  },

  hw: {
    title: "Hanging wall",
    controlled: () => ["Rjb", "Rrup", "Az", "Fhw"],
    controls: [["hxmax", "hn"], ["T1"], ["band"]],
    async render() {
      const base = baseRequest(["Rjb", "Rrup", "Az", "Fhw"]);
      const xmax = Number(state.hxmax), n = state.hn;
      // The footwall first: its rows give the rupture in use (Ztor, W, dip).
      const footwall = await fetchGrid(Object.assign({}, base, { Az: "-90", Rjb: `0.1:${xmax}:${n}` }));
      const first = given(footwall.rows)[0] || footwall.rows[0];
      if (first.error) throw new Error(first.error);
      const ztorText = first.fields[footwall.columns.indexOf("Ztor")];
      const rupture = { Ztor: first.Ztor, W: first.W, Dip: first.Dip };
      const across = rupture.W * Math.cos(rupture.Dip * Math.PI / 180);
      const requests = [];
      if (across > 0.01) {
        // Above the rupture: Rjb 0, the site placed by its distance to the plane.
        const deepest = distanceToRupture(across, rupture);
        requests.push(Object.assign({}, base, { Az: "90", Rjb: "0", Rrup: `${ztorText}:${deepest}:${n}` }));
      } else {
        requests.push(Object.assign({}, base, { Az: "90", Rjb: "0" }));
      }
      if (xmax - across > 0.1) {
        requests.push(Object.assign({}, base, { Az: "90", Rjb: `0.1:${xmax - across}:${n}` }));
      }
      const results = [footwall, ...(await gridsInOrder(requests))];
      const all = results.flatMap((r) => r.rows);
      const traces = [];
      for (const m of MODELS) {
        traces.push(...curve(all.filter((r) => r.model === m), (r) => r.Rx, m, m, "solid", ["x", "y"], true));
      }
      const bottom = rupture.Ztor + rupture.W * Math.sin(rupture.Dip * Math.PI / 180);
      traces.push({ x: [0, across], y: [rupture.Ztor, bottom], mode: "lines+markers", name: "rupture",
        line: { color: "#333", width: 5 }, marker: { size: 6 }, xaxis: "x", yaxis: "y2", showlegend: false,
        hovertemplate: "rupture: Ztor %{y:.2f} km<extra></extra>", meta: "fault" });
      traces.push({ x: [-xmax, xmax], y: [0, 0], mode: "lines", line: { color: "#8a6d3b", width: 2 },
        xaxis: "x", yaxis: "y2", showlegend: false, hoverinfo: "skip", meta: "surface" });
      if (rupture.Ztor > 0) {
        traces.push({ x: [0, -rupture.Ztor / Math.tan(rupture.Dip * Math.PI / 180)], y: [rupture.Ztor, 0],
          mode: "lines", line: { color: "#999", width: 1, dash: "dot" }, xaxis: "x", yaxis: "y2",
          showlegend: false, hoverinfo: "skip", meta: "updip" });
      }
      const section = crossSectionAxis(xmax, bottom);
      const layout = {
        xaxis: { title: axisTitle("Rx (km): distance from the top edge's trace, across strike"),
          range: [-xmax, xmax], anchor: "y2", zeroline: true },
        yaxis: logAxis({ title: axisTitle(periodName()), domain: [0.4, 1] }),
        yaxis2: section.axis,
        shapes: [
          { type: "rect", xref: "x", yref: "y2 domain", x0: -xmax, x1: 0, y0: 0, y1: 1,
            fillcolor: "rgba(120,120,120,0.08)", line: { width: 0 } },
          { type: "rect", xref: "x", yref: "y2 domain", x0: 0, x1: xmax, y0: 0, y1: 1,
            fillcolor: "rgba(27,94,155,0.08)", line: { width: 0 } },
          { type: "line", xref: "x", yref: "paper", x0: 0, x1: 0, y0: 0, y1: 1,
            line: { color: "#666", width: 1, dash: "dash" } },
        ],
        annotations: [
          { text: "footwall", xref: "x", yref: "y2 domain", x: -xmax / 2, y: 0.95, showarrow: false },
          { text: "hanging wall", xref: "x", yref: "y2 domain", x: xmax / 2, y: 0.95, showarrow: false },
          { text: `rupture: dip ${rupture.Dip}°, W ${rupture.W} km, Ztor ${rupture.Ztor} km${section.squeezed}`, xref: "x",
            yref: "y2 domain", x: -0.98 * xmax, xanchor: "left", y: 0.1, showarrow: false, font: { size: 11 } },
        ],
      };
      return { results, traces, layout };
    },
  },
};

// The depth axis of the cross-section: at the horizontal scale when the
// rupture fits, so that the dip is drawn as it is; else deep enough for it,
// and said so.
function crossSectionAxis(xmax, bottom) {
  const gd = $("plot");
  const kmPerPixel = (2 * xmax) / Math.max(gd.offsetWidth - 80, 100);
  const trueDepth = 0.3 * Math.max(gd.offsetHeight - 80, 100) * kmPerPixel;
  const depth = Math.max(trueDepth, 1.1 * bottom);
  const squeezed = depth > trueDepth * 1.01 ? `; depth drawn ${(depth / trueDepth).toFixed(1)}× compressed` : "";
  return { axis: { title: axisTitle("depth (km)"), domain: [0, 0.3], range: [depth, -0.05 * depth] }, squeezed };
}

// The distance from a surface site at rx (across strike) to the rupture's
// cross-section, the segment from the top edge (0, Ztor) down dip.
function distanceToRupture(rx, rupture) {
  const d = rupture.Dip * Math.PI / 180;
  const ux = Math.cos(d), uz = Math.sin(d);
  const t = Math.min(Math.max(rx * ux - rupture.Ztor * uz, 0), rupture.W);
  const px = t * ux - rx, pz = rupture.Ztor + t * uz;
  return Math.hypot(px, pz);
}

function periodName() {
  const T = Number(state.T);
  if (T === 0) return "PGA (g)";
  if (T === -1) return "PGV (cm/s)";
  return `PSA at ${state.T} s (g)`;
}

// Curves for each model and each value of a second input.
function byCurves(result, by, x, axes, legend) {
  const at = inputPosition(by);
  const values = [...new Set(result.rows.map((r) => r.fields[at]))];
  const traces = [];
  values.forEach((v, k) => {
    for (const m of MODELS) {
      const mine = result.rows.filter((r) => r.model === m && r.fields[at] === v);
      const label = values.length > 1 || v !== "" ? `${m} ${by} ${v}${unitOf(by)}` : m;
      traces.push(...curve(mine, x, m, label, DASHES[k % DASHES.length], axes, legend));
    }
  });
  return traces;
}

// ------------------------------------------------------------------ the form

function field(id, labelText, unit, note) {
  const wrap = document.createElement("div");
  wrap.className = "field";
  const label = document.createElement("label");
  label.htmlFor = id;
  label.textContent = labelText + " ";
  if (unit) {
    const u = document.createElement("span");
    u.className = "unit";
    u.textContent = `(${unit})`;
    label.appendChild(u);
  }
  wrap.appendChild(label);
  return wrap;
}

function addNote(wrap, text, cls, id) {
  const p = document.createElement("p");
  p.className = "note" + (cls ? " " + cls : "");
  if (id) p.id = id;
  p.textContent = text;
  wrap.appendChild(p);
  return p;
}

function textInput(wrap, id, key, describedBy) {
  const input = document.createElement("input");
  input.type = "text";
  input.id = id;
  input.name = key;
  input.autocomplete = "off";
  input.spellcheck = false;
  input.value = state[key];
  if (describedBy) input.setAttribute("aria-describedby", describedBy);
  input.addEventListener("change", () => { state[key] = input.value.trim(); schedule(); });
  wrap.appendChild(input);
  return input;
}

function selectInput(wrap, id, key, choices) {
  const select = document.createElement("select");
  select.id = id;
  select.name = key;
  for (const [value, text] of choices) {
    const o = document.createElement("option");
    o.value = value;
    o.textContent = text;
    select.appendChild(o);
  }
  select.value = state[key];
  select.addEventListener("change", () => { state[key] = select.value; buildViewControls(); schedule(); });
  wrap.appendChild(select);
  return select;
}

function buildScenario() {
  const box = $("scenario");
  box.querySelectorAll(".field").forEach((f) => f.remove());
  for (const input of usage.inputs) {
    const id = `in-${input.name}`;
    const wrap = field(id, input.name, input.unit);
    wrap.dataset.input = input.name;
    const noteId = `note-${input.name}`;
    textInput(wrap, id, input.name, noteId);
    const help = addNote(wrap, `${input.allowed}; left out: ${input.left_out}`, "", noteId);
    help.title = input.description;
    box.appendChild(wrap);
  }
}

function buildOptions() {
  const box = $("options");
  box.querySelectorAll(".field").forEach((f) => f.remove());
  const n = field("opt-nsigma", "band ±n σ", "");
  textInput(n, "opt-nsigma", "nsigma");
  box.appendChild(n);
  const kind = field("opt-vs30-kind", "Vs30 kind", "");
  selectInput(kind, "opt-vs30-kind", "vs30-kind", [["inferred", "inferred"], ["measured", "measured"]]);
  box.appendChild(kind);
  const comp = field("opt-component", "CB08 component", "");
  selectInput(comp, "opt-component", "component", [["geomean", "geometric mean"], ["arbitrary", "arbitrary"]]);
  box.appendChild(comp);
}

// The view's own settings: label, unit, kind.
const CONTROL_FIELDS = {
  band: { label: "±σ band", kind: "check" },
  dist: { label: "distance on x", kind: "select", choices: [["Rjb", "Rjb"], ["Rrup", "Rrup (derived)"]] },
  dmin: { label: "Rjb from", unit: "km" }, dmax: { label: "Rjb to", unit: "km" }, dn: { label: "points" },
  mmin: { label: "M from" }, mmax: { label: "M to" }, mn: { label: "points" },
  dby: { label: "curves by", kind: "input" }, dbyv: { label: "values", by: "dby" },
  mby: { label: "curves by", kind: "input" }, mbyv: { label: "values", by: "mby" },
  rows: { label: "panel rows by", kind: "input" }, rowv: { label: "values", by: "rows" },
  cols: { label: "panel columns by", kind: "input" }, colv: { label: "values", by: "cols" },
  hxmax: { label: "Rx to ±", unit: "km" }, hn: { label: "points a side" },
  T1: { label: "T", unit: "s", key: "T" },
};

function buildViewControls() {
  const box = $("view-controls");
  box.querySelectorAll(".field, .check").forEach((f) => f.remove());
  $("view-controls").querySelector("legend").textContent = VIEWS[state.view].title;
  const choices = inputNames().filter((n) => n !== "T").map((n) => [n, n]);
  for (const group of VIEWS[state.view].controls) {
    for (const key of group) {
      const about = CONTROL_FIELDS[key];
      const stateKey = about.key || key;
      const id = `ctl-${key}`;
      if (about.kind === "check") {
        const wrap = document.createElement("div");
        wrap.className = "check";
        const box2 = document.createElement("input");
        box2.type = "checkbox";
        box2.id = id;
        box2.checked = state[stateKey] === "1";
        box2.addEventListener("change", () => { state[stateKey] = box2.checked ? "1" : "0"; schedule(); });
        const label = document.createElement("label");
        label.htmlFor = id;
        label.textContent = `${about.label} (median·exp(±${state.nsigma} σ))`;
        wrap.append(box2, label);
        box.appendChild(wrap);
        continue;
      }
      const unit = about.by ? usage.inputs.find((i) => i.name === state[about.by]).unit : about.unit;
      const wrap = field(id, about.by ? `${state[about.by]} values` : about.label, unit);
      // The inputs whose ranges the field's values may leave (Rrup follows from Rjb).
      if (about.by) wrap.dataset.input = state[about.by];
      if (key === "dmin") wrap.dataset.input = "Rjb";
      if (key === "dmax" || key === "hxmax") wrap.dataset.input = "Rjb Rrup";
      if (key === "mmin" || key === "mmax") wrap.dataset.input = "M";
      if (about.kind === "select") selectInput(wrap, id, stateKey, about.choices);
      else if (about.kind === "input") selectInput(wrap, id, stateKey, choices);
      else {
        const input = textInput(wrap, id, stateKey);
        if (about.by) input.setAttribute("aria-description", "a list a,b,c or a range lo:hi:n");
      }
      box.appendChild(wrap);
    }
  }
  const controlled = VIEWS[state.view].controlled();
  for (const input of usage.inputs) {
    const el = $(`in-${input.name}`);
    const set = controlled.includes(input.name) || (input.name === "T" && VIEWS[state.view].controls.some((g) => g.includes("T1")));
    el.disabled = set;
    el.value = set && input.name !== "T" ? "set by the view" : state[input.name];
    if (input.name === "T" && controlled.includes("T")) el.value = "all periods";
  }
}

function selectTab() {
  for (const tab of document.querySelectorAll("[role=tab]")) {
    const on = tab.dataset.view === state.view;
    tab.setAttribute("aria-selected", on ? "true" : "false");
    tab.tabIndex = on ? 0 : -1;
  }
  $("main").setAttribute("aria-labelledby", `tab-${state.view}`);
}

function setView(view) {
  state.view = view;
  selectTab();
  buildViewControls();
  schedule();
}

// ------------------------------------------------------------------ marks

// An input outside what the record checks accept, or outside a range of applicability.
function markInputs(outside) {
  document.querySelectorAll(".field").forEach((f) => {
    f.classList.remove("outside", "invalid");
    f.querySelectorAll(".outside-note, .invalid-note").forEach((n) => n.remove());
    const input = f.querySelector("input");
    if (input) input.removeAttribute("aria-invalid");
  });
  for (const about of usage.inputs) {
    const v = state[about.name].trim();
    if (v === "" || $(`in-${about.name}`).disabled) continue;
    const x = Number(v);
    const below = about.lower !== null && (about.lower_open ? x <= about.lower : x < about.lower);
    const above = about.upper !== null && x > about.upper;
    if (!Number.isFinite(x) || below || above) {
      const wrap = $(`in-${about.name}`).parentElement;
      wrap.classList.add("invalid");
      $(`in-${about.name}`).setAttribute("aria-invalid", "true");
      addNote(wrap, `not accepted: ${about.name} must be ${about.allowed}`, "invalid-note");
    }
  }
  for (const [quantity, names] of outside) {
    for (const wrap of document.querySelectorAll(`.field[data-input~="${quantity}"]`)) {
      const input = wrap.querySelector("input");
      // A field holding one value of the quantity itself is marked only when that value is outside.
      const own = wrap.dataset.input.split(" ")[0] === quantity && input && !input.disabled;
      if (own && names.every((name) => insideRange(name, Number(input.value)))) continue;
      wrap.classList.add("outside");
      if (input) {
        input.setAttribute("aria-invalid", "true");
        const noteId = `${input.id}-outside`;
        addNote(wrap, `outside ${names.join(", ")}`, "outside-note", noteId);
        input.setAttribute("aria-describedby", `${input.getAttribute("aria-describedby") || ""} ${noteId}`.trim());
      }
    }
  }
}

function insideRange(name, x) {
  const rows = usage.applicability.filter((r) => r.name === name);
  return Number.isFinite(x) && rows.every((r) => x >= r.lower && x <= r.upper);
}

function rangeText(name) {
  return usage.applicability.filter((r) => r.name === name).map((r) =>
    `${r.lower} to ${r.upper}${r.unit ? " " + r.unit : ""}${r.mechanism === "any" ? "" : " (" + r.mechanism + ")"}`)
    .join(", ");
}

function showRanges(rows) {
  const counts = new Map();
  const scenarios = new Set();
  for (const r of rows) {
    scenarios.add(r.fields.slice(0, 26).join(","));
    if (!r.outside_ranges) continue;
    for (const name of r.outside_ranges.split(";")) {
      if (!counts.has(name)) counts.set(name, new Set());
      counts.get(name).add(r.fields.slice(0, 26).join(","));
    }
  }
  const list = $("outside-list");
  list.textContent = "";
  const byQuantity = new Map();
  for (const [name, set] of counts) {
    const quantity = name.split(":")[1];
    if (!byQuantity.has(quantity)) byQuantity.set(quantity, []);
    byQuantity.get(quantity).push(name);
    const li = document.createElement("li");
    li.dataset.range = name;
    li.textContent = `${name}: ${quantity} outside ${rangeText(name)} in ${set.size} of ${scenarios.size} scenarios`;
    list.appendChild(li);
  }
  if (!counts.size) {
    const li = document.createElement("li");
    li.className = "none";
    li.textContent = "no scenario evaluated lies outside a model's range of applicability";
    list.appendChild(li);
  }
  markInputs(byQuantity);
}

function showRefused(rows) {
  const messages = new Map();
  for (const r of rows) if (r.error) messages.set(r.error, (messages.get(r.error) || 0) + 1);
  $("refused").hidden = messages.size === 0;
  const list = $("refused-list");
  list.textContent = "";
  for (const [m, n] of messages) {
    const li = document.createElement("li");
    li.textContent = `${m} (${n / 4} scenarios)`;
    list.appendChild(li);
  }
}

function showDerived(rows) {
  const table = $("derived");
  table.textContent = "";
  const controlled = VIEWS[state.view].controlled().filter((n) => n !== "T");
  const seen = new Map();
  for (const r of rows) {
    if (r.error) continue;
    const key = controlled.map((n) => r.fields[inputPosition(n)]).concat(DERIVED.map(([c]) => r[c])).join(",");
    if (!seen.has(key)) seen.set(key, r);
  }
  const head = table.createTHead().insertRow();
  for (const text of controlled.map((n) => `${n} given${unitOf(n)}`).concat(DERIVED.map(([, h]) => h))) {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = text;
    head.appendChild(th);
  }
  const body = table.createTBody();
  let shown = 0;
  for (const r of seen.values()) {
    if (shown++ === SHOWN_SCENARIOS) break;
    const tr = body.insertRow();
    for (const n of controlled) tr.insertCell().textContent = r.fields[inputPosition(n)];
    for (const [c] of DERIVED) tr.insertCell().textContent = r[c] === null ? "" : String(r[c]);
  }
  if (seen.size > SHOWN_SCENARIOS) {
    const cell = body.insertRow().insertCell();
    cell.colSpan = controlled.length + DERIVED.length;
    cell.textContent = `${seen.size} scenarios in all; the CSV holds every one`;
  }
}

// ------------------------------------------------------------------ render

function schedule() {
  document.body.dataset.state = "busy";
  waiting = true;
  clearTimeout(pending);
  pending = setTimeout(render, 50);
}

async function render() {
  const mine = ++generation;
  waiting = false;
  const overtaken = () => mine !== generation || waiting;
  writeAddress();
  document.body.dataset.state = "busy";
  $("status").className = "";
  $("status").textContent = "evaluating…";
  try {
    const view = VIEWS[state.view];
    const { results, traces, layout } = await view.render();
    if (overtaken()) return;
    remember(results);
    const rows = results.flatMap((r) => r.rows);
    Object.assign(layout, {
      margin: { l: 60, r: 20, t: 30, b: 50 },
      legend: { orientation: "h", y: -0.18 },
      font: { family: "DejaVu Sans, sans-serif", size: 12 },
      title: { text: title(), font: { size: 13 }, x: 0, xanchor: "left" },
    });
    $("plot").style.height = layout.height ? `${layout.height}px` : "";
    await Plotly.react($("plot"), traces, layout, { responsive: true, displaylogo: false });
    if (overtaken()) return;
    showRanges(rows);
    showRefused(rows);
    showDerived(rows);
    $("status").textContent = `${rows.length} rows (${rows.length / 4} scenarios × 4 models)`;
    document.body.dataset.state = "ready";
  } catch (e) {
    if (overtaken()) return;
    $("status").className = "error";
    $("status").textContent = e.message;
    document.body.dataset.state = "error";
  }
  document.body.dataset.renders = String(++renderCount);
}

function title() {
  const shown = usage.inputs.filter((i) => state[i.name] !== "" && !VIEWS[state.view].controlled().includes(i.name));
  return shown.map((i) => `${i.name} ${state[i.name]}${unitOf(i.name)}`).join(", ");
}

// ------------------------------------------------------------------ downloads

function download(name, blob) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function csvText() { return plotted.header + "\n" + plotted.lines.map((l) => l + "\n").join(""); }

function exportImage(format) {
  const gd = $("plot");
  Plotly.downloadImage(gd, { format, filename: `kestrelshake-${state.view}`, width: gd.offsetWidth,
    height: gd.offsetHeight });
}

// ------------------------------------------------------------------ start

function keyboardTabs() {
  const tabs = [...document.querySelectorAll("[role=tab]")];
  tabs.forEach((tab, i) => {
    tab.addEventListener("click", () => setView(tab.dataset.view));
    tab.addEventListener("keydown", (e) => {
      const step = { ArrowRight: 1, ArrowLeft: -1 }[e.key];
      if (!step) return;
      const next = tabs[(i + step + tabs.length) % tabs.length];
      next.focus();
      setView(next.dataset.view);
      e.preventDefault();
    });
  });
}

async function start() {
  try {
    const response = await fetch("api/usage");
    usage = await response.json();
  } catch (e) {
    $("status").textContent = "the server's usage could not be read: " + e.message;
    document.body.dataset.state = "error";
    return;
  }
  readAddress();
  buildScenario();
  buildOptions();
  selectTab();
  buildViewControls();
  keyboardTabs();
  $("inputs").addEventListener("submit", (e) => {
    e.preventDefault();
    for (const el of $("inputs").querySelectorAll("input[type=text]:not(:disabled)")) state[el.name] = el.value.trim();
    schedule();
  });
  $("download-csv").addEventListener("click", () =>
    download(`kestrelshake-${state.view}.csv`, new Blob([csvText()], { type: "text/csv" })));
  $("export-png").addEventListener("click", () => exportImage("png"));
  $("export-svg").addEventListener("click", () => exportImage("svg"));
  $("copy-link").addEventListener("click", () => {
    $("link").select();
    if (navigator.clipboard) navigator.clipboard.writeText(location.href).catch(() => {});
  });
  window.kestrelshakePage = { csvText, state: () => Object.assign({}, state) };
  render();
}

document.addEventListener("DOMContentLoaded", start);
