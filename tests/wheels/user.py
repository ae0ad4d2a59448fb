"""A user's commands with a wheel of fem1d, run as root in a fresh Debian system by CI's check
release/wheels, with Debian's own Python, venv, pip and pipx:

  python3 user.py WHEEL ENV GOLDEN [--suite TEST] [--pipx] [--twine WHEEL...]
                  [--notebook NOTEBOOK] [--readme README]

WHEEL installed into a new venv ENV: its fem1d and python -m fem1d print GOLDEN, the report,
nothing on stderr, status 0, and python -m fem1d into /dev/full fails as fem1d does; pip show
names the version, summary, home page and author; importing fem1d.__main__ runs nothing; TEST,
the suite built against ENV/bin/fem1d, passes; pipx's fem1d prints it too;
pip uninstall leaves no file of WHEEL in ENV. Installed again, without its program, python -m fem1d
and fem1d.program() say so in one line (status 2); a program that cannot run is status 2, and
one that fails makes fem1d.report() raise with its status and message. twine check --strict
passes each WHEEL. NOTEBOOK runs in a kernel of a venv that holds WHEEL, whose bin/ is not on
PATH, and each cell gives what a user expects. README's block on pip runs as written in a folder
that holds every wheel beside WHEEL, its apt-get answered yes. Each finding is a line on stdout;
the first fault stops it, status 1."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path


def fault(message):
    print(f"user.py: {message}", file=sys.stderr)
    sys.exit(1)


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def prints_report(what, command, golden, env=None):
    done = run(*command, env=env)
    if (done.stdout, done.stderr, done.returncode) != (golden, "", 0):
        fault(
            f"{what} printed {done.stdout[:300]!r}, on stderr {done.stderr!r}, "
            f"status {done.returncode}"
        )
    print(f"{what}: the report, nothing on stderr, status 0")


def installed(pip, wheel):
    done = run(pip, "install", wheel)
    if done.returncode:
        fault(f"pip install {wheel} failed:\n{done.stdout}{done.stderr}")


# What a call raised: its type, its status or None, and its message or the program's stderr.
CAUGHT = """import fem1d
try:
    {}
except Exception as error:
    print(type(error).__name__, getattr(error, "status", None), repr(getattr(error, "stderr", str(error))))"""


def says_once(*command, what):
    """The one line on stderr of COMMAND, which must print nothing else and exit with 2."""
    done = run(*command)
    said = done.stderr.strip()
    if done.returncode != 2 or "\n" in said or not said or done.stdout:
        fault(f"{what}: {done.stderr!r}, status {done.returncode}")
    return said


def notebook(path, wheel, golden, system):
    """PATH run by nbclient in a kernel of a new venv that holds WHEEL, with Debian's ipykernel."""
    import nbclient
    import nbformat

    with tempfile.TemporaryDirectory() as scratch:
        env = Path(scratch) / "kernel-env"
        run(sys.executable, "-m", "venv", "--system-site-packages", env).check_returncode()
        installed(str(env / "bin" / "pip"), wheel)
        # As the README says: a kernel of the user's, named fem1d.
        register = ["-m", "ipykernel", "install", "--user", "--name", "fem1d"]
        run(env / "bin" / "python", *register).check_returncode()
        cells = nbformat.read(path, 4).cells
        client = nbclient.NotebookClient(nbformat.v4.new_notebook(cells=cells), timeout=60)
        client.kernel_name = "fem1d"
        try:
            client.execute()
        except Exception as error:
            fault(f"the notebook stopped: {type(error).__name__}: {str(error)[-600:]}")
    cells = [cell for cell in cells if cell.cell_type == "code"]
    version = Path(wheel).name.split("-")[1]

    def shown(cell, kind="text/plain"):
        data = [out.get("data", {}).get(kind) or out.get("text") or "" for out in cell.outputs]
        return "".join(data).replace("\r\n", "\n")

    expected = [
        ("fem1d.__version__ is the release's version", shown(cells[0]) == repr(version)),
        (
            "solve(): x[7] == -50000, K[0][0] == 1, K[1][0] == -0.07",
            shown(cells[1]) == "(True, True, True)",
        ),
        ("fem1d.report() is the report", shown(cells[2]) == golden),
        ("!{fem1d.program()} prints the report", shown(cells[3]).rstrip("\n") == golden),
        ("%run -m fem1d prints the report, and the next cell runs", shown(cells[4]) == golden),
        ("import fem1d.__main__ prints nothing, and the next cell runs", not cells[5].outputs),
        (
            "the rich display of the solution shows K, f and x",
            all(f"<b>{n}</b>" in shown(cells[6], "text/html") for n in "Kfx"),
        ),
    ]
    for said, held in expected:
        if not held:
            fault(f"the notebook: not so: {said}:\n{json.dumps(cells, indent=1)[:3000]}")
        print(f"{system}: the notebook, in a kernel of a venv not on PATH: {said}")


