#pragma once
// Modeless dialogs and their controls, the message queue that drives them, and message
// boxes shown while a dialog is up. Dialogs and controls are HWNDs like any window; the
// templates they are made from are tables in the program's code, registered under the
// instance and resource id the program later names in CreateDialogParamA.
//
// Threads: a dialog belongs to the thread that created it, which runs its procedure.
// Any other thread may read and change controls; such calls never wait for the
// dialog's thread: changes show at its next pump, and messages meant for the dialog
// procedure are queued to it (SendMessageA then returns 0 at once).
#include "platform/win32/winTypes.h"

#include <cstddef>

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

struct HACCEL__;
typedef HACCEL__* HACCEL;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#ifndef VEY_DECLARED_MSG
#define VEY_DECLARED_MSG
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;
#endif

#ifndef VEY_DECLARED_ACCEL
#define VEY_DECLARED_ACCEL
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
#endif

#ifndef MAKEWPARAM
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#endif
#ifndef MAKELPARAM
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#endif
#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif

// Window messages.
#ifndef WM_NULL
#define WM_NULL 0x0000
#endif
#ifndef WM_DESTROY
#define WM_DESTROY 0x0002
#endif
#ifndef WM_SETTEXT
#define WM_SETTEXT 0x000C
#endif
#ifndef WM_GETTEXT
#define WM_GETTEXT 0x000D
#endif
#ifndef WM_GETTEXTLENGTH
#define WM_GETTEXTLENGTH 0x000E
#endif
#ifndef WM_CLOSE
#define WM_CLOSE 0x0010
#endif
#ifndef WM_QUIT
#define WM_QUIT 0x0012
#endif
#ifndef WM_GETICON
#define WM_GETICON 0x007F
#endif
#ifndef WM_SETICON
#define WM_SETICON 0x0080
#endif
#ifndef WM_KEYDOWN
#define WM_KEYDOWN 0x0100
#endif
#ifndef WM_KEYUP
#define WM_KEYUP 0x0101
#endif
#ifndef WM_CHAR
#define WM_CHAR 0x0102
#endif
#ifndef WM_INITDIALOG
#define WM_INITDIALOG 0x0110
#endif
#ifndef WM_COMMAND
#define WM_COMMAND 0x0111
#endif
#ifndef WM_SYSCOMMAND
#define WM_SYSCOMMAND 0x0112
#endif
#ifndef WM_HSCROLL
#define WM_HSCROLL 0x0114
#endif
#ifndef WM_USER
#define WM_USER 0x0400
#endif

#ifndef SC_CLOSE
#define SC_CLOSE 0xF060
#endif
#ifndef ICON_SMALL
#define ICON_SMALL 0
#endif
#ifndef ICON_BIG
#define ICON_BIG 1
#endif

// Virtual keys a dialog reacts to, and the modifiers of accelerators.
#ifndef VK_RETURN
#define VK_RETURN 0x0D
#endif
#ifndef VK_SHIFT
#define VK_SHIFT 0x10
#endif
#ifndef VK_CONTROL
#define VK_CONTROL 0x11
#endif
#ifndef VK_MENU
#define VK_MENU 0x12
#endif
#ifndef VK_ESCAPE
#define VK_ESCAPE 0x1B
#endif
#ifndef FVIRTKEY
#define FVIRTKEY 0x01
#endif
#ifndef FSHIFT
#define FSHIFT 0x04
#endif
#ifndef FCONTROL
#define FCONTROL 0x08
#endif
#ifndef FALT
#define FALT 0x10
#endif

// Show commands.
#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif
#ifndef SW_NORMAL
#define SW_NORMAL 1
#endif
#ifndef SW_SHOWMINIMIZED
#define SW_SHOWMINIMIZED 2
#endif
#ifndef SW_SHOW
#define SW_SHOW 5
#endif
#ifndef SW_MINIMIZE
#define SW_MINIMIZE 6
#endif
#ifndef SW_SHOWNA
#define SW_SHOWNA 8
#endif
#ifndef SW_RESTORE
#define SW_RESTORE 9
#endif
#ifndef SW_SHOWDEFAULT
#define SW_SHOWDEFAULT 10
#endif

#ifndef PM_NOREMOVE
#define PM_NOREMOVE 0x0000
#endif
#ifndef PM_REMOVE
#define PM_REMOVE 0x0001
#endif

#ifndef SM_CXSCREEN
#define SM_CXSCREEN 0
#endif
#ifndef SM_CYSCREEN
#define SM_CYSCREEN 1
#endif

