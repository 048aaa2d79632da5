"""The server's API against the grid command and against the data files: the
same bytes for the same inputs, every input and range described, every
refusal a 4xx with a JSON message after which the server keeps serving."""
import csv
import io
import json
import os
import socket
import sys
import tarfile
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from serve_process import SANITIZED, Server, grid_command, raw_json  # noqa: E402

SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")

# Grids as the API takes them and as the command line takes them: a spectrum,
# lists and ranges, a hanging-wall site with a given geometry, a scenario the
# record checks refuse (its message holds commas), one outside ranges, and the
# options of the standard deviations.
GRIDS = [
    {"T": "all", "M": 7, "Rjb": 10, "Vs30": 760, "rake": 0, "Dip": 90},
    {"T": [0.2, 1], "M": "5:8:4", "Rjb": "1:200:5:log", "Vs30": "400", "rake": -90},
    {"T": 0, "M": 6.5, "Rjb": 0, "Rrup": 3.2, "Fhw": 1, "Dip": 45, "W": 12, "Ztor": 2,
     "Vs30": 300, "Z1p0": 250, "Z2p5": 1200, "rake": 90},
    {"T": -1, "M": [4, 8.6], "Rjb": 250, "Vs30": 100, "rake": 30, "AS": [0, 1]},
    {"T": 0.3, "M": 6, "Rjb": 5, "Vs30": 500, "Dip": 95},
    {"T": 1, "M": 7.05, "Rjb": 20, "Vs30": 760, "Az": -30, "rake": 180,
     "nsigma": 2, "vs30-kind": "measured", "component": "arbitrary"},
]

OPTIONS = {"nsigma", "vs30-kind", "component"}


@pytest.fixture(scope="module")
def server():
    # Time enough for the largest grid here under a sanitizer: the limits of
    # size, not of time, are what these tests meet (the time limit has its own).
    s = Server("--time-limit", "600")
    yield s
    assert s.close() == 0


@pytest.mark.parametrize("inputs", GRIDS)
def test_csv_is_the_grid_command_byte_for_byte(server, inputs):
    status, headers, body = server.grid(inputs, csv=True)
    assert status == 200, body
    assert headers["Content-Type"].startswith("text/csv")
    assert body == grid_command(inputs)


@pytest.mark.parametrize("inputs", GRIDS)
def test_json_holds_the_texts_of_the_csv(server, inputs):
    status, headers, body = server.grid(inputs)
    assert status == 200, body
    assert headers["Content-Type"] == "application/json"
    got = raw_json(body)
    lines = list(csv.reader(io.StringIO(grid_command(inputs).decode())))
    assert got["columns"] == lines[0]
    assert len(got["rows"]) == len(lines) - 1
    for row, line in zip(got["rows"], lines[1:]):
        assert [("" if v is None else v) for v in row] == line


def test_a_number_is_read_from_its_text_not_through_a_double(server):
    # 0.1 + 2^-30 as 20 digits: the nearest double and the nearest float of the
    # double are not the nearest float of the text in every case; the server
    # must read what grid reads.
    text = '{"T": 0.20000000298023223876953125, "M": 6.00000023841857910156250001, "Rjb": 10, "Vs30": 760}'
    status, _, body = server.request("POST", "/api/grid", text, {"Accept": "text/csv"})
    assert status == 200, body
    assert body == grid_command({"T": "0.20000000298023223876953125",
                                 "M": "6.00000023841857910156250001", "Rjb": 10, "Vs30": 760})


def test_usage_names_every_grid_option_with_unit_and_allowed_values(server):
    status, _, body = server.request("GET", "/api/usage")
    assert status == 200
    usage = json.loads(body)
    names = [i["name"] for i in usage["inputs"]]
    # The command line's own list of grid options, from its help.
    import subprocess
    from serve_process import PROGRAM
    help_text = subprocess.run([PROGRAM, "grid", "--help"], stdout=subprocess.PIPE, text=True).stdout
    for name in names:
        assert "--" + name + " " in help_text
    assert len(names) == 15 and len(set(names)) == 15
    by_name = {i["name"]: i for i in usage["inputs"]}
    assert by_name["Vs30"]["unit"] == "m/s" and by_name["Vs30"]["lower_open"] is True
    assert by_name["Dip"]["upper"] == 90 and by_name["Rjb"]["unit"] == "km"
    assert by_name["Rjb"]["upper"] is None
    assert by_name["Z1p0"]["unit"] == "m"
    assert {o["name"] for o in usage["options"]} == OPTIONS
    assert usage["limits"]["scenarios"] == 1000000
    assert 0 in usage["periods"] and -1 in usage["periods"] and 10 in usage["periods"]


def test_usage_holds_every_range_of_the_ranges_file(server):
    usage = json.loads(server.request("GET", "/api/usage")[2])
    with open(os.path.join(SOURCE_DIR, "data", "applicability", "ranges.csv")) as f:
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    got = [(r["model"], r["quantity"], r["mechanism"], r["lower"], r["upper"], r["unit"])
           for r in usage["applicability"]]
    want = [(r["model"], r["quantity"], r["mechanism"], float(r["lower"]), float(r["upper"]), r["unit"])
            for r in rows]
    assert got == want


