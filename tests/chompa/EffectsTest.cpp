/*
 * Drives the small time-based helpers behind the game's effects by passing in times and steps by
 * hand, so every expected value can be worked out on paper. Swinging values, timers, overlays and
 * counters are checked at their limits: the last moment before a change, the change itself and the
 * call after it. The bubble tests use seeded random numbers and check ranges and final states
 * instead of exact paths. Several helpers change state when asked, so the calls within a test must
 * stay in time order.
 */
#include "chompa/BubbleSystem.h"
#include "chompa/Drift2D.h"
#include "chompa/IntervalTimer.h"
#include "chompa/LinearValue.h"
#include "chompa/OneShotTimer.h"
#include "chompa/Oscillator.h"
#include "chompa/Overlay.h"
#include "chompa/SteppedCounter.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>

// Init takes the two ends, the start, the speed and the direction. A start of 2.0 over the range
// 0.5 to 0.5 lands on 0.5 and the requested rise is dropped, because the value already stands at
// the top. In the second call -3.0 is clamped to -1.0 and the requested fall becomes a rise.
TEST(Oscillator, InitCollapsesAnEmptyRangeOntoItsTop)
{
    Oscillator o;
    o.Init(0.5f, 0.5f, 2.0f, 1.0f, true);
    EXPECT_EQ(o.min, 0.5f);
    EXPECT_EQ(o.max, 0.5f);
    EXPECT_EQ(o.Get(), 0.5f);
    EXPECT_FALSE(o.rising);

    o.Init(-1.0f, 1.0f, -3.0f, -2.0f, false);
    EXPECT_EQ(o.Get(), -1.0f);
    EXPECT_TRUE(o.rising) << "a value at the bottom turns upward";
    EXPECT_EQ(o.speed, 2.0f) << "speed is kept non-negative";
}

TEST(Oscillator, SwingsBetweenItsEnds)
{
    Oscillator o;
    o.Init(-0.1f, 0.1f, 0.0f, 1.0f, true);
    float lowest = 0, highest = 0;
    int turns = 0;
    bool wasRising = o.rising;
    for (int i = 0; i < 200; ++i) {
        o.Update(0.02);
        lowest = std::min(lowest, o.Get());
        highest = std::max(highest, o.Get());
        // A turn is counted when the direction differs from the one after the previous step, so
        // the starting direction itself adds nothing.
        turns += o.rising != wasRising ? 1 : 0;
        wasRising = o.rising;
    }
    // 1 per second over a range of 0.2, and a step at each end to turn: a half swing of
    // eleven steps, about eighteen turns in two hundred.
    EXPECT_GE(turns, 16);
    EXPECT_LE(turns, 20);
    // One step may carry it past an end by at most one step's travel.
    EXPECT_GE(lowest, -0.1f - 0.02f);
    EXPECT_LE(highest, 0.1f + 0.02f);
}

TEST(Oscillator, TailWagSpeedFollowsSwimmingSpeedAndSize)
{
    // The sign of the velocity doesn't matter, but the size does: -4 at size 0.01 gives 1.2, which
    // is 0.3 of the swimming speed, while the same -4 at 0.011 gives 0.2, or 0.05 of it.
    struct Case {
        float velocityX;
        float size;
        float speed;
    } cases[] = {{-4.0f, 0.01f, 1.2f}, {2.0f, 0.005f, 0.6f}, {-4.0f, 0.011f, 0.2f}, {0.0f, 0.02f, 0.0f}};
    for (const Case& c : cases) {
        Oscillator wag;
        wag.Init(-0.1f, 0.1f, 0.0f, 0.0f, true);
        UpdateTailWag(wag, c.velocityX, 0.02, c.size);
        EXPECT_FLOAT_EQ(wag.speed, c.speed) << c.velocityX << " " << c.size;
        // The wag starts at 0 with no speed, so a value of 1.2 * 0.02 = 0.024 shows that the new
        // speed already counts in the call that sets it.
        EXPECT_FLOAT_EQ(wag.Get(), c.speed * 0.02f);
    }
}

TEST(OneShotTimer, ExpiresOncePerStart)
{
    // Start takes the current time and a length, here 100 + 50 = 150, and the timer expires only
    // after that moment. Reporting it also puts the timer back to idle, which is why 152 gives
    // false.
    OneShotTimer timer;
    EXPECT_FALSE(timer.Expired(100)) << "idle";
    timer.Start(100, 50);
    EXPECT_FALSE(timer.Expired(150)) << "at the deadline itself";
    EXPECT_TRUE(timer.Expired(151));
    EXPECT_FALSE(timer.Expired(152));
    timer.Start(200, 0);
    EXPECT_TRUE(timer.Expired(201));
    EXPECT_FALSE(timer.Expired(5000));
}

