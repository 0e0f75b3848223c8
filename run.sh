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
# On a fresh folder (no IsSetup yet) the game starts the configuration tool and ends, as
# its start chain says; the tool's Launch starts the game again.
if [ ! -x ./chompa ]; then
    echo "The build made no game program in build/dist." >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
    # The programs start one another and end (game, updater, configuration tool); the
    # private X server stays up while any of them still runs in this session.
    echo "No display: starting the game under Xvfb."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
        './chompa; while pgrep -s 0 -x "chompa|updater|veyConfig" >/dev/null; do sleep 1; done'
fi
exec ./chompa
