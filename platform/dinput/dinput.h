/*
 * Declares the constants, records and COM-style interfaces through which a program finds input
 * devices and reads them. DirectInput8Create yields an IDirectInput8A, which lists devices and
 * opens one by GUID as an IDirectInputDevice8A. The device is then given a data format, a
 * cooperative level and, for buffered input, a buffer size, before Acquire makes reads possible.
 * The offset constants and key codes name positions in the state records, so the constants and the
 * record layouts have to change together.
 */
#pragma once
// Our stand-in for DirectInput 8: the keyboard, the mouse and game controllers, read from the
// window layer's SDL events and SDL's joysticks. Key codes are the DIK_ scan codes and result
// codes the numbers the platform documents, since key codes are stored as key bindings.
//
// Devices follow the platform's acquisition protocol: a foreground device is acquired only
// while its window has the focus; when the focus goes, the next read reports DIERR_INPUTLOST
// once and DIERR_NOTACQUIRED after that, until Acquire succeeds again.
#include "platform/com/com.h"
#include "platform/win32/winTypes.h"

// The value callers pass as the version to DirectInput8Create. There is no guard around it, so a
// source that defines it beforehand must use the same 0x0800 or the compiler reports a
// redefinition.
#define DIRECTINPUT_VERSION 0x0800

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

// Results.
constexpr HRESULT DI_OK = S_OK;
// This and the next two names share the value of S_FALSE, so which one is meant depends on the
// call that returned it. SUCCEEDED is true for all three; a caller that cares must compare with
// the exact code, and one switch cannot hold two of them.
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DI_PROPNOEFFECT = S_FALSE;
// Positive, so it counts as success too: a test for equality with DI_OK would wrongly treat it as
// a failure.
constexpr HRESULT DI_POLLEDDEVICE = 2;
// The literal does not fit a signed 32-bit number, so it is written unsigned and cast; the result
// is negative, which is what FAILED tests for.
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = (HRESULT)0x8007047Eu;
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = (HRESULT)0x80070481u;
// From here to DIERR_DEVICENOTREG the names are aliases of general COM codes and cannot be told
// from them by value.
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
// Codes starting 0x8007 wrap a Win32 error number in their low 16 bits: here 2, and 0x1E, or 30,
// for DIERR_INPUTLOST.
constexpr HRESULT DIERR_OBJECTNOTFOUND = (HRESULT)0x80070002u;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = (HRESULT)0x80070005u;
constexpr HRESULT DIERR_NOTACQUIRED = (HRESULT)0x8007000Cu;
constexpr HRESULT DIERR_NOTINITIALIZED = (HRESULT)0x80070015u;
// Reported for one read only, so a loop that calls Acquire again just on this code can stay stuck;
// it should treat DIERR_NOTACQUIRED the same way.
constexpr HRESULT DIERR_INPUTLOST = (HRESULT)0x8007001Eu;
constexpr HRESULT DIERR_ACQUIRED = (HRESULT)0x800700AAu;
constexpr HRESULT DIERR_NOTBUFFERED = (HRESULT)0x80040207u;
constexpr HRESULT DIERR_UNPLUGGED = (HRESULT)0x80040209u;

// SetCooperativeLevel.
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
// A level takes one flag of the exclusive pair and one of the foreground pair, joined with OR:
// nonexclusive and foreground give 0x06.
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;
// An addition to one of those combinations, not a level by itself.
constexpr DWORD DISCL_NOWINKEY = 0x10;

// EnumDevices: device classes, device types and flags.
constexpr DWORD DI8DEVCLASS_ALL = 0;
// Classes and device types go into the same EnumDevices argument; classes stop at 4 and types
// start at 0x12, so a value cannot mean both.
constexpr DWORD DI8DEVCLASS_DEVICE = 1;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
constexpr DWORD DI8DEVTYPEJOYSTICK_STANDARD = 2;
constexpr DWORD DI8DEVTYPEGAMEPAD_STANDARD = 2;
constexpr DWORD DIDEVTYPE_HID = 0x00010000;
// Keeps the low byte, where the main type lies; the subtype sits in the next byte and the HID flag
// above it. A standard HID gamepad is 0x00010215, which gives 0x15, DI8DEVTYPE_GAMEPAD.
#define GET_DIDEVICE_TYPE(t) ((BYTE)(t))
constexpr DWORD DIEDFL_ALLDEVICES = 0x0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
// Returned by the enumeration callbacks. Stop is zero, so a callback that returns FALSE ends the
// listing early.
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// Device capabilities.
constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;

