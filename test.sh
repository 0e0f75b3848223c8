#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs every test, then
# builds the tests that run threads again with ThreadSanitizer and runs those.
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

# The tests of the threads (loader thread, sound, HTTP, TCP, DirectPlay, the updater's worker,
# the score threads) under ThreadSanitizer; tools/sanitizers/tsan.supp names only races inside
# OpenAL Soft and libgomp. OpenAL gets its null output where a test names none, so that it
# never tries a sound server.
tsan="$here/build/tsan"
cmake -S "$here" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DVEY_TSAN=ON -DVEY_TESTS=ON -DVEY_BENCHMARKS=OFF
cmake --build "$tsan" -j "$jobs" --target platformTests coreTests interactionTests updaterTests chompaTests
threaded='^(CreateThread|CreateMutexA|ThreadQueue|SetThreadPriority|DirectSound|DirectMusic|FilterGraph'
threaded+='|DirectPlay8|DirectPlayVoice[A-Za-z]*|InternetOpenUrlA|InternetReadFile|InternetCloseHandle|Winsock'
threaded+='|veyThread|veyMutex|veyCriticalSection|CriticalSection|EngineTest|IniFileWrite|SoundSystem'
threaded+='|AssetSoundPlay|veyHttp[A-Za-z]*|veyTcp[A-Za-z]*|veyNet|veySocket|veyPlayWrappers|veyVoiceWrappers'
threaded+='|MediaPlayer|UpdateWorker|UpdaterProgram|SelfUpdate|ScoreUpload|GameSceneTest)\.'
# Left out: a test that times what it hears, which TSan's slowdown stretches past its window.
skipped='^SoundSystem\.VoicePositionMovesAtTheListenersCommit$'
cd "$tsan"
TSAN_OPTIONS="suppressions=$here/tools/sanitizers/tsan.supp:second_deadlock_stack=1" ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}" \
    ctest --output-on-failure -j "$jobs" --timeout 300 -R "$threaded" -E "$skipped"
