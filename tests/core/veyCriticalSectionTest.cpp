/*
 * Checks that a thread may enter the section again while holding it, that matching leaves free it
 * for others, and that it keeps four threads apart.
 */
#include "vey/core/veyCriticalSection.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

using VEY::veyCriticalSection;

TEST(veyCriticalSection, TheHolderMayEnterAgain)
{
    veyCriticalSection section;
    section.Enter();
    section.Enter();
    section.Leave();
    section.Leave();
    // Left as often as entered: another thread gets in.
    std::async(std::launch::async, [&] {
        section.Enter();
        section.Leave();
    }).get();
}

TEST(veyCriticalSection, KeepsUpdatesFromInterleaving)
{
    veyCriticalSection section;
    long long shared = 0;
    const int perThread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                section.Enter();
                section.Enter();
                // Reading and writing in separate steps means that two threads inside together
                // could lose an increment, leaving the total below 80000.
                long long seen = shared;
                shared = seen + 1;
                section.Leave();
                section.Leave();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared, 4LL * perThread);
}