// Object types, as EnumObjects filters them and as they identify an object.
constexpr DWORD DIDFT_ALL = 0x00000000;
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
// The union of the relative and absolute bits, 1 | 2, so it filters for either kind; test it with
// a mask, not for equality with one object's type.
constexpr DWORD DIDFT_AXIS = 0x00000003;
constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
constexpr DWORD DIDFT_TGLBUTTON = 0x00000008;
// Likewise the union of push and toggle buttons, 4 | 8.
constexpr DWORD DIDFT_BUTTON = 0x0000000C;
constexpr DWORD DIDFT_POV = 0x00000010;
// Covers bits 8 to 23, the instance field that the macros below write and read.
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
// Puts an instance number above the type byte: button 3 is DIDFT_PSHBUTTON | 0x300 = 0x304. The
// cast to DWORD comes before the shift, so 0xFFFF becomes 0x00FFFF00 without signed arithmetic.
#define DIDFT_MAKEINSTANCE(n) ((DWORD)(WORD)(n) << 8)
#define DIDFT_GETTYPE(n) ((BYTE)(n))
// Undoes DIDFT_MAKEINSTANCE: 0x304 gives 3. The cast to WORD drops whatever lies above bit 23.
#define DIDFT_GETINSTANCE(n) ((WORD)((n) >> 8))

// Property headers: how dwObj names the object.
constexpr DWORD DIPH_DEVICE = 0;
// With this, dwObj holds a state offset such as DIJOFS_X; with DIPH_BYID it holds a type and
// instance value as built by the DIDFT_ macros.
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;

