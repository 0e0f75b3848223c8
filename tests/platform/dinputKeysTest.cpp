// SDL key positions to DirectInput key codes.
#include "platform/dinput/dinputKeys.h"
#include "platform/window/windowKeys.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks the mapping between SDL key positions and DirectInput key codes in both directions.
// DikFromSdlScancode is held against a table of expected codes, against its inverse
// SdlScancodeFromDik, and against the scan codes the window layer gives through ScanCodeFromSdl. A
// last pass over the scancodes counts how many positions share a code. Throughout, 0 or
// SDL_SCANCODE_UNKNOWN means that there is no counterpart, and the loops pass over such entries.
struct KeyCase {
    SDL_Scancode scancode;
    int dik; // the platform's documented scan code
};

// Values as the platform documents its key codes.
const KeyCase kKeyCases[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_1, 0x02},          {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},        {SDL_SCANCODE_BACKSPACE, 0x0E},  {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},            {SDL_SCANCODE_W, 0x11},          {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_P, 0x19},            {SDL_SCANCODE_RETURN, 0x1C},     {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},            {SDL_SCANCODE_S, 0x1F},          {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_J, 0x24},            {SDL_SCANCODE_L, 0x26},          {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},       {SDL_SCANCODE_BACKSLASH, 0x2B},  {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_M, 0x32},            {SDL_SCANCODE_SLASH, 0x35},      {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},  {SDL_SCANCODE_LALT, 0x38},       {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_F1, 0x3B},         {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_MINUS, 0x4A},     {SDL_SCANCODE_KP_PLUS, 0x4E},    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_F13, 0x64},        {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_KP_ENTER, 0x9C},     {SDL_SCANCODE_RCTRL, 0x9D},      {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},  {SDL_SCANCODE_RALT, 0xB8},       {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},         {SDL_SCANCODE_UP, 0xC8},         {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},         {SDL_SCANCODE_RIGHT, 0xCD},      {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},         {SDL_SCANCODE_PAGEDOWN, 0xD1},   {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},       {SDL_SCANCODE_LGUI, 0xDB},       {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},  {SDL_SCANCODE_MUTE, 0xA0},       {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},   {SDL_SCANCODE_AUDIONEXT, 0x99},  {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_KP_EQUALS, 0x8D},    {SDL_SCANCODE_SLEEP, 0xDF},      {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_UNKNOWN, 0},         {SDL_SCANCODE_F16, 0},           {SDL_SCANCODE_KP_A, 0},
};

TEST(DirectInputKeys, ScancodeToDik)
{
    for (const KeyCase& key : kKeyCases)
        EXPECT_EQ(DikFromSdlScancode(key.scancode), key.dik) << SDL_GetScancodeName(key.scancode);
    // Values just outside the enumeration, on either side, give 0 like any unmapped position.
    EXPECT_EQ(DikFromSdlScancode((SDL_Scancode)-1), 0);
    EXPECT_EQ(DikFromSdlScancode(SDL_NUM_SCANCODES), 0);
}

TEST(DirectInputKeys, DikBackToAPositionThatGivesIt)
{
    // The round trip starts from the code, because two positions can share one: 0x2B has two, and
    // the inverse can return only one of them. Starting from the scancode would fail for the
    // other.
    for (int dik = 0; dik < 256; ++dik) {
        SDL_Scancode scancode = SdlScancodeFromDik((BYTE)dik);
        if (scancode != SDL_SCANCODE_UNKNOWN) {
            EXPECT_EQ(DikFromSdlScancode(scancode), dik) << dik;
        }
    }
    EXPECT_EQ(SdlScancodeFromDik(0), SDL_SCANCODE_UNKNOWN);
    // 0x54 lies in a gap between mapped codes, above keypad period at 0x53 and below 0x56.
    EXPECT_EQ(SdlScancodeFromDik(0x54), SDL_SCANCODE_UNKNOWN);
}

// DirectInput's codes are the keyboard's set-1 scan codes with 0x80 for the extended ones,
// which the window layer gives for its key messages: the two tables must agree, except for
// Pause and Num Lock, which swap the extended bit between the two.
TEST(DirectInputKeys, AgreesWithTheKeyMessagesScanCodes)
{
    const std::map<SDL_Scancode, int> swapped = {{SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}};
    // Starts at 1 because 0 is SDL_SCANCODE_UNKNOWN.
    for (int i = 1; i < SDL_NUM_SCANCODES; ++i) {
        SDL_Scancode scancode = (SDL_Scancode)i;
        bool extended = false;
        BYTE scan = ScanCodeFromSdl(scancode, &extended);
        BYTE dik = DikFromSdlScancode(scancode);
        // A position that either table leaves out is skipped, so this compares values and not
        // coverage.
        if (!scan || !dik)
            continue;
        auto exception = swapped.find(scancode);
        // Right Ctrl, for example, has scan code 0x1D with the extended flag, and 0x1D | 0x80 is
        // the 0x9D in the table above. Left Ctrl has the same scan code without the flag and stays
        // 0x1D.
        int expected = exception != swapped.end() ? exception->second : scan | (extended ? 0x80 : 0);
        EXPECT_EQ(dik, expected) << SDL_GetScancodeName(scancode);
    }
}

TEST(DirectInputKeys, DistinctPositionsGiveDistinctCodes)
{
    // Where the platform folds two positions into one key, both are listed here.
    const std::map<int, int> folded = {{0x2B, 2}, {0xA0, 2}, {0xB7, 2}};
    // How many positions give each code. Unmapped positions are left out, or they would all pile
    // up under 0.
    std::map<int, int> uses;
    for (int i = 1; i < SDL_NUM_SCANCODES; ++i)
        if (BYTE dik = DikFromSdlScancode((SDL_Scancode)i))
            ++uses[dik];
    for (const auto& [dik, count] : uses) {
        auto fold = folded.find(dik);
        // A folded code must be used exactly twice, so losing one of its positions fails just as
        // an extra one does. A code that is not listed must have a single position.
        EXPECT_EQ(count, fold != folded.end() ? fold->second : 1) << "code " << dik;
    }
}

} // namespace
