# shellcheck shell=bash
# Wine prefixes, fresh Debian systems and the work folders that hold them, for
# scripts/release, scripts/with-wine and CI alike; sourced after project.sh and packages.sh.
#
# wine_loader is Wine's loader, which Debian keeps off PATH. wine_start PREFIX makes and
# boots a Wine prefix in the folder PREFIX, which must not exist, with its server kept up;
# wine_stop PREFIX ends its server and processes, fails if any of its processes is left,
# and deletes it. Other prefixes are not touched. Run a program in it with:
# WINEPREFIX=PREFIX WINEDEBUG=-all "$wine_loader" PROGRAM.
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
# rerun_with_own_mounts COMMAND [ARG...], run as root, runs COMMAND again (a script passes itself)
#   in a mount namespace of its own, unless this very process has made one already: what
#   it mounts, in the Debian roots it makes, is private to it and ends with its last
#   process, however it ends, SIGKILL included. A script it starts (CI's scripts/release)
#   makes one of its own again. Not as root it does nothing; the roots' mounts then live on
#   the machine's own table, and are undone by debian_root_drop.
# work_folder KIND makes a temporary folder named after KIND and prints it; the caller holds
#   it with `exec 8<"$folder"; flock 8` while it works. work_folder_drop FOLDER ends the
#   processes of the Debian roots in it, unmounts what is mounted below it and deletes it,
#   or fails, leaving it, if a mount is left. sweep_work_folders KIND drops the folders of
#   KIND that no run holds, which a run that was killed left.
# mounted_under DIR prints the mount points at or below DIR, deepest first.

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

rerun_with_own_mounts() {
  # The mark is the process's own: the same process after unshare, which keeps its PID,
  # goes on; a script it starts makes a namespace of its own again.
  [ "$(id -u)" -eq 0 ] && [ "${FEM1D_OWN_MOUNTS-}" != "$$" ] || return 0
  exec env FEM1D_OWN_MOUNTS=$$ unshare --mount --propagation private -- "$@"
}

work_folder() {
  mktemp -d -t "fem1d-$1.XXXXXX"
}

work_folder_drop() {
  local root
  for root in "$1"/*/; do
    end_processes_in "${root%/}"
  done
  unmount_all "$1"
  if [ -n "$(mounted_under "$1")" ]; then
    echo "$1 is still mounted, so it is left in place:" >&2
    mounted_under "$1" >&2
    return 1
  fi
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
  [ ! -e "$dir" ] || fail "debian_root_new: $dir exists already"
  ensure_packages debootstrap
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || fail "debian_root_new: no Debian archive found in apt's sources"
  log=$(mktemp)
  if ! as_root debootstrap --variant=minbase "${include[@]}" "$suite" "$dir" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    fail "debian_root_new: debootstrap $suite failed"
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
