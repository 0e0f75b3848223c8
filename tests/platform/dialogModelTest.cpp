/*
 * Drives dialogs in the control model, where no screen is needed, and checks what a program would
 * notice: answers to messages, control state, and the order in which notifications arrive. The
 * fixture picks the backend, registers one template and resets the shared record; TestProc then
 * logs each message it gets, and the tests compare that log with what they did. Simulated user
 * input only queues messages, so a test has to pump before it looks for a result. The
 * DialogHelpers tests need no dialog and check the arithmetic and the message box defaults
 * directly.
 */
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialogBackend.h"
#include "platform/dialog/dialogLocal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : int {
    kDefault = 101,
    kPush = 102,
    kCheck = 103,
    kAuto = 104,
    kThree = 105,
    kRadioA = 106,
    kRadioB = 107,
    kRadioC = 108,
    kRadioD = 109,
    kStatus = 110,
    kEdit = 111,
    kCombo = 112,
    kSorted = 113,
    kList = 114,
    kListNotify = 115,
    kTrack = 116,
    kProgress = 117,
    kHidden = 118,
    kDisabled = 119,
};

constexpr WORD kTemplate = 7;
constexpr WORD kIcon = 132;

// The order of the rows is part of the tests. The first tab stop, kDefault, receives the initial
// focus, and WS_GROUP on A and on C splits the radio buttons into the pairs A, B and C, D. In the
// kHidden row the last value names a style to take away, which is how that control starts out
// invisible.
const DialogItemTemplate kItems[] = {
    {kDefault, DialogControlClass::Button, "OK", 4, 4, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, DialogControlClass::Button, "Cancel", 48, 4, 40, 14, WS_TABSTOP},
    {kPush, DialogControlClass::Button, "Push", 92, 4, 40, 14, WS_TABSTOP},
    {kCheck, DialogControlClass::Button, "Check", 4, 22, 60, 10, BS_CHECKBOX},
    {kAuto, DialogControlClass::Button, "Auto", 68, 22, 60, 10, BS_AUTOCHECKBOX},
    {kThree, DialogControlClass::Button, "Three", 132, 22, 60, 10, BS_AUTO3STATE},
    {kRadioA, DialogControlClass::Button, "A", 4, 34, 30, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {kRadioB, DialogControlClass::Button, "B", 36, 34, 30, 10, BS_AUTORADIOBUTTON},
    {kRadioC, DialogControlClass::Button, "C", 68, 34, 30, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {kRadioD, DialogControlClass::Button, "D", 100, 34, 30, 10, BS_AUTORADIOBUTTON},
    {-1, DialogControlClass::Button, "Group", 2, 46, 196, 40, BS_GROUPBOX},
    {kStatus, DialogControlClass::Static, "Please wait", 2, 13, 169, 20, WS_BORDER},
    {kEdit, DialogControlClass::Edit, "", 4, 56, 80, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kCombo, DialogControlClass::ComboBox, "", 88, 56, 80, 60, CBS_DROPDOWNLIST},
    {kSorted, DialogControlClass::ComboBox, "", 88, 70, 80, 60, CBS_DROPDOWNLIST | CBS_SORT},
    {kList, DialogControlClass::ListBox, "", 4, 90, 60, 30, 0},
    {kListNotify, DialogControlClass::ListBox, "", 68, 90, 60, 30, LBS_NOTIFY},
    {kTrack, DialogControlClass::TrackBar, "", 4, 124, 100, 12, TBS_AUTOTICKS},
    {kProgress, DialogControlClass::ProgressBar, "", 2, 35, 169, 10, WS_BORDER},
    {kHidden, DialogControlClass::Static, "hidden", 132, 90, 40, 10, 0, WS_VISIBLE},
    {kDisabled, DialogControlClass::Button, "Disabled", 132, 104, 40, 14, WS_DISABLED},
};

const DialogTemplate kDialog = {
    "Test", "Verdana", 10, 0, 0, 200, 150, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0,
    kItems, sizeof kItems / sizeof kItems[0]};

// One message as the procedure received it. The thread is kept to show that the procedure runs on
// the dialog's thread even when another thread sent the message.
struct Logged {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};

// What the test's dialog procedure does and saw.
struct ProcState {
    std::vector<Logged> log;
    bool handleClose = false;      // destroy on WM_CLOSE and answer 1
    bool destroyInDestroy = false; // DestroyWindow again from WM_DESTROY
    // destroy from WM_INITDIALOG, so that the creation itself must fail
    bool destroyInInit = false;
    int destroyCount = 0;
};
// Global because TestProc has no other way to reach the test's settings; SetUp replaces it, so
// flags and log never carry over into the next test.
ProcState proc;

INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before anything else, so a message whose handling destroys the dialog is still on
    // record.
    proc.log.push_back({message, wParam, lParam, std::this_thread::get_id()});
    switch (message) {
    case WM_INITDIALOG:
        // Writing to a control here only works if the controls already exist when WM_INITDIALOG
        // arrives; a test reads the text back.
        SetDlgItemTextA(dialog, kStatus, "ready");
        if (proc.destroyInInit)
            DestroyWindow(dialog);
        return TRUE;
    case WM_CLOSE:
        if (proc.handleClose) {
            DestroyWindow(dialog);
            return TRUE;
        }
        // FALSE leaves the close to the dialog manager, which turns it into a Cancel command
        // instead of destroying the window.
        return FALSE;
    case WM_DESTROY:
        // Counted before the nested DestroyWindow, so a second WM_DESTROY would show up as a count
        // above 1.
        ++proc.destroyCount;
        if (proc.destroyInDestroy)
            DestroyWindow(dialog);
        return TRUE;
    }
    return FALSE;
}

// Runs the queue dry. Without the dialog manager, messages go straight to translation and
// dispatch, so Enter and Escape lose their special meaning.
void Pump(HWND dialog, bool withDialogManager = true)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (withDialogManager && IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Picks out what controls and keys report, in order of arrival. Track bars speak through
// WM_HSCROLL and not WM_COMMAND, so both count.
std::vector<Logged> Commands()
{
    std::vector<Logged> out;
    for (const Logged& l : proc.log)
        if (l.message == WM_COMMAND || l.message == WM_HSCROLL)
            out.push_back(l);
    return out;
}

LPARAM TextParam(const char* text)
{
    return reinterpret_cast<LPARAM>(text);
}

class DialogModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
        ASSERT_TRUE(RegisterDialogTemplate(nullptr, kTemplate, kDialog));
        proc = ProcState{};
        // Called for its effect of emptying the list: message boxes recorded by an earlier test
        // would otherwise be counted in this one.
        DialogModelTakeBoxes();
    }

    void TearDown() override
    {
        // Several tests destroy their dialog themselves, and a failed creation leaves null here,
        // so the handle is checked first.
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        MSG msg;
        // Throws away whatever is still queued, such as clicks a test never pumped, so that the
        // next test starts with an empty queue.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Stores the handle in the fixture, where Item and TearDown find it. A second call overwrites
    // it, so a test that still needs the old handle must copy it first.
    HWND Create(LPARAM param = 0)
    {
        dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, TestProc, param);
        return dialog;
    }

    HWND Item(int id) { return GetDlgItem(dialog, id); }

    HWND dialog = nullptr;
};