TEST(Overlay, ZoomsInThenFadesOut)
{
    // The 200 ms apply to each phase on its own. At 1050 the zoom is 50 / 200 = 0.25 and alpha is
    // the 50 ms gone by; the fade starts at 1200, so at 1250 alpha is 200 - 50 = 150.
    Overlay flash(200);
    EXPECT_FALSE(flash.Advance(0).draw) << "idle";
    flash.Start(1000);
    struct Case {
        DWORD now;
        bool draw;
        bool zooming;
        float alpha;
        float zoom;
        Overlay::Phase phaseAfter;
    } cases[] = {
        {1000, true, true, 0.0f, 0.0f, Overlay::ZoomIn},
        {1050, true, true, 50.0f, 0.25f, Overlay::ZoomIn},
        {1150, true, true, 150.0f, 0.75f, Overlay::ZoomIn},
        {1200, false, false, 0.0f, 1.0f, Overlay::FadeOut}, // the phase ends; nothing drawn
        {1250, true, false, 150.0f, 1.0f, Overlay::FadeOut},
        {1400, false, false, 0.0f, 1.0f, Overlay::Idle},
        {1450, false, false, 0.0f, 1.0f, Overlay::Idle},
    };
    for (const Case& c : cases) {
        // Advance moves the phase on as well as describing the frame, so the cases depend on one
        // another and can't be reordered.
        Overlay::Frame frame = flash.Advance(c.now);
        EXPECT_EQ(frame.draw, c.draw) << c.now;
        if (c.draw) {
            EXPECT_EQ(frame.zooming, c.zooming) << c.now;
            EXPECT_FLOAT_EQ(frame.alpha, c.alpha) << c.now;
            EXPECT_FLOAT_EQ(frame.zoom, c.zoom) << c.now;
        }
        EXPECT_EQ(flash.GetPhase(), c.phaseAfter) << c.now;
    }
    EXPECT_EQ(flash.GetEnd(), 0u);
}

TEST(Overlay, RestartsAndDefaultsItsDuration)
{
    // A duration of 0 is replaced by 500, so the second start at 400 must end its zoom at 900
    // whatever the first start had reached.
    Overlay flash(0);
    EXPECT_EQ(flash.GetDuration(), 500u);
    flash.Start(0);
    flash.Advance(300);
    flash.Start(400);
    EXPECT_EQ(flash.GetPhase(), Overlay::ZoomIn);
    EXPECT_EQ(flash.GetEnd(), 900u);
    EXPECT_FLOAT_EQ(flash.Advance(400).zoom, 0.0f) << "the second start begins the zoom again";
}

TEST(BubbleSystem, ABubbleBornSinkingTurnsUpAndLeavesAtTheSurface)
{
    VEY::veyRandom generator(DWORD(99));
    GameRandom random(generator);
    BubbleSystem bubbles(random);
    bubbles.Add(D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0, -10, 0));
    ASSERT_EQ(bubbles.GetBubbles().GetCount(), 1u);
    const Bubble& born = bubbles.GetBubbles().GetHead()->value;
    EXPECT_GE(born.size, 0.5f);
    EXPECT_LE(born.size, 1.0f);
    // A bubble is drawn at size minus shrink, so starting with both equal lets it grow from
    // nothing.
    EXPECT_EQ(born.shrink, born.size);

    GameClock clock;
    clock.step = 0.02;
    float lowest = 10, fastest = -100;
    int steps = 0;
    // The limit of 2000 steps, 40 seconds of game time, ends the loop if the bubble never leaves.
    while (bubbles.GetBubbles().GetCount() == 1 && steps < 2000) {
        const Bubble& b = bubbles.GetBubbles().GetHead()->value;
        // The height is copied first because b refers into the list, and Update may remove that
        // very node.
        float yBefore = b.position.y;
        bubbles.Update(clock);
        ++steps;
        if (bubbles.GetBubbles().GetCount() == 0) {
            // Removed in the first step that took it to 20 or above.
            EXPECT_LT(yBefore, BubbleSystem::kSurfaceHeight);
            break;
        }
        const Bubble& after = bubbles.GetBubbles().GetHead()->value;
        EXPECT_LT(after.position.y, BubbleSystem::kSurfaceHeight);
        lowest = std::min(lowest, after.position.y);
        fastest = std::max(fastest, after.velocity.y);
        EXPECT_LE(after.velocity.y, 6.0f);
        EXPECT_GE(after.shrink, 0.0f);
    }
    EXPECT_EQ(bubbles.GetBubbles().GetCount(), 0u);
    EXPECT_LT(lowest, 10.0f) << "it sank first";
    EXPECT_EQ(fastest, 6.0f) << "and rose at the top speed in the end";
    // -10 to 0 at 3.5 per second takes about 2.9 s, then 6 units per second at most.
    EXPECT_GT(steps, 150);
}

