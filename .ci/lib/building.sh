# shellcheck shell=bash
# BUILDING.md followed in a fresh Debian system, for the stages debian-12 and debian-13;
# sourced after checks.sh.
#
# building_hook: a HOOK of in_debian_system that follows BUILDING.md from its top in the
#   clone that clone_hook makes, as a user with sudo would: the commands of its first block
#   (what to install), then of its second (the presets release and test, the suite run),
#   with their output in the system's /tmp/building.log. building_checked LOG: that log,
#   copied out, shows the whole suite passed, none skipped.
# shellcheck source=.ci/lib/names.sh
source .ci/lib/names.sh

# clone_hook: a HOOK of in_debian_system that clones this repository into the system, at
# the path with a space that clone_path prints, as a user would.
clone_path() {
  echo "/root/fem 1d"
}
clone_hook() {
  local path
  path=$(sh_quoted "$(clone_path)")
  # shellcheck disable=SC2016 # $1 is the hook's
  printf 'git clone -q%s "$1"%s' "$(sh_quoted "file://$PWD")" "${path# }"
}

# sh_block FILE N: the commands of the Nth block of shell commands (```sh) of the Markdown
# FILE.
sh_block() {
  awk -v n="$2" '/^```sh$/ && ++i == n { on = 1; next } on && /^```$/ { exit } on' "$1"
}

building_hook() {
  local install build
  install=$(sh_block BUILDING.md 1)
  build=$(sh_block BUILDING.md 2)
  [ -n "$install" ] || fail "BUILDING.md has no block of shell commands"
  [ -n "$build" ] || fail "BUILDING.md has not two blocks of shell commands"
  in_system "apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends sudo >/dev/null
    cd '$(clone_path)'
    { $install
      $build
    } >/tmp/building.log 2>&1 || { tail -n 40 /tmp/building.log; exit 1; }"
}

building_checked() {
  grep -q '^100% tests passed' "$1" || fail "BUILDING.md's first blocks did not pass the suite:"$'\n'"$(tail -n 40 "$1")"
  ! grep -q '(Skipped)' "$1" || fail "BUILDING.md's first blocks skipped tests"
  echo "BUILDING.md, followed from its top in a fresh system: $(grep '^100% tests passed' "$1")"
}
