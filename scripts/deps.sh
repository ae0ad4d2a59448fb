# Sourced by the scripts beside it: ensure_packages NAME... installs the Debian
# packages among NAME... that are missing. It installs them as root, or through sudo,
# and otherwise stops with a message naming them. Where all are present it installs
# nothing and needs no network.

ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "fem1d: not a Debian system; make sure these (or their equivalents) are installed: $*" >&2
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
