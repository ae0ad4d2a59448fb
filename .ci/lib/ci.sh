# shellcheck shell=bash
# The frame every CI stage runs in, sourced by .ci/run in the stage's own subshell after
# scripts/lib/: its scratch folder, and the cleanups of what it made. A stage stops with
# fail MESSAGE (scripts/lib/project.sh).
#
# scratch is the stage's own temporary folder, deleted when the stage ends; the stage builds
#   there, and never in the checkout's build/; TMPDIR is its tmp/ folder.
# ci_system SUITE prints the tarball of a minimal Debian SUITE with git and ca-certificates
#   (debian_system), for in_debian_system: made once per run of .ci/run, by the first stage
#   that asks for it, while the others wait for it.
# at_exit COMMAND registers a shell command that undoes something the stage made (a Wine
#   prefix); when the stage ends, however it ends, the commands run in the reverse order,
#   and scratch is dropped last. A COMMAND that may fail (call fail) runs in a subshell,
#   so that the others still run.
# install_test_packages installs what the README's commands need, and the tests' locale.
# shared_archives DIR checks the archives in ../shared/DIR against their SHA256SUMS.
# with_cmake VERSION COMMAND... runs COMMAND with that CMake from ../shared/cmake first on
#   PATH.
# tree_copy DIR makes DIR a copy of the checkout's tracked files, for the commands that
#   build into the project's own build/ folder.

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
