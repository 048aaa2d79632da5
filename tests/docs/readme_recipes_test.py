"""Runs the recipes of README.md as a reader would after the Quick start.

A recipe is a fenced block right after the line <!-- recipe --> (a shell or
Python block, run in turn) or <!-- recipe file=PATH --> (a file the reader
saves, written before the recipes after it run). The installation into a
virtual environment (<!-- recipe venv -->) is run by the test
python_venv_install, since it builds the whole project again. They run in a scratch
directory standing for the project root: build/ is the build tree, HOME is a
scratch directory, python3 is the interpreter the package was built for and
PYTHONPATH names the build tree's package, as the README tells the reader to
set it. Each recipe must end with status 0 and write the files it names
with -o; every relative link of the README must name a file of the tree.

    readme_recipes_test.py SOURCE_DIR BUILD_DIR
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- recipe(?: file=(\S+)| (venv))? -->$")
FENCE = re.compile(r"^```(\w*)$")
LINK = re.compile(r"\]\(([^)#:]+)(?:#[^)]*)?\)")


def recipes(text):
    """(kind, file or None, body) of each marked block, in order, but the venv one."""
    lines = text.splitlines()
    found = []
    for i, line in enumerate(lines):
        mark = MARK.match(line)
        if not mark:
            continue
        fence = FENCE.match(lines[i + 1]) if i + 1 < len(lines) else None
        if not fence:
            raise SystemExit(f"README.md:{i + 1}: a recipe mark not followed by a fenced block")
        end = lines.index("```", i + 2)
        if mark.group(2) is None:
            found.append((fence.group(1), mark.group(1), "\n".join(lines[i + 2:end]) + "\n"))
    return found


def outputs(body):
    """The files a shell recipe names after -o or >."""
    names = []
    for line in body.splitlines():
        words = shlex.split(line, comments=True)
        names += [words[k + 1] for k, w in enumerate(words[:-1]) if w in ("-o", ">")]
    return names


def check_links(source, text):
    missing = [target for target in LINK.findall(text)
               if not os.path.exists(os.path.join(source, target))]
    if missing:
        raise SystemExit("README.md links to files that are not there: " + ", ".join(missing))


def scratch_root(scratch, build):
    os.symlink(build, os.path.join(scratch, "build"))
    os.makedirs(os.path.join(scratch, "home"))
    bin_dir = os.path.join(scratch, "bin")
    os.makedirs(bin_dir)
    os.symlink(sys.executable, os.path.join(bin_dir, "python3"))
    env = {k: v for k, v in os.environ.items() if not k.startswith("KESTRELSHAKE_")}
    env.update(HOME=os.path.join(scratch, "home"), PATH=bin_dir + os.pathsep + env.get("PATH", ""),
               PYTHONPATH=os.path.join(scratch, "build", "python"), PYTHONDONTWRITEBYTECODE="1",
               MPLBACKEND="Agg")
    return env


def run(kind, body, scratch, env):
    if kind == "sh":
        command = ["bash", "-euo", "pipefail", "-c", body]
    elif kind == "python":
        command = ["python3", "-c", body]
    else:
        raise SystemExit(f"a recipe of kind {kind!r}: only sh and python blocks run")
    done = subprocess.run(command, cwd=scratch, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"recipe failed with status {done.returncode}:\n{body}\n"
                         f"--- stdout\n{done.stdout}\n--- stderr\n{done.stderr}")
    for name in outputs(body) if kind == "sh" else []:
        path = os.path.join(scratch, name)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            raise SystemExit(f"recipe did not write {name}:\n{body}")


def main(source, build):
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    check_links(source, text)
    found = recipes(text)
    kinds = {kind for kind, name, _ in found if name is None}
    if not {"sh", "python"} <= kinds:
        raise SystemExit(f"README.md: expected shell and Python recipes, found {sorted(kinds)}")
    for kind, name, body in found:
        if kind == "sh" and name is None and re.search(r"(^|[\s;&|(])kestrelshake\s", body):
            raise SystemExit("a recipe calls kestrelshake, which the Quick start does not put on "
                             f"PATH (use build/kestrelshake):\n{body}")
    with tempfile.TemporaryDirectory(prefix="readme-recipes-") as scratch:
        env = scratch_root(scratch, build)
        for kind, name, body in found:
            if name is not None:
                path = os.path.join(scratch, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(body)
            else:
                run(kind, body, scratch, env)
                print(f"ok: {body.splitlines()[0]}")


if __name__ == "__main__":
    main(*sys.argv[1:3])
