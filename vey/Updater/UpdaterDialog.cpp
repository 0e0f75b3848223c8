/*
 * Builds the updater's window from constant tables and ties it to the run. RunUpdater hands over
 * the state, then creates the dialog; from then on its loop calls ShowUpdaterState, while messages
 * reach UpdaterDialogProc, which answers by setting flags in that state. State and window handle
 * are process-wide, so one dialog at a time is assumed.
 */
#include "vey/Updater/UpdaterDialog.h"
#include "vey/Updater/UpdaterState.h"
#include "vey/core/veyDialog.h"

#include <atomic>
#include <string>

namespace VEY {

namespace {

// The dialog procedure has no other way to the run's state.
std::atomic<UpdaterState*> dialogState{nullptr};
std::atomic<HWND> dialogWindow{nullptr};

// Can run twice for one close, since DestroyWindow sends WM_DESTROY before it returns; repeating
// it changes nothing.
void Finish()
{
    dialogWindow = nullptr;
    if (UpdaterState* state = dialogState.load())
        state->done = true;
}

const DialogItemTemplate kItems[] = {
    {-1, DialogControlClass::Static, "Kestrivane Updater", 2, 2, 68, 8},
    {kUpdaterStatusId, DialogControlClass::Static, "Please wait while we check for the latest version...", 2, 13,
     169, 20, WS_BORDER},
    {kUpdaterProgressId, DialogControlClass::ProgressBar, "", 2, 35, 169, 10, WS_BORDER},
    {IDCANCEL, DialogControlClass::Button, "Cancel", 128, 48, 43, 13, BS_PUSHBUTTON | WS_TABSTOP},
};

const DialogTemplate kDialog = {"Kestrivane Updater", "Verdana", 10, 0, 0, 174, 63,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0,
                                kItems, sizeof kItems / sizeof kItems[0]};

} // namespace

BOOL RegisterUpdaterDialog(HINSTANCE instance)
{
    return RegisterDialogTemplate(instance, kUpdaterDialogId, kDialog);
}

// The pointer is not owned. RunUpdater passes null before its state goes out of scope.
void SetUpdaterDialogState(UpdaterState* state)
{
    dialogState = state;
}

INT_PTR CALLBACK UpdaterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_CLOSE:
    case WM_QUIT:
        DestroyWindow(dialog);
        Finish();
        break;
    case WM_DESTROY:
        Finish();
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            // The window stays open here: Cancel sets done, and the main loop then destroys the
            // dialog. Closing sets done but leaves runGame as it is.
            if (UpdaterState* state = dialogState.load())
                state->Cancel();
        }
        break;
    default:
        break;
    }
    // 0 leaves the message to the dialog manager's default handling.
    return 0;
}

HWND CreateUpdaterDialog(veyDialog& dialog, const char* status)
{
    if (!RegisterUpdaterDialog(nullptr))
        return nullptr;
    HWND window = dialog.Create(UpdaterDialogProc, nullptr, kUpdaterDialogId, nullptr, 0);
    if (!window)
        return nullptr;
    dialog.SetItemText(kUpdaterStatusId, status);
    SendDlgItemMessageA(window, kUpdaterProgressId, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    dialogWindow = window;
    return window;
}

HWND GetUpdaterDialogWindow()
{
    return dialogWindow.load();
}

// shownProgress is the caller's record of the last value sent. Starting it at -1 lets a first
// progress of 0 through.
void ShowUpdaterState(veyDialog& dialog, UpdaterState& state, int& shownProgress)
{
    std::string text;
    if (state.TakeStatusText(text))
        dialog.SetItemText(kUpdaterStatusId, text.c_str());
    int progress = state.GetProgress();
    if (progress != shownProgress) {
        SendDlgItemMessageA(dialog.GetWindow(), kUpdaterProgressId, PBM_SETPOS, (WPARAM)progress, 0);
        shownProgress = progress;
    }
}

} // namespace VEY
