# shellcheck shell=bash
# The helpers of the checks of the release (.ci/release), sourced by .ci/stage after ci.sh.
# page_module PAGE OUT: the WebAssembly module that the page PAGE embeds, unpacked into OUT.
page_module() {
  node -e 'const fs = require("fs"), [page, out] = process.argv.slice(1);
    const packed = fs.readFileSync(page, "utf8").match(/const program = "([A-Za-z0-9+\/=]+)";/)[1];
    fs.writeFileSync(out, require("zlib").gunzipSync(Buffer.from(packed, "base64")));' "$1" "$2"
  [ "$(head -c 4 "$2" | od -An -tx1 | tr -d ' ')" = 0061736d ] ||
    fail "the module of $1 is not WebAssembly"
}
# unpack ARCHIVE TOP: ARCHIVE unpacked holds one folder TOP, with its manual page (HTML on
# Windows), documents, and a README of its own that names where problems go; artifact_checks
# passes. Prints TOP's path.
unpack() {
  local dir=$scratch/unpacked/$2 doc=share/doc/fem1d/ kind=linux
  mkdir -p "$dir"
  case $1 in *.zip) unzip -q "$1" -d "$dir" ;; *) tar -xzf "$1" -C "$dir" ;; esac
  [ "$(ls -A "$dir")" = "$2" ] || fail "$1 does not hold the one folder $2: $(ls -A "$dir")"
  if [[ $1 == *.zip ]]; then
    doc="" kind=windows
    grep -q '<html' "$dir/$2/fem1d.html" || fail "$1 has no HTML manual page"
  else
    cmp -s fem1d.1 "$dir/$2/share/man/man1/fem1d.1" || fail "$1's manual page is not fem1d.1"
  fi
  same_docs "$dir/$2/$doc" "$kind"
  ! cmp -s README.md "$dir/$2/README.md" || fail "$1 holds the repository's README, not its own"
  grep -qF -- "$(project_homepage)" "$dir/$2/README.md" &&
    grep -qF -- "$(project_contact)" "$dir/$2/README.md" ||
    fail "$dir/$2/README.md does not name the project's home and address"
  artifact_checks "$1" "$dir/$2" >&2
  echo "$dir/$2"
}
# artifact_checks ARTIFACT DIR: ARTIFACT's files are 0644 or 0755, its folders 0755, and no
# Markdown file in DIR, its contents, links to nothing.
artifact_checks() {
  local listing odd files=()
  case $1 in
  *.zip) listing=$(unzip -Z "$1" | awk '$1 ~ /^[-d][-r][-w][-xs]/ { print $1 }') ;;
  *.deb) listing=$(dpkg-deb -c "$1" | awk '{ print $1 }') ;;
  *) listing=$(tar -tvzf "$1" | awk '{ print $1 }') ;;
  esac
  odd=$(grep -vxE -e '-rw-r--r--|-rwxr-xr-x|drwxr-xr-x' <<<"$listing" | sort | uniq -c) || true
  [ -n "$listing" ] && [ -z "$odd" ] ||
    fail "$1 lists no files, or files whose modes are neither 0644 nor 0755:"$'\n'"$odd"
  echo "$1: every file 0644 or 0755 ($(wc -l <<<"$listing") entries)"
  mapfile -d '' files < <(find "$2" -type f \
    \( -name '*.md' -o -path '*/share/doc/fem1d/changelog.md' \) \
    ! -path '*/cmake/archive/*' -print0)
  [ ${#files[@]} -eq 0 ] || node tests/docs/md-links.mjs "$2" "${files[@]}" ||
    fail "$1 has Markdown links that lead nowhere"
}
