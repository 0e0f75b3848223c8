/*
 * Runs tables of SDL and Windows key values through the key translation functions and compares
 * each result with the value a Windows program expects. Each test declares its own table, walks it
 * in a loop and calls one function per row, so a new case is just a new row. The checks do not
 * stop the loop: a wrong row is reported and the rows after it still run. Together the functions
 * cover what is needed to turn a key press into a message: virtual key, scan code, packed lParam,
 * hot key match, system key choice and control character. No test makes a window or leaves state
 * behind, so their order does not matter.
 */
#include "platform/window/windowKeys.h"

#include <gtest/gtest.h>

// Reference codes: the virtual-key and set-1 scan code tables of the keyboard documentation.
TEST(VirtualKeyFromSdl, GivesTheWindowsCodeOfEachKey)
{
    // The scancode is the key's position and the keycode is what the layout types there; the rows
    // where the two disagree show which of them decides. The modifiers count for the keypad: KP_0
    // gives 0x60 with KMOD_NUM and 0x2D without it.
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        Uint16 modifiers;
        // Written as numbers instead of VK_ names, so a wrong constant in the platform headers
        // would fail here too. 0 means the key has no virtual-key code.
        BYTE expected;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0x41},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x41},
        {SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL, 0x56},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_NONE, 0x5A},
        // A layout with Y and Z swapped: the letter it types decides.
        {SDL_SCANCODE_Y, SDLK_z, KMOD_NONE, 0x5A},
        // A layout with punctuation where US has M: the OEM key of what it types.
        {SDL_SCANCODE_M, SDLK_COMMA, KMOD_NONE, 0xBC},
        {SDL_SCANCODE_1, SDLK_1, KMOD_NONE, 0x31},
        {SDL_SCANCODE_0, SDLK_0, KMOD_NONE, 0x30},
        // Digits go by position even where the layout types other characters there.
        {SDL_SCANCODE_1, SDLK_AMPERSAND, KMOD_NONE, 0x31},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x08},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x09},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x0D},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x1B},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, 0x20},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, 0x21},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, 0x22},
        {SDL_SCANCODE_END, SDLK_END, KMOD_NONE, 0x23},
        {SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, 0x24},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 0x25},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x26},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 0x27},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0x28},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, 0x2C},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, 0x2D},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, 0x2E},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0x70},
        {SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, 0x73},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, 0x7B},
        {SDL_SCANCODE_F24, SDLK_F24, KMOD_NONE, 0x87},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0x10},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, 0x10},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, 0x11},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, 0x11},
        {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, 0x12},
        {SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT, 0x12},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_NONE, 0x5B},
        {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, 0x5D},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, 0x13},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, 0x14},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE, 0x90},
        {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_NONE, 0x91},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_NONE, 0xBA},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_NONE, 0xBB},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, KMOD_NONE, 0xBC},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NONE, 0xBD},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, KMOD_NONE, 0xBE},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_NONE, 0xBF},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_NONE, 0xC0},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_NONE, 0xDB},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, KMOD_NONE, 0xDC},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, KMOD_NONE, 0xDD},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_NONE, 0xDE},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, KMOD_NONE, 0xE2},
        // The keypad: digits with Num Lock on, navigation with it off.
        {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 0x60},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, 0x65},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NUM, 0x69},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NONE, 0x2D},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NONE, 0x23},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, 0x0C},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 0x26},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, 0x6E},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, 0x2E},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, KMOD_NONE, 0x6A},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, 0x6B},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NONE, 0x6D},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NONE, 0x6F},
        // Keys Windows has no code for.
        {SDL_SCANCODE_MUTE, SDLK_MUTE, KMOD_NONE, 0},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, 0},
    };
    // The modifiers are part of the failure text because the keypad rows repeat a scancode and
    // differ only in Num Lock.
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromSdl(c.scancode, c.keycode, c.modifiers), c.expected)
            << SDL_GetScancodeName(c.scancode) << " modifiers " << c.modifiers;
}

