"""The installed package: imported with Debian's interpreter from another directory,
finding the installed data beside it without any setting."""

import os
import subprocess
import sys

import pytest

BUILD_DIR = os.environ.get("KESTRELSHAKE_BUILD_DIR")
SITE_DIR = os.environ.get("KESTRELSHAKE_PYTHON_SITE")


@pytest.mark.skipif(not BUILD_DIR or not SITE_DIR, reason="needs the build tree (run by ctest)")
def test_installed_package_imports_and_finds_its_data(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    env = {k: v for k, v in os.environ.items() if k not in ("KESTRELSHAKE_DATA", "PYTHONPATH")}
    env["PYTHONPATH"] = str(prefix / SITE_DIR)
    script = ("import kestrelshake as ks; f = ks.evaluate(T=0.2, M=6.5, Rjb=20, Vs30=400, rake=0, Fhw=0); "
              "print(ks.data_dir()); print(ks.__file__); print(float(f['Y_cy'][0]))")
    done = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    data, package, median = done.stdout.split()
    assert data == str(prefix / "share" / "kestrelshake" / "data")
    assert package.startswith(str(prefix)) and 0.01 < float(median) < 1.0