// The result is value * base / divisor rounded to the nearest whole number, halves away from zero:
// 3 * 7 / 4 = 5.25 gives 5, while -3 * 6 / 4 = -4.5 gives -5. Plain integer division would give -4
// there.
TEST(DialogHelpers, DialogUnitsRoundAsMulDiv)
{
    struct Case {
        int value, base, divisor, expected;
    } cases[] = {
        {3, 7, 4, 5},    // 5.25
        {1, 6, 4, 2},    // 1.5 rounds up
        {5, 13, 8, 8},   // 8.125
        {7, 13, 8, 11},  // 11.375
        {-3, 6, 4, -5},  // -4.5 rounds away from zero
        {169, 8, 4, 338},
        {0, 7, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogLayer::ScaleDialogUnits(c.value, c.base, c.divisor), c.expected)
            << c.value << " * " << c.base << " / " << c.divisor;
}

// The width of the 52 letters is divided by 26, then halved with rounding up, both in whole
// numbers. 389 / 26 gives 14 and (14 + 1) / 2 gives 7, while 390 / 26 gives 15 and (15 + 1) / 2
// gives 8. One pixel more in the alphabet can thus widen every control. The height passes through
// unchanged.
TEST(DialogHelpers, BaseUnitsComeFromTheAlphabetsWidthAndTheFontHeight)
{
    struct Case {
        int alphabetWidth, height, x, y;
    } cases[] = {
        {364, 16, 7, 16}, // 14 per pair of letters
        {389, 16, 7, 16}, // 14.96 truncates to 14 first
        {390, 13, 8, 13}, // 15
        {52, 8, 1, 8},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        DialogLayer::BaseUnitsFromFont(c.alphabetWidth, c.height, x, y);
        EXPECT_EQ(x, c.x) << c.alphabetWidth;
        EXPECT_EQ(y, c.y) << c.alphabetWidth;
    }
}

// The default is picked by its place in the row of buttons, so MB_DEFBUTTON2 means Cancel in one
// box and No in another. Icon flags share the same value and must not disturb the choice.
TEST(DialogHelpers, DefaultButtonOfEachBox)
{
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONSTOP, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONINFORMATION, IDYES},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button: the first
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogLayer::DefaultMessageBoxAnswer(c.type), c.answer) << std::hex << c.type;
}

TEST_F(DialogModel, TemplateBecomesControlsInPixels)
{
    ASSERT_NE(Create(), nullptr);
    // Base units 8 x 16: x doubles, y doubles; 200 x 150 units centred on 1280 x 1024.
    RECT r;
    ASSERT_TRUE(GetWindowRect(dialog, &r));
    EXPECT_EQ(r.left, 640 - 200);
    EXPECT_EQ(r.top, 512 - 150);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);

    // Controls are offset straight from the dialog's own corner at (440, 362), with nothing added
    // for a caption or border. Cancel at 48, 4 with size 40 x 14 in dialog units thus starts 96, 8
    // pixels further on and measures 80 x 28.
    struct Case {
        int id;
        RECT expected; // on the screen
    } cases[] = {
        {kStatus, {440 + 4, 362 + 26, 440 + 4 + 338, 362 + 26 + 40}},
        {kProgress, {440 + 4, 362 + 70, 440 + 4 + 338, 362 + 70 + 20}},
        {IDCANCEL, {440 + 96, 362 + 8, 440 + 96 + 80, 362 + 8 + 28}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GetWindowRect(Item(c.id), &r)) << c.id;
        EXPECT_EQ(r.left, c.expected.left) << c.id;
        EXPECT_EQ(r.top, c.expected.top) << c.id;
        EXPECT_EQ(r.right, c.expected.right) << c.id;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.id;
    }
    char caption[16];
    // The answer is the number of characters without the terminator.
    EXPECT_EQ(GetWindowTextA(dialog, caption, sizeof caption), 4);
    EXPECT_STREQ(caption, "Test");
    EXPECT_EQ(GetDlgCtrlID(Item(kEdit)), kEdit);
    EXPECT_EQ(GetParent(Item(kEdit)), dialog);
}

