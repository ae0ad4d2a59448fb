# shellcheck shell=bash
# What every script of the project needs, sourced, never run; nothing here installs anything.
#
# me: the script's name in its messages; fail MESSAGE stops with "me: MESSAGE", status 1;
#   misuse MESSAGE adds "see me --help", status 2. usage SCRIPT: the comment at its top.
#   no_options SCRIPT ARG...: the usage for -h or --help; any other option is refused.
# from_caller PATH: PATH made absolute from where the user ran the script.
# project_version, project_summary (its one line), project_homepage, project_contact: as
#   CMakeLists.txt gives them.
# linux_targets: scripts/linux-targets, a line each: "TRIPLET DEBIAN_ARCH QEMU CPU", built
#   in the Debian release build_suite.
# build_preset PRESET [BUILD_DIR [CMAKE_OPTION...]]: PRESET configured and built, in its own
#   folder or BUILD_DIR. optimised DIR: DIR compiled main.cpp with optimisation (its last -O
#   is not -O0), which its compile commands show.
# build_record SYSTEM FILES [PACKAGE...]: a build's record as JSON: the system, its Debian
#   release and CPUs, the FILES it made, and each installed package (or PACKAGE pattern)
#   with its version and sources, Built-Using's included.
# release_settings: the commit's time as SOURCE_DATE_EPOCH (unless set), UTC, the C locale,
#   umask 022. run_tests DIR [CTEST_OPTION...]: DIR's tests, as the test presets run them.
# on_cpu FILE QEMU CPU [QEMU_OPTION...]: FILE, a script that runs its arguments under
#   qemu-QEMU on CPU, less the properties this qemu lacks and the features it cannot emulate.

# A script is named by its folder and its own name, as scripts/test.
me=$(basename "$(dirname "$0")")/$(basename "$0")

# A command that stops a script under set -e says so, and where, in a function too; one
# that stops nothing (in a command substitution, where set -e is off) says nothing.
on_error() {
  local status=$?
  [[ $- != *e* ]] || echo "$me: line $1: the command \"$2\" failed with status $status" >&2
}
set -o errtrace
trap 'on_error "$LINENO" "$BASH_COMMAND"' ERR

fail() {
  echo "$me: $*" >&2
  exit 1
}

misuse() {
  echo "$me: $*; see $me --help" >&2
  exit 2
}

usage() {
  awk 'NR == 1 && /^#!/ { next } /^# shellcheck / { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$1"
}

refuse_option() {
  misuse "unknown option '$1'"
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
    -*) refuse_option "$arg" ;;
    esac
  done
}

from_caller() {
  [[ $1 == /* ]] && printf '%s\n' "$1" || printf '%s/%s\n' "$PWD" "$1"
}

cpu_count() {
  nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}

project_version() { sed -n 's/^project(fem1d VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt; }
project_summary() { sed -n 's/.* DESCRIPTION "\([^"]*\)"$/\1/p' CMakeLists.txt; }
project_homepage() { sed -n 's/.* HOMEPAGE_URL "\([^"]*\)".*/\1/p' CMakeLists.txt; }
project_contact() { sed -n 's/^set(FEM1D_CONTACT "\([^"]*\)")$/\1/p' CMakeLists.txt; }

# shellcheck disable=SC2034 # used by the scripts that source this
build_suite=bookworm
linux_targets() {
  sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$(dirname "${BASH_SOURCE[0]}")/../linux-targets"
}

build_preset() {
  local preset=$1 dir=${2-}
  shift
  [ $# -eq 0 ] || shift
  if [ -n "$dir" ]; then
    cmake --preset "$preset" -B "$dir" "$@"
    cmake --build "$dir" --config Release -j "$(cpu_count)"
  else
    cmake --preset "$preset" "$@"
    cmake --build --preset "$preset" -j "$(cpu_count)"
  fi
}

optimised() {
  local level
  level=$(grep -F '"command":' "$1/compile_commands.json" | grep -F /main.cpp | grep -o -- ' -O[0-9a-z]*' | tail -n 1) || level=""
  case $level in
  " -O" | " -O"[1-3sz] | " -Ofast") ;;
  *) fail "$1 compiled main.cpp without optimisation (${level:-no -O option})" ;;
  esac
}

build_record() {
  local system=$1 files=$2
  shift 2
  printf '{\n  "system": "%s",\n  "distro": "%s",\n  "architectures": [%s],\n  "files": [%s],\n  "packages": [\n' \
    "$system" "$(. /etc/os-release && echo "$ID-$VERSION_ID")" \
    "$({ dpkg --print-architecture && dpkg --print-foreign-architectures; } | sed 's/.*/"&"/' | paste -sd ,)" \
    "$(sed '/^$/d; s/.*/"&"/' <<<"$files" | paste -sd ,)"
  dpkg-query -W -f '${db:Status-Status} {"package": "${binary:Package}", "version": "${Version}", "sources": [{"source": "${source:Package}", "version": "${source:Version}"}, ${Built-Using}]}\n' "$@" |
    sed -n 's/^installed //p' | LC_ALL=C sort |
    sed 's/, ]}$/]}/; s/\([^ ,[]*\) (= \([^)]*\))/{"source": "\1", "version": "\2"}/g; s/^/    /; $!s/$/,/'
  printf '  ]\n}\n'
}

release_settings() {
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
  export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
  umask 022
}

run_tests() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -C Release --output-on-failure --no-tests=error "$@"
}

on_cpu() {
  local file=$1 qemu=$2 cpu=$3 message property features
  shift 3
  # qemu names them before it fails to start this machine's /bin/true; a property that this
  # qemu lacks is left out, with a word.
  while message=$("qemu-$qemu" -cpu "$cpu" /bin/true 2>&1 >/dev/null || true)
    property=$(sed -n "s/.*Property '[^']*\.\([^'.]*\)' not found.*/\1/p" <<<"$message") && [ -n "$property" ]; do
    [[ $cpu == *",$property="* ]] || fail "qemu-$qemu: $message"
    cpu=$(tr , '\n' <<<"$cpu" | grep -v "^$property=" | paste -sd ,) && echo "qemu-$qemu has no $property: -cpu $cpu" >&2
  done
  features=$(sed -n 's/.*features requested in the CPU model are not available[^:]*: //p' <<<"$message")
  # shellcheck disable=SC2086 # one word a feature
  [ -z "$features" ] || cpu+=$(printf ',%s=off' $features)
  printf '#!/bin/sh\nexec qemu-%s -cpu %s %s"$@"\n' "$qemu" "$cpu" "${*:+$* }" >"$file"
  chmod 0755 "$file"
}
