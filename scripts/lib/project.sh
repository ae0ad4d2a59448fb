# shellcheck shell=bash
# Sourced first by every script of the project: strict mode, root (the project's folder),
# me (the script's name in its messages), its options, the facts of CMakeLists.txt and the
# builds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
me=$(basename "$(dirname "$0")")/$(basename "$0")
# A command that stops a script under set -e says so, and where, in a function too.
set -o errtrace
trap 'err=$? && [[ $- != *e* ]] ||
  echo "$me: line $LINENO: \"$BASH_COMMAND\" failed with status $err" >&2' ERR

fail() { echo "$me: $*" >&2 && exit 1; }
misuse() { echo "$me: $*; see $me --help" >&2 && exit 2; }
usage() {
  awk 'NR == 1 && /^#!/ || /^# shellcheck / { next }
    /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}
refuse_option() { misuse "unknown option '$1'"; }
# no_options SCRIPT ARG...: the usage for -h or --help; any other option is refused.
no_options() {
  local script=$1 arg
  for arg in "${@:2}"; do
    case $arg in -h | --help) usage "$script" && exit 0 ;; -*) refuse_option "$arg" ;; esac
  done
}
from_caller() { [[ $1 == /* ]] && echo "$1" || echo "$PWD/$1"; }
cpu_count() { nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2; }

# As CMakeLists.txt gives them.
project_version() { sed -n 's/^project(fem1d VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt"; }
project_homepage() { sed -n 's/.* HOMEPAGE_URL "\([^"]*\)".*/\1/p' "$root/CMakeLists.txt"; }
project_contact() { sed -n 's/^set(FEM1D_CONTACT "\([^"]*\)")$/\1/p' "$root/CMakeLists.txt"; }
# linux_targets: scripts/linux-targets, a line each: "TRIPLET DEBIAN_ARCH QEMU CPU PYTHON".
linux_targets() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$root/scripts/linux-targets"; }
# wheel_platforms MACHINE: the platform tags of the Linux wheel for the CPU Python calls
# MACHINE, as its file name joins them (BUILDING.md, "Wheels", says why these).
wheel_platforms() { echo "manylinux_2_17_$1.musllinux_1_1_$1"; }

# build_preset PRESET [BUILD_DIR [CMAKE_OPTION...]]: PRESET configured and built, in its own
# folder or BUILD_DIR.
build_preset() {
  local preset=$1 dir=${2-}
  shift $(($# < 2 ? $# : 2))
  cmake --preset "$preset" ${dir:+-B "$dir"} "$@"
  cmake --build "${dir:-build/$preset}" --config Release -j "$(cpu_count)"
}
run_tests() { ctest --test-dir "$1" -C Release --output-on-failure --no-tests=error "${@:2}"; }
# optimised DIR: DIR's compile commands show main.cpp compiled with a last -O that is not -O0.
optimised() {
  local level
  level=$(grep -F '"command":' "$1/compile_commands.json" | grep -F /main.cpp |
    grep -o -- ' -O[0-9a-z]*' | tail -n 1) || true
  [[ $level =~ ^\ -O([1-3sz]|fast)?$ ]] ||
    fail "$1 compiled main.cpp without optimisation (${level:-no -O option})"
}

# The commit's time, UTC, the C locale and umask 022: what a release's bytes may depend on.
release_settings() {
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
  export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
  umask 022
}