TEST_F(DialogModel, InitDialogComesFirstWithTheParameterAndLiveControls)
{
    // 1234 is an arbitrary marker that must come back unchanged as the lParam of WM_INITDIALOG.
    ASSERT_NE(Create(1234), nullptr);
    ASSERT_FALSE(proc.log.empty());
    EXPECT_EQ(proc.log[0].message, (UINT)WM_INITDIALOG);
    EXPECT_EQ(proc.log[0].lParam, 1234);
    EXPECT_EQ(reinterpret_cast<HWND>(proc.log[0].wParam), Item(kDefault)); // first tab stop
    char text[32];
    GetDlgItemTextA(dialog, kStatus, text, sizeof text);
    EXPECT_STREQ(text, "ready");
    // The procedure answered TRUE, so the first tab stop has the focus.
    EXPECT_EQ(GetFocus(), Item(kDefault));
    EXPECT_FALSE(IsWindowVisible(dialog)); // no WS_VISIBLE in the template
}

// Each row acts on one control as a user would and names the first message expected to reach the
// procedure. Acceptance and notification are separate matters: a list box without LBS_NOTIFY takes
// the choice but stays silent, while a disabled button or static text refuses the click
// altogether.
TEST_F(DialogModel, UserInputReachesTheProcedureThroughTheLoop)
{
    ASSERT_NE(Create(), nullptr);
    // Controls count as invisible while their dialog is hidden, and the user cannot act on those.
    ShowWindow(dialog, SW_SHOW);
    SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, TextParam("a"));
    SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, TextParam("b"));
    // Two entries each, so that choosing index 1 below is a valid choice.
    for (int id : {kList, kListNotify}) {
        SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, TextParam("a"));
        SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, TextParam("b"));
    }

    enum class Act { Click, Choose, Type, Slide };
    struct Case {
        const char* name;
        Act act;
        int id;
        bool accepted;
        UINT message; // 0: nothing reaches the procedure
        WORD code;
    } cases[] = {
        {"push button", Act::Click, kPush, true, WM_COMMAND, BN_CLICKED},
        {"auto check box", Act::Click, kAuto, true, WM_COMMAND, BN_CLICKED},
        {"plain check box", Act::Click, kCheck, true, WM_COMMAND, BN_CLICKED},
        {"disabled button", Act::Click, kDisabled, false, 0, 0},
        {"combo box", Act::Choose, kCombo, true, WM_COMMAND, CBN_SELCHANGE},
        {"list box without LBS_NOTIFY", Act::Choose, kList, true, 0, 0},
        {"list box with LBS_NOTIFY", Act::Choose, kListNotify, true, WM_COMMAND, LBN_SELCHANGE},
        {"edit box", Act::Type, kEdit, true, WM_COMMAND, EN_CHANGE},
        {"track bar", Act::Slide, kTrack, true, WM_HSCROLL, TB_THUMBPOSITION},
        {"static text", Act::Click, kStatus, false, 0, 0},
    };
    for (const Case& c : cases) {
        proc.log.clear();
        HWND control = Item(c.id);
        BOOL accepted = FALSE;
        switch (c.act) {
        case Act::Click: accepted = DialogUserClick(control); break;
        case Act::Choose: accepted = DialogUserChoose(control, 1); break;
        case Act::Type: accepted = DialogUserType(control, "typed"); break;
        case Act::Slide: accepted = DialogUserSlide(control, 30); break;
        }
        EXPECT_EQ(accepted != FALSE, c.accepted) << c.name;
        // The action must only queue its message. Were the procedure called from inside it, code
        // that relies on its own message loop would be entered too early.
        EXPECT_TRUE(Commands().empty()) << c.name << ": delivered before the loop ran";
        Pump(dialog);
        std::vector<Logged> got = Commands();
        if (!c.message) {
            EXPECT_TRUE(got.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(got.empty()) << c.name;
        // Only the first message is compared, because one action can cause more: a track bar also
        // reports the end of the slide.
        EXPECT_EQ(got[0].message, c.message) << c.name;
        if (c.message == WM_COMMAND) {
            // A command packs the control's id in the low word and the notification code in the
            // high word, and carries the control's handle in lParam.
            EXPECT_EQ(LOWORD(got[0].wParam), c.id) << c.name;
            EXPECT_EQ(HIWORD(got[0].wParam), c.code) << c.name;
        } else {
            EXPECT_EQ(LOWORD(got[0].wParam), c.code) << c.name; // a scroll code, then the position
        }
        EXPECT_EQ(reinterpret_cast<HWND>(got[0].lParam), control) << c.name;
    }
    // What the user did stays in the controls.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kAuto), (UINT)BST_CHECKED);
    // The click was reported, but a plain check box leaves it to the program to change the mark.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), (UINT)BST_UNCHECKED); // not an automatic one
    EXPECT_EQ(SendDlgItemMessageA(dialog, kCombo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kTrack, TBM_GETPOS, 0, 0), 30);
    char text[16];
    GetDlgItemTextA(dialog, kEdit, text, sizeof text);
    EXPECT_STREQ(text, "typed");
}

// Each entry goes in with a number attached, and later entries push earlier ones along. "DSL"
// lands at index 1 when added, then "Cable" takes that place and moves it to 2; its 12 has to move
// with it.
TEST_F(DialogModel, SortedComboKeepsEachItemsData)
{
    ASSERT_NE(Create(), nullptr);
    const char* added[] = {"56k Modem (5kbps)", "ISDN (15kbps)", "DSL (144Kbps)",
                           "T1 (1.5Mbps)", "Cable (5Mbps)", "T3+ (35Mbps)"};
    for (int i = 0; i < 6; ++i) {
        LRESULT at = SendDlgItemMessageA(dialog, kSorted, CB_ADDSTRING, 0, TextParam(added[i]));
        ASSERT_GE(at, 0);
        // The index must be the one CB_ADDSTRING returned. In a sorted box the entry is seldom at
        // the end, so using i would label the wrong one.
        SendDlgItemMessageA(dialog, kSorted, CB_SETITEMDATA, (WPARAM)at, 10 + i);
    }
    struct Expected {
        const char* text;
        LPARAM data;
    } expected[] = {
        {"56k Modem (5kbps)", 10}, {"Cable (5Mbps)", 14}, {"DSL (144Kbps)", 12},
        {"ISDN (15kbps)", 11},     {"T1 (1.5Mbps)", 13},  {"T3+ (35Mbps)", 15},
    };
    ASSERT_EQ(SendDlgItemMessageA(dialog, kSorted, CB_GETCOUNT, 0, 0), 6);
    for (int i = 0; i < 6; ++i) {
        char text[64];
        // CB_GETLBTEXT copies without being told the size of the buffer, so the buffer must be
        // large enough for the longest entry; the answer is the length of the text.
        EXPECT_EQ(SendDlgItemMessageA(dialog, kSorted, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text)),
                  (LRESULT)std::strlen(expected[i].text));
        EXPECT_STREQ(text, expected[i].text);
        EXPECT_EQ(SendDlgItemMessageA(dialog, kSorted, CB_GETITEMDATA, i, 0), expected[i].data) << i;
    }
}

