# shellcheck shell=bash
# What the checks of .ci/release share, sourced by them; they read the release in out.
#
# suite_built NAME PROGRAM PLATFORM [LAUNCHER]: the suite, built here in scratch/suite-NAME,
#   against PROGRAM run through LAUNCHER (a CMake list); suite_checked NAME PLATFORM finds
#   PLATFORM's cases in it.
# unpack_and_check ARCHIVE TOP: ARCHIVE unpacked holds one folder TOP with the program, its
#   manual page (HTML on Windows), changelog, licences, notices and a README of its own that
#   names where problems go; artifact_checks passes. Prints TOP's path.
# artifact_checks ARTIFACT DIR: ARTIFACT's files are 0644 or 0755, its folders 0755, and no
#   Markdown file in DIR, its contents, links to nothing.
# page_module PAGE OUT: the WebAssembly module that the page PAGE embeds, unpacked into OUT.
# shellcheck source=.ci/lib/names.sh
source .ci/lib/names.sh
out=${out:?the release}
version=${version:?its version}

page_module() {
  node -e 'const fs = require("fs"), [page, out] = process.argv.slice(1);
    const packed = fs.readFileSync(page, "utf8").match(/const program = "([A-Za-z0-9+\/=]+)";/)[1];
    fs.writeFileSync(out, require("zlib").gunzipSync(Buffer.from(packed, "base64")));' "$1" "$2"
  [ "$(head -c 4 "$2" | od -An -tx1 | tr -d ' ')" = 0061736d ] || fail "the module of $1 is not WebAssembly"
}

suite_built() {
  local dir=$scratch/suite-$1
  echo "the suite against $2 ($3${4:+, through $4})"
  cmake --preset test -B "$dir" -DFEM1D_TEST_PROGRAM="$2" -DFEM1D_TEST_PLATFORM="$3" \
    -DFEM1D_TEST_LAUNCHER="${4-}" >/dev/null
  cmake --build "$dir" --target report_test -j "$(cpu_count)" >/dev/null
}

suite_checked() {
  local dir=$scratch/suite-$1 platform=$2
  # This suite runs on Linux: a Windows fem1d under Wine gets the cases of a Linux runner.
  [ "$platform" != windows ] || platform=windows-from-linux
  cases_listed "$dir" "$platform"
  rm -rf "$dir"
}

unpack_and_check() {
  local archive=$1 top=$2 dir=$scratch/unpacked/$2 doc=share/doc/fem1d/ kind=linux address
  rm -rf "$dir" && mkdir -p "$dir"
  case $archive in
  *.zip) unzip -q "$archive" -d "$dir" ;;
  *) tar -xzf "$archive" -C "$dir" ;;
  esac
  [ "$(ls -A "$dir")" = "$top" ] || fail "$archive does not hold the one folder $top: $(ls -A "$dir")"
  if [[ $archive == *.zip ]]; then
    doc="" kind=windows
    grep -q '<html' "$dir/$top/fem1d.html" || fail "$archive has no HTML manual page"
  else
    cmp -s fem1d.1 "$dir/$top/share/man/man1/fem1d.1" || fail "$archive's manual page is not fem1d.1"
  fi
  same_docs "$dir/$top/$doc" "$kind"
  ! cmp -s README.md "$dir/$top/README.md" || fail "$archive holds the repository's README, not its own"
  for address in "$(project_homepage)" "$(project_contact)"; do
    grep -qF -- "$address" "$dir/$top/README.md" ||
      fail "$dir/$top/README.md does not name $address, where problems are reported"
  done
  artifact_checks "$archive" "$dir/$top" >&2
  echo "$dir/$top"
}

artifact_checks() {
  local listing odd files=()
  case $1 in
  *.zip) listing=$(unzip -Z "$1" | awk '$1 ~ /^[-d][-r][-w][-xs]/ { print $1 }') ;;
  *.deb) listing=$(dpkg-deb -c "$1" | awk '{ print $1 }') ;;
  *) listing=$(tar -tvzf "$1" | awk '{ print $1 }') ;;
  esac
  [ -n "$listing" ] || fail "$1 lists no files"
  odd=$(grep -vxE -e '-rw-r--r--|-rwxr-xr-x|drwxr-xr-x' <<<"$listing" | sort | uniq -c || true)
  [ -z "$odd" ] || fail "$1 holds files whose modes are neither 0644 nor 0755:"$'\n'"$odd"
  echo "$1: every file 0644 or 0755 ($(wc -l <<<"$listing") entries)"
  # The parts of the archives' READMEs in the source link as the archives lay their files
  # out; they are read in each archive.
  mapfile -d '' files < <(find "$2" -type f \( -name '*.md' -o -path '*/share/doc/fem1d/changelog.md' \) \
    ! -path '*/cmake/archive/*' -print0)
  [ ${#files[@]} -eq 0 ] || node .ci/md-links.mjs "$2" "${files[@]}" || fail "$1 has Markdown links that lead nowhere"
}
