#pragma once
// How SDL's keys become the keyboard messages of Windows: virtual-key codes, the bits of the
// key messages' lParam and hot-key matching. Pure functions, for the pump and the tests.
#include "platform/window/window.h"

#include <SDL2/SDL_keyboard.h>

// The virtual-key code of a key, 0 when Windows has none for it. Letters follow the keyboard
// layout (the key that types 'a' is 'A'), the other keys their position; the keypad gives
// VK_NUMPAD0.. with Num Lock on and the navigation keys with it off, as on Windows.
BYTE VirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers);

// The keyboard's set-1 scan code of a key, as the key messages carry it, and whether it is
// one of the extended keys (sent with the E0 prefix). 0 when the key has none.
BYTE ScanCodeFromSdl(SDL_Scancode scancode, bool* extended);

// lParam of WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP: repeat count in bits 0..15,
// scan code 16..23, extended key 24, Alt held 29, key down before 30, key being released 31.
LPARAM KeyMessageLParam(WORD repeatCount, BYTE scanCode, bool extended, bool altDown, bool wasDown,
                        bool released);

// MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN of SDL's modifier state.
UINT HotKeyModifiersFromSdl(Uint16 modifiers);

// A key press matches a hot key when the key is the same and the modifiers held are exactly
// those registered; with MOD_NOREPEAT, held-down repeats do not match.
bool HotKeyMatches(UINT registeredModifiers, UINT registeredKey, UINT heldModifiers, UINT virtualKey,
                   bool repeat);

// True when a key goes as WM_SYSKEYDOWN/WM_SYSKEYUP: F10, Alt itself, or any key while Alt is
// held without Ctrl (Ctrl+Alt is AltGr and types characters).
bool IsSystemKey(BYTE virtualKey, Uint16 modifiers);

// The character TranslateMessage makes of a key press that types no text: Backspace 8, Tab 9,
// Enter 13, Escape 27, Ctrl+letter 1..26; 0 for any other key.
BYTE ControlCharacterForKey(BYTE virtualKey, bool ctrlDown, bool altDown);
