/*
 * Runs tables of inputs through the scoring, message and name functions and compares them with
 * results worked out by hand. No game world takes part, so a failure here points at the rule
 * itself and not at the order of steps in a round. For combos, one count has to lead to the bonus,
 * the sound and the text alike, so all three are checked in the same pass.
 */
#include "chompa/GameRecords.h"
#include "chompa/GameScoring.h"
#include "chompa/PlayerName.h"

#include <gtest/gtest.h>

TEST(GameScoring, ComboBonusAndItsMessage)
{
    struct Case {
        DWORD n;
        DWORD bonus; // 1200 n + 150 n (n + 1) / 2, by hand
        const char* text;
        int sound;
    } cases[] = {
        {3, 4500, "3x COMBO! +4,500", 0},
        {9, 17550, "9x COMBO! +17,550", 0},
        {10, 20250, "SWEET 10x COMBO! +20,250", 1},
        {15, 36000, "AWESOME 15x COMBO! +36,000", 2},
        {20, 55500, "EXTREME 20x COMBO! +55,500", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComboBonusValue(c.n), c.bonus) << c.n;
        // Taking the triangle part away leaves 1200 a fish: for 3 it is 4500 - 900 = 3600.
        EXPECT_EQ(ComboBonusValue(c.n) - ComboTriangle(c.n), 1200 * c.n) << c.n;
        EXPECT_EQ(ComboSoundIndex(c.n), c.sound) << c.n;
        // A combo travels as a kind counted down from the base, so a combo of 3 is kind -5.
        MessageLook look = LookOfMessage(kComboKindBase - (int)c.n, false);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.red, 154.0f);
        EXPECT_EQ(look.green, 254.0f);
        EXPECT_EQ(look.blue, 255.0f);
    }
}

TEST(GameScoring, MessageLooks)
{
    struct Case {
        int kind;
        bool frenzy;
        const char* text;
        float red, green, blue;
    } cases[] = {
        {887, false, "+887", 0, 255, 0},
        {1774, true, "+1,774", 255, 0, 0},
        {kMessageSchoolBonus, false, "SCHOOL BONUS! +20,000", 248, 128, 23},
        {kMessageJellyBonus, true, "JELLY BONUS!!", 255, 255, 184},
    };
    for (const Case& c : cases) {
        MessageLook look = LookOfMessage(c.kind, c.frenzy);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.red, c.red) << c.text;
        EXPECT_EQ(look.green, c.green) << c.text;
        EXPECT_EQ(look.blue, c.blue) << c.text;
    }
}

TEST(GameScoring, CatchPointsAndDetailCounts)
{
    // The fraction is cut, not rounded: 0.006 x 147921 = 887.526 gives 887.
    EXPECT_EQ(CatchPoints(0.006f), 887u);
    EXPECT_EQ(CatchPoints(0.009f), 1331u);
    EXPECT_EQ(CatchPoints(0.0f), 0u);
    const int bursts[][4] = {{0, 10, 30, 50}};
    // Detail above 3 gets the count of 3, so 4 and 5 also give 50, while 0 gives none.
    for (DWORD detail = 0; detail < 6; ++detail)
        EXPECT_EQ(DetailCount(detail, 10, 30, 50), bursts[0][detail > 3 ? 3 : detail]) << detail;
}

TEST(PlayerName, SanitizeKeepsLettersDigitsAndBlanks)
{
    struct Case {
        std::string in;
        std::string out;
        bool changed;
    } cases[] = {
        {"Bob_99!", "Bob99", true},
        {"Anna Lee", "Anna Lee", false},
        {"\xe9t\xe9", "t", true},
        {"a:b", "ab", true},
        {"", "", false},
        {"!!!", "", true},
    };
    for (const Case& c : cases) {
        // The name is edited in place, so each case works on a copy.
        std::string name = c.in;
        EXPECT_EQ(SanitizeName(name), c.changed) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
    }
}

TEST(PlayerName, NothingLeftBecomesTheDefault)
{
    // An empty name counts as changed here, though SanitizeName reports no change for it, because
    // the default replaces it.
    struct Case {
        std::string in;
        std::string out;
        bool changed;
    } cases[] = {{"!!!", "Chompa", true}, {"", "Chompa", true}, {"Bo b", "Bo b", false}, {"x-y", "xy", true}};
    for (const Case& c : cases) {
        std::string name = c.in;
        EXPECT_EQ(CleanPlayerName(name), c.changed) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
    }
    // Fourteen characters still fit; with fifteen the whole name gives way to the default instead
    // of being cut short.
    EXPECT_EQ(DefaultPlayerName("fourteenchars1"), "fourteenchars1");
    EXPECT_EQ(DefaultPlayerName("fifteencharss15"), "Chompa");
    EXPECT_EQ(DefaultPlayerName(""), "Chompa");
    EXPECT_EQ(DefaultPlayerName(nullptr), "Chompa");
}
