# shellcheck shell=bash
# The builds of scripts/release, sourced by it after systems.sh. Each reads source_dir, the
# commit's files, and work, the release's work folder, and puts what it made into stage.
source "$root/scripts/lib/wheel.sh"

# linux_builds: the archives and packages of scripts/linux-targets, built by
# release-linux.sh in a fresh Debian 12 system, with the source of the glibc they link.
linux_builds() {
  mkdir "$work/bookworm"
  echo "scripts/release: a Debian bookworm build system" >&2
  local packages mirror
  packages="g++,cmake,make,file,dpkg-dev,libeigen3-dev,python3-wheel$(linux_targets |
    awk -v native="$(dpkg --print-architecture)" '$2 != native { printf ",g++-%s", $1 }')"
  mirror=$(debian_mirror)
  mmdebstrap_run --quiet --variant=minbase --include="$packages" \
    --customize-hook="copy-in$(sh_quoted "$source_dir") /usr/src" \
    --customize-hook="chroot \"\$1\" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH \
      bash /usr/src/fem1d/scripts/lib/release-linux.sh /tmp/out $allow_missing_source" \
    --customize-hook="copy-out /tmp/out$(sh_quoted "$work/bookworm")" \
    bookworm /dev/null "deb $mirror bookworm main" "deb-src $mirror bookworm main" ||
    fail "the build in the Debian bookworm system failed (above)"
  cp -rt "$stage" "$work/bookworm/out/packages/"* "$work/bookworm/out/glibc-source"
  if [ -s "$work/bookworm/out/glibc-source.missing" ]; then
    echo "scripts/release: glibc-source/MISSING names what the Debian archive did not serve" >&2
    cp "$work/bookworm/out/glibc-source.missing" "$stage/glibc-source/MISSING"
  fi
}

# host_builds: here, the Windows archive and its wheel, the page and the npm package, all
# optimised, and the source archive.
host_builds() {
  echo "scripts/release: package-mingw64, wasi (the page), the npm package" >&2
  (cd "$source_dir" && build_preset package-mingw64 >"$work/mingw64.log" &&
    build_preset wasi >"$work/wasi.log" &&
    cmake --build build/wasi --target fem1d_npm >>"$work/wasi.log")
  optimised "$source_dir/build/package-mingw64" && optimised "$source_dir/build/wasi"
  # The files CPack makes are owned by root (fakeroot), wherever the release runs.
  local fake=()
  [ "$(id -u)" -eq 0 ] || fake=(fakeroot --)
  (cd "$source_dir/build/package-mingw64" &&
    "${fake[@]}" cpack -B "$work/cpack-mingw64" >>"$work/mingw64.log")
  find "$work/cpack-mingw64" -mindepth 1 -maxdepth 1 ! -name _CPack_Packages \
    -exec cp -t "$stage" {} +
  wheel "$stage/fem1d-$version-x86_64-w64-mingw32.zip" "$stage" win_amd64
  cp "$source_dir/build/wasi/fem1d-$version.tgz" "$stage/"
  install -m 0644 "$source_dir/build/wasi/fem1d.html" "$stage/fem1d-$version.html"
  # git archive gives its files the modes of its own umask, 0002 unless configured.
  git -c tar.umask=0022 archive --format=tar.gz --prefix="fem1d-$version/" \
    -o "$stage/fem1d-$version.tar.gz" HEAD
}

# build_record SYSTEM FILES [PACKAGE...]: a build's record as JSON: the system, its release
# and CPUs, the FILES it made, and its packages (or those PACKAGE...) with their sources.
# shellcheck disable=SC2016 # dpkg-query's fields
build_record() {
  local format='${db:Status-Status} {"package": "${binary:Package}", "version": "${Version}", '
  format+='"sources": [{"source": "${source:Package}", "version": "${source:Version}"}, '
  format+='${Built-Using}]}\n'
  printf '{\n  "system": "%s",\n' "$1"
  printf '  "distro": "%s",\n' "$(. /etc/os-release && echo "$ID-$VERSION_ID")"
  printf '  "architectures": [%s],\n  "files": [%s],\n  "packages": [\n' \
    "$({ dpkg --print-architecture && dpkg --print-foreign-architectures; } | sed 's/.*/"&"/' |
      paste -sd ,)" \
    "$(sed '/^$/d; s/.*/"&"/' <<<"$2" | paste -sd ,)"
  # Built-Using's "name (= version), ..." made a list of sources.
  dpkg-query -W -f "$format" "${@:3}" | sed -n 's/^installed //p' | LC_ALL=C sort |
    sed 's/, ]}$/]}/; s/\([^ ,[]*\) (= \([^)]*\))/{"source": "\1", "version": "\2"}/g' |
    sed 's/^/    /; $!s/$/,/'
  printf '  ]\n}\n'
}

# release_record: the record of the release: each build's, and the glibc sources.
release_record() {
  local host host_linked
  mapfile -t host_linked < <(node scripts/lib/notices.mjs --packages windows page)
  printf '{\n"source": "fem1d",\n"version": "%s",\n' "$version"
  printf '"sourceDateEpoch": %s,\n' "$SOURCE_DATE_EPOCH"
  printf '"glibcSources": [%s],\n"builds": [\n' \
    "$(LC_ALL=C sort -u "$work/bookworm/out/glibc-sources.txt" |
      sed 's/\(.*\)=\(.*\)/{"source": "\1", "version": "\2"}/' | paste -sd ,)"
  cat "$work/bookworm/out/build.json"
  echo ,
  host=$(sed -n 's/^PRETTY_NAME="\(.*\)"$/\1/p' /etc/os-release)
  build_record "$host, the machine that ran scripts/release" \
    "$(cd "$stage" && ls -- *.zip *win_amd64.whl *.html *.tgz "fem1d-$version.tar.gz")" \
    cmake make git fakeroot python3-wheel g++-mingw-w64-x86-64-posix \
    gcc-mingw-w64-x86-64-posix-runtime binutils-mingw-w64-x86-64 mandoc clang-14 lld-14 llvm-14 \
    binaryen nodejs "${host_linked[@]}"
  echo ']}'
}