TEST(BubbleSystem, BurstDrawsBetweenTheCornersAndGivesWorldMatrices)
{
    VEY::veyRandom generator(DWORD(5));
    GameRandom random(generator);
    BubbleSystem bubbles(random);
    // Equal position corners pin every bubble to one point, while the velocity corners leave only
    // x and y free to vary.
    bubbles.Burst(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(-5, -2, 0), D3DXVECTOR3(5, 0, 0), 25);
    EXPECT_EQ(bubbles.GetBubbles().GetCount(), 25u);
    for (auto* node = bubbles.GetBubbles().GetHead(); node; node = node->next) {
        const Bubble& b = node->value;
        EXPECT_EQ(b.position, D3DXVECTOR3(1, 2, 3));
        EXPECT_GE(b.velocity.x, -5.0f);
        EXPECT_LE(b.velocity.x, 5.0f);
        EXPECT_GE(b.velocity.y, -2.0f);
        EXPECT_LE(b.velocity.y, 0.0f);
        EXPECT_EQ(b.velocity.z, 0.0f);
    }
    unsigned seen = bubbles.ForEachWorld([](const D3DXMATRIX& world) {
        // A new bubble is drawn at scale size - shrink = 0, placed at its position.
        EXPECT_FLOAT_EQ(world._41, 1.0f);
        EXPECT_FLOAT_EQ(world._42, 2.0f);
        EXPECT_FLOAT_EQ(world._11, 0.0f);
    });
    EXPECT_EQ(seen, 25u);
    bubbles.Burst(D3DXVECTOR3(), D3DXVECTOR3(), D3DXVECTOR3(), D3DXVECTOR3(), 0);
    EXPECT_EQ(bubbles.GetBubbles().GetCount(), 25u);
}

TEST(SmallValues, SteppedCounterClampsItsStartAndWrapsAtBothEnds)
{
    // The clock starts at 100 in each case. With step 2 in the range 2 to 5, 5 goes to 7 and wraps
    // to 2, then 4, then 6 wraps to 2 again. A step of 0xFFFFFFFF acts as -1 in 32-bit arithmetic,
    // so 2 falls to 1 and wraps to 5.
    struct Case {
        const char* what;
        DWORD min, max, step, start, interval;
        std::vector<std::pair<DWORD, DWORD>> updates; // time, value after it
        DWORD first;
    } cases[] = {
        {"a start above the range is clamped", 2, 5, 2, 9, 10, {{109, 5}}, 5},
        {"a start below the range is clamped", 2, 5, 1, 0, 10, {}, 2},
        {"nothing before the interval", 2, 5, 1, 3, 10, {{109, 3}, {110, 4}}, 3},
        {"above the top goes to the bottom", 2, 5, 2, 5, 10, {{110, 2}, {120, 4}, {130, 2}}, 5},
        {"at the top stays", 2, 5, 1, 4, 10, {{110, 5}, {120, 2}}, 4},
        {"below the bottom goes to the top", 2, 5, 0xFFFFFFFFu, 2, 1, {{101, 5}, {102, 4}}, 2},
    };
    for (const Case& c : cases) {
        SteppedCounter counter;
        EXPECT_EQ(counter.Init(c.min, c.max, c.step, c.start, 100, c.interval), c.interval) << c.what;
        EXPECT_EQ(counter.Get(), c.first) << c.what;
        for (const auto& update : c.updates) {
            counter.Update(update.first);
            EXPECT_EQ(counter.Get(), update.second) << c.what << " at " << update.first;
        }
    }
}

TEST(SmallValues, IntervalTimerDriftAndLinearValue)
{
    // The constructor takes the first due time and then the interval, so the check at 100 moves
    // the next one to 130. Init takes the interval first and then the current time, giving 1000 +
    // 50.
    IntervalTimer timer(100, 30);
    EXPECT_FALSE(timer.Check(99));
    EXPECT_TRUE(timer.Check(100));
    EXPECT_EQ(timer.next, 130u);
    timer.Init(50, 1000);
    EXPECT_FALSE(timer.Check(1049));
    timer.Restart(2000);
    EXPECT_EQ(timer.next, 2050u);

    Drift2D drift;
    drift.velocityX = 1.5f;
    drift.velocityY = -2.0f;
    drift.SetPosition(10, 10);
    drift.Step();
    // The argument makes no difference: two steps of (1.5, -2) lead from (10, 10) to (13, 6), and
    // StepBack(7) below undoes exactly one of them.
    drift.Step(123.0f);
    EXPECT_EQ(drift.x, 13.0f);
    EXPECT_EQ(drift.y, 6.0f);
    drift.StepBack(7.0f);
    drift.Move(0.5f, 1.0f);
    EXPECT_EQ(drift.x, 12.0f);
    EXPECT_EQ(drift.y, 9.0f);

    EXPECT_EQ(LinearValue(3).Apply(7, 4), 25u);
}
