/*
 * Runs the configuration tool against a private Xvfb screen. In the first test the dialog itself
 * is on that screen, so the tool runs on a thread of its own and the test clicks through the
 * display server. The other two keep the dialog on the control model and on the test's thread,
 * where a click only queues messages that a loop must then run; the device they test is still made
 * on the display. The order is server, backend, vey.cfg, tool, because the tool reads the file as
 * it starts. Results come from the controls, the recorded message boxes and the saved file.
 */
#include "platform/dialog/dialogBackend.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"
#include "vey/core/veyIniFile.h"
#include "vey/veyConfig/ConfigControls.h"
#include "vey/veyConfig/ConfigDialog.h"
#include "vey/veyConfig/ConfigProgram.h"
#include "vey/veyConfig/ConfigTool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

using namespace VEY;
using namespace VEY::Test;

namespace {

// Polls about every 10 ms. The condition is tried before the clock, so one that already holds
// succeeds whatever the limit, and one that comes true during the last sleep still counts.
bool WaitFor(const std::function<bool()>& condition, double seconds = 30)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string CurrentFolder()
{
    // With a null buffer getcwd allocates the string itself, so it has to be freed here; on
    // failure it gives null, the folder becomes "." and free does nothing.
    char* here = getcwd(nullptr, 0);
    std::string folder = here ? here : ".";
    std::free(here);
    return folder;
}

} // namespace

TEST(ConfigToolDisplay, TheRealDialogShowsEveryControlSavesAndLaunches)
{
    // The screenshot stays in the test's build folder.
    std::string shot = CurrentFolder() + "/veyConfig-dialog.png";
    XvfbServer display(1280, 1024);
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    ASSERT_TRUE(SelectDialogBackend(DialogBackend::Display));
    {
        ScopedTempDir folder;
        WriteScript("game", "echo yes > started.txt\n");
        WriteFileText("vey.cfg", "[VEY]\nEXE=game.exe\n");
        // Written by the tool's thread and read by this one, hence atomic. It also lets the wait
        // below stop at once if the tool gives up early.
        std::atomic<bool> ended{false};
        std::thread run([&] {
            RunConfigTool("");
            ended = true;
        });
        HWND window = nullptr;
        // The tool object, its window and the drawn controls appear one after another on the other
        // thread, so each is checked before the next is used. The wait also succeeds when the tool
        // has ended, which is why the assertion tests both flags.
        bool shown = WaitFor([&] {
            ConfigTool* tool = ConfigTool::Current();
            window = tool ? tool->GetDialog().GetWindow() : nullptr;
            return ended || (window && DialogIsOnDisplay(window) && DialogIsOnDisplay(GetDlgItem(window, kExitId)));
        });
        ASSERT_TRUE(shown && !ended) << "the dialog did not come up";

        const std::set<int> hidden{kCapsListId, kSfxVolumeId, kMusicVolumeId, kTestId};
        for (size_t i = 0; i < kConfigControlCount; ++i) {
            int id = kConfigControlIds[i];
            HWND control = GetDlgItem(window, id);
            ASSERT_NE(control, nullptr) << id;
            // Checks both directions: a control outside the set must be on the display, and one
            // inside it must not be.
            EXPECT_EQ(DialogIsOnDisplay(control) != FALSE, hidden.count(id) == 0) << id;
        }
        HWND resolutions = GetDlgItem(window, kResolutionId);
        // The lists hold what this machine reports, so only lower bounds are possible.
        // CB_GETCURSEL gives -1 for no selection, so 0 or more means a mode is chosen.
        EXPECT_GE(SendMessageA(resolutions, CB_GETCOUNT, 0, 0), 1);
        EXPECT_GE(SendMessageA(resolutions, CB_GETCURSEL, 0, 0), 0);
        EXPECT_GE(SendMessageA(GetDlgItem(window, kAdapterId), CB_GETCOUNT, 0, 0), 1);
        EXPECT_GE(SendMessageA(GetDlgItem(window, kFormatId), CB_GETCOUNT, 0, 0), 1);

        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(std::system(("import -window root " + shot).c_str()), 0);

        // The player turns full screen off and presses Launch, through the display server.
        ASSERT_TRUE(DialogUserClick(GetDlgItem(window, kFullScreenId)));
        // The click reaches the tool's thread later, so the test waits for the box to change
        // before it presses Launch; FullScreen=0 is expected in the file.
        EXPECT_TRUE(WaitFor([&] { return IsDlgButtonChecked(window, kFullScreenId) == BST_UNCHECKED; }, 10));
        ASSERT_TRUE(DialogUserClick(GetDlgItem(window, kLaunchId)));
        EXPECT_TRUE(WaitFor([&] { return ended.load(); }));
        // If Launch did not end the tool, closing the dialog lets its thread finish; otherwise the
        // join would wait for ever.
        if (!ended && IsWindow(window))
            DialogUserCloseBox(window);
        run.join();

        veyIniFile config("./vey.cfg");
        EXPECT_EQ(config.GetInt("VEY", "IsSetup", 0), 1);
        EXPECT_EQ(config.GetInt("VEY", "FullScreen", 1), 0);
        // The default of -2 makes a missing key fail, while -1, saved when no mode is selected, is
        // accepted.
        EXPECT_GE(config.GetInt("VEY", "Resolution", -2), -1);
        EXPECT_TRUE(WaitForFile("started.txt", 10));
    }
    // Puts the control model back for tests that run later in this process.
    EXPECT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
}

