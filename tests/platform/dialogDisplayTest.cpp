// A real dialog on a private X server: it shows every control, takes a click and a key
// sent through the server, and leaves a screenshot in the test's build folder.
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialogBackend.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : int { kLabel = 1000, kProgress = 1001, kStatus = 1002, kCheck = 1003, kCombo = 1004, kList = 1005,
             kTrack = 1006, kEdit = 1007, kGo = 1008 };
constexpr WORD kTemplate = 101;

// The group box has the id -1 because nothing addresses it, and the loop over the controls below
// skips negative ids for that reason. The edit box and the default button matter together: Enter
// typed in the first must press the second.
const DialogItemTemplate kItems[] = {
    {kLabel, DialogControlClass::Static, "Kestrivane Updater", 2, 2, 68, 8},
    {kStatus, DialogControlClass::Static, "Please wait while we check for the latest version...", 2, 13, 169, 20,
     WS_BORDER},
    {kProgress, DialogControlClass::ProgressBar, "", 2, 35, 169, 10, WS_BORDER},
    {-1, DialogControlClass::Button, "Sound", 2, 48, 120, 64, BS_GROUPBOX},
    {kCheck, DialogControlClass::Button, "Enable Creative EAX\xE2\x84\xA2", 6, 58, 100, 10, BS_AUTOCHECKBOX},
    {kCombo, DialogControlClass::ComboBox, "", 6, 70, 100, 60, CBS_DROPDOWNLIST | CBS_SORT},
    {kTrack, DialogControlClass::TrackBar, "", 6, 86, 100, 14, TBS_AUTOTICKS},
    {kEdit, DialogControlClass::Edit, "typed", 6, 100, 60, 11, WS_BORDER},
    {kList, DialogControlClass::ListBox, "", 126, 48, 46, 40, LBS_NOTIFY},
    {kGo, DialogControlClass::Button, "Go", 126, 92, 43, 13, BS_DEFPUSHBUTTON},
    {IDCANCEL, DialogControlClass::Button, "Cancel", 128, 114, 43, 13},
};

const DialogTemplate kDialog = {"Kestrivane Updater", "Verdana", 10, 0, 0, 174, 130,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0,
                                kItems, sizeof kItems / sizeof kItems[0]};

// Filled by Proc and never cleared, so Commanded looks back over the whole run. That works as long
// as each step of the test waits for a command no earlier step has caused.
std::vector<WPARAM> commands;

// Answers TRUE to WM_INITDIALOG only; every other message, commands included, is noted at most and
// left to the default handling.
INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND)
        commands.push_back(wParam);
    return message == WM_INITDIALOG;
}

