# shellcheck shell=bash
# Sourced by the project's scripts.
#
# ensure_packages NAME... installs the Debian packages among NAME... that are missing. It
# installs them as root, or through sudo, and otherwise stops with a message naming them.
# Where all are present it installs nothing and needs no network. On other systems it
# installs nothing and says what to install there.
#
# ensure_locale NAME makes the locale NAME (for instance de_DE.UTF-8) available on Debian,
# in the same way.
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

# The locale's name as `locale -a` lists it on glibc: de_DE.utf8 for de_DE.UTF-8.
locale_listed() {
  local name=$1 codeset
  codeset=${name#*.}
  codeset=$(tr -d -- '-' <<<"$codeset" | tr '[:upper:]' '[:lower:]')
  locale -a 2>/dev/null | grep -ixF -e "$name" -e "${name%%.*}.$codeset" >/dev/null
}

ensure_locale() {
  local name=$1
  locale_listed "$name" && return 0
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "fem1d: the tests need the locale $name, which this system does not list; install it." >&2
    return 0
  fi
  ensure_packages locales
  echo "Generating the locale $name" >&2
  if ! as_root localedef -i "${name%%.*}" -f "${name#*.}" "$name" >&2 || ! locale_listed "$name"; then
    echo "fem1d: could not generate the locale $name." >&2
    echo "Generate it as root with: localedef -i ${name%%.*} -f ${name#*.} $name" >&2
    exit 1
  fi
}
