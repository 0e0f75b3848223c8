#pragma once
// The arithmetic of points and bonuses, and how their floating messages look.
#include "platform/win32/winTypes.h"

#include <string>

constexpr float kPointsPerSize = 147921.0f;
constexpr DWORD kSchoolBonus = 20000;
constexpr DWORD kSpecialChargeReady = 25;
constexpr float kFrenzyMeterFull = 5.0f;
constexpr DWORD kFrenzyDuration = 6000;
constexpr DWORD kJellyBonusDuration = 30000;
constexpr DWORD kComboWindow = 1000;
// Below this score the fish markers show and no upload is offered.
constexpr DWORD kBeginnerScore = 15000;

// The points of a normal fish of this size, before the frenzy doubling.
DWORD CatchPoints(float fishSize);
// 150 n (n + 1) / 2: the part of a combo bonus that grows with the square of its length.
DWORD ComboTriangle(DWORD n);
// 1200 n + ComboTriangle(n).
DWORD ComboBonusValue(DWORD n);
// "", "SWEET ", "AWESOME " or "EXTREME ".
const char* ComboPrefix(DWORD n);
// Which of the four combo sounds a combo of n fish plays.
int ComboSoundIndex(DWORD n);

// Bubble counts by the Detail option 0..3 (larger values count as 3).
int DetailCount(DWORD detail, int atOne, int atTwo, int atThree);

struct MessageLook {
    std::string text;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// Text and colour of a floating message of this kind, as its first draw gives them.
MessageLook LookOfMessage(int kind, bool inFrenzy);
