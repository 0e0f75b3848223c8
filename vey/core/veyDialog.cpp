/*
 * Drives one modeless dialog through the Win32 dialog calls. Create makes the window and loads its
 * accelerator table, Show and PumpMessage run it, and the destructor frees both. Access to a
 * control goes through the stored window handle and becomes a message or a dialog-item call. With
 * no window the control methods do nothing or return zero, false, null or an error code. List
 * boxes and combo boxes share their adding and data-reading code, which takes the message numbers
 * as arguments.
 */
#include "vey/core/veyDialog.h"

#include <cstdarg>
#include <cstdio>

namespace VEY {

namespace {
constexpr size_t kMaxItemText = 1023;
}

veyDialog::veyDialog() : window(nullptr), instance(nullptr), accelerators(nullptr), shown(0) {}

veyDialog::~veyDialog()
{
    // The window may already have been destroyed elsewhere while the handle is still stored, hence
    // the IsWindow test.
    if (window && IsWindow(window))
        DestroyWindow(window);
    if (accelerators)
        DestroyAcceleratorTable(accelerators);
}

HWND veyDialog::Create(DLGPROC proc, HINSTANCE moduleInstance, WORD templateId, HWND parent, WORD acceleratorId)
{
    // A second Create replaces the first dialog, so one object holds at most one window and one
    // table.
    if (window && IsWindow(window))
        DestroyWindow(window);
    window = nullptr;
    if (accelerators) {
        DestroyAcceleratorTable(accelerators);
        accelerators = nullptr;
    }
    instance = moduleInstance;
    // The dialog procedure receives WM_INITDIALOG before this call returns. The member is still
    // null then, so control methods called on this object from that handler do nothing; the
    // handler has to use its own window argument.
    window = CreateDialogParamA(instance, MAKEINTRESOURCEA(templateId), parent, proc, 0);
    if (acceleratorId != 0)
        accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(acceleratorId));
    shown = 0;
    return window;
}

BOOL veyDialog::Show(int command)
{
    // SW_HIDE is 0, so IsVisible reports whether the last command was something other than hiding.
    // It does not ask Windows, and SW_MINIMIZE counts as visible.
    shown = (BYTE)command;
    return window ? ShowWindow(window, command) : FALSE;
}

BOOL veyDialog::Destroy()
{
    // The handle stays stored; IsOpen turns false because IsWindow no longer recognises it.
    return window ? DestroyWindow(window) : FALSE;
}

bool veyDialog::IsOpen() const
{
    return window && IsWindow(window);
}

bool veyDialog::IsVisible() const
{
    return shown != 0;
}

HMENU veyDialog::GetMenu() const
{
    return window ? ::GetMenu(window) : nullptr;
}

void veyDialog::SetText(const char* text)
{
    if (window)
        SetWindowTextA(window, text);
}

void veyDialog::CenterOnScreen()
{
    RECT rect;
    if (!window || !GetWindowRect(window, &rect))
        return;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // Half the screen less half the window: a 400-wide dialog on a 1024-wide primary screen starts
    // at 512 - 200 = 312.
    int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    MoveWindow(window, x, y, width, height, TRUE);
}

