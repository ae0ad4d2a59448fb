# shellcheck shell=bash
# The helpers of the project's scripts, bench/, docs/figure and CI; sourced, never run.
#
# Packages and locales
#
# ensure_packages NAME... installs the Debian packages among NAME... that are missing. It
# installs them as root, or through sudo, and otherwise stops with a message naming them.
# Where all are present it installs nothing and needs no network. On other systems it
# installs nothing and says what to install there.
#
# ensure_locale NAME makes the locale NAME (for instance de_DE.UTF-8) available on Debian,
# in the same way, with glibc's translated messages (libc-l10n).
#
# build_packages, test_packages, wasm_packages and browser_packages are the Debian packages
# that build fem1d, that build and run its tests, that build fem1d.wasm and its page, and the
# browsers that run the page.
#
# release_cmake_archive is the CMake archive a release is built with unless it names
# another, beside the project (in ../shared), relative to the project's root.
#
# wine_loader is Wine's loader, which Debian keeps off PATH.
#
# ensure_big_endian_locale NAME ROOT makes the locale NAME, in big-endian byte order, in the
# target root ROOT of a big-endian CPU run under qemu-user -L ROOT (/usr/s390x-linux-gnu):
# locale files are in the byte order of the CPU that reads them, and qemu looks in ROOT
# first.
#
# Paths, options and builds
#
# from_caller PATH prints PATH as an absolute path, read relative to the directory the
# user ran the script from: call it before the script changes directory.
#
# cpu_count prints the number of processors, for parallel builds.
#
# usage SCRIPT prints the comment at the top of SCRIPT, which says how to use it.
# refuse_option SCRIPT OPTION says that SCRIPT has no option OPTION and stops with status 2.
# no_options SCRIPT ARG... prints SCRIPT's usage and ends if an ARG is -h or --help, and
# refuses any other ARG that starts with "-": for the scripts that take no options.
#
# linux_targets prints the Linux targets of a release, from scripts/linux-targets: a line
# each, "TRIPLET PRESET DEBIAN_ARCH QEMU CPU CROSS_LIBC".
#
# project_version, project_homepage and project_contact print the version, the home and the
# address for problems that CMakeLists.txt gives the project.
#
# build_preset PRESET [BUILD_DIR [CMAKE_OPTION...]] configures and builds the CMake preset
# PRESET from the current directory, in the preset's own folder or in BUILD_DIR (there as
# Release, for generators with several configurations).
#
# Wine
#
# wine_start PREFIX makes and boots a Wine prefix in the folder PREFIX, which must not
# exist, with its server kept up; wine_stop PREFIX ends its server and processes, fails if
# any of its processes is left, and deletes it. Other prefixes are not touched. Run a
# program in it with: WINEPREFIX=PREFIX WINEDEBUG=-all /usr/lib/wine/wine64 PROGRAM.
#
# Fresh Debian systems, with debootstrap, from the Debian archive that apt uses here. All of
# it needs root (or sudo) and the network to that archive.
#
# debian_root_new SUITE DIR [PACKAGE,...] makes a minimal Debian SUITE (bullseye,
#   bookworm, trixie...) in DIR, which must not exist yet, with those packages added and
#   with /proc and /dev mounted in it.
# debian_root_run DIR COMMAND runs the shell command COMMAND as root in DIR, with a clean
#   environment; the variables named in DEBIAN_ROOT_PASS are passed on too.
# debian_root_drop DIR ends the processes running in DIR, unmounts what is mounted at or
#   below it and deletes it; a folder that still has a mount below it is left in place,
#   and that is an error.
# debian_mirror prints the archive's address, read from apt's own sources.
# apt_sources prints each address and suite of apt's sources, one pair a line.
#
# own_mounts COMMAND [ARG...], run as root, runs COMMAND again (a script passes itself)
#   in a mount namespace of its own, unless it runs in one already: what it mounts, in the
#   Debian roots it makes, is private to it and ends with its last process, however it
#   ends, SIGKILL included. Not as root it does nothing; the roots' mounts then live on the
#   machine's own table, and are undone by debian_root_drop.
# work_folder KIND makes a temporary folder named after KIND and prints it; the caller holds
#   it with `exec 8<"$folder"; flock 8` while it works. sweep_work_folders KIND removes the
#   folders of KIND that no run holds, which a run that was killed left, with whatever is
#   mounted below them.
# mounted_under DIR prints the mount points at or below DIR, deepest first.

