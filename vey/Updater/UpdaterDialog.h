#pragma once
// The updater's dialog: a status line, a progress bar and Cancel. It shows what the worker
// leaves in the shared state and turns the user's Cancel or close into its flags.
#include "platform/dialog/dialog.h"

namespace VEY {

class UpdaterState;
class veyDialog;

constexpr WORD kUpdaterDialogId = 101;
constexpr int kUpdaterProgressId = 1001;
constexpr int kUpdaterStatusId = 1002;

// Makes the dialog's template a resource of the instance.
BOOL RegisterUpdaterDialog(HINSTANCE instance);

// The state the dialog procedure acts on; set before the dialog is created.
void SetUpdaterDialogState(UpdaterState* state);

INT_PTR CALLBACK UpdaterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the dialog (hidden) with its status and a progress range of 0..100; null when no
// dialog can be shown here.
HWND CreateUpdaterDialog(veyDialog& dialog, const char* status);

// Copies a changed status text and progress into the controls.
void ShowUpdaterState(veyDialog& dialog, UpdaterState& state, int& shownProgress);

// The dialog of the updater's run, while it exists; null otherwise.
HWND GetUpdaterDialogWindow();

} // namespace VEY