// The properties. The platform passes small numbers in place of GUIDs; ours are real GUID
// objects carrying those numbers, compared by value.
inline constexpr GUID DIPROP_BUFFERSIZE = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Differs from DIPROP_BUFFERSIZE in its first field alone, so a comparison has to include that
// field.
inline constexpr GUID DIPROP_RANGE = {4, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// GetDeviceData.
constexpr DWORD DIGDD_PEEK = 0x1;

// Mouse and joystick state offsets.
constexpr DWORD DIMOFS_X = 0;
// These are the byte offsets of the fields in DIMOUSESTATE and DIMOUSESTATE2: three 4-byte axes,
// then one byte for each button from 12 on.
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12;
constexpr DWORD DIMOFS_BUTTON1 = 13;
constexpr DWORD DIMOFS_BUTTON2 = 14;
constexpr DWORD DIMOFS_BUTTON3 = 15;
// Offsets from here to DIMOFS_BUTTON7 lie past the 16 bytes of DIMOUSESTATE and exist only in
// DIMOUSESTATE2.
constexpr DWORD DIMOFS_BUTTON4 = 16;
constexpr DWORD DIMOFS_BUTTON5 = 17;
constexpr DWORD DIMOFS_BUTTON6 = 18;
constexpr DWORD DIMOFS_BUTTON7 = 19;
constexpr DWORD DIJOFS_X = 0;
constexpr DWORD DIJOFS_Y = 4;
constexpr DWORD DIJOFS_Z = 8;
constexpr DWORD DIJOFS_RX = 12;
constexpr DWORD DIJOFS_RY = 16;
constexpr DWORD DIJOFS_RZ = 20;
// n is 0 or 1: the two sliders fill bytes 24 to 31, and a larger n would run into the POV values.
#define DIJOFS_SLIDER(n) (24 + (n) * 4)
// n runs from 0 to 3, so the last one starts at 44 and ends just before the buttons at 48.
#define DIJOFS_POV(n) (32 + (n) * 4)
// One byte per button. DIJOYSTATE ends after button 31 at offset 79, while DIJOYSTATE2 goes on to
// button 127 at 175.
#define DIJOFS_BUTTON(n) (48 + (n))

// Keyboard scan codes.
constexpr BYTE DIK_ESCAPE = 0x01;
constexpr BYTE DIK_1 = 0x02;
constexpr BYTE DIK_2 = 0x03;
constexpr BYTE DIK_3 = 0x04;
constexpr BYTE DIK_4 = 0x05;
constexpr BYTE DIK_5 = 0x06;
constexpr BYTE DIK_6 = 0x07;
constexpr BYTE DIK_7 = 0x08;
constexpr BYTE DIK_8 = 0x09;
constexpr BYTE DIK_9 = 0x0A;
// Zero follows nine, as on the keyboard, so adding 1 to a digit gives its code for 1 to 9 but not
// for 0.
constexpr BYTE DIK_0 = 0x0B;
constexpr BYTE DIK_MINUS = 0x0C;
constexpr BYTE DIK_EQUALS = 0x0D;
constexpr BYTE DIK_BACK = 0x0E;
constexpr BYTE DIK_TAB = 0x0F;
// Letters are numbered along the keyboard rows, not the alphabet: A is 0x1E and B is 0x30, so a
// code cannot be computed from a character and needs a table.
constexpr BYTE DIK_Q = 0x10;
constexpr BYTE DIK_W = 0x11;
constexpr BYTE DIK_E = 0x12;
constexpr BYTE DIK_R = 0x13;
constexpr BYTE DIK_T = 0x14;
constexpr BYTE DIK_Y = 0x15;
constexpr BYTE DIK_U = 0x16;
constexpr BYTE DIK_I = 0x17;
constexpr BYTE DIK_O = 0x18;
constexpr BYTE DIK_P = 0x19;
constexpr BYTE DIK_LBRACKET = 0x1A;
constexpr BYTE DIK_RBRACKET = 0x1B;
constexpr BYTE DIK_RETURN = 0x1C;
constexpr BYTE DIK_LCONTROL = 0x1D;
constexpr BYTE DIK_A = 0x1E;
constexpr BYTE DIK_S = 0x1F;
constexpr BYTE DIK_D = 0x20;
constexpr BYTE DIK_F = 0x21;
constexpr BYTE DIK_G = 0x22;
constexpr BYTE DIK_H = 0x23;
constexpr BYTE DIK_J = 0x24;
constexpr BYTE DIK_K = 0x25;
constexpr BYTE DIK_L = 0x26;
constexpr BYTE DIK_SEMICOLON = 0x27;
constexpr BYTE DIK_APOSTROPHE = 0x28;
constexpr BYTE DIK_GRAVE = 0x29;
constexpr BYTE DIK_LSHIFT = 0x2A;
constexpr BYTE DIK_BACKSLASH = 0x2B;
constexpr BYTE DIK_Z = 0x2C;
constexpr BYTE DIK_X = 0x2D;
constexpr BYTE DIK_C = 0x2E;
constexpr BYTE DIK_V = 0x2F;
constexpr BYTE DIK_B = 0x30;
constexpr BYTE DIK_N = 0x31;
constexpr BYTE DIK_M = 0x32;
constexpr BYTE DIK_COMMA = 0x33;
constexpr BYTE DIK_PERIOD = 0x34;
constexpr BYTE DIK_SLASH = 0x35;
constexpr BYTE DIK_RSHIFT = 0x36;
constexpr BYTE DIK_MULTIPLY = 0x37;
constexpr BYTE DIK_LMENU = 0x38;
constexpr BYTE DIK_SPACE = 0x39;
constexpr BYTE DIK_CAPITAL = 0x3A;
constexpr BYTE DIK_F1 = 0x3B;
constexpr BYTE DIK_F2 = 0x3C;
constexpr BYTE DIK_F3 = 0x3D;
constexpr BYTE DIK_F4 = 0x3E;
constexpr BYTE DIK_F5 = 0x3F;
constexpr BYTE DIK_F6 = 0x40;
constexpr BYTE DIK_F7 = 0x41;
constexpr BYTE DIK_F8 = 0x42;
constexpr BYTE DIK_F9 = 0x43;
constexpr BYTE DIK_F10 = 0x44;
constexpr BYTE DIK_NUMLOCK = 0x45;
constexpr BYTE DIK_SCROLL = 0x46;
// The keypad is numbered by position, 7-8-9 first and 0 last, with subtract and add in between, so
// its digits need a table as well.
constexpr BYTE DIK_NUMPAD7 = 0x47;
constexpr BYTE DIK_NUMPAD8 = 0x48;
constexpr BYTE DIK_NUMPAD9 = 0x49;
constexpr BYTE DIK_SUBTRACT = 0x4A;
constexpr BYTE DIK_NUMPAD4 = 0x4B;
constexpr BYTE DIK_NUMPAD5 = 0x4C;
constexpr BYTE DIK_NUMPAD6 = 0x4D;
constexpr BYTE DIK_ADD = 0x4E;
constexpr BYTE DIK_NUMPAD1 = 0x4F;
constexpr BYTE DIK_NUMPAD2 = 0x50;
constexpr BYTE DIK_NUMPAD3 = 0x51;
constexpr BYTE DIK_NUMPAD0 = 0x52;
constexpr BYTE DIK_DECIMAL = 0x53;
constexpr BYTE DIK_OEM_102 = 0x56;
// Not consecutive with F10 at 0x44; a loop from DIK_F1 to DIK_F12 would pass through the keypad
// codes.
constexpr BYTE DIK_F11 = 0x57;
constexpr BYTE DIK_F12 = 0x58;
constexpr BYTE DIK_F13 = 0x64;
constexpr BYTE DIK_F14 = 0x65;
constexpr BYTE DIK_F15 = 0x66;
constexpr BYTE DIK_KANA = 0x70;
constexpr BYTE DIK_ABNT_C1 = 0x73;
constexpr BYTE DIK_CONVERT = 0x79;
constexpr BYTE DIK_NOCONVERT = 0x7B;
constexpr BYTE DIK_YEN = 0x7D;
constexpr BYTE DIK_ABNT_C2 = 0x7E;
constexpr BYTE DIK_NUMPADEQUALS = 0x8D;
constexpr BYTE DIK_PREVTRACK = 0x90;
constexpr BYTE DIK_AT = 0x91;
constexpr BYTE DIK_COLON = 0x92;
constexpr BYTE DIK_UNDERLINE = 0x93;
constexpr BYTE DIK_KANJI = 0x94;
constexpr BYTE DIK_STOP = 0x95;
constexpr BYTE DIK_AX = 0x96;
constexpr BYTE DIK_UNLABELED = 0x97;
constexpr BYTE DIK_NEXTTRACK = 0x99;
// Many codes from 0x80 up are a second key sharing a base scan code, with 0x80 added: DIK_RETURN
// 0x1C becomes 0x9C here. They fit an unsigned BYTE; in a signed char they would turn negative as
// an array index.
constexpr BYTE DIK_NUMPADENTER = 0x9C;
constexpr BYTE DIK_RCONTROL = 0x9D;
constexpr BYTE DIK_MUTE = 0xA0;
constexpr BYTE DIK_CALCULATOR = 0xA1;
constexpr BYTE DIK_PLAYPAUSE = 0xA2;
constexpr BYTE DIK_MEDIASTOP = 0xA4;
constexpr BYTE DIK_VOLUMEDOWN = 0xAE;
constexpr BYTE DIK_VOLUMEUP = 0xB0;
constexpr BYTE DIK_WEBHOME = 0xB2;
constexpr BYTE DIK_NUMPADCOMMA = 0xB3;
constexpr BYTE DIK_DIVIDE = 0xB5;
constexpr BYTE DIK_SYSRQ = 0xB7;
constexpr BYTE DIK_RMENU = 0xB8;
constexpr BYTE DIK_PAUSE = 0xC5;
// The separate navigation keys are the keypad codes plus 0x80: keypad 7 is 0x47 and Home 0xC7,
// keypad 8 is 0x48 and Up 0xC8. Dropping the top bit would merge the two groups.
constexpr BYTE DIK_HOME = 0xC7;
constexpr BYTE DIK_UP = 0xC8;
constexpr BYTE DIK_PRIOR = 0xC9;
constexpr BYTE DIK_LEFT = 0xCB;
constexpr BYTE DIK_RIGHT = 0xCD;
constexpr BYTE DIK_END = 0xCF;
constexpr BYTE DIK_DOWN = 0xD0;
constexpr BYTE DIK_NEXT = 0xD1;
constexpr BYTE DIK_INSERT = 0xD2;
constexpr BYTE DIK_DELETE = 0xD3;
constexpr BYTE DIK_LWIN = 0xDB;
constexpr BYTE DIK_RWIN = 0xDC;
constexpr BYTE DIK_APPS = 0xDD;
constexpr BYTE DIK_POWER = 0xDE;
constexpr BYTE DIK_SLEEP = 0xDF;
constexpr BYTE DIK_WAKE = 0xE3;
constexpr BYTE DIK_WEBSEARCH = 0xE5;
constexpr BYTE DIK_WEBFAVORITES = 0xE6;
constexpr BYTE DIK_WEBREFRESH = 0xE7;
constexpr BYTE DIK_WEBSTOP = 0xE8;
constexpr BYTE DIK_WEBFORWARD = 0xE9;
constexpr BYTE DIK_WEBBACK = 0xEA;
constexpr BYTE DIK_MYCOMPUTER = 0xEB;
constexpr BYTE DIK_MAIL = 0xEC;
constexpr BYTE DIK_MEDIASELECT = 0xED;

// Identifiers.
inline constexpr IID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
// A copy of the ANSI identifier's value, so a comparison by value accepts either name.
inline constexpr IID IID_IDirectInput8 = IID_IDirectInput8A;
inline constexpr IID IID_IDirectInputDevice8A = {0x54D41080, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};
inline constexpr IID IID_IDirectInputDevice8 = IID_IDirectInputDevice8A;
// Passed to CreateDevice to open the system mouse without enumerating first; the keyboard's GUID
// differs only in the last digit of its first field.
inline constexpr GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The first fields do not run in axis order: Rx and Ry end in F4 and F5, while Rz ends in E3.
// Compare whole GUIDs instead of computing one from another.
inline constexpr GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The common start of every property record. The caller fills it in: dwSize is the size of the
// whole record, dwHeaderSize that of this part, and dwHow says how to read dwObj. For a
// DIPROPDWORD the sizes are 20 and 16.
struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
typedef DIPROPHEADER* LPDIPROPHEADER;
typedef const DIPROPHEADER* LPCDIPROPHEADER;

// Carries a single number, as for DIPROP_BUFFERSIZE. The header must stay the first member,
// because calls receive a pointer to it and reach dwData behind it.
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

// Carries the two ends of an axis range for DIPROP_RANGE, with the header first for the same
// reason.
struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

// Describes one object of a data format: what it is and at which byte of the state record it goes.
// It holds a pointer, so its size differs between 32-bit and 64-bit builds.
struct DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};