# Bodies the server refuses: the status and a word of the message.
REFUSED = [
    ('{"T": 0.1, "M": 7,', 400, "not JSON"),
    ('[1, 2]', 400, "JSON object"),
    ('{"T": NaN, "M": 7, "Rjb": 1, "Vs30": 760}', 400, "not JSON"),
    ('{"T": 0.1, "M": Infinity, "Rjb": 1, "Vs30": 760}', 400, "not JSON"),
    ('{"T": 0.1, "M": 1e999, "Rjb": 1, "Vs30": 760}', 400, "overflow"),
    ('{"T": 0.1, "M": "nan", "Rjb": 1, "Vs30": 760}', 400, "M"),
    ('{"T": true, "M": 7}', 400, "T must be"),
    ('{"T": 0.1, "M": {"from": 5}}', 400, "M must be"),
    ('{"T": 0.1, "M": []}', 400, "M must be"),
    ('{"T": 0.1, "M": [7, null]}', 400, "M must be"),
    ('{"T": 0.1, "Mw": 7}', 400, "unknown name"),
    ('{"T": 0.1, "M": "5:8:0"}', 400, "range"),
    ('{"T": 20, "M": 7}', 400, "outside the models' tables"),
    ('{"T": 0.1, "nsigma": -1}', 400, "nsigma"),
    ('{"T": 0.1, "vs30-kind": "guessed"}', 400, "vs30-kind"),
    ('{"T": "all", "M": "4:8:100", "Rjb": "1:300:200", "Vs30": [200, 400, 760]}', 413, "1000000 scenarios"),
    ('{"T": "1:2:1000000000"}', 400, "range"),
    ('{"M": ' + "[" * 10000 + "]" * 10000 + '}', 400, "M must be"),
]


@pytest.mark.parametrize("body,status,word", REFUSED)
def test_refusals_are_4xx_with_a_message_and_the_server_goes_on(server, body, status, word):
    got_status, headers, got = server.request("POST", "/api/grid", body)
    assert got_status == status, got
    assert headers["Content-Type"] == "application/json"
    assert word in json.loads(got)["error"]
    assert server.grid(GRIDS[0], csv=True)[0] == 200


def test_a_body_over_the_limit_is_refused_unread(server):
    body = '{"M": "' + "7," * 40000 + '7"}'
    status, _, got = server.request("POST", "/api/grid", body)
    assert status == 413
    assert "65536 bytes" in json.loads(got)["error"]


def test_a_response_over_the_limit_is_refused_and_memory_returns():
    # About 700 000 scenarios of four rows: past 128 MiB of CSV. A server of its
    # own with time to spare, so that a slow (sanitized, loaded) build meets the
    # size limit before the time limit.
    s = Server("--time-limit", "600")
    try:
        body = {"T": "all", "M": "5:8:100", "Rjb": "1:200:300", "Vs30": 760}
        status, _, got = s.grid(body, csv=True)
        assert status == 413, got[:200]
        assert "response would be larger than 134217728 bytes" in json.loads(got)["error"]
        rss, peak = s.memory_kib()
        # At most the response being built, once: not a copy per scenario or per request.
        if not SANITIZED:
            assert peak < 512 * 1024, peak
    finally:
        assert s.close() == 0


# URL paths that reach outside the page's files: none is served a file.
PATHS = ["/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/..%2f..%2fetc%2fpasswd",
         "/vendor/../../data/applicability/ranges.csv", "//etc/passwd", "/index.html/..",
         "/api/../../CMakeLists.txt", "/%00", "/web/index.html"]


@pytest.mark.parametrize("path", PATHS)
def test_no_path_reaches_a_file(server, path):
    status, _, body = server.request("GET", path)
    assert 400 <= status < 500
    assert b"root:" not in body and b"cmake_minimum_required" not in body and b"model,quantity" not in body


def test_the_page_and_its_library_are_served(server):
    status, headers, body = server.request("GET", "/")
    assert status == 200 and headers["Content-Type"].startswith("text/html")
    assert "default-src 'self'" in headers["Content-Security-Policy"]
    with open(os.path.join(SOURCE_DIR, "web", "index.html"), "rb") as f:
        assert body == f.read()
    status, headers, body = server.request("GET", "/vendor/plotly/plotly.min.js")
    # The script as the registry's package archive holds it.
    package = os.path.join(SOURCE_DIR, "web", "vendor", "plotly", "plotly.js-dist-min-4.3.1.tgz")
    with tarfile.open(package) as archive:
        assert status == 200 and body == archive.extractfile("package/plotly.min.js").read()


def test_a_slow_client_is_cut_off_and_others_are_served_meanwhile(server):
    slow = socket.create_connection((server.host, server.port))
    slow.sendall(b"POST /api/grid HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"T\"")
    started = time.monotonic()
    assert server.grid(GRIDS[0], csv=True)[0] == 200
    slow.settimeout(30)
    # The server closes the connection once it has waited its idle time for the rest.
    while slow.recv(4096):
        pass
    assert time.monotonic() - started < 20
    slow.close()
    assert server.grid(GRIDS[0], csv=True)[0] == 200


