/*
 * Checks the updater's dialog, first by itself and then within whole RunUpdater runs. The tests of
 * the dialog alone use the control model backend, put results into an UpdaterState and read the
 * controls back. HeldUpdate serves the full runs: RunUpdater goes on its own thread while the
 * server holds back one reply, which gives the test time to inspect or click the dialog. The last
 * test does this on a virtual X display and examines a screenshot, then returns to the control
 * model.
 */
#include "vey/Updater/UpdaterDialog.h"
#include "platform/dialog/dialogBackend.h"
#include "tests/Updater/UpdaterFixtures.h"
#include "tests/support/veyLoopbackHttpServer.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"
#include "vey/Updater/UpdaterProgram.h"
#include "vey/Updater/UpdaterState.h"
#include "vey/core/veyDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using namespace VEY;
using VEY::Test::HttpReply;
using VEY::Test::HttpRequest;
using VEY::Test::LoopbackHttpServer;
using VEY::Test::Md5Of;
using VEY::Test::PackedReply;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WaitForFile;
using VEY::Test::WriteFileText;
using VEY::Test::WriteScript;

namespace {

// The zeroed buffer gives an empty string if the control yields nothing. A text longer than 511
// characters would be cut.
std::string TextOf(HWND dialog, int id)
{
    char buffer[512] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof(buffer));
    return buffer;
}

// The tests compare this position directly with a percentage, so the bar's range has to stay 0 to
// 100.
int ProgressOf(HWND dialog)
{
    return (int)SendDlgItemMessageA(dialog, kUpdaterProgressId, PBM_GETPOS, 0, 0);
}

// The condition is tried before the deadline is checked, so it runs at least once even with a time
// of 0. It is called on the waiting thread every 5 ms or so and must not block.
bool WaitFor(const std::function<bool()>& condition, double seconds = 20)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Handles what is already queued for the dialog and its controls, then returns without waiting for
// more. IsDialogMessageA dispatches the messages it takes, so only the others are dispatched here.
void Pump(HWND dialog)
{
    MSG msg;
    while (PeekMessageA(&msg, dialog, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

class UpdaterDialogModel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SelectDialogBackend(DialogBackend::ControlModel)); }
    // Tests hand over the address of a local UpdaterState, which must not stay registered after
    // the test.
    void TearDown() override { SetUpdaterDialogState(nullptr); }
};

// An installation folder with a stand-in game and an update server whose second file's reply
// waits until the test lets it go.
class HeldUpdate {
public:
    HeldUpdate()
        : server([this](const HttpRequest& request) { return Answer(request); }, 120)
    {
        WriteScript("chompa", "echo started >> game.log\n");
        WriteFileText("same.txt", "same");
        WriteFileText("held.txt", "old");
        // Written here because the address is known only once the server exists. The game is named
        // chompa.exe, yet the script chompa is what should start.
        WriteFileText("vey.cfg", "[VEY]\nEXE=chompa.exe\n[Deployment]\nUpdateServer=" + server.Url("/") + "\n");
        // One file matches, one is outdated and one is missing, so held.txt is the first to be
        // requested. The text is complete before Start and is read without the lock, so it must
        // not change later.
        list = "<veyupdatelist files=\"3\" game=\"Chompa\" version=\"4\">"
               "<file hash=\"" + Md5Of("same") + "\" size=\"4\">same.txt</file>"
               "<file hash=\"" + Md5Of("new") + "\" size=\"3\">held.txt</file>"
               "<file hash=\"" + Md5Of("last") + "\" size=\"4\">last.txt</file>"
               "</veyupdatelist>";
    }
    // Releasing comes first: the server may be holding the reply that the updater waits for, and
    // the join could then take until a timeout. The thread uses this object, so it has to end
    // before the members go.
    ~HeldUpdate()
    {
        Release();
        if (runner.joinable())
            runner.join();
    }

    // RunUpdater on a thread of its own, as the program's main thread.
    void Start()
    {
        runner = std::thread([this] {
            RunUpdater();
            finished = true;
        });
    }
    // The predicate covers a request that arrived before this call as well as spurious wakeups. A
    // false result means no request for held.txt came within 20 s.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [this] { return held; });
    }
    // May be called again, as the destructor does; release stays true, so a later request for
    // held.txt is not held either.
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        changed.notify_all();
    }
    // The 30 s are shorter than the 60 s for which Answer holds the reply, so a run that only
    // waits for the server does not pass as finished.
    bool WaitUntilFinished() { return WaitFor([this] { return finished.load(); }, 30); }

    std::atomic<bool> finished{false};

