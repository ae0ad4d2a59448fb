# shellcheck shell=bash
# The builds of scripts/release, sourced by it after systems.sh. Each reads source_dir, the
# commit's files, and work, the release's work folder, and puts what it made into stage.
#
# linux_builds builds the archives and packages of scripts/linux-targets in a fresh Debian
#   system (CONTRIBUTING.md, "Where the binaries are built"), into WORK/SUITE/out (see
#   release-linux.sh).
# host_builds builds here the Windows archive, the page and the npm package, all optimised,
#   and the source archive.
# release_record prints the record of the build, as JSON: each system's files and
#   packages (build_record), and the glibc sources of glibc-source/.
# eigen_used LOG fails unless the configure log LOG names the same Eigen as the builds
#   before it: the bill of materials names one Eigen for all.
# shellcheck disable=SC2154 # work, stage, source_dir, version, allow_missing_source: scripts/release's, build_suite project.sh's

eigen=""
eigen_used() {
  local found
  found=$(sed -n 's/^-- fem1d: Eigen \([0-9.]*\),.*/\1/p' "$1")
  [ -n "$found" ] || fail "$1 names no Eigen"
  eigen=${eigen:-$found}
  [ "$found" = "$eigen" ] || fail "$1: the build uses Eigen $found, the others Eigen $eigen"
}

linux_builds() {
  local mirror native packages triplet log
  ensure_packages mmdebstrap
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || fail "no Debian archive found in apt's sources"
  native=$(dpkg --print-architecture)
  echo "scripts/release: a Debian $build_suite build system" >&2
  packages="g++,cmake,make,file,dpkg-dev,libeigen3-dev"
  while read -r triplet; do
    packages+=",g++-$triplet"
  done < <(linux_targets | awk -v native="$native" '$2 != native { print $1 }')
  mkdir "$work/$build_suite"
  mmdebstrap_run --quiet --variant=minbase --include="$packages" \
    --customize-hook="copy-in$(sh_quoted "$source_dir") /usr/src" \
    --customize-hook="$(sh_quoted "$source_dir/scripts/lib/release-hook") \"\$1\" ${allow_missing_source:+allow}" \
    --customize-hook="copy-out /tmp/out$(sh_quoted "$work/$build_suite")" \
    "$build_suite" /dev/null "deb $mirror $build_suite main" "deb-src $mirror $build_suite main" ||
    fail "the build in the Debian $build_suite system failed (above)"
  for log in "$work/$build_suite/out/logs/"*.log; do
    [ "${log##*/}" = glibc-source.log ] || eigen_used "$log"
  done
  mkdir -p "$stage/glibc-source"
  cp -rt "$stage" "$work/$build_suite/out/packages/"*
  cp -rt "$stage/glibc-source" "$work/$build_suite/out/glibc-source/."
}

# as_owner_root COMMAND...: COMMAND, its new files owned by root (through fakeroot).
as_owner_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else fakeroot -- "$@"; fi
}

host_builds() {
  echo "scripts/release: package-mingw64" >&2
  (cd "$source_dir" && build_preset package-mingw64 >"$work/mingw64.log")
  eigen_used "$work/mingw64.log"
  optimised "$source_dir/build/package-mingw64"
  (cd "$source_dir/build/package-mingw64" && as_owner_root cpack -B "$work/cpack-mingw64" >>"$work/mingw64.log")
  find "$work/cpack-mingw64" -mindepth 1 -maxdepth 1 ! -name _CPack_Packages -exec mv -t "$stage" {} +
  echo "scripts/release: wasi (fem1d.html)" >&2
  (cd "$source_dir" && build_preset wasi >"$work/wasi.log")
  eigen_used "$work/wasi.log"
  optimised "$source_dir/build/wasi"
  cp "$source_dir/build/wasi/fem1d.html" "$stage/fem1d-$version.html"
  chmod 0644 "$stage/fem1d-$version.html"
  echo "scripts/release: the npm package" >&2
  cmake --build "$source_dir/build/wasi" --target fem1d_npm >>"$work/wasi.log"
  cp "$source_dir/build/wasi/fem1d-$version.tgz" "$stage/"
  # git archive gives its files the modes of its own umask, 0002 unless configured.
  git -c tar.umask=0022 archive --format=tar.gz --prefix="fem1d-$version/" \
    -o "$stage/fem1d-$version.tar.gz" HEAD
}

release_record() {
  local host_linked
  mapfile -t host_linked < <(node scripts/lib/notices.mjs --packages windows page)
  [ ${#host_linked[@]} -gt 0 ] || fail "third-party.json names no libraries of the Windows archive and the page"
  printf '{\n"source": "fem1d",\n"version": "%s",\n"sourceDateEpoch": %s,\n"glibcSources": [%s],\n"builds": [\n' \
    "$version" "$SOURCE_DATE_EPOCH" "$(cat "$work"/*/out/glibc-sources.txt | LC_ALL=C sort -u |
      sed 's/\(.*\)=\(.*\)/{"source": "\1", "version": "\2"}/' | paste -sd ,)"
  cat "$work/$build_suite/out/build.json"
  echo ,
  build_record "$(sed -n 's/^PRETTY_NAME="\(.*\)"$/\1/p' /etc/os-release), the machine that ran scripts/release" \
    "$(cd "$stage" && ls -- *.zip *.html *.tgz "fem1d-$version.tar.gz")" cmake make git fakeroot g++-mingw-w64-x86-64-posix \
    gcc-mingw-w64-x86-64-posix-runtime binutils-mingw-w64-x86-64 mandoc clang-14 lld-14 llvm-14 binaryen nodejs \
    "${host_linked[@]}"
  echo ']}'
}
