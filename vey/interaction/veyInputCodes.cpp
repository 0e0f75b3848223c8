/*
 * Translates between input codes and display names in both directions. A single table of strings,
 * indexed by code, is filled on first use from the key, mouse and controller lists and shared by
 * both lookups. Code to name is an index into it, name to code a linear scan, and an empty entry
 * marks a code without a name.
 */
#include "vey/interaction/veyInputCodes.h"

#include <array>

namespace VEY {
namespace {

// Button 32 of controller 2: 400 + 20 + 32 - 1 = 451. The table's size follows from it, so naming
// more controller buttons means raising this too.
constexpr int kLastNamedCode = 451;

struct CodeName {
    int code;
    const char* name;
};

// Order is free here, since each entry carries its code; codes left out, such as 84 and 85, stay
// unnamed.
const CodeName kKeyNames[] = {
    {1, "Escape"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"},
    {11, "0"}, {12, "-"}, {13, "="}, {14, "BackSpace"}, {15, "Tab"}, {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"},
    {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "["}, {27, "]"}, {28, "Return"},
    {29, "Left Ctl"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"},
    {38, "L"}, {39, ";"}, {40, "'"}, {41, "Grave"}, {42, "Left Shift"}, {43, "\\"}, {44, "Z"}, {45, "X"},
    {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"}, {51, ","}, {52, "."}, {53, "/"}, {54, "Right Shift"},
    {55, "Multiply"}, {56, "Left Alt"}, {57, "Space"}, {58, "Capital"}, {59, "F1"}, {60, "F2"}, {61, "F3"},
    {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"}, {69, "Num Lock"},
    {70, "Scroll Lock"}, {71, "NumPad 7"}, {72, "NumPad 8"}, {73, "NumPad 9"}, {74, "Subtract"},
    {75, "NumPad 4"}, {76, "NumPad 5"}, {77, "NumPad 6"}, {78, "Add"}, {79, "NumPad 1"}, {80, "NumPad 2"},
    {81, "NumPad 3"}, {82, "NumPad 0"}, {83, "Decimal"}, {86, "OEM 102"}, {87, "F11"}, {88, "F12"},
    {100, "F13"}, {101, "F14"}, {102, "F15"}, {112, "Kana"}, {115, "Abnt C1"}, {121, "Convert"}, {125, "Yen"},
    {126, "Abnt C2"}, {141, "NumPad ="}, {144, "Prev. Track"}, {145, "@"}, {146, ":"}, {147, "_"},
    {148, "Kanji"}, {149, "Stop"}, {150, "Ax"}, {151, "Unlabeled"}, {153, "Next Track"}, {156, "NumPad Enter"},
    {157, "Right Ctl"}, {160, "Mute"}, {162, "Play/Pause"}, {164, "Media Stop"}, {174, "Vol Down"},
    {176, "Vol Up"}, {179, "NumPad Comma"}, {181, "Divide"}, {183, "SysRq"}, {184, "Right Alt"},
    {197, "Pause"}, {199, "Home"}, {200, "Up"}, {201, "Page Up"}, {203, "Left"}, {205, "Right"}, {207, "End"},
    {208, "Down"}, {209, "Page Down"}, {210, "Insert"}, {211, "Delete"}, {219, "Left WinKey"},
    {220, "Right WinKey"}, {221, "Apps"}, {222, "Power"}, {223, "Sleep"},
};

// Order matters: entry i names code 256 + i, so "Wheel Fwd" at index 8 is 264 and "Mouse Right" at
// index 13 is 269.
const char* const kMouseNames[] = {
    "Left Button", "Right Button", "Middle Button", "Mouse Three", "Mouse Four", "Mouse Five", "Mouse Six",
    "Mouse Seven", "Wheel Fwd", "Wheel Back", "Mouse Up", "Mouse Down", "Mouse Left", "Mouse Right",
};

// Axes and hats of a controller, after its "P1 " or "P2 ".
const char* const kControllerNames[] = {
    "Left", "Right", "Up", "Down", "Z-Up", "Z-Down", "X-Rot Left", "X-Rot Right", "Y-Rot Left", "Y-Rot Right",
    "Z-Rot Left", "Z-Rot Right", "POV-Hat 1", "POV-Hat 2", "POV-Hat 3", "POV-Hat 4",
};
constexpr int kNamedControllerButtons = 32;

// Empty where a code has no name.
const std::array<std::string, kLastNamedCode + 1>& Names()
{
    // A local static is built once, on the first call, even if several threads arrive together.
    static const std::array<std::string, kLastNamedCode + 1> names = [] {
        std::array<std::string, kLastNamedCode + 1> table;
        for (const CodeName& key : kKeyNames)
            table[key.code] = key.name;
        for (int i = 0; i < (int)(sizeof(kMouseNames) / sizeof(kMouseNames[0])); ++i)
            table[InputCodeMouseButton0 + i] = kMouseNames[i];
        const char* prefixes[] = {"P1 ", "P2 "};
        const veyInputCode bases[] = {InputCodeController1, InputCodeController2};
        for (int pad = 0; pad < 2; ++pad) {
            for (int i = 0; i < (int)(sizeof(kControllerNames) / sizeof(kControllerNames[0])); ++i)
                table[bases[pad] + i] = std::string(prefixes[pad]) + kControllerNames[i];
            // Names count from 1 but codes from 0, hence the - 1: "P1 Button 1" lands on 300 + 20
            // + 1 - 1 = 320.
            for (int n = 1; n <= kNamedControllerButtons; ++n)
                table[bases[pad] + InputCodeButton0 + n - 1] = std::string(prefixes[pad]) + "Button " + std::to_string(n);
        }
        return table;
    }();
    return names;
}

} // namespace

bool IsAnalogInputCode(veyInputCode code)
{
    // There is no upper bound, and controller buttons count too: 320 gives true, mouse motion at
    // 269 false.
    return code >= InputCodeController1;
}

void GetInputCodeName(int code, std::string& name)
{
    if (code < 1 || code > kLastNamedCode)
        return;
    const std::string& found = Names()[code];
    if (!found.empty())
        name = found;
}

int GetInputCodeFromName(const std::string& name)
{
    // Unnamed codes hold empty strings, so without this test an empty name would match the first
    // gap, code 84.
    if (name.empty())
        return 0;
    const auto& names = Names();
    // Starts at 1 because 0 is the answer for not found.
    for (int code = 1; code <= kLastNamedCode; ++code)
        if (names[code] == name)
            return code;
    return 0;
}

} // namespace VEY
