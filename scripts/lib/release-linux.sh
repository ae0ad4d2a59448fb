# shellcheck shell=bash
# The Linux half of scripts/release, run as root inside its Debian build system (by
# scripts/lib/release-hook), in the copy of the source at /usr/src/fem1d:
#
#   bash /usr/src/fem1d/scripts/lib/release-linux.sh OUT_DIR [MISSING]
#
# builds the archives and packages of scripts/linux-targets, with each build's log in
# OUT_DIR/logs and every file CPack makes in OUT_DIR/packages. Then it writes
# OUT_DIR/build.json, the record of the build (build_record); glibc-sources.txt, the source
# packages of the glibc it linked (SOURCE=VERSION a line); glibc-source/, their files as
# the archive serves them, fetched first; and glibc-source.missing, those it did not serve,
# which stop it unless MISSING is allow.
set -euo pipefail
cd /usr/src/fem1d
# shellcheck source=scripts/lib/project.sh
source scripts/lib/project.sh
release_settings
out=$1
mkdir -p "$out/packages" "$out/logs" "$out/glibc-source"
native=$(dpkg --print-architecture)

# pack NAME PRESET [CMAKE_OPTION...]: builds PRESET in build/NAME, optimised, and packs it
# with CPack.
pack() {
  local name=$1 preset=$2
  shift 2
  echo "scripts/release: $name" >&2
  build_preset "$preset" "build/$name" "$@" >"$out/logs/$name.log"
  # A package compiles nothing: it holds its archive's fem1d.
  [[ $name == deb-* ]] || optimised "build/$name"
  (cd "build/$name" && cpack -B "/tmp/cpack-$name" >>"$out/logs/$name.log")
  find "/tmp/cpack-$name" -mindepth 1 -maxdepth 1 ! -name _CPack_Packages -exec cp -rt "$out/packages" {} +
}

# glibc's source comes first, so that a file of it that the archive does not serve stops a
# release before its builds (unless MISSING is allow). Every glibc linked into the archives
# comes from a libc6-dev package: this CPU's from the source package glibc, another CPU's
# from cross-toolchain-base (or -ports), built from the glibc its Built-Using names. apt
# checks each file it fetches against the archive's signed index; scripts/release sees to
# those it could not fetch.
mapfile -t sources < <(dpkg-query -W -f '${source:Package} (= ${source:Version}), ${Built-Using}\n' 'libc6-dev*' |
  tr ',' '\n' | sed -n 's/^ *\(glibc\|cross-toolchain-base[-a-z]*\) (= \(.*\))$/\1=\2/p' | LC_ALL=C sort -u)
[ ${#sources[@]} -gt 0 ] || fail "no C library's source found in the build system"
echo "scripts/release: glibc's source: ${sources[*]}" >&2
printf '%s\n' "${sources[@]}" >"$out/glibc-sources.txt"
(cd "$out/glibc-source" &&
  apt-get source -q --print-uris "${sources[@]}" | sed -n "s/^'[^']*' \([^ ]*\) .*/\1/p" >../glibc-source.list &&
  apt-get source -q --download-only "${sources[@]}" >"$out/logs/glibc-source.log" 2>&1) || true
[ -s "$out/glibc-source.list" ] || fail "apt names no file of glibc's source"
(cd "$out/glibc-source" && sort -u ../glibc-source.list |
  while read -r file; do [ -f "$file" ] || echo "$file"; done) >"$out/glibc-source.missing"

unserved=$(cat "$out/glibc-source.missing")
[ -z "$unserved" ] || [ "${2-}" = allow ] ||
  fail "the Debian archive does not serve these files of glibc's source (see --allow-missing-source):"$'\n'"$unserved"

# This CPU's archive by the preset "package", the others' by "package-cross", with the cross
# toolchain file; its Debian package, by "package-deb", holds the archive's fem1d.
while read -r triplet arch _; do
  if [ "$arch" = "$native" ]; then
    pack "$triplet" package
    cross=()
  else
    cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DFEM1D_CROSS_TRIPLET="$triplet")
    pack "$triplet" package-cross "${cross[@]}"
  fi
  pack "deb-$arch" package-deb -DFEM1D_DEB_ARCH="$arch" -DFEM1D_DEB_PROGRAM="$PWD/build/$triplet/fem1d" "${cross[@]}"
done < <(linux_targets)

build_record "$(. /etc/os-release && echo "$PRETTY_NAME, mmdebstrap --variant=minbase")" \
  "$(cd "$out/packages" && ls)" >"$out/build.json"
