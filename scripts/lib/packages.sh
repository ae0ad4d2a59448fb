# shellcheck shell=bash
# The Debian packages each script needs, and their installer; sourced after project.sh by
# every script that installs.
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# ensure_packages NAME...: the Debian packages missing installed, as root or through sudo,
# by one script at a time (a lock on this file), waiting up to 10 minutes for dpkg's lock and
# apt's (an unattended upgrade, say; apt-get update does not wait for its own). Elsewhere than
# Debian it says what to install.
ensure_packages() {
  command -v dpkg-query >/dev/null ||
    { echo "fem1d: not a Debian system; install what Debian calls: $*" >&2 && return 0; }
  local missing lock update tries=0
  mapfile -t missing < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null |
    sed -n 's/^installed //p' |
    sort | comm -13 - <(printf '%s\n' "$@" | sort -u))
  [ ${#missing[@]} -gt 0 ] || return 0
  exec {lock}<"$root/scripts/lib/packages.sh"
  flock "$lock"
  echo "Installing missing Debian packages: ${missing[*]}" >&2
  while ! update=$(as_root apt-get update -q 2>&1); do
    grep -q 'Could not get lock' <<<"$update" && ((++tries < 60)) ||
      fail "apt-get update failed:"$'\n'"$update"
    echo "Waiting for apt's lists, which another process holds" >&2 && sleep 10
  done
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${missing[@]}" >&2 ||
    fail "could not install the Debian packages: ${missing[*]}"
  exec {lock}<&-
}
build_packages=(cmake make g++ libeigen3-dev)
test_packages=("${build_packages[@]}" libgtest-dev locales libc-l10n)
wasm_packages=(clang lld llvm wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
  libclang-rt-14-dev-wasm32 binaryen nodejs mandoc)
# What scripts/build-all needs, but npm and another CPU's cross compiler.
release_packages=("${build_packages[@]}" "${wasm_packages[@]}" file dpkg-dev git python3-wheel
  g++-mingw-w64-x86-64-posix)
libcxx_packages=(clang libc++-dev libc++abi-dev googletest)
browser_packages=(chromium-headless-shell firefox-esr)
ensure_npm() { command -v npm >/dev/null || ensure_packages npm; }

# ensure_locale: de_DE.UTF-8, which the suite's locale cases need, generated.
ensure_locale() {
  local lock
  command -v dpkg-query >/dev/null && ! locale -a | grep -x de_DE.utf8 >/dev/null || return 0
  exec {lock}<"$root/scripts/lib/packages.sh"
  flock "$lock"
  echo "Generating the locale de_DE.UTF-8" >&2
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 >&2 ||
    fail "could not generate the locale de_DE.UTF-8"
  exec {lock}<&-
}