// The layer accepts the standard formats below only; they are told apart by their address.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    // The size of the state record that the format fills, as opposed to dwObjSize, the size of one
    // entry in rgodf; dwNumObjs counts those entries.
    DWORD dwDataSize;
    DWORD dwNumObjs;
    DIOBJECTDATAFORMAT* rgodf;
};
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;
constexpr DWORD DIDF_ABSAXIS = 0x1;
constexpr DWORD DIDF_RELAXIS = 0x2;

// Declared extern so that the whole program shares one object for each format. A copy with equal
// contents has another address and would not be recognised.
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIMouse2;
extern const DIDATAFORMAT c_dfDIJoystick;
extern const DIDATAFORMAT c_dfDIJoystick2;

// 16 bytes: the size given to GetDeviceState has to match the data format, and the 8-button record
// below takes 20.
struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};

struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};

// 80 bytes. The DIJOFS_ offsets are positions in this record, so its fields must keep their order
// and have no padding between them.
struct DIJOYSTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    // By DirectInput convention a hat is in hundredths of a degree clockwise from up, so right is
    // 9000; centred is 0xFFFFFFFF, not 0, which means up.
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};

// Starts exactly like DIJOYSTATE up to button 31, so the same offsets serve both; the extra
// buttons and three groups of eight values bring it to 272 bytes.
struct DIJOYSTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[128];
    LONG lVX;
    LONG lVY;
    LONG lVZ;
    LONG lVRx;
    LONG lVRy;
    LONG lVRz;
    LONG rglVSlider[2];
    LONG lAX;
    LONG lAY;
    LONG lAZ;
    LONG lARx;
    LONG lARy;
    LONG lARz;
    LONG rglASlider[2];
    LONG lFX;
    LONG lFY;
    LONG lFZ;
    LONG lFRx;
    LONG lFRy;
    LONG lFRz;
    LONG rglFSlider[2];
};