// The dialog on the control model, the device on the display: the real test device.
TEST(ConfigToolDisplay, TheDeviceTestMakesAndReleasesARealDeviceWithoutChangingTheMode)
{
    XvfbServer display(1280, 1024);
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    ASSERT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
    ScopedTempDir folder;
    WriteFileText("vey.cfg", "[VEY]\nTest=1\n");
    // Throws away boxes recorded earlier, so that the count of one below belongs to this test.
    DialogModelTakeBoxes();
    for (bool fullScreen : {true, false}) {
        WriteFileText("vey.cfg", std::string("[VEY]\nTest=1\nFullScreen=") + (fullScreen ? "1" : "0") + "\n");
        ConfigTool tool;
        ASSERT_TRUE(tool.Start());
        tool.GetDialog().Show(SW_SHOW);
        D3DDISPLAYMODE before{}, after{};
        ASSERT_EQ(tool.GetEnumerator()->GetDirect3D()->GetAdapterDisplayMode(0, &before), D3D_OK);
        ASSERT_TRUE(DialogUserClick(tool.GetDialog().GetItem(kTestId)));
        MSG msg;
        // The click has only been queued; the button's handler, and with it the device test, runs
        // inside this loop. The boxes can be taken only afterwards.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(tool.GetDialog().GetWindow(), &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        std::vector<DialogModelBox> boxes = DialogModelTakeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << fullScreen;
        EXPECT_EQ(boxes[0].caption, "Test Device Success.") << fullScreen << ": " << boxes[0].text;
        // Fetched again because the device test replaces the Direct3D interface, so a pointer
        // taken before the click may no longer be used.
        IDirect3D9* direct3D = tool.GetEnumerator()->GetDirect3D();
        ASSERT_NE(direct3D, nullptr);
        ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &after), D3D_OK);
        EXPECT_EQ(after.Width, before.Width) << fullScreen;
        EXPECT_EQ(after.Height, before.Height) << fullScreen;
        EXPECT_EQ(after.RefreshRate, before.RefreshRate) << fullScreen;
        EXPECT_EQ(FindWindowA(kTestWindowClass, nullptr), nullptr) << fullScreen;
    }
}

namespace {

// The dialog on the control model, the machine's own answers: the anti-aliasing the GL
// implementation has is offered, a device test with it succeeds and Launch saves it.
TEST(ConfigToolDisplay, AntiAliasingTheDeviceOffersCanBeChosenTestedAndSaved)
{
    XvfbServer display(1280, 1024);
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    ASSERT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
    ScopedTempDir folder;
    WriteScript("game", "true\n");
    WriteFileText("vey.cfg", "[VEY]\nTest=1\nEXE=game.exe\n");
    DialogModelTakeBoxes();
    ConfigTool tool;
    ASSERT_TRUE(tool.Start());
    tool.GetDialog().Show(SW_SHOW);
    auto pump = [&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(tool.GetDialog().GetWindow(), &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    };
    HWND check = tool.GetDialog().GetItem(kAntiAliasCheckId);
    HWND list = tool.GetDialog().GetItem(kAntiAliasListId);
    ASSERT_TRUE(IsWindowEnabled(check));
    ASSERT_TRUE(IsWindowEnabled(list));
    int count = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
    // Found by its text, since its position depends on which sample counts the machine offers.
    int four = -1;
    for (int i = 0; i < count; ++i) {
        char text[64] = "";
        SendMessageA(list, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        if (std::string(text) == "4 Samples")
            four = i;
    }
    ASSERT_GE(four, 0) << "Mesa's software rasteriser has 4 samples";
    // In Win32 this message changes the selection without a CBN_SELCHANGE notice, so the choice
    // has to be picked up from the list itself.
    SendMessageA(list, CB_SETCURSEL, (WPARAM)four, 0);
    ASSERT_TRUE(DialogUserClick(check));
    pump();
    // Without this check the device test could succeed with anti-aliasing still off and prove
    // nothing.
    ASSERT_EQ(IsDlgButtonChecked(tool.GetDialog().GetWindow(), kAntiAliasCheckId), BST_CHECKED);

    ASSERT_TRUE(DialogUserClick(tool.GetDialog().GetItem(kTestId)));
    pump();
    std::vector<DialogModelBox> boxes = DialogModelTakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Test Device Success.") << boxes[0].text;

    ASSERT_TRUE(DialogUserClick(tool.GetDialog().GetItem(kLaunchId)));
    pump();
    // The defaults of 0 differ from the expected values, so a key that was not written fails.
    veyIniFile config("./vey.cfg");
    EXPECT_EQ(config.GetInt("VEY", "UseAA", 0), 1);
    EXPECT_EQ(config.GetInt("VEY", "Samples", 0), 4);
    EXPECT_EQ(config.GetInt("VEY", "Quality1", 0), 1);
}

} // namespace