from_caller() {
  case $1 in
  /*) printf '%s\n' "$1" ;;
  *) printf '%s/%s\n' "$PWD" "$1" ;;
  esac
}

usage() {
  awk 'NR == 1 && /^#!/ { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}

refuse_option() {
  local name
  name=$(basename "$(dirname "$1")")/$(basename "$1")
  echo "$name: unknown option '$2'; see $name --help" >&2
  exit 2
}

no_options() {
  local script=$1 arg
  shift
  for arg in "$@"; do
    case $arg in
    -h | --help)
      usage "$script"
      exit 0
      ;;
    -*) refuse_option "$script" "$arg" ;;
    esac
  done
}

project_version() {
  sed -n 's/^project(fem1d VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt
}

linux_targets() {
  sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$(dirname "${BASH_SOURCE[0]}")/linux-targets"
}

project_homepage() {
  sed -n 's/^project(fem1d .* HOMEPAGE_URL "\([^"]*\)".*/\1/p' CMakeLists.txt
}

project_contact() {
  sed -n 's/^set(FEM1D_CONTACT "\([^"]*\)")$/\1/p' CMakeLists.txt
}

build_preset() {
  local preset=$1 dir=${2-}
  shift
  [ $# -eq 0 ] || shift
  if [ -n "$dir" ]; then
    cmake --preset "$preset" -B "$dir" "$@"
    cmake --build "$dir" --config Release -j "$(cpu_count)"
  else
    cmake --preset "$preset" "$@"
    cmake --build --preset "$preset" -j "$(cpu_count)"
  fi
}

cpu_count() {
  getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}

# as_root COMMAND...: runs COMMAND as root, through sudo when needed; fails with status
# 127 when neither is possible.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    return 127
  fi
}

# other_names SYSTEM NAME...: the Debian packages NAME... as named on Fedora or in Homebrew.
other_names() {
  local system=$1 package names=()
  shift
  for package in "$@"; do
    case "$system:$package" in
    fedora:g++) names+=(gcc-c++) ;;
    fedora:libeigen3-dev) names+=(eigen3-devel) ;;
    fedora:libgtest-dev) names+=(gtest-devel) ;;
    homebrew:g++ | homebrew:make) ;; # Xcode's command line tools bring a compiler and make
    homebrew:libeigen3-dev) names+=(eigen) ;;
    homebrew:libgtest-dev) names+=(googletest) ;;
    *) names+=("$package") ;;
    esac
  done
  echo "${names[*]-}"
}

ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    {
      echo "fem1d: not a Debian system, so nothing is installed here. What is needed:"
      echo "  Debian, Ubuntu:  sudo apt-get install $*"
      echo "  Fedora:          sudo dnf install $(other_names fedora "$@")"
      echo "  macOS:           brew install $(other_names homebrew "$@"), with Xcode's command line tools"
    } >&2
    return 0
  fi

  local missing=() package
  for package in "$@"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing missing Debian packages: ${missing[*]}" >&2
  if ! as_root apt-get update -q >&2 ||
    ! as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}" >&2; then
    echo "fem1d: could not install the Debian packages: ${missing[*]}" >&2
    echo "Install them as root with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

