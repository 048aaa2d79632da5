"""The program's server as the tests run it: started on a free loopback port,
its address read from the line it prints, stopped by SIGTERM at the end; and
the grid command's output for the same inputs, for comparison."""
import http.client
import json
import os
import re
import subprocess
import urllib.parse

PROGRAM = os.environ.get("KESTRELSHAKE_PROGRAM", "build/kestrelshake")
# A program built with AddressSanitizer keeps freed memory aside: its memory
# figures are not the program's.
SANITIZED = "ASAN_OPTIONS" in os.environ


class Server:
    def __init__(self, *options):
        self.process = subprocess.Popen(
            [PROGRAM, "serve", "--port", "0", *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"http://([^/]+)/", line)
        if not found:
            self.process.kill()
            raise RuntimeError("the server printed no address: %r %r" % (line, self.process.stderr.read()))
        self.url = found.group(0)
        self.host, port = found.group(1).rsplit(":", 1)
        self.port = int(port)

    def close(self):
        self.process.terminate()
        try:
            return self.process.wait(timeout=10)
        finally:
            if self.process.poll() is None:
                self.process.kill()

    def memory_kib(self):
        """Resident and peak resident memory of the server, KiB."""
        with open("/proc/%d/status" % self.process.pid) as status:
            fields = dict(line.split(":", 1) for line in status)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])

    def request(self, method, path, body=None, headers=None, timeout=60):
        """(status, headers, body bytes) of one request on a new connection."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            if isinstance(body, (dict, list)):
                body = json.dumps(body)
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def grid(self, inputs, csv=False):
        headers = {"Content-Type": "application/json"}
        if csv:
            headers["Accept"] = "text/csv"
        return self.request("POST", "/api/grid", inputs, headers)


def grid_command(inputs, command="grid"):
    """The bytes `kestrelshake grid` (or cms) writes for the same inputs (values as text)."""
    argv = [PROGRAM, command]
    for name, value in inputs.items():
        if isinstance(value, list):
            value = ",".join(str(v) for v in value)
        argv += ["--" + name, str(value)]
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE).stdout


def raw_json(body):
    """A JSON body with every number kept as its text, as written."""
    return json.loads(body, parse_float=str, parse_int=str)