// One buffered change: dwOfs says which key, button or axis, as a DIK_ code or DIMOFS_ offset, and
// dwData its new value or motion. uAppData is pointer-sized, so the record grows from 20 to 24
// bytes on 64-bit builds; pass its sizeof as objectSize.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    UINT_PTR uAppData;
};
typedef DIDEVICEOBJECTDATA* LPDIDEVICEOBJECTDATA;

// The caller sets dwSize before GetCapabilities, as DirectInput requires.
struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};
typedef DIDEVCAPS* LPDIDEVCAPS;

// guidInstance names one particular device and is what CreateDevice takes; guidProduct names the
// model, so two equal controllers can share it.
struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
typedef DIDEVICEINSTANCEA DIDEVICEINSTANCE;
typedef DIDEVICEINSTANCEA* LPDIDEVICEINSTANCEA;
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;
typedef LPCDIDEVICEINSTANCEA LPCDIDEVICEINSTANCE;

// dwType combines a DIDFT_ type with an instance number, so it can go straight into dwObj of a
// property header with DIPH_BYID, for example to set the range of each axis found.
struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    CHAR tszName[MAX_PATH];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReserved;
};
typedef DIDEVICEOBJECTINSTANCEA DIDEVICEOBJECTINSTANCE;
typedef const DIDEVICEOBJECTINSTANCEA* LPCDIDEVICEOBJECTINSTANCEA;
typedef LPCDIDEVICEOBJECTINSTANCEA LPCDIDEVICEOBJECTINSTANCE;