// Window and dialog styles.
#ifndef WS_POPUP
#define WS_POPUP 0x80000000u
#endif
#ifndef WS_CHILD
#define WS_CHILD 0x40000000u
#endif
#ifndef WS_VISIBLE
#define WS_VISIBLE 0x10000000u
#endif
#ifndef WS_DISABLED
#define WS_DISABLED 0x08000000u
#endif
#ifndef WS_CAPTION
#define WS_CAPTION 0x00C00000u
#endif
#ifndef WS_BORDER
#define WS_BORDER 0x00800000u
#endif
#ifndef WS_VSCROLL
#define WS_VSCROLL 0x00200000u
#endif
#ifndef WS_SYSMENU
#define WS_SYSMENU 0x00080000u
#endif
#ifndef WS_GROUP
#define WS_GROUP 0x00020000u
#endif
#ifndef WS_MINIMIZEBOX
#define WS_MINIMIZEBOX 0x00020000u
#endif
#ifndef WS_TABSTOP
#define WS_TABSTOP 0x00010000u
#endif
#ifndef WS_EX_APPWINDOW
#define WS_EX_APPWINDOW 0x00040000u
#endif
#ifndef DS_MODALFRAME
#define DS_MODALFRAME 0x0080u
#endif
#ifndef DS_CENTER
#define DS_CENTER 0x0800u
#endif

// Buttons.
#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x0000u
#endif
#ifndef BS_DEFPUSHBUTTON
#define BS_DEFPUSHBUTTON 0x0001u
#endif
#ifndef BS_CHECKBOX
#define BS_CHECKBOX 0x0002u
#endif
#ifndef BS_AUTOCHECKBOX
#define BS_AUTOCHECKBOX 0x0003u
#endif
#ifndef BS_RADIOBUTTON
#define BS_RADIOBUTTON 0x0004u
#endif
#ifndef BS_3STATE
#define BS_3STATE 0x0005u
#endif
#ifndef BS_AUTO3STATE
#define BS_AUTO3STATE 0x0006u
#endif
#ifndef BS_GROUPBOX
#define BS_GROUPBOX 0x0007u
#endif
#ifndef BS_AUTORADIOBUTTON
#define BS_AUTORADIOBUTTON 0x0009u
#endif
#ifndef BS_TYPEMASK
#define BS_TYPEMASK 0x000Fu
#endif
#ifndef BS_NOTIFY
#define BS_NOTIFY 0x4000u
#endif
#ifndef BM_GETCHECK
#define BM_GETCHECK 0x00F0
#endif
#ifndef BM_SETCHECK
#define BM_SETCHECK 0x00F1
#endif
#ifndef BM_CLICK
#define BM_CLICK 0x00F5
#endif
#ifndef BST_UNCHECKED
#define BST_UNCHECKED 0x0000
#endif
#ifndef BST_CHECKED
#define BST_CHECKED 0x0001
#endif
#ifndef BST_INDETERMINATE
#define BST_INDETERMINATE 0x0002
#endif
#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif

// Static text and edit boxes.
#ifndef SS_LEFT
#define SS_LEFT 0x0000u
#endif
#ifndef SS_CENTER
#define SS_CENTER 0x0001u
#endif
#ifndef SS_RIGHT
#define SS_RIGHT 0x0002u
#endif
#ifndef SS_SUNKEN
#define SS_SUNKEN 0x1000u
#endif
#ifndef ES_AUTOHSCROLL
#define ES_AUTOHSCROLL 0x0080u
#endif
#ifndef EN_CHANGE
#define EN_CHANGE 0x0300
#endif

// Combo boxes.
#ifndef CBS_DROPDOWNLIST
#define CBS_DROPDOWNLIST 0x0003u
#endif
#ifndef CBS_SORT
#define CBS_SORT 0x0100u
#endif
#ifndef CB_OKAY
#define CB_OKAY 0
#endif
#ifndef CB_ERR
#define CB_ERR (-1)
#endif
#ifndef CB_ERRSPACE
#define CB_ERRSPACE (-2)
#endif
#ifndef CB_ADDSTRING
#define CB_ADDSTRING 0x0143
#endif
#ifndef CB_DELETESTRING
#define CB_DELETESTRING 0x0144
#endif
#ifndef CB_GETCOUNT
#define CB_GETCOUNT 0x0146
#endif
#ifndef CB_GETCURSEL
#define CB_GETCURSEL 0x0147
#endif
#ifndef CB_GETLBTEXT
#define CB_GETLBTEXT 0x0148
#endif
#ifndef CB_GETLBTEXTLEN
#define CB_GETLBTEXTLEN 0x0149
#endif
#ifndef CB_INSERTSTRING
#define CB_INSERTSTRING 0x014A
#endif
#ifndef CB_RESETCONTENT
#define CB_RESETCONTENT 0x014B
#endif
#ifndef CB_FINDSTRING
#define CB_FINDSTRING 0x014C
#endif
#ifndef CB_SELECTSTRING
#define CB_SELECTSTRING 0x014D
#endif
#ifndef CB_SETCURSEL
#define CB_SETCURSEL 0x014E
#endif
#ifndef CB_GETITEMDATA
#define CB_GETITEMDATA 0x0150
#endif
#ifndef CB_SETITEMDATA
#define CB_SETITEMDATA 0x0151
#endif
#ifndef CBN_SELCHANGE
#define CBN_SELCHANGE 1
#endif

