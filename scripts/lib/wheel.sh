# shellcheck shell=bash
# The wheels of a release, for pip; sourced by scripts/build-all, whose source_dir, work and
# version it reads.

# wheel ARCHIVE DIR PLATFORMS: into DIR, by wheel pack, the wheel of ARCHIVE's fem1d for
# PLATFORMS: the program, byte for byte, among the environment's scripts, its manual page
# among the data, the package that python -m fem1d runs, and ARCHIVE's licence and notices.
wheel() {
  local top=$work/wheel/${1##*/} dir=$work/wheel/fem1d-$version doc
  local info=$dir/fem1d-$version.dist-info data=$dir/fem1d-$version.data
  top=${top%.zip} && top=${top%.tar.gz}
  rm -rf "$work/wheel" && mkdir -p "$work/wheel"
  case $1 in
  *.zip) /usr/bin/python3 -m zipfile -e "$1" "$work/wheel" ;;
  *) tar -xzf "$1" -C "$work/wheel" ;;
  esac
  mkdir -p "$info/licenses" "$data/scripts" "$data/data/share" "$dir/fem1d"
  install -m 0755 "$top"/bin/fem1d* "$data/scripts/"
  install -m 0644 "$source_dir/python/fem1d/__main__.py" "$dir/fem1d/"
  sed "s/@PROJECT_VERSION@/$version/" "$source_dir/python/fem1d/__init__.py" \
    >"$dir/fem1d/__init__.py"
  if [ -d "$top/share" ]; then
    doc=$top/share/doc/fem1d && cp -r "$top/share/man" "$data/data/share/"
  else
    doc=$top && mkdir -p "$data/data/share/doc/fem1d" && cp "$top/fem1d.html" "$_"
  fi
  cp -r "$doc/LICENSE" "$doc/THIRD-PARTY-NOTICES.md" "$doc/notices" "$info/licenses/"
  {
    printf '%s\n' "Metadata-Version: 2.4" "Name: fem1d" "Version: $version" \
      "Summary: $(project_summary)" "Home-page: $(project_homepage)" \
      "Author: The fem1d developers" "Author-email: $(project_contact)" \
      "Keywords: finite element,stiffness matrix,Eigen,teaching" \
      "Classifier: Environment :: Console" "Classifier: Intended Audience :: Education" \
      "Classifier: Programming Language :: C++" "Classifier: Topic :: Scientific/Engineering" \
      "License-Expression: MIT" "Requires-Python: >=3.8"
    (cd "$info/licenses" && find . -type f | LC_ALL=C sort | sed 's|^\./|License-File: |')
    printf 'Description-Content-Type: text/markdown\n\n# fem1d %s, a wheel for pip\n' "$version"
    # Its README: the archives' first and last parts, and the README's part on wheels.
    sed -n '2,/^$/p' "$source_dir/cmake/archive/README.md.in"
    sed -n "/^### With Python's pip$/,/^## /p" "$source_dir/README.md" | sed '1,2d;$d'
    sed -n -e "s|@FEM1D_CONTACT@|$(project_contact)|" \
      -e "s|@PROJECT_HOMEPAGE_URL@|$(project_homepage)|" \
      -e '/^## Report a problem$/,$p' "$source_dir/cmake/archive/README.md.in"
  } >"$info/METADATA"
  {
    printf '%s\n' "Wheel-Version: 1.0" "Generator: scripts/release" "Root-Is-Purelib: false"
    tr . '\n' <<<"$3" | sed 's/^/Tag: py3-none-/'
  } >"$info/WHEEL"
  /usr/bin/python3 -m wheel pack "$dir" -d "$2" >/dev/null
}
