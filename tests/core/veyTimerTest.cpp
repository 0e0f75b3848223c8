#include "vey/core/veyTimer.h"

#include <gtest/gtest.h>

#include <memory>

using VEY::veyTimer;

namespace {

// A counter the test moves by hand: 1000 ticks a second, so a tick is a millisecond.
struct ManualClock {
    std::shared_ptr<LONGLONG> now = std::make_shared<LONGLONG>(5000);
    veyTimer Make() const
    {
        auto ticks = now;
        return veyTimer(1000, [ticks] { return *ticks; });
    }
    void Advance(double seconds) const { *now += (LONGLONG)(seconds * 1000.0 + 0.5); }
};

struct Vector {
    float x, y, z;
};

} // namespace

TEST(veyTimer, StartsAtOneMillisecondWithNothingAccumulated)
{
    ManualClock clock;
    veyTimer timer = clock.Make();
    EXPECT_TRUE(timer.IsAvailable());
    EXPECT_EQ(timer.GetFrequency(), 1000);
    EXPECT_EQ(timer.GetMilliseconds(), 1u);
    EXPECT_EQ(timer.GetAccumulated(), 0.0);
    EXPECT_EQ(timer.GetStep(), 0.0);
    EXPECT_EQ(timer.GetFPS(), 0.0);

    veyTimer real;
    EXPECT_TRUE(real.IsAvailable());
    EXPECT_EQ(real.GetMilliseconds(), 1u);
}

TEST(veyTimer, AStalledFrameIsCappedButTheClockRunsOn)
{
    ManualClock clock;
    veyTimer timer = clock.Make();
    clock.Advance(10.0);
    timer.Update();
    EXPECT_DOUBLE_EQ(timer.GetAccumulated(), 0.25);
    EXPECT_EQ(timer.GetMilliseconds(), 10001u);
}

TEST(veyTimer, TimeScaleSlowsTimeButNotTheFrameCount)
{
    struct Case {
        float scale;
        double accumulated;
        DWORD milliseconds;
    } cases[] = {
        {1.0f, 0.1, 101},
        {0.5f, 0.05, 51},
        {0.0f, 0.0, 1},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        veyTimer timer = clock.Make();
        timer.SetTimeScale(c.scale);
        clock.Advance(0.1);
        timer.Update();
        EXPECT_NEAR(timer.GetAccumulated(), c.accumulated, 1e-12) << c.scale;
        EXPECT_EQ(timer.GetMilliseconds(), c.milliseconds) << c.scale;

        // Unscaled seconds so far: 0.25 + 0.1. Eleven frames of 0.06 s are counted
        // (the last one starts at 0.95), the next one publishes.
        for (int i = 0; i < 11; ++i) {
            clock.Advance(0.06);
            timer.Update();
        }
        EXPECT_EQ(timer.GetFPS(), 0.0) << c.scale;
        timer.Update();
        EXPECT_EQ(timer.GetFPS(), 12.0) << c.scale;
    }
}

TEST(veyTimer, PublishesEachSecondWithoutCountingThePublishingFrame)
{
    ManualClock clock;
    veyTimer timer = clock.Make();
    // Frames of 0.3 s: the accumulator, starting at 0.25, reads 0.25, 0.55 and 0.85
    // before the three counted frames and 1.15 before the publishing one.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.3);
        timer.Update();
        timer.AddUpdateCount(12.5);
    }
    EXPECT_EQ(timer.GetFPS(), 0.0);
    clock.Advance(0.3);
    timer.Update();
    EXPECT_EQ(timer.GetFPS(), 3.0);
    EXPECT_EQ(timer.GetUpdatesPerSecond(), 37.5);

    // The publishing frame's time starts the next second at 0.3; frames of 0.2 s are
    // counted at 0.3, 0.5, 0.7 and 0.9, and the next one publishes.
    for (int i = 0; i < 4; ++i) {
        clock.Advance(0.2);
        timer.Update();
        timer.AddUpdateCount(1.0);
    }
    EXPECT_EQ(timer.GetFPS(), 3.0);
    clock.Advance(0.2);
    timer.Update();
    EXPECT_EQ(timer.GetFPS(), 4.0);
    EXPECT_EQ(timer.GetUpdatesPerSecond(), 4.0);
}

TEST(veyTimer, MillisecondClockWrapsBackToOne)
{
    // At 1024 ticks a second, 128 ticks are exactly 125 ms, so the sums below are exact.
    struct Case {
        LONGLONG ticks;
        DWORD expected;
    } cases[] = {
        {128LL * 33599999, 4199999876u},
        {128LL * 33600000, 1u},
    };
    for (const Case& c : cases) {
        auto now = std::make_shared<LONGLONG>(0);
        veyTimer timer(1024, [now] { return *now; });
        *now += c.ticks;
        timer.Update();
        EXPECT_EQ(timer.GetMilliseconds(), c.expected) << c.ticks;
    }
}

TEST(veyTimer, StepOperationsMoveByRateTimesStep)
{
    ManualClock clock;
    veyTimer timer = clock.Make();
    timer.SetStep(0.02);
    EXPECT_DOUBLE_EQ(timer.Scale(255.0f), 5.1);

    Vector position{1.0f, 2.0f, 3.0f};
    timer.AddScaled(position, Vector{10.0f, -50.0f, 0.0f});
    EXPECT_FLOAT_EQ(position.x, 1.2f);
    EXPECT_FLOAT_EQ(position.y, 1.0f);
    EXPECT_FLOAT_EQ(position.z, 3.0f);

    float v = 0.3f;
    timer.ApproachZero(v, 10.0f);
    EXPECT_NEAR(v, 0.1f, 1e-6);
    timer.ApproachZero(v, 10.0f);
    EXPECT_EQ(v, 0.0f);
    v = -0.3f;
    timer.ApproachZero(v, 10.0f);
    EXPECT_NEAR(v, -0.1f, 1e-6);
    timer.ApproachZero(v, 10.0f);
    EXPECT_EQ(v, 0.0f);

    struct Case {
        float target, value, expected;
    } cases[] = {
        {1.0f, 0.95f, 1.0f},
        {1.0f, 0.5f, 0.7f},
        {-1.0f, -0.9f, -1.0f},
        {0.0f, 0.5f, 0.3f},
        {2.0f, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        float value = c.value;
        timer.Approach(c.target, value, 10.0f);
        EXPECT_NEAR(value, c.expected, 1e-6) << c.target << " from " << c.value;
        if (c.expected == c.target) {
            EXPECT_EQ(value, c.target);
        }
    }
}

TEST(veyTimer, MarkSubtractsTheMeasuredOverhead)
{
    // Each reading moves the counter by 3 ticks: the overhead is (third - first) / 2 = 3.
    auto ticks = std::make_shared<LONGLONG>(0);
    veyTimer timer(1000, [ticks] { return *ticks += 3; });
    timer.Mark();
    EXPECT_DOUBLE_EQ(timer.GetSecondsSinceMark(), 0.0);
    timer.Mark();
    *ticks += 500;
    EXPECT_DOUBLE_EQ(timer.GetSecondsSinceMark(), 0.5);
}

TEST(veyTimer, WithoutACounterTimeStandsStill)
{
    veyTimer timer(0, [] { return LONGLONG(12345); });
    EXPECT_FALSE(timer.IsAvailable());
    timer.Update();
    EXPECT_EQ(timer.GetMilliseconds(), 1u);
    EXPECT_EQ(timer.GetAccumulated(), 0.0);
}
