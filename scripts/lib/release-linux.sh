# shellcheck shell=bash
# The Linux half of scripts/release, run as root in its Debian build system, with the
# source at /usr/src/fem1d and no environment but SOURCE_DATE_EPOCH:
#
#   bash /usr/src/fem1d/scripts/lib/release-linux.sh OUT_DIR [allow]
#
# Into OUT_DIR: glibc-source/ (the glibc sources of glibc-sources.txt; what the archive does
# not serve, in glibc-source.missing, stops it unless allow), packages/ (what CPack makes of
# scripts/linux-targets, and the wheels), logs/ and build.json, the record of the build.
# shellcheck source=scripts/lib/project.sh
source /usr/src/fem1d/scripts/lib/project.sh
source "$root/scripts/lib/release-builds.sh"
cd "$root"
release_settings
out=$1 work=/tmp source_dir=$root version=$(project_version)
mkdir -p "$out/packages" "$out/logs" "$out/glibc-source"

# glibc's source comes first, before the long builds. Every glibc linked into the archives
# comes from a libc6-dev package: this CPU's from the source package glibc, another CPU's
# from cross-toolchain-base (or -ports), built from the glibc its Built-Using names. apt
# checks each file it fetches against the archive's signed index.
dpkg-query -W -f '${source:Package} (= ${source:Version}), ${Built-Using}\n' 'libc6-dev*' |
  tr ',' '\n' |
  sed -n 's/^ *\(glibc\|cross-toolchain-base[-a-z]*\) (= \(.*\))$/\1=\2/p' |
  LC_ALL=C sort -u >"$out/glibc-sources.txt"
mapfile -t sources <"$out/glibc-sources.txt"
[ ${#sources[@]} -gt 0 ] || fail "no C library's source found in the build system"
cd "$out/glibc-source"
apt-get source -q --print-uris "${sources[@]}" | sed -n "s/^'[^']*' \([^ ]*\) .*/\1/p" |
  sort -u >../glibc-source.list
apt-get source -q --download-only "${sources[@]}" >"$out/logs/glibc-source.log" 2>&1 || true
[ -s ../glibc-source.list ] || fail "apt names no file of glibc's source"
while read -r file; do [ -f "$file" ] ||
  echo "$file"; done <../glibc-source.list >../glibc-source.missing
cd "$root"
[ ! -s "$out/glibc-source.missing" ] || [ "${2-}" = allow ] ||
  fail "the Debian archive does not serve these files of glibc's source" \
    "(see --allow-missing-source):"$'\n'"$(cat "$out/glibc-source.missing")"

# pack NAME PRESET [CMAKE_OPTION...]: PRESET built in build/NAME, optimised, and packed.
pack() {
  echo "scripts/release: $1" >&2
  build_preset "$2" "build/$1" "${@:3}" >"$out/logs/$1.log"
  # A package compiles nothing: it holds its archive's fem1d.
  [[ $1 == deb-* ]] || optimised "build/$1"
  (cd "build/$1" && cpack -B "/tmp/cpack-$1" >>"$out/logs/$1.log")
  find "/tmp/cpack-$1" -mindepth 1 -maxdepth 1 ! -name _CPack_Packages \
    -exec cp -rt "$out/packages" {} +
}
# This CPU's archive by the preset "package", another's by "package-cross" with its
# triplet; its Debian package by "package-deb", which compiles nothing, from that fem1d, and
# its wheel.
while read -r triplet arch _ _ machine; do
  cross=()
  [ "$arch" = "$(dpkg --print-architecture)" ] || cross=(-DFEM1D_CROSS_TRIPLET="$triplet")
  pack "$triplet" "package${cross:+-cross}" "${cross[@]}"
  pack "deb-$arch" package-deb -DFEM1D_DEB_ARCH="$arch" \
    -DFEM1D_DEB_PROGRAM="$PWD/build/$triplet/fem1d"
  wheel "$out/packages/fem1d-$version-$triplet.tar.gz" "$out/packages" \
    "$(wheel_platforms "$machine")"
done < <(linux_targets)
build_record "$(. /etc/os-release &&
  echo "$PRETTY_NAME, mmdebstrap --variant=minbase")" "$(ls "$out/packages")" >"$out/build.json"
