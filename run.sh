#!/usr/bin/env bash
# Installs what is missing, builds the installation folder build/dist and starts the game from it
# (the configuration tool first, while nothing is configured).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/tools/setup.sh"
vey_install_packages "$here"

build="$here/build/release"
dist="$here/build/dist"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEY_TESTS=OFF -DVEY_BENCHMARKS=OFF -DVEY_DIST_DIR="$dist"
cmake --build "$build" -j "$(nproc)"

cd "$dist"
# The game starts the configuration tool itself while nothing is configured; until the
# game exists, the tool is started here in its place.
program=./chompa
if [ ! -x ./chompa ]; then
    if grep -Eq '^[[:space:]]*IsSetup[[:space:]]*=[[:space:]]*1[[:space:]]*$' vey.cfg 2>/dev/null; then
        echo "The installation folder build/dist is configured; it holds no game program yet."
        exit 0
    fi
    echo "Nothing is configured yet: starting the configuration tool."
    program=./veyConfig
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: starting $program under Xvfb."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
fi
exec "$program"