# shellcheck disable=SC2034 # used by the scripts that source this
build_packages=(cmake make g++ libeigen3-dev)
# shellcheck disable=SC2034 # used by the scripts that source this
test_packages=("${build_packages[@]}" libgtest-dev)
# shellcheck disable=SC2034 # used by the scripts that source this
wasm_packages=(clang lld llvm wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
  libclang-rt-14-dev-wasm32 binaryen nodejs mandoc)
# shellcheck disable=SC2034 # used by the scripts that source this
browser_packages=(chromium-headless-shell firefox-esr)
# shellcheck disable=SC2034 # used by the scripts that source this
release_cmake_archive=../shared/cmake/cmake-3.22.1-x86_64.tar.xz
wine_loader=/usr/lib/wine/wine64

# ensure_npm: npm, which installs the pinned packages of tests/web, from Debian's package
# npm, unless an npm is already on PATH (one that came with a Node of its own, say).
ensure_npm() {
  command -v npm >/dev/null 2>&1 || ensure_packages npm
}

# glibc_locale_name NAME: the folder name glibc gives the locale NAME: de_DE.utf8 for
# de_DE.UTF-8.
glibc_locale_name() {
  echo "${1%%.*}.$(tr -d -- '-' <<<"${1#*.}" | tr '[:upper:]' '[:lower:]')"
}

# locale_listed NAME: the locale NAME is one that `locale -a` lists.
locale_listed() {
  locale -a 2>/dev/null | grep -ixF -e "$1" -e "$(glibc_locale_name "$1")" >/dev/null
}

ensure_locale() {
  local name=$1
  if ! command -v dpkg-query >/dev/null 2>&1; then
    locale_listed "$name" ||
      echo "fem1d: the tests need the locale $name, which this system does not list; install it." >&2
    return 0
  fi
  ensure_packages locales libc-l10n
  locale_listed "$name" && return 0
  echo "Generating the locale $name" >&2
  if ! as_root localedef -i "${name%%.*}" -f "${name#*.}" "$name" >&2 || ! locale_listed "$name"; then
    echo "fem1d: could not generate the locale $name." >&2
    echo "Generate it as root with: localedef -i ${name%%.*} -f ${name#*.} $name" >&2
    exit 1
  fi
}

ensure_big_endian_locale() {
  local name=$1 root=$2 dir
  dir=$root/usr/lib/locale/$(glibc_locale_name "$name")
  [ -f "$dir/LC_NUMERIC" ] && return 0
  ensure_packages locales
  echo "Generating the big-endian locale $name in $root" >&2
  if ! as_root mkdir -p "$dir" ||
    ! as_root localedef --big-endian --no-archive -i "${name%%.*}" -f "${name#*.}" "$dir" >&2; then
    echo "fem1d: could not generate the locale $name in $root." >&2
    exit 1
  fi
}

# wine_processes PREFIX: the processes of the Wine prefix PREFIX, found by their WINEPREFIX.
wine_processes() {
  local pid
  for pid in $(pgrep -r R,S,D,T,t,W,I -f 'wineserver|wine64|wine-preloader|\.exe' || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$1"; then
      echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
    fi
  done
}

wine_start() {
  [ ! -e "$1" ] || {
    echo "wine_start: $1 exists already" >&2
    return 1
  }
  ensure_packages wine64 procps
  mkdir -p "$1"
  WINEPREFIX=$1 WINEDEBUG=-all /usr/lib/wine/wineserver -p
  WINEPREFIX=$1 WINEDEBUG=-all "$wine_loader" wineboot --init >/dev/null 2>&1
}

wine_stop() {
  local left
  [ -d "$1" ] || return 0
  WINEPREFIX=$1 /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 /usr/lib/wine/wineserver -w 2>/dev/null || true
  left=$(wine_processes "$1")
  if [ -n "$left" ]; then
    echo "wine_stop: processes of the prefix $1 are still running:"$'\n'"$left" >&2
    return 1
  fi
  rm -rf "$1"
}

apt_sources() {
  local file
  for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '/^URIs:/ { uri = $2 } /^$/ { uri = "" }
      /^Suites:/ { for (i = 2; i <= NF; i++) if (uri != "") print uri, $i }
      $1 ~ /^deb(-src)?$/ { line = $0; sub(/\[[^]]*\]/, "", line); split(line, f); print f[2], f[3] }' "$file"
  done
}

debian_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  apt_sources | awk -v suite="$codename" '$2 == suite { print $1; exit }'
}

