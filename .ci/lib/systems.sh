# shellcheck shell=bash
# Systems a CI stage makes and ends, sourced after ci.sh: each is undone when the stage
# ends, by a cleanup registered when it was made.
#
# new_debian SUITE [PACKAGE,...] makes a fresh, minimal Debian SUITE in $debian_root (see
#   debian_root_new in scripts/lib.sh); in_debian COMMAND runs a shell command as root in
#   it; drop_debian ends its processes, unmounts and deletes it.
# new_wine NAME makes and boots a Wine prefix of the stage's own, exported as WINEPREFIX
#   (the stage's subshell keeps it from the next stage); drop_wine ends it and fails if any
#   of its processes is left.

# shellcheck source=.ci/lib/names.sh
source .ci/lib/names.sh
debian_root=""

new_debian() {
  debian_root=$scratch/debian-$1
  at_exit "debian_root_drop '$debian_root'"
  debian_root_new "$1" "$debian_root" "${2-}" || fail "no Debian $1"
}

in_debian() {
  debian_root_run "$debian_root" "$1"
}

drop_debian() {
  debian_root_drop "$debian_root" || fail "$debian_root is still mounted"
  # shellcheck source=.ci/lib/names.sh
source .ci/lib/names.sh
debian_root=""
}

new_wine() {
  at_exit "wine_stop '$scratch/$1'"
  wine_start "$scratch/$1" || fail "no Wine prefix"
  export WINEPREFIX=$scratch/$1 WINEDEBUG=-all
}

drop_wine() {
  wine_stop "$WINEPREFIX" || fail "Wine is still running in $WINEPREFIX"
  unset WINEPREFIX WINEDEBUG
}
