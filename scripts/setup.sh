# Shared by scripts/run and scripts/test: installs the missing Debian packages of
# scripts/packages.txt and points ccache at the source tree so fresh clones share one cache.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

install_packages() {  # [extra packages...]
  local wanted missing=()
  wanted="$(grep -v -e '^#' -e '^[[:space:]]*$' "$ROOT/scripts/packages.txt") $*"
  for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "installing ${missing[*]} needs root or sudo" >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {  # <build folder> <cmake options...>
  local dir=$1
  shift
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=1
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(build_jobs)"
}

# As many compilers as there are cores, but no more than the memory free now holds: a sanitized
# test unit takes up to 2 GB, and one killed for want of memory fails the whole build.
build_jobs() {
  local cores available_kb jobs
  cores=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  jobs=$(( available_kb / (2500 * 1024) ))
  [ "$jobs" -gt "$cores" ] && jobs=$cores
  [ "$jobs" -lt 1 ] && jobs=1
  echo "$jobs"
}
