/*
 * Turns fish sizes and combo lengths into points, and a message kind into its text and colour. The
 * functions keep no state. The combo bonus shown by LookOfMessage comes from the same
 * ComboBonusValue that GameWorld adds to the score, so the two stay equal.
 */
#include "chompa/GameScoring.h"

#include "chompa/GameRecords.h"
#include "vey/core/veyText.h"

DWORD CatchPoints(float fishSize)
{
    // The cast drops the fraction: 0.005 gives 739.6 and so 739 points. Sizes at or below zero
    // give 0, as a negative float has no defined DWORD value.
    float points = fishSize * kPointsPerSize;
    return points > 0.0f ? (DWORD)points : 0;
}

DWORD ComboTriangle(DWORD n)
{
    return 150 * (n * (n + 1) / 2);
}

DWORD ComboBonusValue(DWORD n)
{
    return 1200 * n + ComboTriangle(n);
}

const char* ComboPrefix(DWORD n)
{
    if (n >= 20)
        return "EXTREME ";
    if (n >= 15)
        return "AWESOME ";
    if (n >= 10)
        return "SWEET ";
    return "";
}

int ComboSoundIndex(DWORD n)
{
    if (n >= 20)
        return 3;
    if (n >= 15)
        return 2;
    if (n >= 10)
        return 1;
    return 0;
}

int DetailCount(DWORD detail, int atOne, int atTwo, int atThree)
{
    switch (detail) {
    case 0:
        return 0;
    case 1:
        return atOne;
    case 2:
        return atTwo;
    default:
        return atThree;
    }
}

MessageLook LookOfMessage(int kind, bool inFrenzy)
{
    MessageLook look;
    if (kind > 0) {
        look.text = "+" + VEY::FormatWithCommas(kind);
        look.red = inFrenzy ? 255.0f : 0.0f;
        look.green = inFrenzy ? 0.0f : 255.0f;
    } else if (kind == kMessageSchoolBonus) {
        look.text = "SCHOOL BONUS! +20,000";
        look.red = 248.0f;
        look.green = 128.0f;
        look.blue = 23.0f;
    } else if (kind == kMessageJellyBonus) {
        look.text = "JELLY BONUS!!";
        look.red = 255.0f;
        look.green = 255.0f;
        look.blue = 184.0f;
    } else {
        // Undoes EndCombo's kComboKindBase - n: a combo of 3 shows 3600 + 900 = +4,500.
        DWORD n = (DWORD)(kComboKindBase - kind);
        look.text = std::string(ComboPrefix(n)) + std::to_string(n) + "x COMBO! +" +
                    VEY::FormatWithCommas((int)ComboBonusValue(n));
        look.red = 154.0f;
        look.green = 254.0f;
        look.blue = 255.0f;
    }
    return look;
}
