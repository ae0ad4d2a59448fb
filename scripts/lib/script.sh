# shellcheck shell=bash
# The opening of every script of the project, which sources this first: strict mode, root
# (the project's folder) and the helpers of project.sh and packages.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/lib/project.sh
source "$root/scripts/lib/project.sh"
# shellcheck source=scripts/lib/packages.sh
source "$root/scripts/lib/packages.sh"
