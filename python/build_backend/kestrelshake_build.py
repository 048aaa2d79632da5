"""The package's build backend (PEP 517): the project's own CMake build, laid into a wheel.

pip calls build_wheel; this configures the project in a scratch directory
(never in the source tree), builds the program and the Python module, installs
them into a scratch prefix and lays the wheel out from it:

    kestrelshake/                       the package with its compiled core and its data/
    kestrelshake-V.data/scripts/        the program, installed on the environment's PATH
    kestrelshake-V.data/data/share/kestrelshake/data/
                                        the data again, where the program looks for it
                                        (../share/kestrelshake/data beside its bin/)
    kestrelshake-V.dist-info/           metadata (from pyproject.toml; the version from
                                        CMakeLists.txt), the licence, RECORD

Only the standard library: with --no-build-isolation it needs nothing installed
but CMake, a C++ compiler and the libraries the build finds (Debian's pybind11
and CLI11); in an isolated build pip installs the build requirements of
pyproject.toml first. Settings (pip -C NAME=VALUE): build-type (default
Release); jobs (parallel build jobs; default CMAKE_BUILD_PARALLEL_LEVEL, else
the number of CPUs); build-dir (a CMake build directory kept from one pip run
to the next, so that the next builds only what changed; default a scratch
directory removed afterwards).
"""

import base64
import hashlib
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

try:
    import tomllib
except ImportError:  # Python before 3.11
    import tomli as tomllib

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE = "kestrelshake"

# The files of a source distribution: what the build reads.
SDIST_ENTRIES = ("CMakeLists.txt", "LICENSE", "README.md", "pyproject.toml", "app", "bench",
                 "cmake", "data", "docs", "examples", "include", "python", "scripts", "src",
                 "tests", "tools")


def _project():
    with open(os.path.join(SOURCE_DIR, "pyproject.toml"), "rb") as f:
        return tomllib.load(f)["project"]


def _version():
    """The version of the project() call of CMakeLists.txt, the one the program reports."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(... VERSION x.y.z)")
    return found.group(1)


def _distribution():
    return f"{PACKAGE}-{_version()}"


def _metadata():
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {_version()}",
             f"Summary: {project['description']}", f"Requires-Python: {project['requires-python']}",
             f"License: {project['license']['text']}", "License-File: LICENSE"]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f"Requires-Dist: {r}; extra == \"{extra}\"" for r in requirements]
    lines.append("Description-Content-Type: text/markdown")
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    return "\n".join(lines) + "\n\n" + readme


def _wheel_tag():
    """cpXY-cpXY-platform: the compiled core is built for this interpreter and machine."""
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"{python}-{python}-{platform}"


def _setting(config_settings, name, default):
    return (config_settings or {}).get(name) or default


def _run(command, **kwargs):
    print("kestrelshake build:", " ".join(command), flush=True)
    subprocess.run(command, check=True, **kwargs)


def _pybind11_dir():
    """The CMake package directory of the pybind11 the build interpreter imports, if any."""
    try:
        import pybind11
    except ImportError:
        return None
    return pybind11.get_cmake_dir()


def _cmake_build(scratch, config_settings):
    """Configures, builds and installs into scratch/prefix; the prefix."""
    build = os.path.abspath(_setting(config_settings, "build-dir", os.path.join(scratch, "build")))
    prefix = os.path.join(scratch, "prefix")
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("kestrelshake needs CMake 3.25 or later to build (Debian: apt-get install cmake)")
    configure = [cmake, "-S", SOURCE_DIR, "-B", build,
                 "-DCMAKE_BUILD_TYPE=" + _setting(config_settings, "build-type", "Release"),
                 "-DKESTRELSHAKE_BUILD_TESTS=OFF", "-DKESTRELSHAKE_BUILD_TOOLS=OFF", "-DKESTRELSHAKE_BUILD_BENCH=OFF",
                 "-DKESTRELSHAKE_PYTHON_WHEEL=ON", "-DKESTRELSHAKE_PYTHON_INSTALL_DIR=python",
                 "-DPython3_EXECUTABLE=" + sys.executable]
    pybind11_dir = _pybind11_dir()
    if pybind11_dir:
        configure.append("-Dpybind11_DIR=" + pybind11_dir)
    _run(configure)
    jobs = _setting(config_settings, "jobs",
                    os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1))
    _run([cmake, "--build", build, "--parallel", jobs, "--target", "kestrelshake", "kestrelshake_python"])
    _run([cmake, "--install", build, "--prefix", prefix])
    return prefix


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


class _Wheel:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED)
        self.records = []

    def add(self, name, data, executable=False):
        info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        self.zip.writestr(info, data)
        self.records.append(_record_line(name, data))

    def add_tree(self, directory, under):
        for root, dirs, files in os.walk(directory):
            dirs.sort()
            for file in sorted(files):
                path = os.path.join(root, file)
                name = under + "/" + os.path.relpath(path, directory).replace(os.sep, "/")
                with open(path, "rb") as f:
                    self.add(name, f.read(), executable=os.access(path, os.X_OK))

    def close(self, record_name):
        self.zip.writestr(record_name, "\n".join(self.records + [f"{record_name},,"]) + "\n")
        self.zip.close()


def _lay_out(prefix, wheel_path):
    distribution = _distribution()
    package = os.path.join(prefix, "python", PACKAGE)
    if not any(name.startswith("_core") for name in os.listdir(package)):
        raise RuntimeError("the Python module was not built (see the CMake output above)")
    wheel = _Wheel(wheel_path)
    wheel.add_tree(package, PACKAGE)
    with open(os.path.join(prefix, "bin", "kestrelshake"), "rb") as f:
        wheel.add(f"{distribution}.data/scripts/kestrelshake", f.read(), executable=True)
    wheel.add_tree(os.path.join(prefix, "share", "kestrelshake", "data"),
                   f"{distribution}.data/data/share/kestrelshake/data")
    info = f"{distribution}.dist-info"
    wheel.add(f"{info}/METADATA", _metadata().encode())
    wheel.add(f"{info}/WHEEL", ("Wheel-Version: 1.0\nGenerator: kestrelshake_build\n"
                                f"Root-Is-Purelib: false\nTag: {_wheel_tag()}\n").encode())
    with open(os.path.join(SOURCE_DIR, "LICENSE"), "rb") as f:
        wheel.add(f"{info}/LICENSE", f.read())
    wheel.close(f"{info}/RECORD")


# PEP 517 hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    name = f"{_distribution()}-{_wheel_tag()}.whl"
    with tempfile.TemporaryDirectory(prefix="kestrelshake-build-") as scratch:
        prefix = _cmake_build(scratch, config_settings)
        _lay_out(prefix, os.path.join(wheel_directory, name))
    return name


def build_sdist(sdist_directory, config_settings=None):
    distribution = _distribution()
    name = f"{distribution}.tar.gz"

    def leave_out(info):
        return None if "__pycache__" in info.name.split("/") else info

    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for entry in SDIST_ENTRIES:
            tar.add(os.path.join(SOURCE_DIR, entry), arcname=f"{distribution}/{entry}", filter=leave_out)
        info = tarfile.TarInfo(f"{distribution}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    return name