// List boxes.
#ifndef LBS_NOTIFY
#define LBS_NOTIFY 0x0001u
#endif
#ifndef LBS_SORT
#define LBS_SORT 0x0002u
#endif
#ifndef LB_OKAY
#define LB_OKAY 0
#endif
#ifndef LB_ERR
#define LB_ERR (-1)
#endif
#ifndef LB_ERRSPACE
#define LB_ERRSPACE (-2)
#endif
#ifndef LB_ADDSTRING
#define LB_ADDSTRING 0x0180
#endif
#ifndef LB_INSERTSTRING
#define LB_INSERTSTRING 0x0181
#endif
#ifndef LB_DELETESTRING
#define LB_DELETESTRING 0x0182
#endif
#ifndef LB_RESETCONTENT
#define LB_RESETCONTENT 0x0184
#endif
#ifndef LB_SETCURSEL
#define LB_SETCURSEL 0x0186
#endif
#ifndef LB_GETCURSEL
#define LB_GETCURSEL 0x0188
#endif
#ifndef LB_GETTEXT
#define LB_GETTEXT 0x0189
#endif
#ifndef LB_GETTEXTLEN
#define LB_GETTEXTLEN 0x018A
#endif
#ifndef LB_GETCOUNT
#define LB_GETCOUNT 0x018B
#endif
#ifndef LB_FINDSTRING
#define LB_FINDSTRING 0x018F
#endif
#ifndef LB_GETITEMDATA
#define LB_GETITEMDATA 0x0199
#endif
#ifndef LB_SETITEMDATA
#define LB_SETITEMDATA 0x019A
#endif
#ifndef LBN_SELCHANGE
#define LBN_SELCHANGE 1
#endif

// Track bars.
#ifndef TBS_AUTOTICKS
#define TBS_AUTOTICKS 0x0001u
#endif
#ifndef TBM_GETPOS
#define TBM_GETPOS (WM_USER)
#endif
#ifndef TBM_GETRANGEMIN
#define TBM_GETRANGEMIN (WM_USER + 1)
#endif
#ifndef TBM_GETRANGEMAX
#define TBM_GETRANGEMAX (WM_USER + 2)
#endif
#ifndef TBM_SETPOS
#define TBM_SETPOS (WM_USER + 5)
#endif
#ifndef TBM_SETRANGE
#define TBM_SETRANGE (WM_USER + 6)
#endif
#ifndef TBM_SETRANGEMIN
#define TBM_SETRANGEMIN (WM_USER + 7)
#endif
#ifndef TBM_SETRANGEMAX
#define TBM_SETRANGEMAX (WM_USER + 8)
#endif
#ifndef TBM_SETTICFREQ
#define TBM_SETTICFREQ (WM_USER + 20)
#endif
#ifndef TB_THUMBPOSITION
#define TB_THUMBPOSITION 4
#endif
#ifndef TB_THUMBTRACK
#define TB_THUMBTRACK 5
#endif
#ifndef TB_ENDTRACK
#define TB_ENDTRACK 8
#endif

// Progress bars.
#ifndef PBS_SMOOTH
#define PBS_SMOOTH 0x0001u
#endif
#ifndef PBM_SETRANGE
#define PBM_SETRANGE (WM_USER + 1)
#endif
#ifndef PBM_SETPOS
#define PBM_SETPOS (WM_USER + 2)
#endif
#ifndef PBM_DELTAPOS
#define PBM_DELTAPOS (WM_USER + 3)
#endif
#ifndef PBM_SETRANGE32
#define PBM_SETRANGE32 (WM_USER + 6)
#endif
#ifndef PBM_GETPOS
#define PBM_GETPOS (WM_USER + 8)
#endif

