# shellcheck shell=bash
# The frame of every CI stage and the checks they share, sourced by .ci/stage.
#
# scratch: the stage's own folder, deleted when it ends; TMPDIR, its tmp/, holds every
# temporary file of its compilers, Wine and mmdebstrap. at_exit COMMAND: a cleanup; they
# run in reverse order however the stage ends (one that may fail, in a subshell).
cleanups=()
at_exit() { cleanups+=("$1"); }
run_cleanups() {
  local status=$? i
  trap '' INT TERM
  [ "$status" -ne 130 ] && [ "$status" -ne 143 ] ||
    echo "CI: interrupted; undoing what the stage made" >&2
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
    eval "${cleanups[i]}" || echo "CI: cleanup failed: ${cleanups[i]}" >&2
  done
  as_root rm -rf "$scratch"
}
scratch=$(mktemp -d -t fem1d-ci.XXXXXX)
export TMPDIR=$scratch/tmp
mkdir "$TMPDIR"
trap run_cleanups EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

install_test_packages() { ensure_packages "${test_packages[@]}" && ensure_locale; }
# ci_system SUITE: the tarball of a minimal Debian SUITE with git and sudo, made once a run,
# with apt's lists, so that a package can be installed without apt-get update.
ci_system() {
  local tar=$FEM1D_CI_WORK/$1.tar
  ensure_packages mmdebstrap
  (
    flock 9
    [ -f "$tar" ] || mmdebstrap_run --verbose --variant=minbase --format=tar \
      --skip=cleanup/apt/lists --include=git,ca-certificates,sudo "$1" "$tar.part" \
      "$(debian_mirror)" >"$tar.log" 2>&1 ||
      { grep -E '^(E|W):|^Err' "$tar.log" | tail -n 30 >&2 && fail "mmdebstrap $1 failed"; }
    [ -f "$tar" ] || mv "$tar.part" "$tar"
  ) 9>"$tar.lock" && echo "$tar"
}
# in_debian SUITE SCRIPT [ARG...]: in a fresh Debian SUITE that holds the files of $scratch/in
# at the same paths, .ci/in-system/SCRIPT run by bash with ARGs as root, in a clean
# environment; what it writes into /tmp/out comes out into $scratch/out.
in_debian() {
  ln -sfn "$(ci_system "$1")" "$scratch/system.tar"
  rm -rf "$scratch/out" && mkdir -p "$scratch/in/tmp/out" && chmod 1777 "$scratch/in/tmp"
  cp ".ci/in-system/$2" "$scratch/in/tmp/script"
  printf '%s\0' /tmp/script "${@:3}" >"$scratch/in/tmp/args"
  # shellcheck disable=SC2016 # $1 is the hook's
  (cd "$scratch" && mmdebstrap_run --quiet --variant=custom --skip=update \
    --setup-hook='mmtarfilter --path-exclude="/dev/*" <system.tar | tar -C "$1" -x' \
    --customize-hook="sync-in in /" \
    --customize-hook="$inside DEBIAN_FRONTEND=noninteractive \
      xargs -0 -a /tmp/args bash -euo pipefail" \
    --customize-hook="sync-out /tmp/out out" '' /dev/null) ||
    fail "in Debian $1, mmdebstrap or .ci/in-system/$2 failed (above)"
}
# suite_in TEST FILE...: for in_debian, the suite TEST and the stored reports where it reads
# them, and the FILEs in /tmp/in.
suite_in() {
  mkdir -p "$scratch/in/tmp/in" "$scratch/in${1%/*}" "$scratch/in$PWD/tests"
  cp "$1" "$scratch/in$1" && cp -r tests/golden "$scratch/in$PWD/tests/"
  cp "${@:2}" "$scratch/in/tmp/in/"
}
shared_archives() {
  [ -d "../shared/$1" ] || fail "this stage needs ../shared/$1 beside the repository"
  (cd "../shared/$1" && sha256sum -c --quiet SHA256SUMS)
}
# with_cmake VERSION COMMAND...: COMMAND with that CMake of ../shared/cmake first on PATH.
with_cmake() {
  shared_archives cmake
  [ -d "$scratch/cmake-$1" ] || tar -xJf "../shared/cmake/cmake-$1-x86_64.tar.xz" -C "$scratch"
  (
    PATH="$scratch/cmake-$1/bin:$PATH"
    cmake --version | grep -x "cmake version $1" >/dev/null && "${@:2}"
  )
}

