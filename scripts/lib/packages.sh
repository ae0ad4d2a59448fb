# shellcheck shell=bash
# Debian packages and locales, for the scripts and CI; sourced after project.sh.
#
# ensure_packages NAME...: the missing ones installed, as root or through sudo, waiting up
#   to 10 minutes for dpkg's lock; nothing is fetched when all are present. Elsewhere than
#   Debian it says what to install. build_packages, test_packages, wasm_packages,
#   libcxx_packages and browser_packages: what builds fem1d; builds and runs its tests;
#   builds fem1d.wasm and the page; builds the suite with clang++ and libc++; runs the page.
# ensure_npm: Debian's npm, unless an npm is on PATH.
# ensure_locale NAME (de_DE.UTF-8): the locale generated, with glibc's messages
#   (libc-l10n). ensure_big_endian_locale NAME ROOT: it, big-endian, in the target root of
#   a big-endian CPU that qemu-user -L ROOT reads first.
# as_root COMMAND...: COMMAND as root, through sudo if need be; status 127 if neither.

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

  local missing=() package lock
  exec {lock}<"$packages_file"
  flock "$lock"
  for package in "$@"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}" >&2
    # Another apt or dpkg (an unattended upgrade, say) is waited for, 10 minutes at most.
    if ! as_root apt-get -o DPkg::Lock::Timeout=600 update -q >&2 ||
      ! as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" >&2; then
      fail "could not install the Debian packages: ${missing[*]}; install them as root with: apt-get install ${missing[*]}"
    fi
  fi
  exec {lock}<&-
}

# Installs and locales are made one at a time, under a lock on this file, so that CI stages
# run side by side do not meet in apt or localedef.
packages_file=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/packages.sh

# shellcheck disable=SC2034 # used by the scripts that source this
{
  build_packages=(cmake make g++ libeigen3-dev)
  test_packages=("${build_packages[@]}" libgtest-dev)
  wasm_packages=(clang lld llvm wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
    libclang-rt-14-dev-wasm32 binaryen nodejs mandoc)
  libcxx_packages=(clang libc++-dev libc++abi-dev googletest)
  browser_packages=(chromium-headless-shell firefox-esr)
}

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
  local lock
  exec {lock}<"$packages_file"
  flock "$lock"
  if ! locale_listed "$name"; then
    echo "Generating the locale $name" >&2
    if ! as_root localedef -i "${name%%.*}" -f "${name#*.}" "$name" >&2 || ! locale_listed "$name"; then
      fail "could not generate the locale $name; generate it as root with: localedef -i ${name%%.*} -f ${name#*.} $name"
    fi
  fi
  exec {lock}<&-
}

ensure_big_endian_locale() {
  local name=$1 target=$2 dir lock
  dir=$target/usr/lib/locale/$(glibc_locale_name "$name")
  [ -f "$dir/LC_NUMERIC" ] && return 0
  ensure_packages locales
  exec {lock}<"$packages_file"
  flock "$lock"
  if [ ! -f "$dir/LC_NUMERIC" ]; then
    echo "Generating the big-endian locale $name in $target" >&2
    if ! as_root mkdir -p "$dir" ||
      ! as_root localedef --big-endian --no-archive -i "${name%%.*}" -f "${name#*.}" "$dir" >&2; then
      fail "could not generate the locale $name in $target"
    fi
  fi
  exec {lock}<&-
}

