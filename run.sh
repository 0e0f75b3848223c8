#!/usr/bin/env bash
# Installs what is missing, builds the installation folder build/dist and starts the game from it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/tools/setup.sh"
vey_install_packages "$here"

build="$here/build/release"
dist="$here/build/dist"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEY_TESTS=OFF -DVEY_BENCHMARKS=OFF -DVEY_DIST_DIR="$dist"
cmake --build "$build" -j "$(nproc)"

if [ ! -x "$dist/chompa" ]; then
    echo "The installation folder is built in build/dist; it holds no game program yet."
    exit 0
fi
cd "$dist"
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: starting the game under Xvfb."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ./chompa
fi
exec ./chompa
