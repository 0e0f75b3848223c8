// The display connection's loss and the signals to end, for every program with windows.
#include "platform/window/windowEnding.h"

#include "platform/win32/winFiles.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

const int kSignals[] = {SIGINT, SIGTERM};
struct sigaction before[2];
struct sigaction ours;
int wakeWatchdog[2] = {-1, -1};
std::atomic<int> endSignal{0};
std::once_flag installed;

const double kFinishFilesSeconds = 2.0;

int SlotOf(int signal)
{
    return signal == SIGINT ? 0 : 1;
}

int OnDisplayLost(Display* display)
{
    const char* name = display ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "%s: the connection to the display %s was lost; the program ends\n",
                 program_invocation_short_name, name && *name ? name : "(unknown)");
    std::fflush(stderr);
    // A file being replaced in another thread is finished, so none is left half-made beside it.
    FinishFileReplacements(kFinishFilesSeconds);
    // No exit handlers: the other threads still run and may hold what they would wait for.
    _exit(1);
}

void OnEndSignal(int signal)
{
    int saved = errno;
    int none = 0;
    if (endSignal.compare_exchange_strong(none, signal) && wakeWatchdog[1] >= 0) {
        char byte = 1;
        if (write(wakeWatchdog[1], &byte, 1) < 0) {
            // The watchdog cannot be told; the windows are still asked to close below.
        }
    }
    const struct sigaction& old = before[SlotOf(signal)];
    if (old.sa_handler == SIG_DFL) {
        sigaction(signal, &old, nullptr);
        raise(signal);
    } else if (old.sa_handler != SIG_IGN) {
        old.sa_handler(signal);
        // SDL's handler installs itself again as it runs.
        sigaction(signal, &ours, nullptr);
    }
    errno = saved;
}

void Watchdog()
{
    char byte;
    while (read(wakeWatchdog[0], &byte, 1) < 0 && errno == EINTR) {
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kEndSignalGraceSeconds);
    while (std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_until(deadline);
    int signal = endSignal.load();
    std::fprintf(stderr, "%s: still running %d seconds after %s; the program ends now\n",
                 program_invocation_short_name, kEndSignalGraceSeconds, signal == SIGINT ? "SIGINT" : "SIGTERM");
    std::fflush(stderr);
    FinishFileReplacements(kFinishFilesSeconds);
    _exit(128 + signal);
}

} // namespace

void WatchProgramEnding()
{
    XSetIOErrorHandler(OnDisplayLost);
    std::call_once(installed, [] {
        if (pipe2(wakeWatchdog, O_CLOEXEC) != 0) {
            std::fprintf(stderr, "WatchProgramEnding: no pipe: a stuck program will not be ended on a signal\n");
            wakeWatchdog[0] = wakeWatchdog[1] = -1;
        } else {
            std::thread(Watchdog).detach();
        }
        ours.sa_handler = OnEndSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        for (int signal : kSignals)
            sigaction(signal, &ours, &before[SlotOf(signal)]);
    });
}
