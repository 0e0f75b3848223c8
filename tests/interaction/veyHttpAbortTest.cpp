/*
 * Checks that Abort, called from one thread, ends a Get blocked on another, and that the same
 * object refuses later requests.
 */
#include "vey/interaction/veyHttp.h"
#include "tests/support/veyLoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using VEY::veyHttp;
using VEY::Test::HttpReply;
using VEY::Test::HttpRequest;
using VEY::Test::LoopbackHttpServer;

TEST(veyHttpAbort, EndsAGetWaitingOnAnotherThreadAndEveryLaterOne)
{
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false, release = false;
    LoopbackHttpServer server([&](const HttpRequest&) {
        std::unique_lock<std::mutex> guard(lock);
        asked = true;
        changed.notify_all();
        // Holds the reply back until the test releases it; the timeout keeps a failed test from
        // blocking the server forever.
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return release; });
        return HttpReply::Text("too late");
    });
    ASSERT_TRUE(server.Started());

    veyHttp http(false);
    std::atomic<bool> finished{false};
    bool result = true;
    std::string reply = "stale";
    std::thread getter([&] {
        result = http.Get(reply, server.Url("/held"));
        finished = true;
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // Waits until the request has reached the server, so that Abort meets a Get already in
        // progress.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return asked; }));
    }
    http.Abort();
    // Polls for about 20 seconds, less than the server's 30, so that the end comes from Abort and
    // not from a late reply.
    for (int i = 0; i < 2000 && !finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool endedWhileHeld = finished;
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        changed.notify_all();
    }
    // After the join, result and reply can be read without a lock.
    getter.join();
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_FALSE(result);
    EXPECT_EQ(reply, "");

    std::string later = "untouched";
    EXPECT_FALSE(http.Get(later, server.Url("/again")));
    // The interrupted Get emptied its reply, whereas a refused one leaves it alone and sends
    // nothing.
    EXPECT_EQ(later, "untouched");
    EXPECT_EQ(server.Requests().size(), 1u);
    http.Abort();
}
