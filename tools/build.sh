#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing, then builds incrementally.
# Sourced by run.sh and test.sh; leaves BUILD_DIR set. BUILD_TARGET, when set, is the one target
# built (run.sh builds the program alone); otherwise everything is.
set -euo pipefail

ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${VANTREL_BUILD_DIR:-$ROOT_DIR/build}
PACKAGES=(g++ cmake ninja-build lld pkg-config git ccache python3 googletest libgtest-dev libgmock-dev libbenchmark-dev xorriso libsdl2-dev libx11-dev zlib1g-dev libpng-dev libcurl4-openssl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth xfonts-base libavcodec-dev libswscale-dev libavutil-dev libxtst-dev openbox)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

BUILD_TARGET=${BUILD_TARGET:-}
WHAT=${BUILD_TARGET:-Vantrel and its tests}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # The steps' notice below follows once the build is configured.
  echo "Configuring the build of $WHAT in $BUILD_DIR: a first build takes several minutes." >&2
  cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
# Whenever the build has steps to run (a test build after ./run.sh built the program alone, a pull
# of new sources), the notice comes with its first compile or link, with the number of steps
# ninja counts: they may take minutes too. The revision stamp that runs on every build is no such
# step. (A dry run cannot tell: it always counts CMake's glob check as a re-run.)
cmake --build "$BUILD_DIR" ${BUILD_TARGET:+--target "$BUILD_TARGET"} 2>&1 |
  awk -v what="$WHAT" -v dir="$BUILD_DIR" '
    !told && /^\[[0-9]+\/[0-9]+\] (Building|Linking)/ {
      steps = $1; sub(/^\[[0-9]+\//, "", steps); sub(/\]$/, "", steps)
      printf "Building %s in %s: up to %s steps to run, which can take several minutes.\n", what, dir, steps
      told = 1
    }
    { print; fflush() }' >&2
