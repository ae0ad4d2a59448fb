"""fem1d, the program that solves one fixed one-dimensional finite-element model, as a wheel.

The wheel installs the program as the command fem1d; python -m fem1d runs it too. From Python:
program() is its path, report() its report as text, and solve() the report's K, f and x as lists
of floats, exactly as printed (at most 6 significant digits)."""

import os

__version__ = "@PROJECT_VERSION@"
_name = "fem1d.exe" if os.name == "nt" else "fem1d"


class ProgramError(RuntimeError):
    """The program failed: its exit status and what it wrote on standard error."""

    def __init__(self, status, stderr):
        super().__init__(f"fem1d failed with status {status}: {stderr.strip()}")
        self.status, self.stderr = status, stderr


def _candidates():
    # The scripts folder of the scheme, the environment's or the user's, that holds this package.
    import sysconfig

    here = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    user = getattr(sysconfig, "get_preferred_scheme", lambda _: f"{os.name}_user")("user")
    for paths in (sysconfig.get_paths(), sysconfig.get_paths(user)):
        if here in map(os.path.realpath, (paths["purelib"], paths["platlib"])):
            yield os.path.join(paths["scripts"], _name)
    # pip --target puts the scripts into bin/ beside the packages.
    yield os.path.join(here, "bin", _name)
    # Any other layout, as the install recorded it (importlib.metadata is slow to import).
    from importlib import metadata

    try:
        yield from (str(f.locate()) for f in metadata.files("fem1d") or [] if f.name == _name)
    except metadata.PackageNotFoundError:
        pass


def program():
    """The path of the installed program; FileNotFoundError if it is not there."""
    path = next((path for path in _candidates() if os.path.isfile(path)), None)
    if path is None:
        raise FileNotFoundError(
            "fem1d: the program fem1d is not installed here; install the wheel again"
        )
    return path


def report():
    """The program's report, run as a child with no input; ProgramError if it fails."""
    import subprocess

    done = subprocess.run(
        [program()], stdin=subprocess.DEVNULL, capture_output=True, encoding="utf-8"
    )
    if done.returncode or done.stderr:
        raise ProgramError(done.returncode, done.stderr)
    return done.stdout


class Solution:
    """K (8 rows of 8), f and x (8 each), as the report prints them."""

    def __init__(self, text):
        self._blocks = text.rstrip("\n").split("\n\n")
        rows = [[[float(v) for v in line.split()] for line in b.split("\n")] for b in self._blocks]
        self.K, self.f, self.x = rows[0], [r[0] for r in rows[1]], [r[0] for r in rows[2]]

    def __iter__(self):
        return iter((self.K, self.f, self.x))

    def __repr__(self):
        return "\n\n".join(f"{n} =\n{b}" for n, b in zip("Kfx", self._blocks))

    def _repr_html_(self):
        cells = "".join(f"<td><b>{n}</b><pre>{b}</pre></td>" for n, b in zip("Kfx", self._blocks))
        return f"<table><tr>{cells}</tr></table>"


def solve():
    """K, f and x read from the program's report: solve().K[1][0] == -0.07."""
    return Solution(report())