// Pairs of keys that share a code are told apart by the flag alone: both Enter keys give 0x1C, and
// only the keypad's is extended. The Shift keys are the exception, with codes of their own (0x2A
// and 0x36) and no flag. Num Lock and Pause share 0x45, where Num Lock is the extended one.
TEST(ScanCodeFromSdl, GivesTheSetOneCodeAndTheExtendedFlag)
{
    struct Case {
        SDL_Scancode scancode;
        BYTE expected;
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, false},   {SDL_SCANCODE_1, 0x02, false},
        {SDL_SCANCODE_0, 0x0B, false},        {SDL_SCANCODE_Q, 0x10, false},
        {SDL_SCANCODE_RETURN, 0x1C, false},   {SDL_SCANCODE_KP_ENTER, 0x1C, true},
        {SDL_SCANCODE_LCTRL, 0x1D, false},    {SDL_SCANCODE_RCTRL, 0x1D, true},
        {SDL_SCANCODE_A, 0x1E, false},        {SDL_SCANCODE_GRAVE, 0x29, false},
        {SDL_SCANCODE_LSHIFT, 0x2A, false},   {SDL_SCANCODE_RSHIFT, 0x36, false},
        {SDL_SCANCODE_V, 0x2F, false},        {SDL_SCANCODE_M, 0x32, false},
        {SDL_SCANCODE_LALT, 0x38, false},     {SDL_SCANCODE_RALT, 0x38, true},
        {SDL_SCANCODE_SPACE, 0x39, false},    {SDL_SCANCODE_F1, 0x3B, false},
        {SDL_SCANCODE_F4, 0x3E, false},       {SDL_SCANCODE_F10, 0x44, false},
        {SDL_SCANCODE_F11, 0x57, false},      {SDL_SCANCODE_F12, 0x58, false},
        {SDL_SCANCODE_KP_0, 0x52, false},     {SDL_SCANCODE_INSERT, 0x52, true},
        {SDL_SCANCODE_KP_7, 0x47, false},     {SDL_SCANCODE_HOME, 0x47, true},
        {SDL_SCANCODE_UP, 0x48, true},        {SDL_SCANCODE_DELETE, 0x53, true},
        {SDL_SCANCODE_PRINTSCREEN, 0x37, true}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
        {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_SLASH, 0x35, false},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, true}, {SDL_SCANCODE_PAUSE, 0x45, false},
        {SDL_SCANCODE_LGUI, 0x5B, true},      {SDL_SCANCODE_MUTE, 0x00, false},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected value, so a function that leaves the flag
        // unwritten fails. For SDL_SCANCODE_MUTE it starts true and must come back false, which
        // means the flag has to be written even for a key without a code.
        bool extended = !c.extended;
        EXPECT_EQ(ScanCodeFromSdl(c.scancode, &extended), c.expected) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(extended, c.extended) << SDL_GetScancodeName(c.scancode);
    }
}

// The repeat count fills bits 0-15, the scan code bits 16-23, extended is bit 24, alt bit 29,
// wasDown bit 30 and released bit 31. Alt+F4 is 1 + (0x3E << 16) + (1 << 29) = 0x203E0001. Bits
// 25-28 stay clear even with every argument at its largest, which is why the last row gives
// 0xE1FFFFFF and not all ones.
TEST(KeyMessageLParam, PlacesEachFieldInItsBits)
{
    struct Case {
        WORD repeat;
        BYTE scan;
        // Four neighbouring bools, so a call with two of them swapped would still compile. The
        // rows that set just one, such as alt alone, tell them apart.
        bool extended, alt, wasDown, released;
        DWORD expected;
    } cases[] = {
        // 'A' pressed: repeat 1, scan 0x1E.
        {1, 0x1E, false, false, false, false, 0x001E0001u},
        // 'A' held: previous state set.
        {1, 0x1E, false, false, true, false, 0x401E0001u},
        // 'A' released: previous state and transition set.
        {1, 0x1E, false, false, true, true, 0xC01E0001u},
        // Alt+F4 pressed: context code set.
        {1, 0x3E, false, true, false, false, 0x203E0001u},
        // Right arrow: extended.
        {1, 0x4D, true, false, false, false, 0x014D0001u},
        {0xFFFF, 0xFF, true, true, true, true, 0xE1FFFFFFu},
    };
    for (const Case& c : cases) {
        LPARAM lParam = KeyMessageLParam(c.repeat, c.scan, c.extended, c.alt, c.wasDown, c.released);
        // The cast drops the upper half of the value, so this check alone could not tell
        // 0xC01E0001 from its sign-extended form; the sign is checked separately.
        EXPECT_EQ((DWORD)lParam, c.expected);
        // Carried as an unsigned 32-bit value, never sign-extended into the upper half.
        EXPECT_GE(lParam, 0);
    }
}

