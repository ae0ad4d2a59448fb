"""A user's commands with a wheel of fem1d, run as root in a fresh Debian system by CI's check
release/wheels, with Debian's own Python, venv, pip and pipx:

  python3 user.py WHEEL ENV GOLDEN [--suite TEST] [--pipx] [--twine WHEEL...]

WHEEL installed into a new venv ENV: its fem1d and python -m fem1d print GOLDEN, the report,
nothing on stderr, status 0, and python -m fem1d into /dev/full fails as fem1d does; TEST, the suite built against ENV/bin/fem1d, passes; pipx's
fem1d prints it too; pip uninstall leaves no fem1d file in ENV; and installed again, without
its program, python -m fem1d says so in one line, status 2. twine check --strict passes each
WHEEL. Each finding is a line on stdout; the first fault stops it, status 1."""

import argparse
import os
import subprocess
import sys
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wheel")
    parser.add_argument("env", type=Path)
    parser.add_argument("golden", type=Path)
    parser.add_argument("--suite")
    parser.add_argument("--pipx", action="store_true")
    parser.add_argument("--twine", nargs="+", default=[])
    args = parser.parse_args()
    golden = args.golden.read_text()
    system = run("sh", "-c", ". /etc/os-release && echo $PRETTY_NAME").stdout.strip()
    if run(sys.executable, "-m", "venv", args.env).returncode:
        fault(f"python3 -m venv {args.env} failed")
    pip = str(args.env / "bin" / "pip")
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
    run(pip, "uninstall", "-y", "fem1d").check_returncode()
    left = [str(path) for path in args.env.rglob("*fem1d*")]
    if left:
        fault(f"pip uninstall left these: {left}")
    print(f"{system}: pip uninstall -y fem1d leaves no fem1d file in the venv")

    installed(pip, args.wheel)
    (args.env / "bin" / "fem1d").unlink()
    done = run(args.env / "bin" / "python", "-m", "fem1d")
    said = done.stderr.strip()
    if done.returncode != 2 or "\n" in said or "not installed" not in said or done.stdout:
        fault(f"python -m fem1d without its program: {said!r}, status {done.returncode}")
    print(f"{system}: python -m fem1d without its program: {said!r}, status 2")

    if args.twine:
        done = run("twine", "check", "--strict", *args.twine, env={**os.environ, "NO_COLOR": "1"})
        print(run("twine", "--version").stdout.split("(")[0].strip() + ":", done.stdout.strip())
        if done.returncode or done.stdout.count("PASSED") != len(args.twine):
            fault(f"twine check did not pass every wheel:\n{done.stderr}")


main()