private:
    HttpReply Answer(const HttpRequest& request)
    {
        if (request.path == "/getxml.php")
            return HttpReply::Text(list);
        std::string file = request.QueryValue("file");
        if (file == "held.txt") {
            std::unique_lock<std::mutex> guard(lock);
            held = true;
            changed.notify_all();
            // Waiting gives up the lock, which lets WaitUntilHeld and Release get in. The limit
            // frees the server's thread even if no release comes.
            changed.wait_for(guard, std::chrono::seconds(60), [this] { return release; });
            return HttpReply::Text(PackedReply("new"));
        }
        if (file == "last.txt")
            return HttpReply::Text(PackedReply("last"));
        return HttpReply::Text("Not Found", 404);
    }

    std::string list;
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // Declared after the list, the lock and the condition variable, so it is destroyed before them
    // and Answer never sees them gone.
    LoopbackHttpServer server;
    std::thread runner;
};

} // namespace

TEST_F(UpdaterDialogModel, IsLaidOutFromItsTemplate)
{
    veyDialog dialog;
    HWND window = CreateUpdaterDialog(dialog, "Checking for updates for chompa");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetUpdaterDialogWindow(), window);
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Kestrivane Updater");
    EXPECT_EQ(TextOf(window, kUpdaterStatusId), "Checking for updates for chompa");
    EXPECT_EQ(TextOf(window, IDCANCEL), "Cancel");
    EXPECT_EQ(ProgressOf(window), 0);
    // 174 x 63 dialog units at the model's base units of 8 x 16 pixels, centred on 1280 x 1024.
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 174 * 2 = 348 and 63 * 2 = 126 pixels. Centring then gives 466 for left and 449 for
    // top.
    EXPECT_EQ(r.right - r.left, 174 * 8 / 4);
    EXPECT_EQ(r.bottom - r.top, 63 * 16 / 8);
    EXPECT_EQ(r.left, (1280 - 348) / 2);
    EXPECT_EQ(r.top, (1024 - 126) / 2);
    RECT bar;
    ASSERT_TRUE(GetWindowRect(GetDlgItem(window, kUpdaterProgressId), &bar));
    EXPECT_EQ(bar.right - bar.left, 169 * 2);
    EXPECT_EQ(bar.bottom - bar.top, 10 * 2);
    EXPECT_TRUE(dialog.Destroy());
    EXPECT_EQ(GetUpdaterDialogWindow(), nullptr);
}

TEST_F(UpdaterDialogModel, ShowsWhatTheWorkerLeftInTheState)
{
    UpdaterState state;
    veyDialog dialog;
    HWND window = CreateUpdaterDialog(dialog, "Checking");
    ASSERT_NE(window, nullptr);
    // Carries the last percentage shown from one call to the next. -1 is no percentage, so the
    // first real value counts as new.
    int shown = -1;
    // The worker's thread touches only the state; the controls are changed by ShowUpdaterState on
    // the thread that made the dialog.
    std::thread worker([&] {
        state.SetStatusText("Now Updating base/fish.tex");
        state.SetProgress(42);
    });
    worker.join();
    ShowUpdaterState(dialog, state, shown);
    EXPECT_EQ(TextOf(window, kUpdaterStatusId), "Now Updating base/fish.tex");
    EXPECT_EQ(ProgressOf(window), 42);
    EXPECT_EQ(shown, 42);

    // Once done, a late text is not shown.
    state.done = true;
    state.SetStatusText("too late");
    ShowUpdaterState(dialog, state, shown);
    EXPECT_EQ(TextOf(window, kUpdaterStatusId), "Now Updating base/fish.tex");
}

TEST_F(UpdaterDialogModel, CancelStopsTheRunAndTheGameClosingStopsOnlyTheRun)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        bool runGame;
        const char* status;
    } cases[] = {
        {"Cancel", [](HWND w) { DialogUserClick(GetDlgItem(w, IDCANCEL)); }, false, "Cancelling!"},
        {"close box", [](HWND w) { DialogUserCloseBox(w); }, true, "Checking"},
        {"WM_CLOSE", [](HWND w) { SendMessageA(w, WM_CLOSE, 0, 0); }, true, "Checking"},
    };
    for (const Case& c : cases) {
        UpdaterState state;
        state.SetStatusText("Checking");
        // Registers the state for the dialog to act on. It is declared before the dialog, so it
        // outlives it in each round.
        SetUpdaterDialogState(&state);
        veyDialog dialog;
        HWND window = CreateUpdaterDialog(dialog, "Checking");
        ASSERT_NE(window, nullptr) << c.name;
        dialog.Show(SW_SHOW);
        c.act(window);
        // Whatever the action left in the queue is handled before the checks.
        Pump(window);
        EXPECT_TRUE(state.done) << c.name;
        // Cancel gives up the game as well, while both ways of closing the window end only the
        // update and leave runGame true and the status unchanged.
        EXPECT_EQ(state.runGame.load(), c.runGame) << c.name;
        EXPECT_EQ(state.GetStatusText(), c.status) << c.name;
        EXPECT_FALSE(state.selfUpdate) << c.name;
        if (c.runGame) {
            EXPECT_FALSE(IsWindow(window)) << c.name;
            EXPECT_EQ(GetUpdaterDialogWindow(), nullptr) << c.name;
        }
    }
}

