/*
 * Checks that closing a session on one thread ends an InternetOpenUrlA call still waiting on
 * another. The server's handler signals that the request has arrived, then holds its reply until
 * released, so the close is known to hit a waiting call. Whether the call ended is noted before
 * the release, because afterwards it would end anyway.
 */
#include "platform/wininet/wininet.h"
#include "tests/support/veyLoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using VEY::Test::HttpReply;
using VEY::Test::HttpRequest;
using VEY::Test::LoopbackHttpServer;

TEST(InternetCloseHandle, ClosingTheSessionCancelsAnOpenUrlWaitingOnAnotherThread)
{
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false, release = false;
    LoopbackHttpServer server([&](const HttpRequest&) {
        std::unique_lock<std::mutex> guard(lock);
        asked = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return release; });
        return HttpReply::Text("too late");
    });
    ASSERT_TRUE(server.Started());
    HINTERNET session = InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);

    std::atomic<bool> finished{false};
    // Starts non-null so that the null check at the end proves the call returned null.
    HINTERNET request = reinterpret_cast<HINTERNET>(1);
    std::thread opener([&] {
        request = InternetOpenUrlA(session, server.Url().c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        finished = true;
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return asked; }));
    }
    EXPECT_TRUE(InternetCloseHandle(session));
    // Waits at most 2000 times 10 ms, 20 seconds, less than the handler's 30, so its timeout
    // cannot pass for a cancel.
    for (int i = 0; i < 2000 && !finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool endedWhileHeld = finished;
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        changed.notify_all();
    }
    opener.join();
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_EQ(request, nullptr);
    if (request)
        InternetCloseHandle(request);
}
