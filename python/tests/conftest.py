"""Shared fixtures: the program, the shipped example run in a scratch directory."""

import os
import subprocess

import numpy as np
import pytest

SOURCE_DIR = os.environ.get("KESTRELSHAKE_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
PROGRAM = os.environ.get("KESTRELSHAKE_PROGRAM", os.path.join(SOURCE_DIR, "build", "kestrelshake"))
DATA_DIR = os.path.join(SOURCE_DIR, "data")


def control_file(records, out_name, heading="Python tests"):
    """A control file over the source tree's data with the given record lines."""
    return "\n".join([
        "! version", "09/09/10", "! heading", heading,
        "! coefficients", DATA_DIR + "/coefficients/", "! conversion", DATA_DIR + "/rjb2rrup/",
        "! output", out_name, "! units", "N", "! records", *records, "STOP", ""])


def run_program(directory, records):
    """Runs the program on the records; the path of the table it writes."""
    ctl = os.path.join(directory, "run.ctl")
    out = os.path.join(directory, "run.out")
    with open(ctl, "w") as f:
        f.write(control_file(records, out))
    done = subprocess.run([PROGRAM], input=ctl + "\n", capture_output=True, text=True, cwd=directory)
    assert done.returncode == 0, done.stdout + done.stderr
    return out


def example_records():
    """The record lines of the shipped example control file."""
    with open(os.path.join(SOURCE_DIR, "examples", "kestrelshake.ctl")) as f:
        lines = f.read().splitlines()
    records, started = [], False
    for line in lines:
        if line.strip().upper().startswith("STOP"):
            break
        if started:
            records.append(line)
        elif line.lstrip().startswith("!") and "T     M   Fhw_in" in line:
            started = True
    return records


@pytest.fixture(scope="session")
def example_table(tmp_path_factory):
    records = example_records()
    assert len(records) > 10
    return run_program(str(tmp_path_factory.mktemp("example")), records), records


def record_values(line):
    return np.array([float(v) for v in line.replace(",", " ").split()[:15]])
