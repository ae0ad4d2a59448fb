# shellcheck shell=bash
# Sourced first by every script of the project: strict mode, root (the project's folder),
# me (the script's name in its messages) and the helpers below.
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
project_summary() { sed -n 's/.* DESCRIPTION "\([^"]*\)"$/\1/p' "$root/CMakeLists.txt"; }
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

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# ensure_packages NAME...: the Debian packages missing installed, as root or through sudo,
# waiting up to 10 minutes for dpkg's lock and apt's (an unattended upgrade, say; apt-get
# update does not wait for its own), one script at a time (a lock on this file). Elsewhere
# than Debian it says what to install.
ensure_packages() {
  command -v dpkg-query >/dev/null ||
    { echo "fem1d: not a Debian system; install what Debian calls: $*" >&2 && return 0; }
  local missing lock update tries=0
  exec {lock}<"$root/scripts/lib/project.sh"
  flock "$lock"
  mapfile -t missing < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null |
    sed -n 's/^installed //p' |
    sort | comm -13 - <(printf '%s\n' "$@" | sort -u))
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}" >&2
    while ! update=$(as_root apt-get update -q 2>&1); do
      grep -q 'Could not get lock' <<<"$update" && ((++tries < 60)) ||
        fail "apt-get update failed:"$'\n'"$update"
      echo "Waiting for apt's lists, which another process holds" >&2 && sleep 10
    done
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
      --no-install-recommends "${missing[@]}" >&2 ||
      fail "could not install the Debian packages: ${missing[*]}"
  fi
  exec {lock}<&-
}
build_packages=(cmake make g++ libeigen3-dev)
test_packages=("${build_packages[@]}" libgtest-dev locales libc-l10n)
wasm_packages=(clang lld llvm wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
  libclang-rt-14-dev-wasm32 binaryen nodejs mandoc)
# What scripts/build-all needs, but npm and another CPU's cross compiler.
release_packages=("${build_packages[@]}" "${wasm_packages[@]}" file dpkg-dev git python3-wheel
  g++-mingw-w64-x86-64-posix)
libcxx_packages=(clang libc++-dev libc++abi-dev googletest)
browser_packages=(chromium-headless-shell firefox-esr)
ensure_npm() { command -v npm >/dev/null || ensure_packages npm; }

# ensure_locale: de_DE.UTF-8, which the suite's locale cases need, generated.
ensure_locale() {
  local lock
  command -v dpkg-query >/dev/null || return 0
  exec {lock}<"$root/scripts/lib/project.sh"
  flock "$lock"
  if ! locale -a | grep -x de_DE.utf8 >/dev/null; then
    echo "Generating the locale de_DE.UTF-8" >&2
    as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 >&2 ||
      fail "could not generate the locale de_DE.UTF-8"
  fi
  exec {lock}<&-
}
# on_cpu FILE QEMU CPU [QEMU_OPTION...]: FILE, a script that runs its arguments under
# qemu-QEMU on CPU, less a property this qemu lacks (with a word) and the features it cannot
# emulate, which qemu names when it fails to start /bin/true.
on_cpu() {
  local message property features cpu=$3
  while
    message=$("qemu-$2" -cpu "$cpu" /bin/true 2>&1 >/dev/null || true)
    property=$(sed -n "s/.*Property '[^']*\.\([^'.]*\)' not found.*/\1/p" <<<"$message") &&
      [ -n "$property" ]
  do
    [[ $cpu == *",$property="* ]] || fail "qemu-$2: $message"
    cpu=$(tr , '\n' <<<"$cpu" | grep -v "^$property=" | paste -sd ,) &&
      echo "qemu-$2 has no $property: -cpu $cpu" >&2
  done
  features=$(sed -n 's/.*features requested in the CPU model are not available[^:]*: //p' \
    <<<"$message")
  # shellcheck disable=SC2086 # one word a feature
  [ -z "$features" ] || cpu+=$(printf ',%s=off' $features)
  printf '#!/bin/sh\nexec qemu-%s -cpu %s %s"$@"\n' "$2" "$cpu" "${*:4}${4:+ }" >"$1"
  chmod 0755 "$1"
}
