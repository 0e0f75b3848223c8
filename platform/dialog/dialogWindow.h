#pragma once
// The window and message calls of the dialog layer under names of its own. The Windows
// names in dialog.h forward here (dialogWinCalls.cpp); a window layer that owns those
// names as well sends the handles for which IsDialogLayerWindow is true this way.
#include "platform/dialog/dialog.h"

// True for the handle of a live dialog or control of this layer.
BOOL IsDialogLayerWindow(HWND window);

BOOL DialogIsWindow(HWND window);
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
HMENU DialogGetMenu(HWND window);
int DialogGetSystemMetrics(int index);
HWND DialogGetFocus();
HWND DialogSetFocus(HWND window);
LRESULT DialogSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DialogPostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DialogPostQuitMessage(int exitCode);
BOOL DialogGetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL DialogPeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL DialogTranslateMessage(const MSG* msg);
LRESULT DialogDispatchMessageA(const MSG* msg);
SHORT DialogGetKeyState(int virtualKey);
HICON DialogLoadIconA(HINSTANCE instance, LPCSTR name);
