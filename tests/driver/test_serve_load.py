"""The server under load: 50 clients at once on keep-alive connections, a few
thousand requests of the kinds the page makes, every answer the expected bytes.
Bounded in count and time; the latencies are written to serve_load.txt (the
figures are the benchmark's to judge, not this test's)."""
import os
import statistics
import sys
import threading
import time
import http.client
import json

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from serve_process import SANITIZED, Server  # noqa: E402

CLIENTS = 50
REQUESTS_PER_CLIENT = 60

# What the page asks for: its form's usage, a spectrum, distance curves for
# three magnitudes, a hanging-wall profile.
REQUESTS = [
    ("GET", "/api/usage", None),
    ("POST", "/api/grid", {"T": "all", "M": 7, "Rjb": 10, "Vs30": 760, "rake": 0, "Dip": 90}),
    ("POST", "/api/grid", {"T": 1, "M": [5, 6, 7], "Rjb": "1:200:50:log", "Vs30": 400}),
    ("POST", "/api/grid", {"T": 0.2, "M": 7, "Rjb": "0:40:41", "Fhw": 1, "Dip": 45, "Vs30": 760, "rake": 90}),
]


def send(connection, method, path, body):
    connection.request(method, path, body=json.dumps(body) if body else None,
                       headers={"Content-Type": "application/json"})
    response = connection.getresponse()
    return response.status, response.read()


def test_fifty_clients_a_few_thousand_requests_no_error():
    server = Server()
    try:
        expected = []
        one = http.client.HTTPConnection(server.host, server.port, timeout=30)
        for method, path, body in REQUESTS:
            status, got = send(one, method, path, body)
            assert status == 200
            expected.append(got)
        one.close()

        latencies, failures = [], []
        lock = threading.Lock()

        def client(k):
            connection = http.client.HTTPConnection(server.host, server.port, timeout=30)
            mine = []
            try:
                for i in range(REQUESTS_PER_CLIENT):
                    which = (k + i) % len(REQUESTS)
                    started = time.perf_counter()
                    try:
                        status, got = send(connection, *REQUESTS[which])
                    except (OSError, http.client.HTTPException) as e:
                        # A keep-alive connection the server closed: a failure all the same.
                        status, got = repr(e), b""
                        connection.close()
                        connection = http.client.HTTPConnection(server.host, server.port, timeout=30)
                    mine.append(time.perf_counter() - started)
                    if status != 200 or got != expected[which]:
                        with lock:
                            failures.append((k, i, status, got[:200]))
            finally:
                connection.close()
                with lock:
                    latencies.extend(mine)

        threads = [threading.Thread(target=client, args=(k,)) for k in range(CLIENTS)]
        started = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=240)
        elapsed = time.perf_counter() - started
        assert not any(t.is_alive() for t in threads)
        assert failures == []
        assert len(latencies) == CLIENTS * REQUESTS_PER_CLIENT
        rss, peak = server.memory_kib()
        if not SANITIZED:
            assert peak < 512 * 1024, peak
        latencies.sort()
        p50 = statistics.median(latencies)
        p99 = latencies[int(0.99 * len(latencies)) - 1]
        with open("serve_load.txt", "w") as out:
            out.write("%d clients, %d requests in %.2f s: p50 %.1f ms, p99 %.1f ms, max %.1f ms; "
                      "server memory %d MiB (peak %d MiB)\n"
                      % (CLIENTS, len(latencies), elapsed, 1e3 * p50, 1e3 * p99, 1e3 * latencies[-1],
                         rss // 1024, peak // 1024))
    finally:
        assert server.close() == 0
