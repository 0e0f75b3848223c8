/*
 * Exercises the small numeric helpers at the edges of their ranges: random integers, angle and bit
 * conversions, interpolation, sign, near-zero and clamping. Most checks are tables of input and
 * expected result.
 */
#include "vey/core/veyUtil.h"

#include <gtest/gtest.h>

#include <climits>

using namespace VEY;

TEST(RandomRange, StaysWithinItsBounds)
{
    SeedRand();
    EXPECT_EQ(RandomRange(5, 5), 5);
    for (int i = 0; i < 1000; ++i) {
        int v = RandomRange(-3, 4);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 4);
        // INT_MAX - INT_MIN + 1 is 2^32, which does not fit in 32 bits. Any int is a valid answer
        // here, so the call only has to return.
        int wide = RandomRange(INT_MIN, INT_MAX);
        (void)wide;
    }
    // An empty range is not divided by.
    EXPECT_EQ(RandomRange(7, 6), 7);
}

TEST(Arithmetic, AnglesAndBits)
{
    EXPECT_FLOAT_EQ(RadiansToDegrees(3.14159265f), 180.0f);
    EXPECT_FLOAT_EQ(DegreesToRadians(90.0f), 1.5707963f);
    EXPECT_EQ(FloatBits(1.0f), 0x3F800000u);
    EXPECT_EQ(FloatBits(-2.0f), 0xC0000000u);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);

    // At most one turn is added or removed: -7 becomes -0.7168, still negative, and exactly one
    // turn stays as it is.
    struct Wrap {
        float angle, expected;
    } wraps[] = {
        {-1.0f, 5.2831855f}, {7.0f, 7.0f - 6.2831855f}, {6.2831855f, 6.2831855f}, {0.0f, 0.0f}, {-7.0f, -0.7168145f},
    };
    for (const Wrap& w : wraps) {
        float a = w.angle;
        WrapAngle(a);
        EXPECT_FLOAT_EQ(a, w.expected) << w.angle;
    }

    // Zero counts as positive, so the result is never 0.
    struct SignCase {
        int32_t value;
        int expected;
    } signs[] = {{0, 1}, {5, 1}, {-1, -1}, {INT32_MIN, -1}, {INT32_MAX, 1}};
    for (const SignCase& s : signs)
        EXPECT_EQ(Sign(s.value), s.expected) << s.value;

    EXPECT_TRUE(IsNearZero(0.0));
    EXPECT_TRUE(IsNearZero(9e-11));
    // The limit itself is already outside.
    EXPECT_FALSE(IsNearZero(1e-10));
    EXPECT_FALSE(IsNearZero(-1e-10));
}

TEST(Arithmetic, ClampsReturnTheValueBefore)
{
    struct Case {
        int value, lo, hi, clamped;
    } cases[] = {{-5, 0, 10, 0}, {15, 0, 10, 10}, {5, 0, 10, 5}, {0, 0, 10, 0}, {10, 0, 10, 10}};
    for (const Case& c : cases) {
        int v = c.value;
        EXPECT_EQ(ClampInt(v, c.lo, c.hi), c.value);
        EXPECT_EQ(v, c.clamped);
        // Cast to unsigned, -5 would be huge and clamp to 10 instead of 0, so negative cases are
        // skipped.
        if (c.value >= 0) {
            unsigned u = (unsigned)c.value;
            EXPECT_EQ(ClampUInt(u, (unsigned)c.lo, (unsigned)c.hi), (unsigned)c.value);
            EXPECT_EQ(u, (unsigned)c.clamped);
        }
        float f = (float)c.value;
        ClampFloat(f, (float)c.lo, (float)c.hi);
        EXPECT_EQ(f, (float)c.clamped);
    }
}
