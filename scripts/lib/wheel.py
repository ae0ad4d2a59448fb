"""Packs an archive's fem1d into a wheel for pip, by wheel pack (scripts/build-all).
PLATFORMS are its platform tags, joined by dots. The wheel holds the program, byte for byte,
among the environment's scripts, its manual page among the data (the zip's HTML page, on
Windows), the package that python -m fem1d runs, and ARCHIVE's licence and notices."""

import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

source = Path(__file__).resolve().parents[2]
cmake = (source / "CMakeLists.txt").read_text()
version = re.search(r"^project\(fem1d VERSION ([0-9.]+)$", cmake, re.M)[1]
summary = re.search(r' DESCRIPTION "([^"]*)"$', cmake, re.M)[1]
homepage = re.search(r' HOMEPAGE_URL "([^"]*)"', cmake)[1]
contact = re.search(r'^set\(FEM1D_CONTACT "([^"]*)"\)$', cmake, re.M)[1]


def placed(source_file, target, mode=0o644):
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source_file, target)
    target.chmod(mode)


def readme():
    """The archives' README, its first and last parts, around the README's part on wheels."""
    archive = (source / "cmake/archive/README.md.in").read_text().split("\n")
    first = archive[1 : archive.index("", 2) + 1]
    problems = archive[archive.index("## Report a problem") :]
    problems = [
        line.replace("@FEM1D_CONTACT@", contact).replace("@PROJECT_HOMEPAGE_URL@", homepage)
        for line in problems
    ]
    lines = (source / "README.md").read_text().split("\n")
    start = lines.index("### With Python's pip")
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("## "))
    return "\n".join(first + lines[start + 2 : end] + problems)


def main(archive, out_dir, platforms):
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        if archive.suffix == ".zip":
            zipfile.ZipFile(archive).extractall(work)
        else:
            with tarfile.open(archive) as tar:
                tar.extractall(work)
        (top,) = work.iterdir()
        wheel = work / "wheel" / f"fem1d-{version}"
        info, data = wheel / f"fem1d-{version}.dist-info", wheel / f"fem1d-{version}.data"
        for program in (top / "bin").glob("fem1d*"):
            placed(program, data / "scripts" / program.name, 0o755)
        placed(source / "python/fem1d/__main__.py", wheel / "fem1d/__main__.py")
        init = (source / "python/fem1d/__init__.py").read_text()
        (wheel / "fem1d/__init__.py").write_text(init.replace("@PROJECT_VERSION@", version))
        doc = top / "share/doc/fem1d"
        if doc.is_dir():
            for page in (top / "share/man").rglob("*"):
                if page.is_file():
                    placed(page, data / "data" / page.relative_to(top))
        else:
            doc = top
            placed(top / "fem1d.html", data / "data/share/doc/fem1d/fem1d.html")
        licences = [doc / "LICENSE", doc / "THIRD-PARTY-NOTICES.md", *(doc / "notices").iterdir()]
        for file in licences:
            placed(file, info / "licenses" / file.relative_to(doc))
        files = sorted(str(file.relative_to(doc)) for file in licences)
        metadata = [
            "Metadata-Version: 2.4",
            "Name: fem1d",
            f"Version: {version}",
            f"Summary: {summary}",
            f"Home-page: {homepage}",
            "Author: The fem1d developers",
            f"Author-email: {contact}",
            "Keywords: finite element,stiffness matrix,Eigen,teaching",
            "Classifier: Environment :: Console",
            "Classifier: Intended Audience :: Education",
            "Classifier: Programming Language :: C++",
            "Classifier: Topic :: Scientific/Engineering",
            "License-Expression: MIT",
            "Requires-Python: >=3.8",
            *(f"License-File: {file}" for file in files),
            "Description-Content-Type: text/markdown",
            "",
            f"# fem1d {version}, a wheel for pip",
            readme(),
        ]
        (info / "METADATA").write_text("\n".join(metadata))
        tags = [f"Tag: py3-none-{tag}" for tag in platforms.split(".")]
        lines = ["Wheel-Version: 1.0", "Generator: scripts/release", "Root-Is-Purelib: false"]
        (info / "WHEEL").write_text("\n".join(lines + tags) + "\n")
        pack = [sys.executable, "-m", "wheel", "pack", wheel, "-d", out_dir]
        subprocess.run(pack, check=True, stdout=subprocess.DEVNULL)


usage = "usage: python3 scripts/lib/wheel.py ARCHIVE OUT_DIR PLATFORMS"
if sys.argv[1:2] in (["-h"], ["--help"]):
    sys.exit(print(f"{usage}\n\n{__doc__}"))
if len(sys.argv) != 4:
    sys.exit(usage)
if not Path(sys.argv[1]).is_file():
    sys.exit(f"wheel.py: no archive {sys.argv[1]}")
main(Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3])
