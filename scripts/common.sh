# Shared by scripts/run and scripts/test: packages, then a configured and built tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-packages"

# ccache hits across clones and build folders need paths relative to the source root.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

jobs=$(nproc 2>/dev/null || echo 2)

# configure_and_build <build dir> <extra cmake arguments...>
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$jobs"
}
