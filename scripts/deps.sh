# shellcheck shell=bash
# Sourced by the scripts beside it: ensure_packages NAME... installs the Debian
# packages among NAME... that are missing. It installs them as root, or through sudo,
# and otherwise stops with a message naming them. Where all are present it installs
# nothing and needs no network. On other systems it installs nothing and says what to
# install there.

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

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      echo "fem1d: missing Debian packages: ${missing[*]}" >&2
      echo "Install them as root with: apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi

  echo "Installing missing Debian packages: ${missing[*]}" >&2
  if ! "${as_root[@]}" apt-get update -q >&2 ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}" >&2; then
    echo "fem1d: could not install: ${missing[*]}" >&2
    echo "Install them as root with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
}
