/*
 * Checks that two objects opened on one name act as one lock, then that releasing without
 * ownership and using a closed object fail cleanly.
 */
#include "vey/core/veyMutex.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <future>

using VEY::veyMutex;

TEST(veyMutex, NamedMutexExcludesOtherOwners)
{
    VEY::Test::ScopedTempDir dir;
    VEY::Test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
    veyMutex first("VeyTestMutex");
    veyMutex second("VeyTestMutex");
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());

    EXPECT_EQ(first.Wait(0), WAIT_OBJECT_0);
    // The wait runs on another thread because a Windows-style mutex belongs to a thread, whose
    // repeated waits would succeed.
    EXPECT_EQ(std::async(std::launch::async, [&] { return second.Wait(10); }).get(), WAIT_TIMEOUT);
    EXPECT_TRUE(first.Release());
    EXPECT_FALSE(first.Release());
    EXPECT_EQ(std::async(std::launch::async, [&] {
                  DWORD got = second.Wait(1000);
                  second.Release();
                  return got;
              }).get(),
              WAIT_OBJECT_0);

    first.Close();
    EXPECT_EQ(first.Wait(0), WAIT_FAILED);
    EXPECT_FALSE(first.Release());
    first.Close();
}