// Empties the queue without waiting. A message that IsDialogMessageA has taken is already dealt
// with, and dispatching it again would handle it twice.
void PumpOnce(HWND dialog)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Pumps until the condition holds, for at most about ten seconds.
bool PumpUntil(HWND dialog, const std::function<bool()>& condition)
{
    // 500 rounds of 20 ms make the ten seconds. Pumping comes before the test of the condition,
    // since the condition usually depends on a message still in the queue.
    for (int i = 0; i < 500; ++i) {
        PumpOnce(dialog);
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Compares the whole packed value, so both the control's id in the low word and the notification
// code in the high word must match.
bool Commanded(WPARAM wParam)
{
    for (WPARAM w : commands)
        if (w == wParam)
            return true;
    return false;
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Rows follow one another from the top, three bytes to a pixel: at a width of 1024, pixel (2,
    // 1) starts at byte (1024 + 2) * 3 = 3078. There is no range check, so x and y must lie inside
    // the image.
    const unsigned char* At(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// Reads the binary PPM form with one byte per channel and answers false for any other header or
// for a file with too few pixels.
bool ReadPpm(const std::string& name, Image& image)
{
    std::ifstream in(name, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    if (magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0)
        return false;
    // Exactly one whitespace character separates the header from the pixels. Left in place, it
    // would shift every colour by one byte.
    in.get();
    image.rgb.resize((size_t)image.width * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), (std::streamsize)image.rgb.size());
    return (size_t)in.gcount() == image.rgb.size();
}

TEST(DialogDisplay, RealDialogShowsItsControlsAndTakesInput)
{
    // The server has to run before the display backend is chosen, and as a local it outlives the
    // dialog, which is destroyed at the end of the test.
    VEY::Test::XvfbServer server(1024, 768);
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    ASSERT_TRUE(SelectDialogBackend(DialogBackend::Display));
    ASSERT_TRUE(RegisterDialogTemplate(nullptr, kTemplate, kDialog));

    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, Proc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    for (const char* speed : {"T1 (1.5Mbps)", "56k Modem (5kbps)", "Cable (5Mbps)"})
        SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(speed));
    // The combo box sorts its entries, so index 0 is "56k Modem (5kbps)" and not the first one
    // added.
    SendDlgItemMessageA(dialog, kCombo, CB_SETCURSEL, 0, 0);
    for (const char* line : {"1024x768@85hz", "800x600@60hz"})
        SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    SendDlgItemMessageA(dialog, kTrack, TBM_SETRANGE, TRUE, MAKELPARAM(10, 64));
    SendDlgItemMessageA(dialog, kTrack, TBM_SETTICFREQ, 10, 0);
    SendDlgItemMessageA(dialog, kTrack, TBM_SETPOS, TRUE, 32);
    SendDlgItemMessageA(dialog, kProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    ShowWindow(dialog, SW_SHOW);

    // A worker's progress shows without the dialog thread waiting for it.
    std::thread worker([dialog] { SendDlgItemMessageA(dialog, kProgress, PBM_SETPOS, 50, 0); });
    // The join comes before any pumping. If the worker's message had to be handled by this thread,
    // the two would wait for each other and the test would hang.
    worker.join();

    ASSERT_TRUE(PumpUntil(dialog, [&] { return DialogIsOnDisplay(dialog) != FALSE; }));
    for (const DialogItemTemplate& item : kItems) {
        if (item.id < 0)
            continue;
        EXPECT_TRUE(DialogIsOnDisplay(GetDlgItem(dialog, item.id))) << "control " << item.id;
    }

    // A click through the X server reaches the procedure and toggles the box.
    ASSERT_TRUE(DialogUserClick(GetDlgItem(dialog, kCheck)));
    EXPECT_TRUE(PumpUntil(dialog, [] { return Commanded(MAKEWPARAM(kCheck, BN_CLICKED)); }));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), (UINT)BST_CHECKED);
    ASSERT_TRUE(DialogUserClick(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_TRUE(PumpUntil(dialog, [] { return Commanded(MAKEWPARAM(IDCANCEL, BN_CLICKED)); }));

    // Enter on the display becomes the default button's command.
    SetFocus(GetDlgItem(dialog, kEdit));
    // Pumped once so that whatever the focus change has queued is handled before the key goes out.
    // With the focus in the edit box, Enter belongs to the default button.
    PumpOnce(dialog);
    ASSERT_TRUE(DialogUserKey(dialog, VK_RETURN));
    EXPECT_TRUE(PumpUntil(dialog, [] { return Commanded(MAKEWPARAM(kGo, BN_CLICKED)); }));

    // Let it draw, then photograph the screen.
    int rounds = 0;
    // The condition first holds on its 26th call, after 25 pauses of 20 ms, which gives the dialog
    // about half a second of pumping to paint itself.
    PumpUntil(dialog, [&] { return ++rounds > 25; });
    RECT r;
    ASSERT_TRUE(GetWindowRect(dialog, &r));
    ASSERT_EQ(std::system("import -window root dialogScreenshot.png"), 0);
    // The PNG is for people to look at; this second shot, forced to 8 bits per channel, is the one
    // ReadPpm can take apart.
    ASSERT_EQ(std::system("import -window root -depth 8 ppm:dialogScreenshot.ppm"), 0);
    Image shot;
    ASSERT_TRUE(ReadPpm("dialogScreenshot.ppm", shot));
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);

    // Every second pixel in both directions is packed as red, green, blue into one number. A blank
    // area would give a single colour, while text, borders and controls give many.
    std::set<unsigned> colours;
    for (int y = r.top; y < r.bottom; y += 2)
        for (int x = r.left; x < r.right; x += 2) {
            const unsigned char* p = shot.At(x, y);
            colours.insert((unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2]);
        }
    EXPECT_GT(colours.size(), 8u) << "the dialog's area looks empty";

    // The progress bar is half full: blue near its start, not near its end.
    RECT bar;
    ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kProgress), &bar));
    int midY = (bar.top + bar.bottom) / 2;
    // The samples lie a fifth of the width from each end, at about 20% and 80%. With the position
    // at 50 of 100 the first is well inside the filled part and the second well beyond it, clear
    // of borders and the exact edge.
    const unsigned char* filled = shot.At(bar.left + (bar.right - bar.left) / 5, midY);
    const unsigned char* empty = shot.At(bar.right - (bar.right - bar.left) / 5, midY);
    EXPECT_GT(filled[2], 150) << "no bar at the start";
    EXPECT_LT(filled[0], 100) << "no bar at the start";
    EXPECT_FALSE(empty[2] > 150 && empty[0] < 100) << "bar past its position";

    // The dialog must go first, as the backend cannot be changed while one is open.
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
}

} // namespace