TEST_F(UpdaterDialogModel, CancelDuringADownloadEndsTheRunWithoutTheGame)
{
    ScopedTempDir folder;
    // Made after the folder because its constructor writes files there, and destroyed before it,
    // so the updater has ended when the folder goes.
    HeldUpdate update;
    update.Start();
    ASSERT_TRUE(update.WaitUntilHeld());
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        window = GetUpdaterDialogWindow();
        return window && TextOf(window, kUpdaterStatusId) == "Now Updating held.txt";
    }));
    // same.txt already counts as done: 1 * 100 / 3 = 33.
    EXPECT_EQ(ProgressOf(window), 33);
    ASSERT_TRUE(DialogUserClick(GetDlgItem(window, IDCANCEL)));
    // The run ends while the server still holds the reply: the download was cut off.
    EXPECT_TRUE(update.WaitUntilFinished());
    update.Release();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(ReadFileText("held.txt"), "old");
    EXPECT_FALSE(WaitForFile("last.txt", 0));
    // The time of the update is recorded for a cancelled run too.
    EXPECT_NE(ReadFileText("vey.cfg").find("LastUpdate="), std::string::npos);
    // Gives a game started by mistake time to write its log, which an immediate check could miss.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(WaitForFile("game.log", 0));
}

TEST(UpdaterDialogDisplay, RealDialogShowsStatusAndProgressDuringAnUpdate)
{
    VEY::Test::XvfbServer display(1024, 768);
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    ASSERT_TRUE(SelectDialogBackend(DialogBackend::Display));
    {
        ScopedTempDir folder;
        HeldUpdate update;
        update.Start();
        ASSERT_TRUE(update.WaitUntilHeld());
        HWND window = nullptr;
        // The window appears and is filled in on the updater's thread, so text and bar are awaited
        // together rather than checked once.
        ASSERT_TRUE(WaitFor([&] {
            window = GetUpdaterDialogWindow();
            return window && DialogIsOnDisplay(window) && TextOf(window, kUpdaterStatusId) == "Now Updating held.txt" &&
                   ProgressOf(window) == 33;
        }));
        EXPECT_TRUE(DialogIsOnDisplay(GetDlgItem(window, kUpdaterStatusId)));
        EXPECT_TRUE(DialogIsOnDisplay(GetDlgItem(window, kUpdaterProgressId)));
        EXPECT_TRUE(DialogIsOnDisplay(GetDlgItem(window, IDCANCEL)));

        // Give it time to draw, then look at the bar: a third full.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        RECT bar;
        ASSERT_TRUE(GetWindowRect(GetDlgItem(window, kUpdaterProgressId), &bar));
        std::string shot = folder.Path() + "/updater.ppm";
        // Takes the whole root window, so the screen coordinates from GetWindowRect are also pixel
        // positions in the image.
        ASSERT_EQ(std::system(("import -window root -depth 8 ppm:" + shot).c_str()), 0);
        std::ifstream in(shot, std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        // Exactly one whitespace byte separates the header from the pixels; left unread, it would
        // shift every colour by one byte.
        in.get();
        std::string rgb((size_t)width * height * 3, '\0');
        in.read(&rgb[0], (std::streamsize)rgb.size());
        ASSERT_EQ(magic, "P6");
        // Rows follow one another with three bytes per pixel, so the result points at red, green
        // and blue in that order.
        auto at = [&](int x, int y) { return reinterpret_cast<const unsigned char*>(&rgb[((size_t)y * width + x) * 3]); };
        int midY = (bar.top + bar.bottom) / 2;
        // The samples lie at one sixth and five sixths of the width. At 33 percent the filled part
        // ends near one third, so the first is well inside it and the second well outside. Strong
        // blue with little red counts as filled.
        const unsigned char* filled = at(bar.left + (bar.right - bar.left) / 6, midY);
        const unsigned char* empty = at(bar.right - (bar.right - bar.left) / 6, midY);
        EXPECT_TRUE(filled[2] > 150 && filled[0] < 100) << "no bar at the start";
        EXPECT_FALSE(empty[2] > 150 && empty[0] < 100) << "bar past its position";

        update.Release();
        EXPECT_TRUE(update.WaitUntilFinished());
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(ReadFileText("held.txt"), "new");
        EXPECT_EQ(ReadFileText("last.txt"), "last");
        // The game is a process of its own and may write its log after the updater has finished,
        // hence the wait.
        EXPECT_TRUE(WaitForFile("game.log", 20));
    }
    // Goes back to the control model while the virtual display still runs, after the dialog and
    // the updater's thread have ended.
    EXPECT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
}