// The rows are one continuous story: each starts from the list and selection the previous one
// left, so none can be moved or removed alone. Inserting at 0 pushes the selection from 2 to 3,
// and deleting 0 brings it back to 2. Deleting the selected entry clears the selection. A search
// starts after the given index and wraps: after 2 it runs on through 0 and finds 1.
TEST_F(DialogModel, ComboMessagesAndTheirErrors)
{
    ASSERT_NE(Create(), nullptr);
    struct Step {
        const char* name;
        UINT message;
        WPARAM wParam;
        const char* text; // lParam, or null
        LRESULT result;
        int selection; // afterwards
        int count;
    } steps[] = {
        {"add", CB_ADDSTRING, 0, "800x600@60hz", 0, -1, 1},
        {"add", CB_ADDSTRING, 0, "1024x768@85hz", 1, -1, 2},
        {"add", CB_ADDSTRING, 0, "1024x768@60hz", 2, -1, 3},
        {"add nothing", CB_ADDSTRING, 0, nullptr, CB_ERR, -1, 3},
        {"no selection yet", CB_GETCURSEL, 0, nullptr, CB_ERR, -1, 3},
        {"select past the end clears", CB_SETCURSEL, 5, nullptr, CB_ERR, -1, 3},
        {"select", CB_SETCURSEL, 2, nullptr, 2, 2, 3},
        {"data past the end", CB_GETITEMDATA, 3, nullptr, CB_ERR, 2, 3},
        {"find, any case", CB_FINDSTRING, (WPARAM)-1, "1024X768", 1, 2, 3},
        {"find after an index", CB_FINDSTRING, 1, "1024x768", 2, 2, 3},
        {"find wraps round", CB_FINDSTRING, 2, "1024x768", 1, 2, 3},
        {"find nothing", CB_FINDSTRING, (WPARAM)-1, "640", CB_ERR, 2, 3},
        {"insert before the selection", CB_INSERTSTRING, 0, "640x480@60hz", 0, 3, 4},
        {"insert past the end", CB_INSERTSTRING, 9, "x", CB_ERR, 3, 4},
        {"delete before the selection", CB_DELETESTRING, 0, nullptr, 3, 2, 3},
        {"delete the selection", CB_DELETESTRING, 2, nullptr, 2, -1, 2},
        {"select by prefix", CB_SELECTSTRING, (WPARAM)-1, "1024", 1, 1, 2},
        {"clearing with -1 reports an error", CB_SETCURSEL, (WPARAM)-1, nullptr, CB_ERR, -1, 2},
        {"reset", CB_RESETCONTENT, 0, nullptr, CB_OKAY, -1, 0},
    };
    for (const Step& s : steps) {
        // The answer is checked first, then the selection and count, so a failing call that still
        // changes the list is noticed. Rows without text pass a null lParam.
        EXPECT_EQ(SendDlgItemMessageA(dialog, kCombo, s.message, s.wParam, TextParam(s.text)), s.result) << s.name;
        EXPECT_EQ(SendDlgItemMessageA(dialog, kCombo, CB_GETCURSEL, 0, 0), s.selection) << s.name;
        EXPECT_EQ(SendDlgItemMessageA(dialog, kCombo, CB_GETCOUNT, 0, 0), s.count) << s.name;
    }
}

