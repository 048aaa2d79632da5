"""The page in a real browser (Debian's headless Chromium through its
chromedriver): each view loaded, inputs changed by typing and clicking, and
what is plotted compared with `kestrelshake grid` for the same inputs; a link
restores a view; the CSV download is the API's CSV; an input outside a range
is marked. A screenshot of each view is saved in KESTRELSHAKE_SCREENSHOTS."""
import csv
import io
import os
import sys
import tempfile
import time

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from serve_process import Server, grid_command  # noqa: E402

SCREENSHOTS = os.environ.get("KESTRELSHAKE_SCREENSHOTS", "web_screenshots")
MODELS = ["AS08", "BA08", "CB08", "CY08"]
WAIT_SECONDS = 30


@pytest.fixture(scope="module")
def server():
    s = Server()
    yield s
    assert s.close() == 0


@pytest.fixture(scope="module")
def downloads():
    return tempfile.mkdtemp(prefix="kestrelshake-downloads-")


@pytest.fixture(scope="module")
def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--disable-dev-shm-usage", "--user-data-dir=" + tempfile.mkdtemp(prefix="kestrelshake-chromium-")]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        # Chromium's sandbox refuses to run as root.
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    window(driver, 1280, 800)
    yield driver
    driver.quit()


def window(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


def renders(driver):
    return int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-renders") or 0)


def settled(driver, after):
    """Waits for the render after the given count and returns its state."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        state = driver.execute_script(
            "const b = document.body; return Number(b.dataset.renders) > arguments[0] && "
            "b.dataset.state !== 'busy' ? b.dataset.state : null", after)
        if state:
            return state
        time.sleep(0.05)
    raise AssertionError("the page did not finish drawing")


def load(driver, server, query):
    driver.get(server.url + query)
    assert settled(driver, 0) == "ready", driver.find_element(By.ID, "status").text


def type_into(driver, element_id, text):
    before = renders(driver)
    field = driver.find_element(By.ID, element_id)
    field.clear()
    field.send_keys(text, Keys.ENTER)
    assert settled(driver, before) == "ready", driver.find_element(By.ID, "status").text


def choose(driver, element_id, value):
    before = renders(driver)
    Select(driver.find_element(By.ID, element_id)).select_by_value(value)
    assert settled(driver, before) == "ready", driver.find_element(By.ID, "status").text


def medians(driver):
    """The median curves as plotted: name -> list of (x, y)."""
    traces = driver.execute_script(
        "return document.getElementById('plot').data.filter(t => t.meta === 'median')"
        ".map(t => ({name: t.name, x: Array.from(t.x), y: Array.from(t.y)}))")
    got = {}
    for t in traces:
        got.setdefault(t["name"], []).extend(zip(t["x"], t["y"]))
    return got


def rows_of(csv_bytes):
    return list(csv.DictReader(io.StringIO(csv_bytes.decode())))


def number(text):
    return float(text)


def shot(driver, name):
    os.makedirs(SCREENSHOTS, exist_ok=True)
    driver.save_screenshot(os.path.join(SCREENSHOTS, name + ".png"))


def downloaded(downloads, name, since):
    path = os.path.join(downloads, name)
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getmtime(path) >= since and os.path.getsize(path) > 0:
            time.sleep(0.2)
            with open(path, "rb") as f:
                return f.read()
        time.sleep(0.1)
    raise AssertionError("no download " + name)


def click_download(driver, downloads, button, name):
    path = os.path.join(downloads, name)
    if os.path.exists(path):
        os.remove(path)
    since = time.time() - 1
    driver.find_element(By.ID, button).click()
    return downloaded(downloads, name, since)


# ---------------------------------------------------------------- the views

SPECTRUM = {"M": "6.5", "Rjb": "12", "Vs30": "400", "rake": "-90"}


def test_spectrum_typed_inputs_plot_the_grid_numbers(browser, server, downloads):
    load(browser, server, "?view=spectrum")
    type_into(browser, "in-M", SPECTRUM["M"])
    type_into(browser, "in-Rjb", SPECTRUM["Rjb"])
    type_into(browser, "in-Vs30", SPECTRUM["Vs30"])
    type_into(browser, "in-rake", SPECTRUM["rake"])
    expected = rows_of(grid_command(dict(SPECTRUM, T="all")))
    got = medians(browser)
    for m in MODELS:
        want = sorted((number(r["T"]), number(r["median"])) for r in expected
                      if r["model"] == m and number(r["T"]) > 0)
        assert sorted(got[m]) == want
        pga = [number(r["median"]) for r in expected if r["model"] == m and r["T"] == "0"]
        pgv = [number(r["median"]) for r in expected if r["model"] == m and r["T"] == "-1"]
        assert got[m + " PGA"] == [(m, pga[0])] and got[m + " PGV"] == [(m, pgv[0])]
    # The derived values in use are shown: the dip of a normal fault, the rupture distance.
    table = browser.find_element(By.ID, "derived").text
    first = expected[0]
    for column in ("Ztor", "W", "Dip", "Rrup", "Zsed1p0_AS08"):
        assert first[column] in table
    shot(browser, "spectrum")


def test_the_band_switches_off_and_on_by_keyboard(browser, server):
    load(browser, server, "?view=spectrum")
    bands = "return document.getElementById('plot').data.filter(t => t.meta === 'band').length"
    assert browser.execute_script(bands) == 2 * 4
    before = renders(browser)
    box = browser.find_element(By.ID, "ctl-band")
    box.send_keys(Keys.SPACE)
    assert settled(browser, before) == "ready"
    assert browser.execute_script(bands) == 0
    assert "band=0" in browser.find_element(By.ID, "link").get_attribute("value")


def test_distance_curves_by_a_second_input(browser, server, downloads):
    load(browser, server, "?view=distance")
    # To the view by keyboard: the tabs take the arrow keys.
    load(browser, server, "?view=spectrum")
    before = renders(browser)
    tab = browser.find_element(By.ID, "tab-spectrum")
    tab.send_keys(Keys.ARROW_RIGHT)
    assert settled(browser, before) == "ready"
    assert browser.find_element(By.ID, "tab-distance").get_attribute("aria-selected") == "true"
    type_into(browser, "ctl-T1", "0.3")
    type_into(browser, "ctl-dbyv", "5.5,7.5")
    type_into(browser, "ctl-dn", "12")
    choose(browser, "ctl-dist", "Rrup")
    inputs = {"T": "0.3", "M": "5.5,7.5", "Rjb": "1:200:12:log", "Vs30": "760", "rake": "0"}
    expected = rows_of(grid_command(inputs))
    got = medians(browser)
    assert len(got) == 8
    for m in MODELS:
        for M in ("5.5", "7.5"):
            want = sorted((number(r["Rrup"]), number(r["median"])) for r in expected
                          if r["model"] == m and r["M"] == M)
            assert sorted(got["%s M %s" % (m, M)]) == want
    csv_bytes = click_download(browser, downloads, "download-csv", "kestrelshake-distance.csv")
    status, _, api = server.grid(inputs, csv=True)
    assert status == 200 and csv_bytes == api
    shot(browser, "distance")


def test_magnitude_scaling(browser, server):
    load(browser, server, "?view=magnitude&mby=Vs30&mbyv=300,760&mn=9&T=0.2")
    inputs = {"T": "0.2", "M": "4:8.5:9", "Rjb": "10", "Vs30": "300,760", "rake": "0"}
    expected = rows_of(grid_command(inputs))
    got = medians(browser)
    for m in MODELS:
        want = sorted((number(r["M"]), number(r["median"])) for r in expected
                      if r["model"] == m and r["Vs30"] == "300")
        assert sorted(got["%s Vs30 300 m/s" % m]) == want
    shot(browser, "magnitude")


def test_trellis_panels_share_their_axes(browser, server, downloads):
    load(browser, server, "?view=trellis&rowv=5,7&cols=Vs30&colv=300,760")
    layout = browser.execute_script("return document.getElementById('plot').layout")
    axes = [k for k in layout if k.startswith("xaxis")]
    assert len(axes) == 4
    assert all(layout[k].get("matches") == "x" for k in axes if k != "xaxis")
    assert all(layout[k].get("matches") == "y" for k in layout if k.startswith("yaxis") and k != "yaxis")
    expected = rows_of(grid_command({"T": "all", "M": "5,7", "Rjb": "10", "Vs30": "300,760", "rake": "0"}))
    # The CSV holds the spectral periods the panels show, not PGA and PGV.
    csv_rows = rows_of(click_download(browser, downloads, "download-csv", "kestrelshake-trellis.csv"))
    assert csv_rows == [r for r in expected if number(r["T"]) > 0]
    traces = browser.execute_script(
        "return document.getElementById('plot').data.filter(t => t.meta === 'median')"
        ".map(t => ({x: Array.from(t.x), y: Array.from(t.y), axis: t.xaxis}))")
    # Panel 4 (x4) is the second row's second column: M 7 on Vs30 760.
    want = sorted((number(r["T"]), number(r["median"])) for r in expected
                  if r["model"] == "AS08" and r["M"] == "7" and r["Vs30"] == "760" and number(r["T"]) > 0)
    panel = [t for t in traces if t["axis"] == "x4"][0]
    assert sorted(zip(panel["x"], panel["y"])) == want
    shot(browser, "trellis")


HW = "?view=hw&rake=90&Dip=45&M=7&T=0.2&hn=9&hxmax=30"


def test_hanging_wall_profile_and_the_fault_under_it(browser, server, downloads):
    load(browser, server, HW)
    csv_bytes = click_download(browser, downloads, "download-csv", "kestrelshake-hw.csv")
    rows = rows_of(csv_bytes)
    # Each part of the profile is a grid of its own: rebuilt from its rows'
    # inputs, the grid command gives the same rows.
    parts = {}
    for r in rows:
        parts.setdefault((r["Az_in"], r["Rrup_in"] != ""), []).append(r)
    assert len(parts) == 3
    for (az, rrup_given), part in parts.items():
        inputs = {"T": "0.2", "M": "7", "Vs30": "760", "rake": "90", "Dip": "45", "Az": az}
        if rrup_given:
            inputs.update(Rjb="0", Rrup=",".join(dict.fromkeys(r["Rrup_in"] for r in part)))
        else:
            inputs["Rjb"] = ",".join(dict.fromkeys(r["Rjb"] for r in part))
        assert rows_of(grid_command(inputs)) == part
    got = medians(browser)
    for m in MODELS:
        want = sorted((number(r["Rx"]), number(r["median"])) for r in rows if r["model"] == m)
        assert sorted(got[m]) == want
    fault = browser.execute_script(
        "return document.getElementById('plot').data.filter(t => t.meta === 'fault')"
        ".map(t => ({x: Array.from(t.x), y: Array.from(t.y)}))[0]")
    ztor, width, dip = (number(rows[0][c]) for c in ("Ztor", "W", "Dip"))
    assert fault["y"][0] == ztor and fault["x"][0] == 0
    assert fault["x"][1] == pytest.approx(width * 0.7071067811865476, rel=1e-12)
    assert fault["y"][1] == pytest.approx(ztor + width * 0.7071067811865476, rel=1e-12)
    notes = browser.execute_script("return document.getElementById('plot').layout.annotations.map(a => a.text)")
    assert "footwall" in notes and "hanging wall" in notes
    # Footwall sites have negative Rx, hanging-wall sites positive.
    assert all(number(r["Rx"]) < 0 for r in rows if r["Az_in"] == "-90")
    assert all(number(r["Rx"]) >= 0 for r in rows if r["Az_in"] == "90")
    shot(browser, "hanging-wall")


def test_a_link_restores_the_view(browser, server):
    load(browser, server, "?view=magnitude&mby=Ztor")
    type_into(browser, "ctl-mbyv", "5,40")
    type_into(browser, "in-Vs30", "300")
    choose(browser, "ctl-mby", "Rjb")
    link = browser.find_element(By.ID, "link").get_attribute("value")
    plotted = medians(browser)
    load(browser, server, "?view=spectrum")
    browser.get(link)
    assert settled(browser, 0) == "ready"
    assert browser.find_element(By.ID, "tab-magnitude").get_attribute("aria-selected") == "true"
    assert browser.find_element(By.ID, "in-Vs30").get_attribute("value") == "300"
    assert browser.find_element(By.ID, "ctl-mbyv").get_attribute("value") == "5,40"
    assert medians(browser) == plotted


def test_an_input_outside_a_range_is_marked_and_named(browser, server):
    load(browser, server, "?view=spectrum")
    type_into(browser, "in-M", "8.8")
    field = browser.find_element(By.ID, "in-M")
    assert "outside" in field.find_element(By.XPATH, "..").get_attribute("class")
    assert field.get_attribute("aria-invalid") == "true"
    listed = [li.get_attribute("data-range") for li in browser.find_elements(By.CSS_SELECTOR, "#outside-list li")]
    assert {"AS08:M", "BA08:M", "CB08:M", "CY08:M"} <= set(listed)
    note = browser.find_element(By.ID, "in-M-outside").text
    assert "CB08:M" in note
    # Vs30 inside every range: not marked.
    assert "outside" not in browser.find_element(By.ID, "in-Vs30").find_element(By.XPATH, "..").get_attribute("class")
    shot(browser, "outside-ranges")
    # A value the record checks refuse is marked as such, and the refusal named.
    type_into(browser, "in-M", "7")
    type_into(browser, "in-Dip", "95")
    assert "invalid" in browser.find_element(By.ID, "in-Dip").find_element(By.XPATH, "..").get_attribute("class")
    assert "Dip_in = 0 or Dip_in > 90" in browser.find_element(By.ID, "refused-list").text


def test_png_and_svg_export(browser, server, downloads):
    load(browser, server, "?view=spectrum")
    png = click_download(browser, downloads, "export-png", "kestrelshake-spectrum.png")
    assert png.startswith(b"\x89PNG")
    svg = click_download(browser, downloads, "export-svg", "kestrelshake-spectrum.svg")
    assert b"<svg" in svg[:400] and b"AS08" in svg


def test_readable_on_a_narrow_window(browser, server):
    window(browser, 480, 900)
    try:
        load(browser, server, "?view=spectrum")
        width = browser.execute_script("return document.documentElement.scrollWidth")
        assert width <= 480
        shot(browser, "narrow")
    finally:
        window(browser, 1280, 800)


def test_nothing_failed_to_load(browser, server):
    browser.get_log("browser")
    load(browser, server, "?view=hw&rake=90&Dip=30")
    problems = [e for e in browser.get_log("browser") if e["level"] == "SEVERE"]
    assert problems == []
