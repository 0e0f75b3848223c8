/*
 * Runs the dialog wrapper on the control-model backend, using a template registered by the
 * fixture. Each test creates a window through veyDialog, then checks it both through the wrapper
 * and through direct window calls. The dialog procedure logs the messages it gets in a shared
 * list, which tests search to learn what was dispatched and to which window. SetUp clears that
 * list and TearDown empties the message queue, so the tests do not affect one another.
 */
#include "vey/core/veyDialog.h"
#include "platform/dialog/dialogBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VEY::veyDialog;

namespace {

// Tests rely on 77 not being a registered template, so do not reuse that number here.
constexpr WORD kTemplate = 9;
constexpr WORD kAccelerators = 3;
constexpr WORD kSmallIcon = 132;
constexpr WORD kBigIcon = 133;

// 4242 must stay unused: tests pass it as the id of a control that does not exist.
enum : int { kLaunch = 1000, kStatus = 1006, kAdapter = 1005, kReport = 1016, kChannels = 1031, kFullScreen = 1002,
             kThreeState = 1040, kNumber = 1041 };

// One item for each kind of control the wrapper handles. The three-state button is there because
// it alone can be put in the indeterminate state.
const DialogItemTemplate kItems[] = {
    {kLaunch, DialogControlClass::Button, "Launch", 4, 4, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {kStatus, DialogControlClass::Static, "Detecting DirectX Version, Please Wait...", 4, 20, 200, 8},
    {kAdapter, DialogControlClass::ComboBox, "", 4, 32, 120, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {kReport, DialogControlClass::ListBox, "", 4, 50, 120, 40, 0, WS_VISIBLE},
    {kChannels, DialogControlClass::TrackBar, "", 130, 32, 100, 12, TBS_AUTOTICKS},
    {kFullScreen, DialogControlClass::Button, "Full Screen", 130, 50, 60, 10, BS_AUTOCHECKBOX | BS_NOTIFY},
    {kThreeState, DialogControlClass::Button, "Maybe", 130, 62, 60, 10, BS_AUTO3STATE},
    {kNumber, DialogControlClass::Edit, "", 130, 74, 60, 12},
};

// Odd sizes, so that centring has halves to drop.
const DialogTemplate kDialog = {"Kestrivane VEY Configuration Utility", "Verdana", 10, 3, 5, 329, 123,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_APPWINDOW,
                                kItems, sizeof kItems / sizeof kItems[0]};

// One logged message. The window is kept because some tests have two windows alive or replaced
// within one log.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> seen;
// When set, the procedure destroys its window on WM_CLOSE, as if the user had closed the dialog
// without the wrapper being asked.
bool destroyOnClose = false;

INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    // Logged before anything is handled, because DestroyWindow below calls this procedure again
    // with WM_DESTROY and the log must keep the order of arrival.
    seen.push_back({window, message, wParam});
    if (message == WM_CLOSE && destroyOnClose) {
        DestroyWindow(window);
        return TRUE;
    }
    // TRUE for WM_INITDIALOG lets the dialog manager set the initial focus; FALSE for the rest
    // leaves them to default handling.
    return message == WM_INITDIALOG;
}

// Counts how often one window received one message. Tests use it to tell a single destruction from
// none or two.
int Count(HWND window, UINT message)
{
    int n = 0;
    for (const Seen& s : seen)
        n += s.window == window && s.message == message;
    return n;
}

class DialogWrapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
        ASSERT_TRUE(RegisterDialogTemplate(nullptr, kTemplate, kDialog));
        seen.clear();
        destroyOnClose = false;
    }
    void TearDown() override
    {
        // Removes whatever the test left queued, including a WM_QUIT, which would otherwise end
        // the next test's pumping. The test's own dialogs are already destructed by now.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

TEST_F(DialogWrapper, CreatingAgainReplacesTheFirstWindow)
{
    veyDialog dialog;
    HWND first = dialog.Create(Proc, nullptr, kTemplate, nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dialog.GetWindow(), first);
    // A second Create must destroy the window the wrapper already holds, exactly once, before the
    // wrapper refers to the new one.
    HWND second = dialog.Create(Proc, nullptr, kTemplate, nullptr, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(Count(first, WM_DESTROY), 1);
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.GetMenu(), nullptr);
    EXPECT_EQ(dialog.GetAccelerators(), nullptr);
}

TEST_F(DialogWrapper, FailedCreationLeavesNoWindow)
{
    veyDialog dialog;
    // No template has this id, so creation fails and the wrapper stays empty.
    EXPECT_EQ(dialog.Create(Proc, nullptr, 77, nullptr, 0), nullptr);
    EXPECT_FALSE(dialog.IsOpen());
    // Every operation on the missing window is refused without touching anything.
    EXPECT_FALSE(dialog.Show(SW_SHOW));
    EXPECT_FALSE(dialog.Destroy());
    // With no window ever created the result is 0, the same as for a quit message; a window that
    // has since been destroyed gives -1 instead.
    EXPECT_EQ(dialog.PumpMessage(), 0);
    EXPECT_FALSE(dialog.AddComboItem(kAdapter, 0, "x"));
    EXPECT_EQ(dialog.GetComboItemData(kAdapter, -1), CB_ERR);
    EXPECT_FALSE(dialog.ClearCombo(kAdapter));
    EXPECT_FALSE(dialog.SetSliderPos(kChannels, 3));
    EXPECT_FALSE(dialog.IsChecked(kFullScreen));
    dialog.CenterOnScreen();
    dialog.SetText("x");
}

TEST_F(DialogWrapper, ComboItemsAreFormattedAndKeepTheirData)
{
    veyDialog dialog;
    ASSERT_NE(dialog.Create(Proc, nullptr, kTemplate, nullptr, 0), nullptr);
    EXPECT_EQ(dialog.GetComboItemData(kAdapter, -1), -1); // nothing selected, nothing asked
    ASSERT_TRUE(dialog.AddComboItem(kAdapter, 7, "%dx%d@%dhz", 1024, 768, 85));
    // Text that is already complete goes in as an argument to "%s", so a percent sign in it could
    // not be read as a format.
    ASSERT_TRUE(dialog.AddComboItem(kAdapter, 9, "%s", "800x600@60hz"));
    char text[32];
    ASSERT_EQ(SendDlgItemMessageA(dialog.GetWindow(), kAdapter, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 13);
    EXPECT_STREQ(text, "1024x768@85hz");
    EXPECT_EQ(dialog.GetComboCount(kAdapter), 2);
    EXPECT_EQ(dialog.GetComboItemData(kAdapter, 0), 7);
    EXPECT_EQ(dialog.GetComboItemData(kAdapter, 1), 9);
    // An index past the end gives CB_ERR, which is also -1, so a stored value of -1 could not be
    // told from a failure.
    EXPECT_EQ(dialog.GetComboItemData(kAdapter, 5), CB_ERR);
    EXPECT_EQ(dialog.GetComboSelection(kAdapter), -1);
    dialog.SetComboSelection(kAdapter, 1);
    EXPECT_EQ(dialog.GetComboSelection(kAdapter), 1);
    // Index -1 means the current selection: item 1 is selected, so its data 9 comes back.
    EXPECT_EQ(dialog.GetComboItemData(kAdapter, -1), 9);
    dialog.SetComboSelection(kAdapter, -1);
    EXPECT_EQ(dialog.GetComboItemData(kAdapter, -1), -1);

    // Formatted text stops at 1023 characters.
    std::string longText(2000, 'w');
    ASSERT_TRUE(dialog.AddComboItem(kAdapter, 1, "%s", longText.c_str()));
    // The long text is the third item, hence index 2. A 1024-byte buffer holds 1023 characters and
    // the terminator.
    EXPECT_EQ(SendDlgItemMessageA(dialog.GetWindow(), kAdapter, CB_GETLBTEXTLEN, 2, 0), 1023);
    EXPECT_FALSE(dialog.AddComboItem(4242, 1, "%d", 1)); // no such control

    EXPECT_TRUE(dialog.ClearCombo(kAdapter));
    EXPECT_EQ(dialog.GetComboCount(kAdapter), 0);
}

TEST_F(DialogWrapper, ListBoxLines)
{
    veyDialog dialog;
    ASSERT_NE(dialog.Create(Proc, nullptr, kTemplate, nullptr, 0), nullptr);
    ASSERT_TRUE(dialog.AddListItem(kReport, 0, "Maximum Point Vertex size: %5.2f", 64.0));
    ASSERT_TRUE(dialog.AddListItem(kReport, 5, "Maximum Texture Size: %dx%d", 4096, 2048));
    // "%5.2f" gives 64.00, which is exactly five characters wide and so gets no padding.
    char text[64];
    SendDlgItemMessageA(dialog.GetWindow(), kReport, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Maximum Point Vertex size: 64.00");
    EXPECT_EQ(dialog.GetListCount(kReport), 2);
    // As with the combo box, -1 asks for the selected line and gives -1 while nothing is selected.
    EXPECT_EQ(dialog.GetListItemData(kReport, -1), -1);
    dialog.SetListSelection(kReport, 1);
    EXPECT_EQ(dialog.GetListSelection(kReport), 1);
    EXPECT_EQ(dialog.GetListItemData(kReport, -1), 5);
    EXPECT_TRUE(dialog.ClearList(kReport));
    EXPECT_EQ(dialog.GetListCount(kReport), 0);
    EXPECT_FALSE(dialog.ClearList(4242));
}

TEST_F(DialogWrapper, ShowRemembersTheLastCommand)
{
    veyDialog dialog;
    ASSERT_NE(dialog.Create(Proc, nullptr, kTemplate, nullptr, 0), nullptr);
    EXPECT_FALSE(dialog.IsVisible());
    // A minimised window still counts as visible, so only SW_HIDE turns the state off. The
    // wrapper's answer is compared with the system's after each command.
    struct Case {
        int command;
        bool visible;
    } cases[] = {{SW_SHOW, true}, {SW_HIDE, false}, {SW_SHOWNORMAL, true}, {SW_MINIMIZE, true}, {SW_HIDE, false}};
    for (const Case& c : cases) {
        dialog.Show(c.command);
        EXPECT_EQ(dialog.IsVisible(), c.visible) << c.command;
        EXPECT_EQ(IsWindowVisible(dialog.GetWindow()) != FALSE, c.visible) << c.command;
    }
}

// The wrapper's destructor must act only on a window that is still its own. If it destroyed a
// stale handle, it could hit a newer window that was given the same handle value.
TEST_F(DialogWrapper, DestructorLeavesAWindowTheUserClosedAndItsSuccessorAlone)
{
    destroyOnClose = true;
    HWND other = nullptr;
    // Declared outside the block so that it outlives the closed dialog, whose destructor is what
    // is being tested.
    veyDialog successor;
    {
        veyDialog closed;
        HWND window = closed.Create(Proc, nullptr, kTemplate, nullptr, 0);
        ASSERT_NE(window, nullptr);
        closed.Show(SW_SHOW);
        ASSERT_TRUE(DialogUserCloseBox(window));
        // The close request is only queued, so it takes pumping to reach the procedure. IsOpen
        // must turn false although the window was destroyed behind the wrapper's back.
        while (closed.IsOpen())
            ASSERT_NE(closed.PumpMessage(), -1);
        EXPECT_EQ(Count(window, WM_DESTROY), 1);
        other = successor.Create(Proc, nullptr, kTemplate, nullptr, 0);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(closed.PumpMessage(), -1); // its window is gone: no wait, nothing dispatched
    }
    // Checked after the first wrapper is gone: the successor's window must be untouched.
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(Count(other, WM_DESTROY), 0);
}

TEST_F(DialogWrapper, CenterOnScreenKeepsTheSize)
{
    veyDialog dialog;
    ASSERT_NE(dialog.Create(Proc, nullptr, kTemplate, nullptr, 0), nullptr);
    HWND window = dialog.GetWindow();
    // 329 x 123 units at 8 x 16 base units: 658 x 246 pixels; odd halves are dropped.
    ASSERT_TRUE(MoveWindow(window, 10, 20, 657, 245, TRUE));
    dialog.CenterOnScreen();
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    // Each half is rounded down on its own: 640 - 328 = 312 and 512 - 122 = 390. Halving the
    // difference instead would give 311 and 389, one pixel off.
    EXPECT_EQ(r.left, 1280 / 2 - 657 / 2);
    EXPECT_EQ(r.top, 1024 / 2 - 245 / 2);
    EXPECT_EQ(r.right - r.left, 657);
    EXPECT_EQ(r.bottom - r.top, 245);
}

TEST_F(DialogWrapper, IconsAndCaption)
{
    veyDialog dialog;
    HWND window = dialog.Create(Proc, nullptr, kTemplate, nullptr, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(dialog.SetIcons(window, kSmallIcon, kBigIcon)); // not registered
    const DWORD pixel = 0xFF2080FF;
    ASSERT_TRUE(RegisterIconResource(nullptr, kSmallIcon, 1, 1, &pixel));
    ASSERT_TRUE(RegisterIconResource(nullptr, kBigIcon, 1, 1, &pixel));
    EXPECT_TRUE(dialog.SetIcons(window, kSmallIcon, kBigIcon));
    // LoadIconA returns a shared handle for the same resource, so comparing handles shows which
    // icon was set.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0)),
              LoadIconA(nullptr, MAKEINTRESOURCEA(kSmallIcon)));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)),
              LoadIconA(nullptr, MAKEINTRESOURCEA(kBigIcon)));
    EXPECT_FALSE(dialog.SetIcons(nullptr, kSmallIcon, kBigIcon));

    dialog.SetText("Kestrivane Updater");
    char caption[32];
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Kestrivane Updater");
}

TEST_F(DialogWrapper, TextNumbersChecksAndSlider)
{
    veyDialog dialog;
    ASSERT_NE(dialog.Create(Proc, nullptr, kTemplate, nullptr, 0), nullptr);
    dialog.SetItemText(kStatus, "Kestrivane VEY");
    // Eight bytes hold seven characters and the terminator. The text is cut to fit, and the
    // returned length leaves out the terminator.
    char text[8];
    EXPECT_EQ(dialog.GetItemText(kStatus, text, sizeof text), 7u);
    EXPECT_STREQ(text, "Kestriv");
    EXPECT_EQ(dialog.GetItemText(kStatus, nullptr, 8), 0u);

    // Text that does not fit the requested type reads as 0: a minus sign for unsigned, 4000000000
    // for signed since it exceeds 2147483647, and letters for both. A real 0 looks the same.
    struct Case {
        const char* text;
        int asSigned;
        UINT asUnsigned;
    } cases[] = {{"-12", -12, 0}, {"4000000000", 0, 4000000000u}, {"abc", 0, 0}, {"75", 75, 75}};
    for (const Case& c : cases) {
        dialog.SetItemText(kNumber, c.text);
        EXPECT_EQ(dialog.GetItemInt(kNumber), c.asSigned) << c.text;
        EXPECT_EQ(dialog.GetItemUInt(kNumber), c.asUnsigned) << c.text;
    }
    dialog.SetItemInt(kNumber, -3, true);
    EXPECT_EQ(dialog.GetItemInt(kNumber), -3);
    // The same bits written as unsigned: 4294967296 - 3 = 4294967293.
    dialog.SetItemInt(kNumber, -3, false);
    EXPECT_EQ(dialog.GetItemUInt(kNumber), 4294967293u);

    dialog.SetChecked(kFullScreen, true);
    EXPECT_TRUE(dialog.IsChecked(kFullScreen));
    dialog.SetChecked(kFullScreen, false);
    EXPECT_FALSE(dialog.IsChecked(kFullScreen));
    // Indeterminate is a nonzero state too, so IsChecked must compare with the checked state and
    // not just test for nonzero.
    CheckDlgButton(dialog.GetWindow(), kThreeState, BST_INDETERMINATE);
    EXPECT_FALSE(dialog.IsChecked(kThreeState));

    EXPECT_TRUE(dialog.SetSliderRange(kChannels, 10, 64));
    EXPECT_TRUE(dialog.SetSliderTicFrequency(kChannels, 10));
    // No position has been set yet, so the slider sits at the new minimum.
    EXPECT_EQ(dialog.GetSliderPos(kChannels), 10);
    EXPECT_TRUE(dialog.SetSliderPos(kChannels, 32));
    EXPECT_EQ(dialog.GetSliderPos(kChannels), 32);
    // 70 is over the maximum of 64: the call succeeds and the position is clamped.
    EXPECT_TRUE(dialog.SetSliderPos(kChannels, 70));
    EXPECT_EQ(dialog.GetSliderPos(kChannels), 64);
    EXPECT_FALSE(dialog.SetSliderRange(4242, 0, 1));
}

TEST_F(DialogWrapper, PumpMessageDispatchesAndStopsAtQuit)
{
    veyDialog dialog;
    HWND window = dialog.Create(Proc, nullptr, kTemplate, nullptr, 0);
    ASSERT_NE(window, nullptr);
    dialog.Show(SW_SHOW);
    ASSERT_TRUE(DialogUserClick(GetDlgItem(window, kLaunch)));
    // One call handles one message, so the click has to be the next one in the queue.
    EXPECT_NE(dialog.PumpMessage(), 0); // the click
    ASSERT_EQ(Count(window, WM_COMMAND), 1);
    EXPECT_EQ(seen.back().wParam, MAKEWPARAM(kLaunch, BN_CLICKED));

    // Escape goes through the dialog manager.
    ASSERT_TRUE(DialogUserKey(window, VK_ESCAPE));
    // The key arrives as a cancel command, although the template has no button with that id.
    dialog.PumpMessage();
    EXPECT_EQ(seen.back().wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));

    // Quit gives 0 even though the window is still open, so a loop can end on it.
    PostQuitMessage(0);
    EXPECT_EQ(dialog.PumpMessage(), 0);
}

TEST_F(DialogWrapper, AcceleratorTableTranslatesKeys)
{
    // Ctrl+L sends the launch button's id, so key and button reach the same command.
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'L', kLaunch}};
    ASSERT_TRUE(RegisterAcceleratorResource(nullptr, kAccelerators, entries, 1));
    veyDialog dialog;
    HWND window = dialog.Create(Proc, nullptr, kTemplate, nullptr, kAccelerators);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dialog.GetAccelerators(), nullptr);
    dialog.Show(SW_SHOW);
    ASSERT_TRUE(DialogUserKey(window, 'L', FCONTROL));
    dialog.PumpMessage();
    ASSERT_EQ(Count(window, WM_COMMAND), 1);
    // The high word is 1 for an accelerator, whereas a button click carries BN_CLICKED, which is
    // 0.
    EXPECT_EQ(seen.back().wParam, MAKEWPARAM(kLaunch, 1));
}

} // namespace