preset_suite() { build_preset "$1" "$scratch/build/$1" && run_tests "$scratch/build/$1"; }
# cases_listed DIR KIND: CTest lists in DIR exactly the cases whose line "Case NAME: KIND..."
# (tests/) names KIND or all, so that a case an #if leaves out by mistake fails. KIND: linux,
# wasi, windows (the suite built for Windows) or windows-from-linux (a fem1d.exe under Wine).
cases_listed() {
  local listed expected
  listed=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' | LC_ALL=C sort)
  expected=$(sed -nE 's@^ *(//|#) Case ([^ ]+): (.*)$@\2 \3@p' tests/report_test.cpp \
    tests/CMakeLists.txt |
    awk -v kind="$2" '{ for (i = 2; i <= NF; i++) if ($i == kind || $i == "all") print $1 }' |
    LC_ALL=C sort)
  [ -n "$expected" ] && [ "$listed" = "$expected" ] ||
    fail "CTest lists other cases in $1 than the lines 'Case NAME: ... $2':
$(diff <(echo "$listed") <(echo "$expected"))"
}
# suite NAME PROGRAM PLATFORM [LAUNCHER]: the suite built in scratch/suite-NAME against
# PROGRAM, run through LAUNCHER (a CMake list), once, and run, with none of the CA
# certificates that a Node would read at each start; it lists PLATFORM's cases.
suite() {
  local dir=$scratch/suite-$1 kind=$3
  [ -d "$dir" ] || {
    cmake --preset test -B "$dir" -DFEM1D_TEST_PROGRAM="$2" -DFEM1D_TEST_PLATFORM="$3" \
      -DFEM1D_TEST_LAUNCHER="${4-}" >/dev/null
    cmake --build "$dir" --target report_test -j "$(cpu_count)" >/dev/null
  }
  echo "the suite against $2 ($3${4:+, through $4})"
  (unset NODE_EXTRA_CA_CERTS && run_tests "$dir" -j "$(cpu_count)")
  # This suite runs on Linux: a Windows fem1d under Wine gets the cases of a Linux runner.
  [ "$kind" != windows ] || kind=windows-from-linux
  cases_listed "$dir" "$kind"
}
# same_docs DIR ARTIFACT [TEXT...]: DIR holds fem1d's licence as LICENSE, the notices, the
# changelog, and in notices/ the texts that third-party.json gives ARTIFACT and the TEXTs, as
# the tree has them.
same_docs() {
  local file held
  cmp -s LICENSES/MIT.txt "$1/LICENSE" || fail "$1/LICENSE is not LICENSES/MIT.txt"
  for file in THIRD-PARTY-NOTICES.md CHANGELOG.md; do
    cmp -s "$file" "$1/$file" || fail "$1/$file is not the tree's"
  done
  held=$(cd "$1/notices" && printf '%s\n' * | LC_ALL=C sort)
  [ "$held" = "$({ node scripts/lib/notices.mjs --notices "$2" && printf '%s\n' "${@:3}"; } |
    sed '/^$/d' | LC_ALL=C sort)" ] ||
    fail "$1/notices holds $(paste -sd ' ' <<<"$held"), not the texts of $2's libraries alone"
  for file in "$1"/notices/*; do
    [[ " ${*:3} " == *" ${file##*/} "* ]] || cmp -s "$file" "notices/${file##*/}" ||
      fail "$file is not the tree's"
  done
}
node_minimum() { sed -n 's/^const minimum = \([0-9]*\);$/\1/p' cmake/wasi-run.cjs; }
shell_files() {
  git ls-files -z | xargs -0 awk '
    FNR == 1 && /^(#!\/(bin\/|usr\/bin\/env )(ba)?sh|# shellcheck shell=)/ { print FILENAME }
    { nextfile }'
}