bool veyDialog::SetIcons(HWND target, WORD smallIconId, WORD bigIconId)
{
    if (!target)
        return false;
    // The icons come from the module given to Create, so Create has to run first. LoadIconA
    // returns shared icons, which need no DestroyIcon.
    HICON smallIcon = LoadIconA(instance, MAKEINTRESOURCEA(smallIconId));
    HICON bigIcon = LoadIconA(instance, MAKEINTRESOURCEA(bigIconId));
    if (smallIcon)
        SendMessageA(target, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    if (bigIcon)
        SendMessageA(target, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    // False when either icon is missing, although the one that was found has been set.
    return smallIcon && bigIcon;
}

int veyDialog::PumpMessage()
{
    // Without a window a filtered wait would take any message of the thread, or none.
    if (!window)
        return 0;
    MSG msg;
    BOOL got = GetMessageA(&msg, window, 0, 0);
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; neither leaves a message to dispatch.
    if (got == 0 || got == -1)
        return got;
    if (accelerators) {
        int translated = TranslateAcceleratorA(window, accelerators, &msg);
        if (translated) {
            return (int)DispatchMessageA(&msg);
        }
    }
    // IsDialogMessageA handles keyboard navigation such as Tab and dispatches what it takes, so a
    // taken message must not be dispatched again below.
    BOOL taken = IsDialogMessageA(window, &msg);
    if (taken)
        return taken;
    TranslateMessage(&msg);
    return (int)DispatchMessageA(&msg);
}

HWND veyDialog::GetItem(int id) const
{
    return window ? GetDlgItem(window, id) : nullptr;
}

UINT veyDialog::GetItemText(int id, char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return 0;
    // Ending the buffer first gives the caller an empty text even when there is no window or
    // control to read.
    buffer[0] = '\0';
    return window ? GetDlgItemTextA(window, id, buffer, size) : 0;
}

void veyDialog::SetItemText(int id, const char* text)
{
    if (window)
        SetDlgItemTextA(window, id, text);
}

int veyDialog::GetItemInt(int id) const
{
    BOOL translated = FALSE;
    UINT value = window ? GetDlgItemInt(window, id, &translated, TRUE) : 0;
    // Text that is not a number gives 0, the same answer as a typed 0.
    return translated ? (int)value : 0;
}

UINT veyDialog::GetItemUInt(int id) const
{
    BOOL translated = FALSE;
    UINT value = window ? GetDlgItemInt(window, id, &translated, FALSE) : 0;
    return translated ? value : 0;
}

void veyDialog::SetItemInt(int id, int value, bool isSigned)
{
    if (window)
        SetDlgItemInt(window, id, (UINT)value, isSigned ? TRUE : FALSE);
}

bool veyDialog::AddItem(int id, UINT addMessage, UINT setDataMessage, LONG_PTR data, const char* format,
                        va_list args)
{
    HWND item = GetItem(id);
    if (!item || !format)
        return false;
    char text[kMaxItemText + 1];
    // Longer text is cut to 1023 characters and still added; only a formatting error is negative.
    if (std::vsnprintf(text, sizeof text, format, args) < 0)
        return false;
    LRESULT index = SendMessageA(item, addMessage, 0, reinterpret_cast<LPARAM>(text));
    // LB_ERR and LB_ERRSPACE have the same values as the CB_ names, so this test serves both kinds
    // of box.
    if (index == CB_ERR || index == CB_ERRSPACE)
        return false;
    // The data goes to the index the control returned, since a sorted box may not place the new
    // entry last.
    SendMessageA(item, setDataMessage, (WPARAM)index, data);
    return true;
}

bool veyDialog::AddListItem(int id, LONG_PTR data, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool added = AddItem(id, LB_ADDSTRING, LB_SETITEMDATA, data, format, args);
    va_end(args);
    return added;
}

bool veyDialog::AddComboItem(int id, LONG_PTR data, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool added = AddItem(id, CB_ADDSTRING, CB_SETITEMDATA, data, format, args);
    va_end(args);
    return added;
}

LRESULT veyDialog::GetItemData(int id, int index, UINT getSelection, UINT getData) const
{
    HWND item = GetItem(id);
    if (!item)
        return CB_ERR;
    // An index of -1 means the current selection. With nothing selected the result is CB_ERR,
    // which a caller cannot tell from stored data of -1.
    if (index == -1) {
        index = (int)SendMessageA(item, getSelection, 0, 0);
        if (index == CB_ERR)
            return CB_ERR;
    }
    return SendMessageA(item, getData, (WPARAM)index, 0);
}

LRESULT veyDialog::GetListItemData(int id, int index) const
{
    return GetItemData(id, index, LB_GETCURSEL, LB_GETITEMDATA);
}

LRESULT veyDialog::GetComboItemData(int id, int index) const
{
    return GetItemData(id, index, CB_GETCURSEL, CB_GETITEMDATA);
}

int veyDialog::GetListSelection(int id) const
{
    HWND item = GetItem(id);
    return item ? (int)SendMessageA(item, LB_GETCURSEL, 0, 0) : LB_ERR;
}

int veyDialog::GetComboSelection(int id) const
{
    HWND item = GetItem(id);
    return item ? (int)SendMessageA(item, CB_GETCURSEL, 0, 0) : CB_ERR;
}

void veyDialog::SetListSelection(int id, int index)
{
    if (HWND item = GetItem(id))
        SendMessageA(item, LB_SETCURSEL, (WPARAM)index, 0);
}

void veyDialog::SetComboSelection(int id, int index)
{
    if (HWND item = GetItem(id))
        SendMessageA(item, CB_SETCURSEL, (WPARAM)index, 0);
}

int veyDialog::GetListCount(int id) const
{
    HWND item = GetItem(id);
    // A missing control and an empty list both count as 0.
    return item ? (int)SendMessageA(item, LB_GETCOUNT, 0, 0) : 0;
}

int veyDialog::GetComboCount(int id) const
{
    HWND item = GetItem(id);
    return item ? (int)SendMessageA(item, CB_GETCOUNT, 0, 0) : 0;
}

bool veyDialog::ClearList(int id)
{
    HWND item = GetItem(id);
    if (!item)
        return false;
    // LB_RESETCONTENT returns nothing useful, so success means that the control exists; the combo
    // box version can check for CB_OKAY.
    SendMessageA(item, LB_RESETCONTENT, 0, 0);
    return true;
}

bool veyDialog::ClearCombo(int id)
{
    HWND item = GetItem(id);
    if (!item)
        return false;
    return SendMessageA(item, CB_RESETCONTENT, 0, 0) == CB_OKAY;
}

// The track bar's setters answer nothing; success is reaching the control.
bool veyDialog::SetSliderRange(int id, int minimum, int maximum)
{
    HWND item = GetItem(id);
    if (!item)
        return false;
    // The maximum is set without a redraw and the minimum with one, so the control repaints once
    // for both.
    SendMessageA(item, TBM_SETRANGEMAX, FALSE, maximum);
    SendMessageA(item, TBM_SETRANGEMIN, TRUE, minimum);
    return true;
}

bool veyDialog::SetSliderPos(int id, int position)
{
    HWND item = GetItem(id);
    if (!item)
        return false;
    SendMessageA(item, TBM_SETPOS, TRUE, position);
    return true;
}

int veyDialog::GetSliderPos(int id) const
{
    HWND item = GetItem(id);
    return item ? (int)SendMessageA(item, TBM_GETPOS, 0, 0) : 0;
}

bool veyDialog::SetSliderTicFrequency(int id, int frequency)
{
    HWND item = GetItem(id);
    if (!item)
        return false;
    SendMessageA(item, TBM_SETTICFREQ, (WPARAM)frequency, 0);
    return true;
}

bool veyDialog::IsChecked(int id) const
{
    // The third state of a three-state box counts as not checked.
    return window && IsDlgButtonChecked(window, id) == BST_CHECKED;
}

void veyDialog::SetChecked(int id, bool checked)
{
    if (window)
        CheckDlgButton(window, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace VEY
