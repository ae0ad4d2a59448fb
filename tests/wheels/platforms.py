"""The wheels of a release, as pip on each platform takes them, run by CI's check
release/wheels with Debian's Python and pip:

  python3 platforms.py RELEASE LAUNCHERS SOURCE

For each line of SOURCE's scripts/linux-targets, the release in RELEASE has one wheel whose
platform tags end in the CPU's name in Python's, which the README names. pip installs it for
each of its platforms (--platform TAG --only-binary=:all: --target DIR), and the fem1d it
installs is the CPU's archive's, byte for byte, and prints the report through LAUNCHERS/TRIPLET
(qemu-user on that CPU's model); pip refuses it for another CPU with its own message. So for
the Windows wheel, win_amd64, the zip's fem1d.exe, through LAUNCHERS/windows (Wine), its line
ends read as LF. Each finding is a line on stdout; the first fault stops it, status 1."""

import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

release, launchers, source = (Path(arg) for arg in sys.argv[1:4])
golden = (source / "tests/golden/report.txt").read_bytes()
readme = (source / "README.md").read_text()
made = tempfile.TemporaryDirectory(prefix="fem1d-wheels-")
scratch = Path(made.name)


def fault(message):
    print(f"platforms.py: {message}", file=sys.stderr)
    sys.exit(1)


def pip_install(wheel, platform):
    """The folder into which pip installed WHEEL for PLATFORM, and pip's result."""
    target = Path(tempfile.mkdtemp(dir=scratch))
    done = subprocess.run(
        [
            sys.executable,
            "-m",
            "pip",
            "install",
            "-q",
            "--no-index",
            "--root-user-action=ignore",
            "--only-binary=:all:",
            "--platform",
            platform,
            "--target",
            target,
            wheel,
        ],
        capture_output=True,
        text=True,
    )
    return target, done


def check(wheel, platforms, program, launcher, bytes_of=lambda data: data):
    """WHEEL installs for each of PLATFORMS PROGRAM, the archive's, which prints the report."""
    name = wheel.name.replace(f"-{version}-", "-VERSION-")
    if f"`{name}`" not in readme:
        fault(f"the README's table does not name {name}")
    for platform in platforms:
        target, done = pip_install(wheel, platform)
        if done.returncode:
            fault(f"pip did not install {wheel.name} for {platform}: {done.stderr}")
        installed = next((target / "bin").iterdir())
        if installed.read_bytes() != program:
            fault(f"{wheel.name} installs for {platform} a program that is not its archive's")
    report = subprocess.run([launcher, installed], capture_output=True)
    if bytes_of(report.stdout) != golden or report.returncode:
        fault(f"{installed} from {wheel.name} did not print the report: {report.stderr!r}")
    via = launcher.read_text().splitlines()[-1]
    print(
        f"{wheel.name}: pip installs it for {' and '.join(platforms)}, its archive's "
        f"program (compared), which prints the report through {via}"
    )


wheels = sorted(release.glob("fem1d-*-py3-none-*.whl"))
linux = {}
version = wheels[0].name.split("-")[1]
targets = [
    line.split()
    for line in (source / "scripts/linux-targets").read_text().splitlines()
    if line.strip() and not line.startswith("#")
]
for triplet, _, _, _, machine in targets:
    mine = [wheel for wheel in wheels if wheel.stem.endswith(f"_{machine}")]
    if len(mine) != 1:
        fault(f"the release holds not one wheel for {machine}, but {mine}")
    with tarfile.open(release / f"fem1d-{version}-{triplet}.tar.gz") as archive:
        program = archive.extractfile(f"fem1d-{version}-{triplet}/bin/fem1d").read()
    check(mine[0], mine[0].stem.split("-")[-1].split("."), program, launchers / triplet)
    linux[machine] = mine[0]
    wheels.remove(mine[0])

_, done = pip_install(linux["x86_64"], "manylinux_2_17_aarch64")
if not done.returncode or "is not a supported wheel on this platform" not in done.stderr:
    fault(f"pip took the x86-64 wheel for 64-bit ARM, or said otherwise: {done.stderr}")
print(f"pip refuses the x86-64 wheel for manylinux_2_17_aarch64: {done.stderr.strip()}")

if [wheel.name for wheel in wheels] != [f"fem1d-{version}-py3-none-win_amd64.whl"]:
    fault(f"the release holds other wheels than one a CPU and Windows': {wheels}")
top = f"fem1d-{version}-x86_64-w64-mingw32"
with zipfile.ZipFile(release / f"{top}.zip") as archive:
    program = archive.read(f"{top}/bin/fem1d.exe")
check(
    wheels[0],
    ["win_amd64"],
    program,
    launchers / "windows",
    lambda data: data.replace(b"\r\n", b"\n"),
)
