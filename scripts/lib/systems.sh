# shellcheck shell=bash
# Wine prefixes, fresh Debian systems and the work folders that hold them; sourced after
# project.sh and packages.sh.
#
# wine_loader: Wine's loader, off PATH on Debian. wine_start PREFIX boots a new prefix
#   with its server kept up; run in it with WINEPREFIX=PREFIX WINEDEBUG=-all and the same
#   TMPDIR, where the server has its socket (else Wine starts a second server). wine_stop
#   PREFIX ends its processes, fails if any is left, and deletes it.
# The Debian systems are made by mmdebstrap from apt's own archive, in its unshare mode:
# their mounts and processes end with mmdebstrap however it ends, SIGKILL included. They
# need root (or sudo) and the network to that archive.
# debian_system SUITE TARBALL [PACKAGE,...]: a minimal SUITE with those packages, as TARBALL.
# in_debian_system TARBALL HOOK...: TARBALL unpacked into a fresh folder with /proc, /sys and
#   /dev, each shell command HOOK run here in turn with the folder as $1 (a failing one
#   fails it), then deleted. in_system COMMAND: a HOOK that runs the bash COMMAND as root
#   inside, with a clean environment. sh_quoted WORD...: each quoted for a HOOK.
# mmdebstrap_run ARG...: mmdebstrap in unshare mode as root, with TMPDIR and
#   SOURCE_DATE_EPOCH. debian_mirror: the archive's address; apt_sources: each address and
#   suite of apt's sources.
# work_folder KIND: a new temporary folder, which its run holds (exec 8<"$folder"; flock 8)
#   and points TMPDIR into. work_folder_drop FOLDER deletes it; sweep_work_folders KIND
#   deletes those of KIND that no run holds, left by a killed run.

# shellcheck disable=SC2034 # used by the scripts that source this
wine_loader=/usr/lib/wine/wine64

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
  [ ! -e "$1" ] || fail "wine_start: $1 exists already"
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
  [ -z "$left" ] || fail "wine_stop: processes of the prefix $1 are still running:"$'\n'"$left"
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

work_folder() {
  mktemp -d -t "fem1d-$1.XXXXXX"
}

work_folder_drop() {
  as_root rm -rf "$1"
}

sweep_work_folders() {
  local folder
  for folder in "${TMPDIR:-/tmp}/fem1d-$1."*; do
    [ -d "$folder" ] || continue
    # Held by a run, or just made by one that has not taken it yet.
    flock -n "$folder" true 2>/dev/null || continue
    [ -n "$(find "$folder" -maxdepth 0 -mmin +1)" ] || continue
    echo "Removing $folder, which a run of $1 that was stopped left behind" >&2
    work_folder_drop "$folder" || true
  done
}

debian_system() {
  local mirror at=$SECONDS
  ensure_packages mmdebstrap
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || fail "debian_system: no Debian archive found in apt's sources"
  if ! mmdebstrap_run --verbose --variant=minbase --format=tar ${3:+"--include=$3"} \
    "$1" "$2" "$mirror" >"$2.log" 2>&1; then
    grep -E '^(E|W):|^Err|^Ign' "$2.log" | tail -n 30 >&2
    fail "debian_system: mmdebstrap $1 failed"
  fi
  rm -f "$2.log"
  echo "a Debian $1 system: $((SECONDS - at)) s" >&2
}

in_debian_system() {
  local hook hooks=()
  for hook in "${@:2}"; do
    hooks+=("--customize-hook=$hook")
  done
  # The system's device files are mmdebstrap's own, made afresh.
  mmdebstrap_run --quiet --variant=custom --skip=update \
    --setup-hook="mmtarfilter --path-exclude='/dev/*' <$(sh_quoted "$1") | tar -C \"\$1\" -x" \
    "${hooks[@]}" '' /dev/null || fail "in_debian_system: mmdebstrap or a hook failed (above)"
}

mmdebstrap_run() {
  (
    # mmdebstrap numbers the files it hands to apt itself: one the caller holds open (a lock)
    # can take that number, and apt then fails.
    for fd in 3 4 5 6 7 8 9; do
      eval "exec $fd>&-"
    done
    as_root env TMPDIR="${TMPDIR:-/tmp}" ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} mmdebstrap --mode=unshare --aptopt="Acquire::Retries 3" "$@"
  )
}

in_system() {
  # shellcheck disable=SC2016 # $1 is the hook's
  printf 'chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive'
  sh_quoted bash -euo pipefail -c "$1"
}

# sh_quoted WORD...: the WORDs, each quoted for sh (mmdebstrap runs hooks with it), a space
# before each.
sh_quoted() {
  local word quote="'\\''"
  for word; do
    printf " '%s'" "${word//\'/$quote}"
  done
}