// The context pointer is the caller's own, handed back with each call; it is how a plain function
// reaches the object that collects the devices.
typedef BOOL(CALLBACK* LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA instance, LPVOID context);
typedef BOOL(CALLBACK* LPDIENUMDEVICEOBJECTSCALLBACKA)(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context);
typedef LPDIENUMDEVICESCALLBACKA LPDIENUMDEVICESCALLBACK;
typedef LPDIENUMDEVICEOBJECTSCALLBACKA LPDIENUMDEVICEOBJECTSCALLBACK;

// A single device. Data format and cooperative level are set before Acquire, since DirectInput
// refuses such changes on an acquired device; reads come after it. The layout follows the order of
// declaration, so reordering methods breaks code built against the old order.
struct IDirectInputDevice8A : IUnknown {
    virtual HRESULT GetCapabilities(LPDIDEVCAPS caps) = 0;
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) = 0;
    // The header pointer must be the start of a full record such as DIPROPRANGE, as the answer is
    // written behind it.
    virtual HRESULT GetProperty(REFGUID property, LPDIPROPHEADER header) = 0;
    virtual HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // The immediate state: 256 key bytes (0x80 down), DIMOUSESTATE(2) with the motion since the
    // previous read, or DIJOYSTATE(2) with axes in their DIPROP_RANGE.
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
    // Buffered events, oldest first, once DIPROP_BUFFERSIZE is set (keyboard and mouse).
    virtual HRESULT GetDeviceData(DWORD objectSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut, DWORD flags) = 0;
    virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
    // The window is the one whose focus decides whether a foreground device can be acquired.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetDeviceInfo(LPDIDEVICEINSTANCEA info) = 0;
    virtual HRESULT Poll() = 0;

protected:
    // Protected, so a holder of the pointer cannot delete it and has to call Release.
    ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A IDirectInputDevice8;
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;
typedef LPDIRECTINPUTDEVICE8A LPDIRECTINPUTDEVICE8;

struct IDirectInput8A : IUnknown {
    // instance is a system GUID or the guidInstance from EnumDevices. The new device comes back
    // through the second argument, and its holder releases it.
    virtual HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) = 0;
    virtual HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags) = 0;
    // DI_OK when the device is attached, DI_NOTATTACHED (S_FALSE) when it is not.
    virtual HRESULT GetDeviceStatus(REFGUID instance) = 0;

protected:
    ~IDirectInput8A() = default;
};
typedef IDirectInput8A IDirectInput8;
typedef IDirectInput8A* LPDIRECTINPUT8A;
typedef LPDIRECTINPUT8A LPDIRECTINPUT8;
// Another name for the value 1, which SUCCEEDED accepts: to learn whether a device is attached,
// compare the status with DI_OK.
constexpr HRESULT DI_NOTATTACHED = S_FALSE;

// The module handle may be null: our programs have none to give.
HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID riid, LPVOID* object, LPUNKNOWN outer);