TEST_F(DialogModel, ListBoxItemsAndSelection)
{
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, TextParam("Maximum Active Lights: 8")), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, TextParam("Device supports N Patches.")), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_SETITEMDATA, 1, 77), TRUE);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETITEMDATA, 1, 0), 77);
    // Two entries have indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETITEMDATA, 2, 0), LB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETTEXTLEN, 1, 0), 26);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0), 1);
    // Passing -1 clears the selection yet answers LB_ERR, so the return value alone does not tell
    // success from failure; the next line looks at the effect.
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_SETCURSEL, (WPARAM)-1, 0), LB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0), LB_ERR);
    SendDlgItemMessageA(dialog, kList, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(DialogModel, CheckBoxesAndRadioButtons)
{
    ASSERT_NE(Create(), nullptr);
    struct Case {
        int id;
        UINT set;
        UINT read;
    } cases[] = {
        {kCheck, BST_CHECKED, BST_CHECKED},
        {kCheck, BST_UNCHECKED, BST_UNCHECKED},
        {kCheck, BST_INDETERMINATE, BST_CHECKED}, // two states only
        {kThree, BST_INDETERMINATE, BST_INDETERMINATE},
        {kPush, BST_CHECKED, BST_UNCHECKED}, // a push button has no check
    };
    // CheckDlgButton succeeds for each of these controls, even where the state is changed or
    // ignored, so the result has to be read back. Only an id that does not exist, as below, makes
    // it fail.
    for (const Case& c : cases) {
        EXPECT_TRUE(CheckDlgButton(dialog, c.id, c.set));
        EXPECT_EQ(IsDlgButtonChecked(dialog, c.id), c.read) << c.id << " set " << c.set;
    }
    EXPECT_FALSE(CheckDlgButton(dialog, 999, BST_CHECKED));

    // Here the group is given by the range of ids, kRadioA to kRadioB, and not by the WS_GROUP
    // styles that decide for a user's click.
    EXPECT_TRUE(CheckRadioButton(dialog, kRadioA, kRadioB, kRadioB));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), 1u);

    // A click on an automatic radio button unchecks the rest of its group only.
    ShowWindow(dialog, SW_SHOW);
    // C is checked beforehand to have something to lose: it carries WS_GROUP and so begins the
    // next group, which a click on A must leave alone.
    CheckDlgButton(dialog, kRadioC, BST_CHECKED);
    ASSERT_TRUE(DialogUserClick(Item(kRadioA)));
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioA), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioB), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioC), 1u);

    // An automatic three-state box cycles through all three.
    CheckDlgButton(dialog, kThree, BST_UNCHECKED);
    UINT seen[3];
    // Read after each click, so the order of the states is checked and not just the return to the
    // start after three.
    for (UINT& s : seen) {
        DialogUserClick(Item(kThree));
        Pump(dialog);
        s = IsDlgButtonChecked(dialog, kThree);
    }
    EXPECT_EQ(seen[0], (UINT)BST_CHECKED);
    EXPECT_EQ(seen[1], (UINT)BST_INDETERMINATE);
    EXPECT_EQ(seen[2], (UINT)BST_UNCHECKED);
}

// The steps build on each other. The position is pulled into the range whenever either changes:
// lowering the maximum to 20 takes the position from 32 down to 20, and raising it to 100 later
// does not bring the 32 back.
TEST_F(DialogModel, TrackBarKeepsItsPositionInRange)
{
    ASSERT_NE(Create(), nullptr);
    HWND track = Item(kTrack);
    struct Step {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int minimum, maximum, position;
    } steps[] = {
        {"packed range", TBM_SETRANGE, TRUE, MAKELPARAM(10, 64), 10, 64, 10},
        {"above the range", TBM_SETPOS, TRUE, 100, 10, 64, 64},
        {"below the range", TBM_SETPOS, TRUE, 5, 10, 64, 10},
        {"inside", TBM_SETPOS, TRUE, 32, 10, 64, 32},
        {"maximum under the position", TBM_SETRANGEMAX, FALSE, 20, 10, 20, 20},
        {"minimum", TBM_SETRANGEMIN, TRUE, 0, 0, 20, 20},
        {"full range", TBM_SETRANGEMAX, FALSE, 100, 0, 100, 20},
    };
    for (const Step& s : steps) {
        SendMessageA(track, s.message, s.wParam, s.lParam);
        EXPECT_EQ(SendMessageA(track, TBM_GETRANGEMIN, 0, 0), s.minimum) << s.name;
        EXPECT_EQ(SendMessageA(track, TBM_GETRANGEMAX, 0, 0), s.maximum) << s.name;
        EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), s.position) << s.name;
    }
    ShowWindow(dialog, SW_SHOW);
    // A slide past the end is accepted and stops at the maximum, so 500 becomes 100 both in the
    // control and in the message it sends.
    EXPECT_TRUE(DialogUserSlide(track, 500));
    Pump(dialog);
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 100);
    std::vector<Logged> got = Commands();
    // One slide makes two messages: the thumb position with the value in the high word, then the
    // end of the tracking. A program that acts on every WM_HSCROLL runs twice.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, MAKEWPARAM(TB_THUMBPOSITION, 100));
    EXPECT_EQ(LOWORD(got[1].wParam), TB_ENDTRACK);
}

// Each row depends on the one before it. The answer is the value from before the call, the
// position afterwards is the clamped one: setting 150 answers 25 and stops at 100, and stepping by
// -30 then answers 100 and leaves 70. Shrinking the range to 50 answers with the old range, packed
// as low and high word, and pulls 70 down to 50.
TEST_F(DialogModel, ProgressBarAnswersWithThePreviousValue)
{
    ASSERT_NE(Create(), nullptr);
    HWND bar = Item(kProgress);
    struct Step {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int position;
    } steps[] = {
        {"range 0..100", PBM_SETRANGE, 0, MAKELPARAM(0, 100), MAKELONG(0, 100), 0},
        {"25", PBM_SETPOS, 25, 0, 0, 25},
        {"past the end", PBM_SETPOS, 150, 0, 25, 100},
        {"step back", PBM_DELTAPOS, (WPARAM)-30, 0, 100, 70},
        {"smaller range", PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELONG(0, 100), 50},
        {"read", PBM_GETPOS, 0, 0, 50, 50},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SendMessageA(bar, s.message, s.wParam, s.lParam), s.result) << s.name;
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.position) << s.name;
    }
}

