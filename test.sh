#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/tools/setup.sh"
vey_install_packages "$here"

build="$here/build/test"
jobs="$(nproc)"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVEY_SANITIZE=ON -DVEY_TESTS=ON
cmake --build "$build" -j "$jobs"
# Leaks fail a test; tools/sanitizers/lsan.supp names the system libraries whose one-time
# caches may stay. The GL driver is loaded for the whole run: unloaded with its display, its
# frames in a leak report would have no name to suppress it by (and its caches would look lost).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$here/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
driver="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)"
cd "$build"
LD_PRELOAD="$driver" ctest --output-on-failure -j "$jobs" --timeout 300
