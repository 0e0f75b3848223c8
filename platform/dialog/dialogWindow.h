#pragma once
// For the window layer, not for the engine: the dialog layer's side of the window and message
// calls. platform/window owns the Windows names and sends the handles for which
// IsDialogLayerWindow is true this way; the queue is the window layer's.
#include "platform/dialog/dialog.h"

#include <vector>

// True for the handle of a live dialog or control of this layer.
BOOL IsDialogLayerWindow(HWND window);
// True while any dialog of this layer exists.
BOOL DialogLayerInUse();

BOOL DialogIsWindowVisible(HWND window);
BOOL DialogIsWindowEnabled(HWND window);
BOOL DialogShowWindow(HWND window, int command);
BOOL DialogEnableWindow(HWND window, BOOL enable);
BOOL DialogDestroyWindow(HWND window);
HWND DialogGetParent(HWND window);
BOOL DialogSetWindowTextA(HWND window, LPCSTR text);
int DialogGetWindowTextA(HWND window, LPSTR buffer, int size);
int DialogGetWindowTextLengthA(HWND window);
BOOL DialogGetWindowRect(HWND window, RECT* rect);
BOOL DialogGetClientRect(HWND window, RECT* rect);
BOOL DialogMoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
int DialogGetSystemMetrics(int index);
// The focused control of the calling thread's dialogs, or null.
HWND DialogGetFocus();
HWND DialogSetFocus(HWND window);
LRESULT DialogSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DialogPostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DialogTranslateMessage(const MSG* msg);
LRESULT DialogDispatchMessageA(const MSG* msg);
// A registered icon resource, or null (no complaint: the caller decides).
HICON DialogFindIcon(HINSTANCE instance, LPCSTR name);
// The pixels (0xAARRGGBB, rows from the top) of an icon DialogFindIcon gave; false for others.
bool DialogIconPixels(HICON icon, int& width, int& height, std::vector<DWORD>& pixels);

// The pump's share. On the thread that shows dialogs, PumpDialogDisplay shows what other
// threads changed and runs the display's pending events without waiting; WaitDialogDisplay
// does the same but waits up to `seconds` for the display or WakeDialogDisplay. Both are
// false, doing nothing, on any other thread.
bool PumpDialogDisplay();
bool WaitDialogDisplay(double seconds);
// Wakes WaitDialogDisplay when it is waiting. Any thread, takes no lock, never blocks.
void WakeDialogDisplay();

// The end of the session for programs that show dialogs: from the first CreateDialogParamA on,
// SIGTERM and SIGINT ask every dialog to close (WM_CLOSE), as a log-off does; a handler that
// was there before still runs, and with no dialog open the signal acts as it did before.
void DialogWatchSessionEnd();
// True once such a signal came; GetSystemMetrics(SM_SHUTTINGDOWN) reports it.
bool DialogSessionEnding();
