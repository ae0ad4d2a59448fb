"""python -m fem1d: the fem1d program that this wheel installed among the environment's
scripts, run with the standard streams and the exit status passed through."""

import os
import subprocess
import sys
from importlib import metadata
from pathlib import Path


def program():
    """The installed program: the file the install recorded, or for pip --target, which
    records it elsewhere, bin/ beside this package; None if neither is there."""
    name = "fem1d.exe" if os.name == "nt" else "fem1d"
    try:
        recorded = [file.locate() for file in metadata.files("fem1d") or [] if file.name == name]
    except metadata.PackageNotFoundError:
        recorded = []
    beside = Path(__file__).resolve().parents[1] / "bin" / name
    return next((Path(path) for path in [*recorded, beside] if Path(path).is_file()), None)


def main():
    path = program()
    if path is None:
        print(
            "fem1d: the program fem1d is not installed here; install the wheel again",
            file=sys.stderr,
        )
        return 2
    try:
        # Windows has no exec: the program runs as a child, whose status is returned.
        if os.name == "nt":
            return subprocess.run([str(path), *sys.argv[1:]]).returncode
        os.execv(path, [str(path), *sys.argv[1:]])
    except OSError as error:
        print(f"fem1d: cannot run {path}: {error.strerror}", file=sys.stderr)
        return 2


sys.exit(main())
