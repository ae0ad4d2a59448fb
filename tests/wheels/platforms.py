"""The wheels of a release, as pip on each platform takes them, run by CI's check
release/wheels with Debian's Python and pip:

  python3 platforms.py RELEASE LAUNCHERS SOURCE

For each line of SOURCE's scripts/linux-targets, the release in RELEASE has one wheel whose
platform tags end in the CPU's name in Python's, which the README names. pip installs it for
each of its platforms (--platform TAG --only-binary=:all: --target DIR), and the fem1d it
installs is the CPU's archive's, byte for byte, and prints the report through LAUNCHERS/TRIPLET
(qemu-user on that CPU's model); pip refuses it for another CPU with its own message. So for
the Windows wheel, win_amd64, the zip's fem1d.exe, through LAUNCHERS/windows (Wine), its line
ends read as LF. Each wheel's METADATA, License-File lines and licence files (its archive's),
WHEEL tags, scripts, manual page (fem1d.html on Windows) and package version are checked too.
Each finding is a line on stdout; the first fault stops it, status 1."""

import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from email.parser import HeaderParser
from pathlib import Path

usage = "usage: python3 platforms.py RELEASE LAUNCHERS SOURCE"
if sys.argv[1:2] in (["-h"], ["--help"]):
    sys.exit(print(usage))
if len(sys.argv) != 4:
    sys.exit(usage)
release, launchers, source = (Path(arg) for arg in sys.argv[1:4])
for folder in (release, launchers, source):
    if not folder.is_dir():
        sys.exit(f"platforms.py: no folder {folder}")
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


def licences(names, doc, read):
    """The licence files of an archive of NAMES below DOC, read by READ, by their names there:
    its licence, the notices and their texts."""
    pattern = re.escape(doc) + r"(LICENSE|THIRD-PARTY-NOTICES\.md|notices/.+)"
    return {n[len(doc) :]: read(n) for n in names if re.fullmatch(pattern, n)}


def contents(wheel, docs, manual):
    """WHEEL's files: its METADATA (name, version, licence, Python, the README's part on pip),
    its License-File lines, which name the files of its licenses/, which are DOCS (the
    archive's licence files, by name) byte for byte, its WHEEL's tags those of its name, the
    program among the scripts, MANUAL (a path and its bytes) among the data, and the package's
    version."""
    with zipfile.ZipFile(wheel) as whl:
        files = {name: whl.read(name) for name in whl.namelist()}
    info, data = f"fem1d-{version}.dist-info", f"fem1d-{version}.data"
    metadata = HeaderParser().parsestr(files[f"{info}/METADATA"].decode())
    expected = {"Name": "fem1d", "Version": version, "License-Expression": "MIT"}
    expected.update({"Requires-Python": ">=3.8", "Description-Content-Type": "text/markdown"})
    faults = [f"METADATA's {k} is {metadata[k]!r}" for k, v in expected.items() if metadata[k] != v]
    description = metadata.get_payload()
    for part in (pip_part, "## Report a problem"):
        if part not in description:
            faults.append(f"its description lacks {part[:60]!r}")
    licensed = sorted(metadata.get_all("License-File") or [])
    held = sorted(name[len(f"{info}/licenses/") :] for name in files if "/licenses/" in name)
    if not licensed or licensed != held or held != sorted(docs):
        faults.append(f"License-File names {licensed}, licenses/ holds {held}, not {sorted(docs)}")
    faults += [
        f"licenses/{n} is not its archive's"
        for n in held
        if files[f"{info}/licenses/{n}"] != docs.get(n)
    ]
    names = wheel.stem.split("-")[-1].split(".")
    tags = re.findall(r"^Tag: (.*)$", files[f"{info}/WHEEL"].decode(), re.M)
    if tags != [f"py3-none-{name}" for name in names]:
        faults.append(f"WHEEL's tags are {tags}, its name's {names}")
    scripts = [name for name in files if name.startswith(f"{data}/scripts/")]
    if scripts != [f"{data}/scripts/fem1d{'.exe' if 'win' in wheel.name else ''}"]:
        faults.append(f"its scripts are {scripts}")
    if files.get(f"{data}/data/{manual[0]}") != manual[1]:
        faults.append(f"it holds no {manual[0]} among its data, or another")
    if f'__version__ = "{version}"' not in files["fem1d/__init__.py"].decode():
        faults.append("its package fem1d names another version")
    if faults:
        fault(f"{wheel.name}: " + "; ".join(faults))
    print(f"{wheel.name}: METADATA, License-File and licenses/ ({len(held)}), WHEEL's tags, the")
    print(f"  program in scripts/, {manual[0]} and the package's version are right")


wheels = sorted(release.glob("fem1d-*-py3-none-*.whl"))
# The version, from its one home, and the README's part on pip that each description holds.
version = re.search(
    r"^project\(fem1d VERSION ([0-9.]+)$", (source / "CMakeLists.txt").read_text(), re.M
)[1]
pip_part = readme.split("### With Python's pip\n\n")[1].split("\n## ")[0].strip()
manual = ("share/man/man1/fem1d.1", (source / "fem1d.1").read_bytes())
linux = {}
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
        doc = f"fem1d-{version}-{triplet}/share/doc/fem1d/"
        contents(
            mine[0],
            licences(archive.getnames(), doc, lambda n: archive.extractfile(n).read()),
            manual,
        )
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
    page = ("share/doc/fem1d/fem1d.html", archive.read(f"{top}/fem1d.html"))
    contents(wheels[0], licences(archive.namelist(), f"{top}/", archive.read), page)
check(
    wheels[0],
    ["win_amd64"],
    program,
    launchers / "windows",
    lambda data: data.replace(b"\r\n", b"\n"),
)


def module_runs(target, what, expected, nt=False):
    """python -m fem1d, its package and program in TARGET (pip --target) found through
    PYTHONPATH, prints EXPECTED (stdout, stderr, status); with NT, as on Windows (os.name, once
    sysconfig has read this Python's settings)."""
    command = [
        "-c",
        "import os, runpy, sysconfig; sysconfig.get_config_vars(); os.name = 'nt'; "
        "runpy.run_module('fem1d', run_name='__main__', alter_sys=True)",
    ]
    done = subprocess.run(
        [sys.executable, *(command if nt else ["-m", "fem1d"])],
        capture_output=True,
        env={"PATH": "/usr/bin:/bin", "PYTHONPATH": str(target)},
    )
    if (done.stdout, done.stderr, done.returncode) != expected:
        fault(f"{what}: {done.stdout[:200]!r}, {done.stderr!r}, status {done.returncode}")
    print(f"{what}: as it should, status {done.returncode}")


target, _ = pip_install(linux["x86_64"], "manylinux_2_17_x86_64")
module_runs(
    target, "python -m fem1d, installed by pip --target, through PYTHONPATH", (golden, b"", 0)
)
# Windows' branch, where the program is a child: a stand-in fem1d.exe that exits with 3.
target, _ = pip_install(wheels[0], "win_amd64")
(target / "bin/fem1d.exe").write_text("#!/bin/sh\nexit 3\n")
module_runs(
    target, "python -m fem1d as on Windows, its fem1d.exe exiting 3", (b"", b"", 3), nt=True
)
