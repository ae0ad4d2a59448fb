# shellcheck shell=bash
# Wine prefixes, fresh Debian systems and qemu-user; sourced after project.sh.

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
# inside: a hook's command for what follows it to run as root inside, in a clean environment.
# shellcheck disable=SC2016 # $1 is the hook's
inside='chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root'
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