// Message boxes: buttons, icons, default button, and the answers.
#ifndef MB_OK
#define MB_OK 0x00000000u
#endif
#ifndef MB_OKCANCEL
#define MB_OKCANCEL 0x00000001u
#endif
#ifndef MB_ABORTRETRYIGNORE
#define MB_ABORTRETRYIGNORE 0x00000002u
#endif
#ifndef MB_YESNOCANCEL
#define MB_YESNOCANCEL 0x00000003u
#endif
#ifndef MB_YESNO
#define MB_YESNO 0x00000004u
#endif
#ifndef MB_RETRYCANCEL
#define MB_RETRYCANCEL 0x00000005u
#endif
#ifndef MB_ICONHAND
#define MB_ICONHAND 0x00000010u
#endif
#ifndef MB_ICONSTOP
#define MB_ICONSTOP 0x00000010u
#endif
#ifndef MB_ICONERROR
#define MB_ICONERROR 0x00000010u
#endif
#ifndef MB_ICONQUESTION
#define MB_ICONQUESTION 0x00000020u
#endif
#ifndef MB_ICONEXCLAMATION
#define MB_ICONEXCLAMATION 0x00000030u
#endif
#ifndef MB_ICONWARNING
#define MB_ICONWARNING 0x00000030u
#endif
#ifndef MB_ICONINFORMATION
#define MB_ICONINFORMATION 0x00000040u
#endif
#ifndef MB_ICONASTERISK
#define MB_ICONASTERISK 0x00000040u
#endif
#ifndef MB_DEFBUTTON1
#define MB_DEFBUTTON1 0x00000000u
#endif
#ifndef MB_DEFBUTTON2
#define MB_DEFBUTTON2 0x00000100u
#endif
#ifndef MB_DEFBUTTON3
#define MB_DEFBUTTON3 0x00000200u
#endif
#ifndef MB_TYPEMASK
#define MB_TYPEMASK 0x0000000Fu
#endif
#ifndef MB_ICONMASK
#define MB_ICONMASK 0x000000F0u
#endif
#ifndef MB_DEFMASK
#define MB_DEFMASK 0x00000F00u
#endif
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDABORT
#define IDABORT 3
#endif
#ifndef IDRETRY
#define IDRETRY 4
#endif
#ifndef IDIGNORE
#define IDIGNORE 5
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif

// Dialog templates: what a resource script would say, as a table in the program's code.
enum class DialogControlClass {
    Button,      // push, default push, check, radio and group boxes by BS_ style
    Static,      // text; SS_ alignment, WS_BORDER or SS_SUNKEN for a frame
    Edit,        // one line of text
    ComboBox,    // a drop-down list (CBS_DROPDOWNLIST), CBS_SORT to sort
    ListBox,     // LBS_NOTIFY, LBS_SORT
    TrackBar,    // TBS_AUTOTICKS for tick marks
    ProgressBar, // WS_BORDER for a frame
};

struct DialogItemTemplate {
    int id; // -1 for controls the program never addresses
    DialogControlClass kind;
    const char* text;
    short x, y, cx, cy; // dialog units
    DWORD style = 0;    // added to WS_CHILD | WS_VISIBLE, as a resource script does
    DWORD notStyle = 0; // taken away, e.g. WS_VISIBLE for a control that starts hidden
};

struct DialogTemplate {
    const char* caption;
    const char* fontName;
    int pointSize;
    short x, y, cx, cy; // dialog units; cx, cy are the client area
    DWORD style;
    DWORD exStyle;
    const DialogItemTemplate* items;
    size_t itemCount;
};

// Makes the template (copied) the resource `id` of `instance`; a second registration
// of the same id replaces the first. FALSE for a null item list with items.
BOOL RegisterDialogTemplate(HINSTANCE instance, WORD id, const DialogTemplate& dialogTemplate);
// An icon resource: width x height pixels 0xAARRGGBB, row by row from the top (copied).
BOOL RegisterIconResource(HINSTANCE instance, WORD id, int width, int height, const DWORD* pixels);
// An accelerator table resource (copied).
BOOL RegisterAcceleratorResource(HINSTANCE instance, WORD id, const ACCEL* entries, int count);

// Dialogs.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Windows of this layer: dialogs and their controls.
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL DestroyWindow(HWND window);
HWND GetParent(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);
int GetWindowTextLengthA(HWND window);
// A dialog's rectangle is its client area: window-manager frames are not ours to measure.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
HMENU GetMenu(HWND window);
int GetSystemMetrics(int index);
HWND GetFocus();
HWND SetFocus(HWND window);

// Messages.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
SHORT GetKeyState(int virtualKey);

// Resources.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);

// A message box of this layer: modal to its owner dialog, on the display the dialogs use.
// Buttons, icon and default button by MB_ flags; the answer is an ID value (0 on failure).
int DialogMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
