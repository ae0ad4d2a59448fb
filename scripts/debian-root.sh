# shellcheck shell=bash
# Sourced by scripts/release and CI, after deps.sh: fresh, minimal Debian systems in a
# folder, made with debootstrap from the Debian archive that apt uses on this machine.
# All of it needs root (or sudo) and the network to that archive.
#
# debian_root_new SUITE DIR [PACKAGE,...] makes a Debian SUITE (bullseye, bookworm,
#   trixie...) in DIR, which must not exist yet, with those packages added and with /proc
#   and /dev mounted in it.
# debian_root_run DIR COMMAND runs the shell command COMMAND as root in DIR, with a clean
#   environment; the variables named in DEBIAN_ROOT_PASS are passed on too.
# debian_root_drop DIR ends the processes running in DIR, unmounts what is mounted at or
#   below it and deletes it; a folder that still has a mount below it is left in place,
#   and that is an error.
# debian_mirror prints the archive's address, read from apt's own sources.
# mounted_under DIR prints the mount points at or below DIR, deepest first.

debian_mirror() {
  local codename file
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$codename" '
      /^URIs:/ { uri = $2 } /^$/ { uri = "" }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite && uri != "") print uri }
      $1 == "deb" && $2 !~ /^\[/ && $3 == suite { print $2 }' "$file"
  done | sed -n 1p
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
