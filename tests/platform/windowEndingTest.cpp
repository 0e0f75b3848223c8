// How a program with a real window ends when its display goes away or a signal comes while
// it no longer takes its messages. Each case runs in a child process of its own.
#include "platform/win32/winFiles.h"
#include "platform/window/window.h"
#include "platform/window/windowEnding.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// A shown top-level window on a display of its own; the process ends if either fails.
void ShowWindowOnOwnDisplay(VEY::Test::XvfbServer& display)
{
    if (!display.Started())
        _exit(3);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "EndingTest";
    RegisterClassExA(&wc);
    std::string title = "Ending test " + std::to_string(getpid());
    HWND window = CreateWindowExA(0, "EndingTest", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!window)
        _exit(4);
    ShowWindow(window, SW_SHOW);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

void PumpFor(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class WindowEnding : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v Xvfb >/dev/null") != 0)
            GTEST_SKIP() << "Xvfb is not available";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
};

} // namespace

TEST_F(WindowEnding, ALostDisplayEndsTheProgramAtOnceWithOneLine)
{
    EXPECT_EXIT(
        {
            VEY::Test::XvfbServer display(640, 480);
            ShowWindowOnOwnDisplay(display);
            display.Stop();
            PumpFor(20.0);
            _exit(0);
        },
        testing::ExitedWithCode(1), "the connection to the display :[0-9]+ was lost; the program ends");
}

// A file being saved in another thread when the display goes is finished first: ending leaves
// the file whole and nothing half-made beside it.
TEST_F(WindowEnding, ALostDisplayLeavesNoHalfMadeFile)
{
    VEY::Test::ScopedTempDir folder;
    // The child runs this test again from its start: it takes the first run's folder.
    const char* first = std::getenv("VEY_ENDING_TEST_FOLDER");
    const std::string shared = first ? first : folder.Path();
    VEY::Test::ScopedEnv sharedFolder("VEY_ENDING_TEST_FOLDER", shared.c_str());
    const std::string child = shared + "/child";
    EXPECT_EXIT(
        {
            if (mkdir(child.c_str(), 0700) != 0 || chdir(child.c_str()) != 0)
                _exit(5);
            VEY::Test::XvfbServer display(640, 480);
            ShowWindowOnOwnDisplay(display);
            std::atomic<int> saved{0};
            std::thread([&saved] {
                std::string bytes(8 << 20, 'x');
                for (;;) {
                    std::string reason;
                    if (ReplaceFileWhole("scores.dat", bytes.data(), bytes.size(), reason))
                        ++saved;
                }
            }).detach();
            while (saved.load() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            display.Stop();
            PumpFor(20.0);
            _exit(0);
        },
        testing::ExitedWithCode(1), "was lost; the program ends");
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(child, error))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"scores.dat"});
    EXPECT_EQ(std::filesystem::file_size(child + "/scores.dat", error), (uintmax_t)(8 << 20));
}

// Past its message loop (or stuck) a program no longer hears the close request that SIGTERM
// becomes; it is ended all the same, a bounded time later.
TEST_F(WindowEnding, ASignalEndsAProgramThatNoLongerTakesItsMessages)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                VEY::Test::XvfbServer display(640, 480);
                ShowWindowOnOwnDisplay(display);
                kill(getpid(), signal);
                std::this_thread::sleep_for(std::chrono::seconds(kEndSignalGraceSeconds + 20));
                _exit(0);
            },
            testing::ExitedWithCode(128 + signal),
            std::string("still running ") + std::to_string(kEndSignalGraceSeconds) + " seconds after " +
                (signal == SIGTERM ? "SIGTERM" : "SIGINT") + "; the program ends now");
    }
}

// The display is gone and the program is stuck elsewhere (as in its exit handlers): a signal
// still ends it.
TEST_F(WindowEnding, ASignalEndsAProgramWhoseDisplayIsGone)
{
    EXPECT_EXIT(
        {
            VEY::Test::XvfbServer display(640, 480);
            ShowWindowOnOwnDisplay(display);
            display.Stop();
            kill(getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(kEndSignalGraceSeconds + 20));
            _exit(0);
        },
        testing::ExitedWithCode(128 + SIGTERM), "after SIGTERM; the program ends now");
}
