#pragma once
// Modeless dialogs and their controls, and message boxes shown while a dialog is up.
// Dialogs and controls are HWNDs like any window: the window calls, the message queue and
// the pump of platform/window serve them too. The templates they are made from are tables
// in the program's code, registered under the instance and resource id the program later
// names in CreateDialogParamA.
//
// Threads: a dialog belongs to the thread that created it, which runs its procedure.
// Any other thread may read and change controls; such calls never wait for the
// dialog's thread: changes show at its next pump, and messages meant for the dialog
// procedure are queued to it (SendMessageA then returns 0 at once).
#include "platform/win32/winMessageBox.h"
#include "platform/win32/winTypes.h"
#include "platform/window/window.h"

#include <cstddef>

struct HACCEL__;
typedef HACCEL__* HACCEL;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

// Accelerator modifiers.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// Dialog styles.
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0x0000;
constexpr UINT BST_CHECKED = 0x0001;
constexpr UINT BST_INDETERMINATE = 0x0002;
constexpr WORD BN_CLICKED = 0;

// Static text and edit boxes.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr WORD EN_CHANGE = 0x0300;

// Combo boxes.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_SORT = 0x0100;
constexpr int CB_OKAY = 0;
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr WORD CBN_SELCHANGE = 1;

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr int LB_OKAY = 0;
constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr WORD LBN_SELCHANGE = 1;

// Track bars.
constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_ENDTRACK = 8;

// Progress bars.
constexpr DWORD PBS_SMOOTH = 0x0001;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETPOS = WM_USER + 8;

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
// An icon resource: width x height pixels 0xAARRGGBB, row by row from the top (copied);
// LoadIconA finds it.
BOOL RegisterIconResource(HINSTANCE instance, WORD id, int width, int height, const DWORD* pixels);
// The same from a PNG file (up to 256 x 256 pixels); FALSE with a line on stderr when the
// file cannot be read as one.
BOOL RegisterIconResourceFromFile(HINSTANCE instance, WORD id, const char* pngFile);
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

// Accelerator tables.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);

// A message box of this layer: modal to its owner dialog, on the display the dialogs use.
// Buttons, icon and default button by MB_ flags; the answer is an ID value (0 on failure).
int DialogMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