TEST_F(DialogModel, TextAndNumbers)
{
    ASSERT_NE(Create(), nullptr);
    EXPECT_TRUE(SetDlgItemTextA(dialog, kStatus, "Hello world"));
    char small[6] = "xxxxx";
    // A buffer of 6 takes 5 characters and the terminator. The count returned is what was copied,
    // not the full length of 11.
    EXPECT_EQ(GetDlgItemTextA(dialog, kStatus, small, sizeof small), 5u);
    EXPECT_STREQ(small, "Hello");
    char untouched[4] = "abc";
    // With a size of 0 there is no room even for a terminator, so the buffer must stay as it was.
    EXPECT_EQ(GetDlgItemTextA(dialog, kStatus, untouched, 0), 0u);
    EXPECT_STREQ(untouched, "abc");
    char missing[8] = "abc";
    EXPECT_EQ(GetDlgItemTextA(dialog, 999, missing, sizeof missing), 0u);
    // A control that does not exist gives an empty string, not the old contents, so a caller that
    // ignores the count does not read stale text.
    EXPECT_STREQ(missing, "");
    EXPECT_EQ(GetWindowTextLengthA(Item(kStatus)), 11);

    SetDlgItemInt(dialog, kEdit, (UINT)-5, TRUE);
    char text[16];
    GetDlgItemTextA(dialog, kEdit, text, sizeof text);
    EXPECT_STREQ(text, "-5");
    // The same bits written as unsigned: 4294967296 - 5 = 4294967291.
    SetDlgItemInt(dialog, kEdit, (UINT)-5, FALSE);
    GetDlgItemTextA(dialog, kEdit, text, sizeof text);
    EXPECT_STREQ(text, "4294967291");

    // Numbers must fill the whole text apart from spaces around them, and must fit the type asked
    // for. 4294967295 is the last unsigned value and 2147483647 the last positive signed one; one
    // more gives 0 with translated FALSE. Since 0 can also be a genuine value, only the flag tells
    // failure apart.
    struct Case {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    } cases[] = {
        {"42", TRUE, 42, TRUE},
        {"  42  ", TRUE, 42, TRUE},
        {"-7", TRUE, (UINT)-7, TRUE},
        {"-7", FALSE, 0, FALSE},
        {"12a", TRUE, 0, FALSE},
        {"", TRUE, 0, FALSE},
        {"-", TRUE, 0, FALSE},
        {"4294967295", FALSE, 4294967295u, TRUE},
        {"4294967296", FALSE, 0, FALSE},
        {"2147483647", TRUE, 2147483647u, TRUE},
        {"2147483648", TRUE, 0, FALSE},
        {"-2147483648", TRUE, 0x80000000u, TRUE},
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(dialog, kEdit, c.text);
        // Starts as the opposite of the expected value, so the check fails if GetDlgItemInt never
        // writes to it.
        BOOL translated = !c.translated;
        EXPECT_EQ(GetDlgItemInt(dialog, kEdit, &translated, c.isSigned), c.value) << '"' << c.text << '"';
        EXPECT_EQ(translated, c.translated) << '"' << c.text << '"';
    }
}

TEST_F(DialogModel, SettingAnEditBoxsTextNotifiesTheDialog)
{
    ASSERT_NE(Create(), nullptr);
    proc.log.clear();
    SetDlgItemTextA(dialog, kEdit, "x");
    SetDlgItemTextA(dialog, kStatus, "y"); // static text: no notification
    // Read without pumping: a change made by the program itself is reported during the call,
    // unlike typing by the user, which waits in the queue. A procedure that sets an edit box's
    // text from EN_CHANGE would therefore re-enter itself.
    std::vector<Logged> got = Commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, MAKEWPARAM(kEdit, EN_CHANGE));
}

TEST_F(DialogModel, EnableAndShowControls)
{
    ASSERT_NE(Create(), nullptr);
    HWND hidden = Item(kHidden), disabled = Item(kDisabled), status = Item(kStatus);
    EXPECT_FALSE(IsWindowVisible(status)); // its dialog is not shown yet
    ShowWindow(dialog, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(status));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_FALSE(DialogUserClick(disabled));

    // The answer describes the state before the call: nonzero if the control was disabled, so the
    // repeat gives FALSE. ShowWindow below does the same for visibility.
    EXPECT_NE(EnableWindow(disabled, TRUE), FALSE); // it was disabled
    EXPECT_EQ(EnableWindow(disabled, TRUE), FALSE);
    EXPECT_TRUE(DialogUserClick(disabled));
    EXPECT_EQ(ShowWindow(hidden, SW_SHOW), FALSE); // it was hidden
    EXPECT_NE(ShowWindow(hidden, SW_HIDE), FALSE);
    EXPECT_FALSE(IsWindowVisible(hidden));
    ShowWindow(Item(kPush), SW_HIDE);
    EXPECT_FALSE(DialogUserClick(Item(kPush))); // the user cannot click what is hidden
}

