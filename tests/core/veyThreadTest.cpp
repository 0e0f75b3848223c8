/*
 * Checks a thread wrapper from start to join, including its less obvious rule that it lets go of a
 * thread on a second Start or a timed-out Join. Worker blocks on a gate the test opens, so the
 * tests decide when a procedure may finish. Its counters tell what the threads did even after the
 * wrapper has dropped them.
 */
#include "vey/core/veyThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using VEY::veyThread;

namespace {

// A worker that runs until the test opens its gate, then returns 42.
struct Worker {
    std::promise<void> gate;
    // It is shared so that several threads can wait on one gate, and declared after gate because
    // it is initialised from it. A promise can be set only once, so the gate never closes again.
    std::shared_future<void> opened{gate.get_future().share()};
    std::atomic<int> runs{0};
    std::atomic<int> finished{0};

    static DWORD Run(void* parameter)
    {
        Worker* w = static_cast<Worker*>(parameter);
        ++w->runs;
        w->opened.wait();
        ++w->finished;
        return 42;
    }
};

// Polls every millisecond for up to ten seconds, so a slow machine only delays a test and a hang
// becomes a failure.
template <class Condition>
bool Eventually(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(veyThread, StartWithoutAProcedureStaysIdle)
{
    veyThread thread;
    thread.Start();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(), 0u);
    EXPECT_FALSE(thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
    // With no thread to wait for, even an infinite Join must return at once.
    thread.Join(INFINITE);
}

TEST(veyThread, RunsTheProcedureAndKeepsItsExitCodeUntilJoined)
{
    Worker worker;
    veyThread thread;
    thread.SetProc(Worker::Run, &worker);
    thread.Start();
    ASSERT_TRUE(thread.IsStarted());
    EXPECT_NE(thread.GetId(), 0u);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(), STILL_ACTIVE);
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));

    worker.gate.set_value();
    EXPECT_TRUE(Eventually([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(thread.GetExitCode(), 42u);
    // A finished thread still counts as started, which keeps its exit code readable; only Join
    // clears the id and the code.
    EXPECT_TRUE(thread.IsStarted());

    thread.Join(INFINITE);
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_EQ(thread.GetId(), 0u);
    EXPECT_EQ(thread.GetExitCode(), 0u);
}

TEST(veyThread, JoinThatTimesOutStillDetaches)
{
    auto worker = std::make_shared<Worker>();
    veyThread thread;
    thread.SetProc(Worker::Run, worker.get());
    thread.Start();
    thread.Join(100);
    // The procedure is still blocked at the gate, so these describe the wrapper, which has let go
    // of the thread, and not the thread itself.
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_EQ(worker->finished, 0);

    // The detached thread goes on and ends by itself.
    worker->gate.set_value();
    EXPECT_TRUE(Eventually([&] { return worker->finished == 1; }));
}

TEST(veyThread, SecondStartLeavesTheFirstThreadRunning)
{
    Worker worker;
    veyThread thread;
    thread.SetProc(Worker::Run, &worker);
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return worker.runs == 1; }));
    thread.Start();
    ASSERT_TRUE(thread.IsStarted());
    ASSERT_TRUE(Eventually([&] { return worker.runs == 2; }));
    EXPECT_EQ(worker.finished, 0);

    worker.gate.set_value();
    thread.Join(INFINITE);
    // Join waited for the second thread only. Waiting for the first as well also keeps worker
    // alive until both have counted themselves finished.
    EXPECT_TRUE(Eventually([&] { return worker.finished == 2; }));
}

TEST(veyThread, CanStartAgainAfterItsThreadEnded)
{
    Worker worker;
    // With the gate opened beforehand, both runs pass straight through it.
    worker.gate.set_value();
    veyThread thread;
    thread.SetProc(Worker::Run, &worker);
    thread.Start();
    thread.Join(INFINITE);
    thread.Start();
    thread.Join(INFINITE);
    EXPECT_EQ(worker.finished, 2);
}

TEST(veyThread, DestroyingWaitsForAnAttachedThread)
{
    {
        veyThread idle;
    }
    Worker worker;
    auto thread = std::make_unique<veyThread>();
    thread->SetProc(Worker::Run, &worker);
    thread->Start();
    ASSERT_TRUE(Eventually([&] { return worker.runs == 1; }));

    std::atomic<bool> destroyed{false};
    // The destructor blocks until the procedure ends, so it runs on its own thread. Called here
    // before the gate is opened, it would never return.
    std::thread destroyer([&] {
        thread.reset();
        destroyed = true;
    });
    worker.gate.set_value();
    destroyer.join();
    // The destructor returned only after the procedure had finished.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(worker.finished, 1);
}
