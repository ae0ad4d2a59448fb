# shellcheck shell=bash
# Wine prefixes and fresh Debian systems; sourced after project.sh.

wine_loader=/usr/lib/wine/wine64
# wine_start PREFIX: a new prefix, booted, its server kept up (its socket is in TMPDIR).
wine_start() {
  ensure_packages wine64
  mkdir "$1"
  WINEPREFIX=$1 WINEDEBUG=-all /usr/lib/wine/wineserver -p
  WINEPREFIX=$1 WINEDEBUG=-all "$wine_loader" wineboot --init >/dev/null 2>&1
}
# wine_stop PREFIX: its processes ended, waited for, and the prefix deleted.
wine_stop() {
  [ -d "$1" ] || return 0
  WINEPREFIX=$1 /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 /usr/lib/wine/wineserver -w 2>/dev/null || true
  rm -rf "$1"
}

# debian_mirror: the archive that serves this system's own suite, as apt's sources give it.
debian_mirror() {
  # shellcheck disable=SC2016 # apt's field
  apt-get indextargets --no-release-info --format '$(REPO_URI)' \
    "Release: $(. /etc/os-release && echo "$VERSION_CODENAME")" | awk "NR == 1"
}

# mmdebstrap_run ARG...: mmdebstrap in its unshare mode, whose mounts and processes end with
# it however it ends, as root, with TMPDIR and SOURCE_DATE_EPOCH. It numbers the files it
# hands to apt itself, so the caller's open files (its locks) are closed first.
mmdebstrap_run() (
  for fd in 3 4 5 6 7 8 9; do eval "exec $fd>&-"; done
  as_root env TMPDIR="${TMPDIR:-/tmp}" ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} \
    mmdebstrap --mode=unshare --aptopt="Acquire::Retries 3" "$@"
)
# debian_system SUITE TARBALL [PACKAGE,...]: a minimal SUITE with those packages, as TARBALL,
# with apt's lists, so that a package can be installed without apt-get update.
debian_system() {
  ensure_packages mmdebstrap
  mmdebstrap_run --verbose --variant=minbase --format=tar --skip=cleanup/apt/lists \
    ${3:+"--include=$3"} "$1" "$2" "$(debian_mirror)" \
    >"$2.log" 2>&1 || { grep -E '^(E|W):|^Err' "$2.log" | tail -n 30 >&2 &&
      fail "mmdebstrap $1 failed"; }
  rm -f "$2.log"
}
# in_debian_system TARBALL HOOK...: TARBALL unpacked into a fresh folder, with mmdebstrap's
# own /proc, /sys and /dev, each shell command HOOK run here in turn with the folder as $1
# (a failing one fails it), then deleted.
in_debian_system() {
  local hook hooks=()
  for hook in "${@:2}"; do hooks+=("--customize-hook=$hook"); done
  mmdebstrap_run --quiet --variant=custom --skip=update \
    --setup-hook="mmtarfilter --path-exclude='/dev/*' <$(sh_quoted "$1") | tar -C \"\$1\" -x" \
    "${hooks[@]}" '' /dev/null || fail "in_debian_system: mmdebstrap or a hook failed (above)"
}
# in_system COMMAND: a HOOK that runs the bash COMMAND as root inside, in a clean environment.
in_system() {
  # shellcheck disable=SC2016 # $1 is the hook's
  printf 'chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root %s' \
    DEBIAN_FRONTEND=noninteractive
  sh_quoted bash -euo pipefail -c "$1"
}
# sh_quoted WORD...: each WORD quoted for sh, which runs the hooks, a space before each.
sh_quoted() {
  local word quote="'\\''"
  for word; do printf " '%s'" "${word//\'/$quote}"; done
}