def test_the_time_limit_is_a_408():
    s = Server("--time-limit", "1")
    try:
        # Percentiles of the mixture cost time more than they add bytes: the
        # grid passes 1 s well before its response passes the size limit.
        status, _, body = s.grid({"T": "all", "M": "5:8:100", "Rjb": "1:200:200", "Vs30": 760, "rake": 0,
                                  "percentiles": "1,5,10,16,50,84,90,95,99"}, csv=True)
        assert status == 408, body[:200]
        assert "1 s" in json.loads(body)["error"]
        assert s.grid(GRIDS[0], csv=True)[0] == 200
    finally:
        assert s.close() == 0


def test_responses_are_not_compressed_whatever_the_client_accepts(server):
    # Compressing a large grid would cost more time than its limit allows.
    headers = {"Accept": "text/csv", "Accept-Encoding": "br, gzip, deflate"}
    status, got_headers, body = server.request("POST", "/api/grid", GRIDS[0], headers)
    assert status == 200 and "Content-Encoding" not in got_headers
    assert body == grid_command(GRIDS[0])
    status, got_headers, _ = server.request("GET", "/vendor/plotly/plotly.min.js", None, headers)
    assert status == 200 and "Content-Encoding" not in got_headers


# The statistics of grid and the conditional mean spectrum of cms, through the
# API and the command line with the same options.
STATISTICS = [
    ("grid", {"T": [0.2, 1], "M": 7, "Rjb": 10, "Vs30": 400, "rake": 0, "percentiles": "16,50,84",
              "weights": "AS08=0.4,CY08=0.6", "combine": "logmean", "truncate": 3, "epsilon": [1, -1],
              "exceed": 0.2}),
    ("grid", {"T": "all", "M": 6, "Rjb": 30, "Vs30": 760, "weights": [1, 2, 3, 4], "vs30-kind": "measured"}),
    ("cms", {"M": 7, "Rjb": 10, "Vs30": 400, "rake": 0, "Tstar": 1, "epsilon": 2}),
    ("cms", {"M": 6.5, "Rjb": 20, "Vs30": 300, "rake": 90, "Tstar": 0.2, "Sa": 0.5, "T": "0.1,0.2,1",
             "weights": "1,0,1,1", "component": "arbitrary"}),
    ("cms", {"M": 7, "Rjb": 10, "Vs30": 760, "rake": 0, "Tstar": 2, "percentile": 84}),
]


@pytest.mark.parametrize("command,inputs", STATISTICS)
def test_statistics_are_the_commands_byte_for_byte(server, command, inputs):
    path = "/api/grid" if command == "grid" else "/api/cms"
    status, _, body = server.request("POST", path, inputs, {"Accept": "text/csv"})
    assert status == 200, body
    assert body == grid_command(inputs, command)
    status, _, body = server.request("POST", path, inputs)
    got = raw_json(body)
    lines = list(csv.reader(io.StringIO(grid_command(inputs, command).decode())))
    assert got["columns"] == lines[0]
    assert [[("" if v is None else v) for v in row] for row in got["rows"]] == lines[1:]


STATISTICS_REFUSED = [
    ("/api/grid", {"T": 1, "M": 7, "Rjb": 10, "Vs30": 400, "weights": "weights.csv"}, "weights"),
    ("/api/grid", {"T": 1, "M": 7, "Rjb": 10, "Vs30": 400, "weights": "1,2"}, "weights"),
    ("/api/grid", {"T": 1, "M": 7, "Rjb": 10, "Vs30": 400, "combine": "max"}, "combine"),
    ("/api/grid", {"T": 1, "M": 7, "Rjb": 10, "Vs30": 400, "percentiles": "0,50"}, "percentiles"),
    ("/api/grid", {"T": 1, "M": 7, "Rjb": 10, "Vs30": 400, "truncate": [1, 2]}, "truncate"),
    ("/api/cms", {"M": 7, "Rjb": 10, "Vs30": 400, "Tstar": 1}, "epsilon, Sa or percentile"),
    ("/api/cms", {"M": 7, "Rjb": 10, "Vs30": 400, "epsilon": 1}, "Tstar"),
    ("/api/cms", {"M": 7, "Rjb": 10, "Vs30": 400, "Tstar": 1, "epsilon": 1, "Sa": 0.2}, "one condition"),
    ("/api/cms", {"M": [6, 7], "Rjb": 10, "Vs30": 400, "Tstar": 1, "epsilon": 1}, "one value"),
    ("/api/cms", {"M": 7, "Rjb": 10, "Vs30": 400, "Tstar": 30, "epsilon": 1}, "Tstar"),
    ("/api/cms", {"M": 7, "Rjb": 10, "Vs30": 400, "Tstar": 1, "epsilon": 1, "nsigma": 2}, "unknown name"),
]


@pytest.mark.parametrize("path,inputs,word", STATISTICS_REFUSED)
def test_statistics_refusals(server, path, inputs, word):
    status, _, body = server.request("POST", path, inputs)
    assert status == 400, body
    assert word in json.loads(body)["error"]