// The held modifiers must equal the registered ones, not merely include them: Alt+F4 does not
// match while Shift is held too. MOD_NOREPEAT is an option and not a key, so it is left out of
// that comparison and only turns away repeated presses. Key 0 never matches, even where both sides
// are 0.
TEST(HotKeyMatches, NeedsTheSameKeyAndExactlyTheRegisteredModifiers)
{
    struct Case {
        // Both modifier sets use MOD_ bits, the form HotKeyModifiersFromSdl returns. MOD_NOREPEAT
        // appears only on the registered side.
        UINT registeredModifiers, registeredKey, held, key;
        // True for a press that comes from holding the key down. It matters only together with
        // MOD_NOREPEAT: a held Alt+Enter matches again without that bit and not with it.
        bool repeat;
        bool expected;
    } cases[] = {
        {MOD_ALT, VK_F4, MOD_ALT, VK_F4, false, true},
        {MOD_ALT, VK_F4, 0, VK_F4, false, false},
        {MOD_ALT, VK_F4, MOD_ALT | MOD_SHIFT, VK_F4, false, false},
        {MOD_CONTROL, 'V', MOD_CONTROL, 'V', false, true},
        {MOD_CONTROL, 'V', MOD_CONTROL | MOD_SHIFT, 'V', false, false},
        {MOD_CONTROL, 'V', MOD_CONTROL, 'C', false, false},
        {0, VK_SNAPSHOT, 0, VK_SNAPSHOT, false, true},
        {0, VK_SNAPSHOT, MOD_ALT, VK_SNAPSHOT, false, false},
        {MOD_ALT, VK_RETURN, MOD_ALT, VK_RETURN, true, true},
        {MOD_ALT | MOD_NOREPEAT, VK_RETURN, MOD_ALT, VK_RETURN, false, true},
        {MOD_ALT | MOD_NOREPEAT, VK_RETURN, MOD_ALT, VK_RETURN, true, false},
        {MOD_WIN, 'D', MOD_WIN, 'D', false, true},
        {0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyMatches(c.registeredModifiers, c.registeredKey, c.held, c.key, c.repeat), c.expected)
            << "registered " << c.registeredModifiers << "+" << c.registeredKey << " held " << c.held << "+"
            << c.key;
}

// SDL has one bit for each side of the keyboard and Windows one bit for both, so two Shift keys
// held together still give a single MOD_SHIFT. Lock keys have to vanish because HotKeyMatches
// wants exact equality: a leftover Num Lock bit would keep Ctrl+V from matching.
TEST(HotKeyModifiersFromSdl, MapsEitherSideOfEachModifier)
{
    struct Case {
        Uint16 sdl;
        UINT expected;
    } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LALT, MOD_ALT},
        {KMOD_RALT, MOD_ALT},
        {KMOD_RCTRL, MOD_CONTROL},
        {KMOD_LSHIFT | KMOD_RSHIFT, MOD_SHIFT},
        {KMOD_LGUI, MOD_WIN},
        {KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT | KMOD_RGUI, MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN},
        // Lock keys are not modifiers of a hot key.
        {KMOD_NUM | KMOD_CAPS, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyModifiersFromSdl(c.sdl), c.expected) << c.sdl;
}

// The answer picks between the WM_SYSKEY and the WM_KEY messages. Alt counts as a system key even
// with KMOD_NONE, because by the time Alt is released SDL no longer reports it as held. Ctrl
// together with Alt is left out, since that is how AltGr types characters on many layouts.
TEST(IsSystemKey, AltWithoutCtrlF10AndAltItself)
{
    struct Case {
        // A virtual key, so letters are upper case whatever Shift does.
        BYTE key;
        Uint16 modifiers;
        bool expected;
    } cases[] = {
        {'X', KMOD_NONE, false},       {'X', KMOD_LALT, true},
        {VK_F4, KMOD_LALT, true},      {VK_MENU, KMOD_LALT, true},
        {VK_MENU, KMOD_NONE, true},    {VK_F10, KMOD_NONE, true},
        {'Q', KMOD_LCTRL | KMOD_LALT, false}, {'Q', KMOD_RALT | KMOD_LCTRL, false},
        {VK_RETURN, KMOD_LCTRL, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSystemKey(c.key, c.modifiers), c.expected) << int(c.key) << " " << c.modifiers;
}

// Ctrl and a letter give the letter's place in the alphabet: 'V' - 'A' + 1 = 22. A result of 0
// means the key makes no control character. That holds for a letter without Ctrl, for Ctrl with
// Alt, for Ctrl with a digit and for keys such as Delete.
TEST(ControlCharacterForKey, GivesTheCharactersWindowsTypesForControlKeys)
{
    struct Case {
        BYTE key;
        bool ctrl, alt;
        BYTE expected;
    } cases[] = {
        {VK_BACK, false, false, 8},  {VK_TAB, false, false, 9},  {VK_RETURN, false, false, 13},
        {VK_ESCAPE, false, false, 27}, {'A', true, false, 1},  {'Z', true, false, 26},
        {'V', true, false, 22},      {'A', false, false, 0},     {'A', true, true, 0},
        {VK_DELETE, false, false, 0}, {VK_F1, false, false, 0},  {'1', true, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ControlCharacterForKey(c.key, c.ctrl, c.alt), c.expected) << int(c.key);
}