own_mounts() {
  [ "$(id -u)" -eq 0 ] && [ -z "${FEM1D_OWN_MOUNTS-}" ] || return 0
  exec env FEM1D_OWN_MOUNTS=1 unshare --mount --propagation private -- "$@"
}

work_folder() {
  mktemp -d -t "fem1d-$1.XXXXXX"
}

sweep_work_folders() {
  local folder root
  for folder in "${TMPDIR:-/tmp}/fem1d-$1."*; do
    [ -d "$folder" ] || continue
    # Held by a run, or just made by one that has not taken it yet.
    flock -n "$folder" true 2>/dev/null || continue
    [ -n "$(find "$folder" -maxdepth 0 -mmin +1)" ] || continue
    echo "Removing $folder, which a run of $1 that was stopped left behind" >&2
    for root in "$folder"/*/; do
      end_processes_in "${root%/}"
    done
    unmount_all "$folder"
    if [ -n "$(mounted_under "$folder")" ]; then
      echo "$folder is still mounted, so it is left in place" >&2
      continue
    fi
    as_root rm -rf "$folder"
  done
}

mounted_under() {
  awk -v dir="$1" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# end_processes_in ROOT: ends the processes whose root folder is ROOT, and waits for them.
end_processes_in() {
  local proc pids=()
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$1" ]; then
      pids+=("${proc#/proc/}")
    fi
  done
  [ ${#pids[@]} -eq 0 ] && return 0
  as_root kill "${pids[@]}" 2>/dev/null || true
  sleep 1
  as_root kill -9 "${pids[@]}" 2>/dev/null || true
}

# unmount_all ROOT: unmounts everything mounted at or below ROOT, deepest first; what is
# busy is detached.
unmount_all() {
  local point
  while read -r point; do
    [ -n "$point" ] || continue
    as_root umount "$point" 2>/dev/null || as_root umount -l "$point" || true
  done <<<"$(mounted_under "$1")"
}

debian_root_new() {
  local suite=$1 dir=$2 include=() mirror log at=$SECONDS
  [ -z "${3-}" ] || include=("--include=$3")
  [ ! -e "$dir" ] || {
    echo "debian_root_new: $dir exists already" >&2
    return 1
  }
  ensure_packages debootstrap
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || {
    echo "debian_root_new: no Debian archive found in apt's sources" >&2
    return 1
  }
  log=$(mktemp)
  if ! as_root debootstrap --variant=minbase "${include[@]}" "$suite" "$dir" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "debian_root_new: debootstrap $suite failed" >&2
    return 1
  fi
  rm -f "$log"
  echo "debootstrap $suite: $((SECONDS - at)) s" >&2
  as_root cp /etc/resolv.conf "$dir/etc/resolv.conf"
  as_root mount -t proc proc "$dir/proc"
  as_root mount --rbind /dev "$dir/dev"
  as_root mount --make-rslave "$dir/dev"
}

debian_root_run() {
  local dir=$1 name pass=()
  for name in ${DEBIAN_ROOT_PASS-}; do
    pass+=("$name=${!name}")
  done
  as_root chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive "${pass[@]}" bash -euo pipefail -c "$2"
}

debian_root_drop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  end_processes_in "$dir"
  unmount_all "$dir"
  if [ -n "$(mounted_under "$dir")" ]; then
    echo "debian_root_drop: $dir is still mounted, so it is left in place:" >&2
    mounted_under "$dir" >&2
    return 1
  fi
  as_root rm -rf "$dir"
}
