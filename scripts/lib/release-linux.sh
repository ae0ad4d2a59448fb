# shellcheck shell=bash
# The Linux half of scripts/release, run by it with bash as root inside its Debian 12 build
# system, in the copy of the source at /src/fem1d:
#
#   bash /src/fem1d/scripts/lib/release-linux.sh OUT_DIR DEB_ARCH...
#
# builds each archive of scripts/linux-targets and a Debian package for each DEB_ARCH into
# OUT_DIR/packages, with each build's log in OUT_DIR/logs; then writes into OUT_DIR
# linked.txt, the packages whose code the binaries hold, those whose names match the
# patterns of FEM1D_LINKED (see linked in project.sh),
# glibc-sources.txt, the source packages of the glibc they link (SOURCE=VERSION a line),
# glibc-source/, their files as the archive serves them, glibc-source.list, every file of
# theirs that apt names, and packages.txt, what the system holds.
set -euo pipefail
cd /src/fem1d
# shellcheck source=scripts/lib/project.sh
source scripts/lib/project.sh
out=$1
shift
mkdir -p "$out/packages" "$out/logs" "$out/glibc-source"
native=$(dpkg --print-architecture)

# pack NAME PRESET [CMAKE_OPTION...]: builds PRESET in build/NAME and packs it with CPack;
# every file CPack made goes to OUT_DIR/packages, where scripts/release places each or stops.
pack() {
  local name=$1 preset=$2
  shift 2
  build_preset "$preset" "build/$name" "$@" >"$out/logs/$name.log"
  (cd "build/$name" && cpack -B "/tmp/cpack-$name" >>"$out/logs/$name.log")
  find "/tmp/cpack-$name" -mindepth 1 -maxdepth 1 ! -name _CPack_Packages -exec cp -rt "$out/packages" {} +
}

# This CPU's archive by the preset "package", the others' by "package-cross".
while read -r triplet arch _; do
  echo "scripts/release: $triplet, in Debian 12" >&2
  if [ "$arch" = "$native" ]; then
    pack "$triplet" package
  else
    pack "$triplet" package-cross "-DFEM1D_CROSS_TRIPLET=$triplet"
  fi
done < <(linux_targets)

# deb_flags ARCH NAME: dpkg-buildflags' NAME (CXXFLAGS...) for ARCH, all hardening on.
deb_flags() {
  DEB_HOST_ARCH=$1 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$2"
}
for arch; do
  echo "scripts/release: fem1d_$(project_version)_$arch.deb, in Debian 12" >&2
  options=(-DFEM1D_DEB_ARCH="$arch"
    -DCMAKE_CXX_FLAGS="$(deb_flags "$arch" CPPFLAGS) $(deb_flags "$arch" CXXFLAGS)"
    -DCMAKE_EXE_LINKER_FLAGS="$(deb_flags "$arch" LDFLAGS)")
  # A cross build takes the cross toolchain file, for its triplet.
  [ "$arch" = "$native" ] || options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake
    -DFEM1D_CROSS_TRIPLET="$(linux_targets | awk -v arch="$arch" '$2 == arch { print $1 }')")
  pack "deb-$arch" package-deb "${options[@]}"
done

# The packages whose code the binaries hold, as third-party.json names them.
read -r -a patterns <<<"${FEM1D_LINKED:?names the packages whose code the binaries hold}"
linked "${patterns[@]}" >"$out/linked.txt"

# Every glibc linked in, whole into the archives and as its start files into the packages,
# comes from a libc6-dev package: this CPU's from the source package glibc, another CPU's
# from cross-toolchain-base (or -ports), built from the glibc its Built-Using names. apt
# checks each file it fetches against the archive's signed index; scripts/release sees to
# those it could not fetch.
mapfile -t sources < <(grep '^ libc6-dev' "$out/linked.txt" | sed 's/^[^)]*): //; s/, /\n/g' |
  sed -n 's/^\(glibc\|cross-toolchain-base[-a-z]*\) (= \(.*\))$/\1=\2/p' | LC_ALL=C sort -u)
[ ${#sources[@]} -gt 0 ] || fail "no C library's source found in the build system"
echo "scripts/release: glibc's source: ${sources[*]}" >&2
printf '%s\n' "${sources[@]}" >"$out/glibc-sources.txt"
(cd "$out/glibc-source" &&
  apt-get source -q --print-uris "${sources[@]}" | sed -n "s/^'[^']*' \([^ ]*\) .*/\1/p" >../glibc-source.list &&
  apt-get source -q --download-only "${sources[@]}" >"$out/logs/glibc-source.log" 2>&1) || true

dpkg-query -W -f '${db:Status-Status} ${binary:Package} (= ${Version})\n' |
  sed -n 's/^installed / /p' | LC_ALL=C sort | sed '$!s/$/,/' >"$out/packages.txt"
