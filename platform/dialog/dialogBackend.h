#pragma once
// Which backend shows the dialogs of this process, and simulated user input for tests.
#include "platform/dialog/dialog.h"

#include <string>
#include <vector>

enum class DialogBackend {
    Display,      // FLTK windows on the X display named by DISPLAY (the default)
    ControlModel, // every control kept in memory, nothing shown: for tests without a display
};

// Switches the backend; FALSE while a dialog of the current one exists. Leaving the
// display backend closes the display connection.
BOOL SelectDialogBackend(DialogBackend backend);
DialogBackend CurrentDialogBackend();

// The control model's screen and font: the system font's base units at 96 dpi.
constexpr int kDialogModelScreenWidth = 1280;
constexpr int kDialogModelScreenHeight = 1024;
constexpr int kDialogModelBaseUnitX = 8;
constexpr int kDialogModelBaseUnitY = 16;

// Simulated user input, queued to the dialog's thread as the user's own would be: the
// program's message loop delivers it. FALSE when the control cannot take it (missing,
// hidden, disabled, wrong kind, index out of range). On the display backend a click
// and a key go through the X server to the real widgets.
BOOL DialogUserClick(HWND control);
BOOL DialogUserChoose(HWND listOrCombo, int index);
BOOL DialogUserType(HWND edit, LPCSTR text);
BOOL DialogUserSlide(HWND trackBar, int position);
// A key to the dialog's focused control, with FSHIFT, FCONTROL and FALT held as given.
BOOL DialogUserKey(HWND dialog, UINT virtualKey, BYTE modifiers = 0);
BOOL DialogUserCloseBox(HWND dialog);

// True when the window (dialog or control) is on the display: its widget exists and is
// shown. Always false on the control model.
BOOL DialogIsOnDisplay(HWND window);

// Message boxes on the control model: nothing is shown; each box is recorded and
// answered with the next queued answer, or with its default button when none is queued.
struct DialogModelBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
};
void DialogModelQueueAnswer(int answer);
std::vector<DialogModelBox> DialogModelTakeBoxes();
