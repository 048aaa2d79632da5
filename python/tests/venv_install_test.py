"""pip install of the project into a fresh virtual environment, as the README tells it.

Runs the README's block marked <!-- recipe venv --> from the project root
(HOME a scratch directory, so the environment is made there, and pip offline:
the build requirements and NumPy come from Debian through
--system-site-packages). Then, from another directory and without any
KESTRELSHAKE_ setting or PYTHONPATH: the package imports from the environment
and finds the data it carries; the installed program runs on the environment's
PATH and finds its data beside it; the package's tests pass against the
installed package and program. Last, pip wheel builds a wheel holding the
package, its data, the program and the licence. Nothing may be left in the
source tree.

    venv_install_test.py SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

SOURCE = os.path.abspath(sys.argv[1])


def venv_recipe():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"^<!-- recipe venv -->\n```sh\n(.*?)^```$", text, re.M | re.S)
    if not found:
        raise SystemExit("README.md has no block marked <!-- recipe venv -->")
    return found.group(1)


def source_files():
    """Every file of the source tree but the build trees and the repository."""
    names = set()
    for root, dirs, files in os.walk(SOURCE):
        if root == SOURCE:
            dirs[:] = [d for d in dirs if not d.startswith("build") and d != ".git"]
        names.update(os.path.relpath(os.path.join(root, f), SOURCE) for f in files)
        names.update(os.path.relpath(os.path.join(root, d), SOURCE) + "/" for d in dirs)
    return names


def run(command, cwd, env, what):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{what} failed with status {done.returncode}:\n{done.stdout}\n{done.stderr}")
    return done.stdout


def main():
    scratch = tempfile.mkdtemp(prefix="venv-install-")
    home, elsewhere, bin_dir = (os.path.join(scratch, d) for d in ("home", "elsewhere", "bin"))
    for d in (home, elsewhere, bin_dir):
        os.makedirs(d)
    # python3 is the interpreter the project was configured with (Debian's).
    os.symlink(sys.executable, os.path.join(bin_dir, "python3"))
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("KESTRELSHAKE_", "PYTHON", "PIP_", "VIRTUAL_ENV"))}
    env.update(HOME=home, PATH=bin_dir + os.pathsep + env["PATH"], PIP_NO_INDEX="1",
               PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1",
               MPLBACKEND="Agg")
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    # Both pip runs build in one directory, the second only what changed.
    env["PIP_CONFIG_SETTINGS"] = "build-dir=" + os.path.join(scratch, "cmake-build")
    before = source_files()

    run(["bash", "-euo", "pipefail", "-c", venv_recipe()], SOURCE, env, "the README's venv recipe")
    venv = os.path.join(home, "venvs", "kestrelshake")
    python, program = os.path.join(venv, "bin", "python"), os.path.join(venv, "bin", "kestrelshake")

    where = run([python, "-c", "import kestrelshake as ks; print(ks.__file__); print(ks.data_dir()); "
                 "f = ks.evaluate(T=0.2, M=6.5, Rjb=20, Vs30=400, rake=0); print(float(f['Y_cy'][0]))"],
                elsewhere, env, "import kestrelshake").split()
    package = os.path.dirname(where[0])
    assert package.startswith(venv + os.sep), where
    assert where[1] == os.path.join(package, "data"), where
    assert 0.01 < float(where[2]) < 1.0, where

    # The program on the environment's PATH names the data installed beside it.
    activated = dict(env, PATH=os.path.join(venv, "bin") + os.pathsep + env["PATH"])
    template = run(["kestrelshake", "template"], elsewhere, activated, "kestrelshake template")
    assert os.path.join(venv, "share", "kestrelshake", "data", "coefficients") + "/" in template
    with open(os.path.join(elsewhere, "my.ctl"), "w") as f:
        f.write(template)
    run(["kestrelshake", "run", "my.ctl", "--quiet"], elsewhere, activated, "kestrelshake run")
    assert os.path.getsize(os.path.join(elsewhere, "kestrelshake.out")) > 0

    # The package's tests against the installed package and program.
    tests = dict(env, KESTRELSHAKE_PROGRAM=program, KESTRELSHAKE_SOURCE_DIR=SOURCE)
    print(run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
               os.path.join(SOURCE, "python", "tests")], elsewhere, tests, "the Python tests"))

    wheels = os.path.join(scratch, "wheels")
    run([os.path.join(venv, "bin", "pip"), "wheel", "--no-build-isolation", "--no-deps", "-w", wheels,
         SOURCE], elsewhere, env, "pip wheel")
    (wheel,) = os.listdir(wheels)
    with zipfile.ZipFile(os.path.join(wheels, wheel)) as z:
        entries = {i.filename: i for i in z.infolist()}
        metadata = z.read(next(n for n in entries if n.endswith(".dist-info/METADATA"))).decode()
    script = next(n for n in entries if n.endswith(".data/scripts/kestrelshake"))
    assert entries[script].external_attr >> 16 & 0o111, "the program is not executable in the wheel"
    for wanted in ("kestrelshake/__init__.py", "kestrelshake/data/coefficients/AS08_COEFS.TXT",
                   "kestrelshake/data/rjb2rrup/rjb2rrup_ss_m_5_6.75.txt"):
        assert wanted in entries, wanted
    assert any(re.fullmatch(r"kestrelshake/_core\..*\.so", n) for n in entries)
    assert any(n.endswith(".dist-info/LICENSE") for n in entries)
    assert "License: MIT" in metadata and "Requires-Dist: numpy>=1.24" in metadata

    left = source_files() - before
    assert not left, f"left in the source tree: {sorted(left)}"
    shutil.rmtree(scratch)
    print("ok:", wheel)


if __name__ == "__main__":
    main()