def readme(path, wheels, golden, system):
    """The README's block on pip, run as written by bash in a folder that holds every wheel."""
    text = path.read_text()
    block = re.search(r"### With Python's pip\n.*?```sh\n(.*?)```", text, re.S).group(1)
    with tempfile.TemporaryDirectory(prefix="fem1d downloads ") as folder:
        for wheel in wheels:
            shutil.copy(wheel, folder)
        done = run("bash", "-euo", "pipefail", "-c", block, cwd=folder, input="Y\n")
    if done.returncode or golden not in done.stdout:
        fault(f"the README's block on pip failed or printed no report:\n{done.stdout}{done.stderr}")
    print(
        f"{system}: the README's block on pip, as written, in a folder of every wheel: the report"
    )


def main():
    parser = argparse.ArgumentParser(description="A user's commands with a wheel of fem1d.")
    parser.add_argument("wheel")
    parser.add_argument("env", type=Path)
    parser.add_argument("golden", type=Path)
    parser.add_argument("--suite")
    parser.add_argument("--pipx", action="store_true")
    parser.add_argument("--twine", nargs="+", default=[])
    parser.add_argument("--notebook", type=Path)
    parser.add_argument("--readme", type=Path)
    args = parser.parse_args()
    for given in (args.wheel, args.golden, args.notebook, args.readme):
        if given and not Path(given).is_file():
            fault(f"no file {given}")
    golden = args.golden.read_text()
    system = run("sh", "-c", ". /etc/os-release && echo $PRETTY_NAME").stdout.strip()
    if run(sys.executable, "-m", "venv", args.env).returncode:
        fault(f"python3 -m venv {args.env} failed")
    pip, python = str(args.env / "bin" / "pip"), str(args.env / "bin" / "python")
    version = run(pip, "--version").stdout.split()[1]
    installed(pip, args.wheel)
    prints_report(
        f"{system}: fem1d, installed by pip {version} in a venv",
        [args.env / "bin" / "fem1d"],
        golden,
    )
    prints_report(
        f"{system}: python -m fem1d", [args.env / "bin" / "python", "-m", "fem1d"], golden
    )
    # The program's errors and status come through too: a full disk is its status 1.
    with open("/dev/full", "w") as full:
        done = subprocess.run(
            [args.env / "bin" / "python", "-m", "fem1d"],
            stdout=full,
            stderr=subprocess.PIPE,
            text=True,
        )
    if done.returncode != 1 or not done.stderr.startswith("fem1d: write error: "):
        fault(f"python -m fem1d into /dev/full: {done.stderr!r}, status {done.returncode}")
    print(f"{system}: python -m fem1d into /dev/full: {done.stderr.strip()!r}, status 1")
    shown = dict(re.findall(r"^([\w-]+): (.+)$", run(pip, "show", "fem1d").stdout, re.M))
    named = [shown.get(field) for field in ("Version", "Summary", "Home-page", "Author")]
    if None in named:
        fault(f"pip show fem1d names no version, summary, home page or author: {shown}")
    print(f"{system}: pip show fem1d: {', '.join(named)}")
    done = run(python, "-c", 'import fem1d.__main__; print("after")')
    if (done.stdout, done.stderr) != ("after\n", ""):
        fault(f"importing fem1d.__main__ printed {done.stdout[:200]!r}, {done.stderr!r}")
    print(f"{system}: importing fem1d.__main__ runs nothing: only 'after' is printed")
    if args.notebook:
        notebook(args.notebook, args.wheel, golden, system)
    if args.suite:
        done = run(args.suite)
        if done.returncode:
            fault(f"the suite against the installed fem1d failed:\n{done.stdout[-4000:]}")
        passed = [line for line in done.stdout.splitlines() if "[  PASSED  ]" in line]
        print(f"{system}: the suite against the installed fem1d: {passed[-1]}")
    if args.pipx:
        done = run("pipx", "install", args.wheel)
        if done.returncode:
            fault(f"pipx install failed:\n{done.stdout}{done.stderr}")
        bin_dir = Path.home() / ".local" / "bin"
        path = f"{bin_dir}{os.pathsep}{os.environ['PATH']}"
        prints_report(
            f"{system}: fem1d, installed by pipx in {bin_dir}",
            ["fem1d"],
            golden,
            {**os.environ, "PATH": path},
        )
    # Where each file of the wheel was installed: its .data's scripts in bin/, its data at the
    # top of the venv, the rest in platlib.
    platlib = Path(
        run(python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))").stdout.strip()
    )
    with zipfile.ZipFile(args.wheel) as wheel:
        placed = []
        for name in (name for name in wheel.namelist() if not name.endswith("/")):
            top, _, rest = name.partition("/")
            kind, _, below = rest.partition("/")
            if not top.endswith(".data"):
                placed.append(platlib / name)
            else:
                placed.append(args.env / ("bin" if kind == "scripts" else "") / below)
    run(pip, "uninstall", "-y", "fem1d").check_returncode()
    left = [str(path) for path in placed if path.exists() or path.is_symlink()]
    if left:
        fault(f"pip uninstall left these files of the wheel: {left}")
    # pip leaves folders: those of the wheel's that hold no file now.
    folders = {folder for path in placed for folder in path.parents if args.env in folder.parents}
    empty = sorted(
        str(folder.relative_to(args.env))
        for folder in folders
        if folder.is_dir() and not any(below.is_file() for below in folder.rglob("*"))
    )
    print(
        f"{system}: pip uninstall -y fem1d leaves none of the wheel's {len(placed)} files in the"
        f" venv; it leaves these folders, empty: {', '.join(empty) or 'none'}"
    )

    installed(pip, args.wheel)
    program = args.env / "bin" / "fem1d"
    program.chmod(0o644)
    said = says_once(python, "-m", "fem1d", what="python -m fem1d, its program not executable")
    print(f"{system}: python -m fem1d, its program not executable: {said!r}, status 2")
    # A stand-in that fails: report() raises with its status and message, and no report.
    program.write_text("#!/bin/sh\necho 'fem1d: broken on purpose' >&2\nexit 1\n")
    program.chmod(0o755)
    done = run(python, "-c", CAUGHT.format("fem1d.report()"))
    if done.stdout != "ProgramError 1 'fem1d: broken on purpose\\n'\n":
        fault(f"fem1d.report() of a program that fails: {done.stdout!r} {done.stderr!r}")
    print(f"{system}: fem1d.report() of a program that fails raises {done.stdout.strip()}")
    program.unlink()
    said = says_once(python, "-m", "fem1d", what="python -m fem1d without its program")
    if "not installed" not in said:
        fault(f"python -m fem1d without its program: {said!r}")
    print(f"{system}: python -m fem1d without its program: {said!r}, status 2")
    done = run(python, "-c", CAUGHT.format("fem1d.program()"))
    if done.stdout != f"FileNotFoundError None {said!r}\n":
        fault(f"fem1d.program() without its program: {done.stdout!r} {done.stderr!r}")
    print(f"{system}: fem1d.program() without its program raises {done.stdout.strip()}")

    if args.twine:
        done = run("twine", "check", "--strict", *args.twine, env={**os.environ, "NO_COLOR": "1"})
        print(run("twine", "--version").stdout.split("(")[0].strip() + ":", done.stdout.strip())
        if done.returncode or done.stdout.count("PASSED") != len(args.twine):
            fault(f"twine check did not pass every wheel:\n{done.stderr}")
    if args.readme:
        readme(args.readme, Path(args.wheel).parent.glob("fem1d-*.whl"), golden, system)


main()