// The target of the key depends on the focus: Enter goes to the focused push button if there is
// one and otherwise to the default button, while Escape means Cancel wherever the focus is.
TEST_F(DialogModel, EnterAndEscapeBecomeCommandsInTheDialogManager)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(dialog, SW_SHOW);
    struct Case {
        const char* name;
        int focus;
        UINT key;
        int command; // 0: nothing
    } cases[] = {
        {"Enter in an edit box presses the default button", kEdit, VK_RETURN, kDefault},
        {"Enter on a push button presses it", kPush, VK_RETURN, kPush},
        {"Escape is Cancel", kEdit, VK_ESCAPE, IDCANCEL},
        {"Escape on a push button is still Cancel", kPush, VK_ESCAPE, IDCANCEL},
    };
    for (const Case& c : cases) {
        SetFocus(Item(c.focus));
        // Cleared after the focus has moved, so anything the move itself causes is not taken for
        // the key's command.
        proc.log.clear();
        ASSERT_TRUE(DialogUserKey(dialog, c.key));
        Pump(dialog);
        std::vector<Logged> got = Commands();
        // Exactly one, so a key press must not produce a second command when it is released or
        // translated.
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].wParam, MAKEWPARAM(c.command, BN_CLICKED)) << c.name;
    }

    // A disabled Cancel button takes Escape away; a loop without the dialog manager
    // has no keyboard interface at all.
    EnableWindow(Item(IDCANCEL), FALSE);
    proc.log.clear();
    DialogUserKey(dialog, VK_ESCAPE);
    Pump(dialog);
    EXPECT_TRUE(Commands().empty());
    // The focus is still on kPush from the last row, so with the dialog manager this Enter would
    // press it. The plain loop must deliver no command at all.
    DialogUserKey(dialog, VK_RETURN);
    Pump(dialog, false);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DialogModel, CloseBoxLeftToTheDialogManagerBecomesCancel)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(dialog, SW_SHOW);
    // Drops the messages from creation and showing, so the indices below count from the click on
    // the close box.
    proc.log.clear();
    ASSERT_TRUE(DialogUserCloseBox(dialog));
    Pump(dialog);
    std::vector<UINT> seen;
    for (const Logged& l : proc.log)
        seen.push_back(l.message);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], (UINT)WM_SYSCOMMAND);
    EXPECT_EQ(seen[1], (UINT)WM_CLOSE);
    EXPECT_EQ(seen[2], (UINT)WM_COMMAND);
    // The close box and the Cancel button arrive as the same command, so a program needs to handle
    // only IDCANCEL.
    EXPECT_EQ(proc.log[2].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    // The dialog manager only passes on the wish to close. The procedure did not act on the
    // command, so the window stays.
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(DialogModel, DestroyingFromCloseAndAgainFromDestroyEndsItOnce)
{
    proc.handleClose = true;
    proc.destroyInDestroy = true;
    ASSERT_NE(Create(), nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND old = dialog;
    HWND oldControl = Item(kPush);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kPush, BN_CLICKED), 0);
    DialogUserCloseBox(dialog);
    // The close comes after the posted command; a command posted to the dead window is dropped.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // At this point the close request has been taken from the queue but not yet handled. The
        // command posted now lines up behind it, and the handling below destroys the dialog before
        // the command's turn comes.
        if (msg.message == WM_SYSCOMMAND)
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kDefault, BN_CLICKED), 0);
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // WM_DESTROY arrived once although its handler calls DestroyWindow again; the nested call on a
    // window already going down has to do nothing.
    EXPECT_EQ(proc.destroyCount, 1);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_FALSE(IsWindow(oldControl));
    for (const Logged& l : proc.log)
        EXPECT_FALSE(l.message == WM_COMMAND && LOWORD(l.wParam) == kDefault) << "delivered after destruction";

    // A dead window as the filter gives -1, which counts as true in a plain while
    // (GetMessageA(...)) loop. Such a loop would spin forever, so callers must test for it.
    EXPECT_EQ(GetMessageA(&msg, old, 0, 0), -1);
    EXPECT_EQ(SendMessageA(old, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(old, WM_CLOSE, 0, 0));
    EXPECT_FALSE(DestroyWindow(old));

    // A new dialog never takes the value of the old one.
    proc.handleClose = false;
    proc.destroyInDestroy = false;
    ASSERT_NE(Create(), nullptr);
    // Handles are not reused, for the dialog or for its controls. Code that kept an old one then
    // gets failures instead of reaching into an unrelated new window.
    EXPECT_NE(dialog, old);
    EXPECT_NE(Item(kPush), oldControl);
    EXPECT_FALSE(IsWindow(old));
}

// Four ways to fail: an id that is not registered, a template given by name, an owner that is
// already destroyed, and a procedure that destroys the dialog while it is being set up. In the
// last case the window did exist for a moment, but the caller must get null and not a dead handle.
TEST_F(DialogModel, FailedCreationsGiveNull)
{
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(99), nullptr, TestProc, 0), nullptr);
    EXPECT_EQ(CreateDialogParamA(nullptr, "NAMED", nullptr, TestProc, 0), nullptr);
    ASSERT_NE(Create(), nullptr);
    HWND stale = dialog;
    DestroyWindow(dialog);
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), stale, TestProc, 0), nullptr);
    proc.destroyInInit = true;
    EXPECT_EQ(Create(), nullptr);
}

