// The Windows names of the dialog layer's window and message calls.
#include "platform/dialog/dialogWindow.h"

// Each function here answers a Windows name with the Dialog-prefixed call of the same shape:
// arguments pass through in order and the result comes back unchanged. Nothing is checked, locked
// or stored on the way, so the callee alone decides what a null or unknown handle does.
BOOL IsWindow(HWND window)
{
    return DialogIsWindow(window);
}

BOOL IsWindowVisible(HWND window)
{
    return DialogIsWindowVisible(window);
}

BOOL IsWindowEnabled(HWND window)
{
    return DialogIsWindowEnabled(window);
}

BOOL ShowWindow(HWND window, int command)
{
    return DialogShowWindow(window, command);
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    return DialogEnableWindow(window, enable);
}

BOOL DestroyWindow(HWND window)
{
    return DialogDestroyWindow(window);
}

HWND GetParent(HWND window)
{
    return DialogGetParent(window);
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    return DialogSetWindowTextA(window, text);
}

// By the Windows contract size includes the terminating null, so a buffer sized from
// GetWindowTextLengthA needs one more: a text of 5 characters takes a size of 6.
int GetWindowTextA(HWND window, LPSTR buffer, int size)
{
    return DialogGetWindowTextA(window, buffer, size);
}

int GetWindowTextLengthA(HWND window)
{
    return DialogGetWindowTextLengthA(window);
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    return DialogGetWindowRect(window, rect);
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    return DialogGetClientRect(window, rect);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    return DialogMoveWindow(window, x, y, width, height, repaint);
}

HMENU GetMenu(HWND window)
{
    return DialogGetMenu(window);
}

int GetSystemMetrics(int index)
{
    return DialogGetSystemMetrics(index);
}

HWND GetFocus()
{
    return DialogGetFocus();
}

HWND SetFocus(HWND window)
{
    return DialogSetFocus(window);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DialogSendMessageA(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DialogPostMessageA(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    DialogPostQuitMessage(exitCode);
}

// In Windows this BOOL can also be -1 for an error, besides 0 for WM_QUIT, so the number is handed
// on as it is and not reduced to true or false.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    return DialogGetMessageA(msg, window, filterMin, filterMax);
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    return DialogPeekMessageA(msg, window, filterMin, filterMax, remove);
}

BOOL TranslateMessage(const MSG* msg)
{
    return DialogTranslateMessage(msg);
}

LRESULT DispatchMessageA(const MSG* msg)
{
    return DialogDispatchMessageA(msg);
}

// A held key is reported in the top bit, which makes the SHORT negative; returning the same type
// keeps that sign for callers that test for less than zero.
SHORT GetKeyState(int virtualKey)
{
    return DialogGetKeyState(virtualKey);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    return DialogLoadIconA(instance, name);
}
