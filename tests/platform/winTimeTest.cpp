/*
 * Checks the performance counter, the tick count and the local time against each other or the C
 * runtime.
 */
#include "platform/win32/windows.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(QueryPerformanceCounter, CountsNanosecondsForward)
{
    LARGE_INTEGER frequency, first, second;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000LL);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    // Two readings may be equal, so only a step backwards fails.
    EXPECT_GE(second.QuadPart, first.QuadPart);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));

    DWORD ticks = GetTickCount();
    // Nanoseconds divided by a million give milliseconds, cut to 32 bits as the tick count is:
    // 4294968296 ms becomes 1000. The two may differ by a second.
    EXPECT_NEAR((double)ticks, (double)((uint64_t)(second.QuadPart / 1000000) & 0xFFFFFFFFu), 1000.0);
}

TEST(GetLocalTime, AgreesWithTheCRuntime)
{
    // Retried when the second turns over between the two readings.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::time_t before = std::time(nullptr);
        SYSTEMTIME now;
        GetLocalTime(&now);
        std::time_t after = std::time(nullptr);
        // Equal seconds on both sides mean the reading between them fell in that same second.
        if (before != after)
            continue;
        std::tm expected;
        localtime_r(&before, &expected);
        // The C runtime counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
        EXPECT_EQ(now.wYear, expected.tm_year + 1900);
        EXPECT_EQ(now.wMonth, expected.tm_mon + 1);
        EXPECT_EQ(now.wDay, expected.tm_mday);
        EXPECT_EQ(now.wDayOfWeek, expected.tm_wday);
        EXPECT_EQ(now.wHour, expected.tm_hour);
        EXPECT_EQ(now.wMinute, expected.tm_min);
        EXPECT_EQ(now.wSecond, expected.tm_sec);
        EXPECT_LT(now.wMilliseconds, 1000);
        return;
    }
    FAIL() << "the clock kept turning over";
}