// Another thread may set text and progress directly, and the values are there as soon as it is
// done. Messages meant for the procedure are different: a sent WM_CLOSE returns 0 at once and
// waits in the dialog thread's queue, and DestroyWindow is refused to a thread that does not own
// the window.
TEST_F(DialogModel, WorkerThreadsNeverWaitForTheDialogThread)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(dialog, SW_SHOW);
    proc.log.clear();
    // Both results start out as values the worker must not leave behind, so a call that never
    // wrote them would fail the checks.
    LRESULT closeResult = -1;
    BOOL destroyed = TRUE;
    // The dialog thread pumps nothing until the worker is done: any wait would hang here.
    std::thread worker([&] {
        SetDlgItemTextA(dialog, kStatus, "Now Updating base/fish.tex");
        SendDlgItemMessageA(dialog, kProgress, PBM_SETPOS, 40, 0);
        SetWindowTextA(dialog, "Updater");
        closeResult = SendMessageA(dialog, WM_CLOSE, 0, 0);
        destroyed = DestroyWindow(dialog);
    });
    worker.join();
    EXPECT_EQ(closeResult, 0);
    EXPECT_FALSE(destroyed);
    char text[64];
    GetDlgItemTextA(dialog, kStatus, text, sizeof text);
    EXPECT_STREQ(text, "Now Updating base/fish.tex");
    EXPECT_EQ(SendDlgItemMessageA(dialog, kProgress, PBM_GETPOS, 0, 0), 40);
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Updater");
    // The procedure has not run at all yet, neither on the worker nor here, because this thread
    // has not pumped.
    EXPECT_TRUE(proc.log.empty());

    // Set before pumping, so that the waiting WM_CLOSE destroys the dialog now, on the thread that
    // created it.
    proc.handleClose = true;
    Pump(dialog);
    ASSERT_FALSE(proc.log.empty());
    EXPECT_EQ(proc.log[0].message, (UINT)WM_CLOSE);
    EXPECT_EQ(proc.log[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(IsWindow(dialog));
}

// The quit request belongs to no window, yet a loop that asks only for this dialog's messages must
// still see it, or it would never end. GetMessageA answers 0 for it, and the exit code arrives in
// wParam.
TEST_F(DialogModel, QuitIsTakenWhateverTheFilter)
{
    ASSERT_NE(Create(), nullptr);
    PostQuitMessage(3);
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, dialog, 0, 0), 0);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

// No box is shown: the call is answered at once and noted down. A queued answer serves one box
// only, which the third row proves by getting its default again after the second row used IDYES.
TEST_F(DialogModel, MessageBoxesAreRecordedAndAnswered)
{
    ASSERT_NE(Create(), nullptr);
    struct Case {
        UINT type;
        int queued; // 0: none
        int answer;
    } cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, 0, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, IDYES, IDYES},
        {MB_OK | MB_ICONSTOP, 0, IDOK},
        {MB_YESNO | MB_ICONINFORMATION, IDNO, IDNO},
    };
    for (const Case& c : cases) {
        if (c.queued)
            DialogModelQueueAnswer(c.queued);
        EXPECT_EQ(DialogMessageBoxA(dialog, "Save changes?", "Changes...", c.type), c.answer);
        // Taking the records also empties the list, so every round finds exactly the one box it
        // opened.
        std::vector<DialogModelBox> boxes = DialogModelTakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, dialog);
        EXPECT_EQ(boxes[0].text, "Save changes?");
        EXPECT_EQ(boxes[0].caption, "Changes...");
        EXPECT_EQ(boxes[0].type, c.type);
        EXPECT_EQ(boxes[0].answer, c.answer);
    }
}

// The modifiers must match exactly: Ctrl+S is a command, but S alone and Ctrl+Shift+S are not.
TEST_F(DialogModel, AcceleratorsTurnKeysIntoCommands)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(dialog, SW_SHOW);
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'S', 500}, {FVIRTKEY, 0x70 /* F1 */, 501}};
    HACCEL table = CreateAcceleratorTableA(entries, 2);
    ASSERT_NE(table, nullptr);
    struct Case {
        UINT key;
        BYTE modifiers;
        WORD command; // 0: not an accelerator
    } cases[] = {
        {'S', FCONTROL, 500},
        {'S', 0, 0},
        {'S', FCONTROL | FSHIFT, 0},
        {0x70, 0, 501},
    };
    for (const Case& c : cases) {
        proc.log.clear();
        DialogUserKey(dialog, c.key, c.modifiers);
        MSG msg;
        int translated = 0;
        // Every message is offered to the accelerator table and then dropped instead of
        // dispatched, so any command in the log was delivered by TranslateAcceleratorA itself. The
        // sum shows that one key press is translated once, whatever other messages it queues.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            translated += TranslateAcceleratorA(dialog, table, &msg);
        std::vector<Logged> got = Commands();
        if (!c.command) {
            EXPECT_EQ(translated, 0) << c.key;
            EXPECT_TRUE(got.empty()) << c.key;
            continue;
        }
        EXPECT_EQ(translated, 1) << c.key;
        ASSERT_EQ(got.size(), 1u) << c.key;
        // The high word is 1 for an accelerator, where a clicked button has BN_CLICKED, which is
        // 0. A procedure that compares the whole wParam would miss one of the two.
        EXPECT_EQ(got[0].wParam, MAKEWPARAM(c.command, 1));
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The handle is used up by the first call, so a second one has to report failure.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
}

TEST_F(DialogModel, IconsAreResourcesTheDialogKeeps)
{
    ASSERT_NE(Create(), nullptr);
    // Nothing is registered under this id yet, so loading must give null. The check depends on no
    // earlier test in the same process having registered kIcon.
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(kIcon)), nullptr);
    // One 32-bit value per pixel, so a 2 x 2 icon needs exactly these four.
    const DWORD pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000};
    ASSERT_TRUE(RegisterIconResource(nullptr, kIcon, 2, 2, pixels));
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(kIcon));
    ASSERT_NE(icon, nullptr);
    // Loading again gives the same handle and not a copy, so repeated loads do not pile up icons.
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(kIcon)), icon);
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0)), icon);
    // The big and the small icon have separate places; setting one must not fill the other.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0)), nullptr);
}

// An open dialog lives in the backend that created it, so a switch now has to be refused and must
// leave the current choice as it was. A caller has to destroy its dialogs before it selects
// another backend.
TEST_F(DialogModel, TheBackendStaysWhileDialogsAreOpen)
{
    ASSERT_NE(Create(), nullptr);
    EXPECT_FALSE(SelectDialogBackend(DialogBackend::Display));
    EXPECT_EQ(CurrentDialogBackend(), DialogBackend::ControlModel);
    EXPECT_FALSE(DialogIsOnDisplay(dialog));
}

} // namespace
