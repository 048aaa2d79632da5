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


def _pybind11_before_2_12():
    try:
        import pybind11
    except ImportError:
        return False
    return tuple(int(p) for p in pybind11.__version__.split(".")[:2]) < (2, 12)


@pytest.mark.skipif(not _pybind11_before_2_12(), reason="the core reads NumPy 2's arrays")
def test_core_built_for_numpy_1_refuses_numpy_2(tmp_path):
    # As NumPy 2 would report itself; the core must not load and misread its arrays.
    script = ("import numpy; numpy.__version__ = '2.0.0'\n"
              "try:\n    import kestrelshake\nexcept ImportError as e:\n    print(e)\n")
    done = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True)
    assert "cannot read the arrays of NumPy 2.0.0" in done.stdout, done.stdout + done.stderr
