/*
 * Checks that the counter starts at zero, that Decrement returns true just when it brings the
 * count to zero, and that decrementing at zero changes nothing.
 */
#include "vey/core/veyCounter.h"

#include <gtest/gtest.h>

using VEY::veyCounter;

TEST(Counter, CountsDownToZeroAndNoFurther)
{
    veyCounter counter;
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_FALSE(counter.Decrement());
    EXPECT_EQ(counter.GetCount(), 0u);

    counter.Increment();
    counter.Increment();
    EXPECT_FALSE(counter.Decrement());
    EXPECT_EQ(counter.GetCount(), 1u);
    EXPECT_TRUE(counter.Decrement());
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_FALSE(counter.Decrement());
}
