# shellcheck shell=bash
# The names a CI stage gets from .ci/run and the libraries it sources, declared once for the
# linter, which reads each stage alone: sourced by every stage and by checks.sh, this file
# changes nothing, and a name spelt otherwise is an unassigned variable to the linter.
#
# scratch        the stage's own temporary folder (ci.sh)
# test_packages, wasm_packages, libcxx_packages, browser_packages, wine_loader
#                the packages and path of scripts/lib/
# shellcheck disable=SC2034 # the stages use them
{
  scratch=${scratch:?a CI stage runs inside .ci/run}
  test_packages=("${test_packages[@]}")
  wasm_packages=("${wasm_packages[@]}")
  libcxx_packages=("${libcxx_packages[@]}")
  browser_packages=("${browser_packages[@]}")
  wine_loader=${wine_loader:?}
}
