#include "chompa/HudPlan.h"
#include "tests/chompa/ChompaTestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using ChompaTest::WorldFixture;

namespace {

constexpr DWORD kNow = 100000;

// A world state and what the HUD must show for it; every plan field a case does not name
// keeps the value of the plain running round (score 0, nothing else going on).
struct HudCase {
    const char* what;
    std::function<void(GameWorld&)> set;
    std::function<void(HudPlan&)> expect;
};

HudPlan PlainRound()
{
    HudPlan plan;
    plan.roundHud = true;
    plan.fishMarkers = true; // a beginner's round
    return plan;
}

void ExpectSamePlan(const HudPlan& got, const HudPlan& want, const char* what)
{
    EXPECT_EQ(got.comboCounter, want.comboCounter) << what;
    if (want.comboCounter) {
        EXPECT_EQ(got.comboValue, want.comboValue) << what;
        EXPECT_FLOAT_EQ(got.comboAlpha, want.comboAlpha) << what;
    }
    EXPECT_EQ(got.menuWidgets, want.menuWidgets) << what;
    EXPECT_EQ(got.ticker, want.ticker) << what;
    EXPECT_EQ(got.roundHud, want.roundHud) << what;
    EXPECT_EQ(got.inFrenzy, want.inFrenzy) << what;
    EXPECT_FLOAT_EQ(got.frenzyFill, want.frenzyFill) << what;
    EXPECT_FLOAT_EQ(got.specialFill, want.specialFill) << what;
    EXPECT_EQ(got.specialCharged, want.specialCharged) << what;
    EXPECT_EQ(got.jellyBar, want.jellyBar) << what;
    EXPECT_FLOAT_EQ(got.jellyFill, want.jellyFill) << what;
    EXPECT_EQ(got.fishMarkers, want.fishMarkers) << what;
    EXPECT_EQ(got.pausedText, want.pausedText) << what;
}

} // namespace

TEST_F(WorldFixture, TheHudShowsWhatTheRoundCallsFor)
{
    const HudCase cases[] = {
        {"a plain round", [](GameWorld&) {}, [](HudPlan&) {}},
        // Fish markers are the beginner's help: below 15,000 points, in a running round.
        {"one point short of 15,000", [](GameWorld& w) { w.score = 14999; }, [](HudPlan&) {}},
        {"15,000 points", [](GameWorld& w) { w.score = 15000; }, [](HudPlan& p) { p.fishMarkers = false; }},
        {"a beginner resting",
         [](GameWorld& w) { w.paused = true; },
         [](HudPlan& p) {
             p.fishMarkers = false;
             p.pausedText = true;
         }},
        // The jelly bonus brings the markers back, and its bar past 15,000 points.
        {"the jelly bonus past 15,000",
         [](GameWorld& w) {
             w.score = 20000;
             w.jellyBonusEnd = kNow + 15000;
         },
         [](HudPlan& p) {
             p.jellyBar = true;
             p.jellyFill = 0.5f;
         }},
        {"the jelly bonus at 15,000 exactly",
         [](GameWorld& w) {
             w.score = 15000;
             w.jellyBonusEnd = kNow + 15000;
         },
         [](HudPlan&) {}},
        {"a jelly bonus that ended", [](GameWorld& w) {
             w.score = 20000;
             w.jellyBonusEnd = kNow;
         },
         [](HudPlan& p) { p.fishMarkers = false; }},
        // The special move's bar and its line.
        {"a charge of 24", [](GameWorld& w) { w.specialCharge = 24; }, [](HudPlan& p) { p.specialFill = 0.96f; }},
        {"a charge of 25",
         [](GameWorld& w) { w.specialCharge = 25; },
         [](HudPlan& p) {
             p.specialFill = 1.0f;
             p.specialCharged = true;
         }},
        {"a charge of 40",
         [](GameWorld& w) { w.specialCharge = 40; },
         [](HudPlan& p) {
             p.specialFill = 1.0f;
             p.specialCharged = true;
         }},
        // The combo counter from the eighth catch, fading through the second after a catch.
        {"a combo of 7",
         [](GameWorld& w) {
             w.comboCount = 7;
             w.lastCatchTime = kNow - 500;
         },
         [](HudPlan&) {}},
        {"a combo of 8",
         [](GameWorld& w) {
             w.comboCount = 8;
             w.lastCatchTime = kNow - 500;
         },
         [](HudPlan& p) {
             p.comboCounter = true;
             p.comboValue = 8;
             p.comboAlpha = 127.5f;
         }},
        // The frenzy bar: the meter, past full when it overflows; the time left in a frenzy.
        {"a meter of 5.9", [](GameWorld& w) { w.frenzyMeter = 5.9f; }, [](HudPlan& p) { p.frenzyFill = 1.18f; }},
        {"half a frenzy left",
         [](GameWorld& w) { w.frenzyEnd = kNow + 3000; },
         [](HudPlan& p) {
             p.inFrenzy = true;
             p.frenzyFill = 0.5f;
         }},
        // The menu: widgets and the ticker, no round HUD; the credits hide both.
        {"the menu",
         [](GameWorld& w) { w.gameOver = true; },
         [](HudPlan& p) {
             p.roundHud = false;
             p.fishMarkers = false;
             p.menuWidgets = true;
             p.ticker = true;
         }},
        {"the menu with a full charge",
         [](GameWorld& w) {
             w.gameOver = true;
             w.specialCharge = 25;
         },
         [](HudPlan& p) {
             p.roundHud = false;
             p.fishMarkers = false;
             p.menuWidgets = true;
             p.ticker = true;
             p.specialFill = 1.0f;
         }},
        {"the credits",
         [](GameWorld& w) {
             w.gameOver = true;
             w.creditsShown = true;
         },
         [](HudPlan& p) {
             p.roundHud = false;
             p.fishMarkers = false;
         }},
    };
    for (const HudCase& c : cases) {
        clock.now = kNow;
        world->StartGame(clock, 0);
        c.set(*world);
        HudPlan want = PlainRound();
        c.expect(want);
        ExpectSamePlan(PlanHud(*world, kNow), want, c.what);
    }
}

TEST(HudTicker, StartsAgainBeyondTheRightEdgeOnceItHasPassedTheLeft)
{
    struct Case {
        float x, right, next;
    } cases[] = {
        {1480.0f, 2900.0f, 1480.0f}, {-800.0f, 0.0f, -800.0f}, {-900.0f, -1.0f, 1480.0f}, {100.0f, 300.0f, 100.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(NextTickerX(c.x, c.right), c.next) << c.x << " " << c.right;
}
