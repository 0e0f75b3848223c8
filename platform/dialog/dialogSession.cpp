// SIGTERM and SIGINT for programs whose windows are dialogs: the signal handler only writes a
// byte; a watcher thread closes the dialogs, which the handler itself may not touch.
#include "platform/dialog/dialogLocal.h"
#include "platform/dialog/dialogWindow.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

const int kSignals[] = {SIGINT, SIGTERM};
int wakeEnds[2] = {-1, -1};
struct sigaction before[2];
struct sigaction ours;
std::atomic<bool> ending{false};
std::once_flag installed;

int SlotOf(int signal)
{
    return signal == SIGINT ? 0 : 1;
}

void OnSignal(int signal)
{
    int saved = errno;
    char byte = (char)signal;
    ssize_t wrote = write(wakeEnds[1], &byte, 1);
    (void)wrote;
    // A handler installed before ours (the window layer's, say) still hears the signal; one
    // that installs itself again as it runs must not push ours out.
    const struct sigaction& old = before[SlotOf(signal)];
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        old.sa_handler(signal);
        sigaction(signal, &ours, nullptr);
    }
    errno = saved;
}

void Watch()
{
    for (;;) {
        char byte = 0;
        ssize_t got = read(wakeEnds[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        ending = true;
        if (DialogLayer::CloseEveryDialog() == 0) {
            // Nothing to close: the signal does what it did before this layer took it.
            int signal = byte;
            sigaction(signal, &before[SlotOf(signal)], nullptr);
            raise(signal);
        }
    }
}

} // namespace

void DialogWatchSessionEnd()
{
    std::call_once(installed, [] {
        if (pipe2(wakeEnds, O_CLOEXEC) != 0) {
            std::fprintf(stderr, "DialogWatchSessionEnd: no pipe: the dialogs will not close on a signal\n");
            return;
        }
        std::thread(Watch).detach();
        ours.sa_handler = OnSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        for (int signal : kSignals)
            sigaction(signal, &ours, &before[SlotOf(signal)]);
    });
}

bool DialogSessionEnding()
{
    return ending;
}
