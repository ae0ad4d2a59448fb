# shellcheck shell=bash
# The frame of every CI stage, sourced by .ci/stage after scripts/lib/.
#
# scratch: the stage's own folder, deleted when it ends; TMPDIR is its tmp/.
# at_exit COMMAND: a cleanup; they run in reverse order however the stage ends, and
#   scratch goes last. One that may fail runs in a subshell, so that the others still run.
# ci_system SUITE: the tarball of a minimal Debian SUITE with git (debian_system), made once
#   a run. install_test_packages: what the README's commands need, and the tests' locale.
# shared_archives DIR: ../shared/DIR checked against its SHA256SUMS. with_cmake VERSION
#   COMMAND...: COMMAND with that CMake of ../shared/cmake. tree_copy DIR: the tracked
#   files copied into DIR, for commands that build in the project's build/.

cleanups=()
at_exit() {
  cleanups+=("$1")
}

run_cleanups() {
  local status=$? i
  # Once begun, the cleanup is not cut short: a second Ctrl-C would leave half of it.
  trap '' INT TERM
  if [ "$status" -eq 130 ] || [ "$status" -eq 143 ]; then
    echo "CI: interrupted; undoing what the stage made (${#cleanups[@]} steps) and deleting $scratch" >&2
  fi
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
    eval "${cleanups[i]}" || echo "CI: cleanup failed: ${cleanups[i]}" >&2
  done
  work_folder_drop "$scratch" || true
}

scratch=$(work_folder ci)
exec 8<"$scratch"
flock 8
# Every temporary file of the stage, its compilers', Wine's and mmdebstrap's among them,
# goes into its scratch folder, and goes with it.
export TMPDIR=$scratch/tmp
mkdir "$TMPDIR"
trap run_cleanups EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=.ci/lib/names.sh
source .ci/lib/names.sh

install_test_packages() {
  ensure_packages "${test_packages[@]}"
  ensure_locale de_DE.UTF-8
}

ci_system() {
  local tarball=$FEM1D_CI_WORK/$1.tar
  (
    flock 9
    [ -f "$tarball" ] || { debian_system "$1" "$tarball.part" git,ca-certificates && mv "$tarball.part" "$tarball"; }
  ) 9>"$tarball.lock" || fail "no Debian $1 system"
  echo "$tarball"
}

shared_archives() {
  [ -d "../shared/$1" ] || fail "this stage needs ../shared/$1 beside the repository"
  (cd "../shared/$1" && sha256sum -c --quiet SHA256SUMS)
}

with_cmake() {
  local version=$1
  shift
  [ -d "$scratch/cmake-$version" ] || tar -xJf "../shared/cmake/cmake-$version-x86_64.tar.xz" -C "$scratch"
  (
    PATH="$scratch/cmake-$version/bin:$PATH"
    cmake --version | grep -x "cmake version $version" >/dev/null
    "$@"
  )
}

tree_copy() {
  mkdir -p "$1"
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$1"
}
