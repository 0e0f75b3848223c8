/*
 * Checks how threads are started, waited for, prioritised and closed through handles. A gate holds
 * a thread in its procedure until the test opens it, so the running state can be checked without
 * racing the thread's end. The thread then marks itself finished and returns 7, which the test
 * reads back through the handle. Tests that need no running thread use a procedure that returns at
 * once.
 */
#include "platform/win32/windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

// A thread that runs until the test lets it go, then returns a known code.
struct Gate {
    std::promise<void> open;
    // Built from the promise above, so it has to stay declared after it: members are initialised
    // in declaration order.
    std::shared_future<void> opened{open.get_future().share()};
    std::atomic<bool> finished{false};
    std::atomic<DWORD> threadId{0};
};

DWORD WaitAtGate(LPVOID parameter)
{
    Gate* gate = static_cast<Gate*>(parameter);
    gate->threadId = GetCurrentThreadId();
    gate->opened.wait();
    // This is the thread's last use of the gate. The detaching test frees the gate after seeing
    // the flag, so nothing may touch it below this line.
    gate->finished = true;
    return 7;
}

DWORD ReturnStillActive(LPVOID)
{
    return STILL_ACTIVE;
}

} // namespace

TEST(CreateThread, WaitTimesOutWhileRunningAndSignalsAtTheEnd)
{
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);

    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    // A running thread has no exit code yet; the call still succeeds and gives STILL_ACTIVE.
    EXPECT_EQ(code, STILL_ACTIVE);

    gate.open.set_value();
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Read only after the wait, when the thread has surely stored its id.
    EXPECT_EQ(gate.threadId.load(), id);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    // An ended thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(CreateThread, ClosingTheHandleOfARunningThreadDetachesIt)
{
    auto gate = std::make_shared<Gate>();
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, gate.get(), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(gate->finished);

    // The thread goes on after its handle is gone; a second thread watches it end.
    gate->open.set_value();
    // With the handle closed there is nothing to wait on, so the flag is polled, for at least ten
    // seconds before giving up.
    for (int i = 0; i < 10000 && !gate->finished; ++i)
        Sleep(1);
    EXPECT_TRUE(gate->finished);
}

TEST(CreateThread, RefusesWhatItCannotDo)
{
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    Gate gate;
    // A suspended start is refused outright instead of running the thread at once.
    EXPECT_EQ(CreateThread(nullptr, 0, WaitAtGate, &gate, CREATE_SUSPENDED, nullptr), nullptr);
}

TEST(CreateThread, ClosedAndForeignHandlesAreRefused)
{
    HANDLE thread = CreateThread(nullptr, 0, ReturnStillActive, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(thread));

    int local = 0;
    HANDLE foreign = &local;
    // A closed handle, an address that never was a handle, and null: each call has to report
    // failure for all three.
    for (HANDLE handle : {thread, foreign, HANDLE(nullptr)}) {
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_FALSE(CloseHandle(handle));
        DWORD code = 1;
        EXPECT_FALSE(GetExitCodeThread(handle, &code));
        EXPECT_FALSE(SetThreadPriority(handle, THREAD_PRIORITY_NORMAL));
    }
}

TEST(CreateThread, ExitCodeStillActiveIsReportedAsReturned)
{
    // A procedure may return 259 itself; the handle's signal, not the code, tells the end.
    HANDLE thread = CreateThread(nullptr, 0, ReturnStillActive, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    CloseHandle(thread);
}

TEST(SetThreadPriority, LowersARunningThreadAndRejectsUnknownLevels)
{
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_IDLE));
    // Windows defines no level 3: the highest ordinary one is 2 and the next is 15.
    EXPECT_FALSE(SetThreadPriority(thread, 3));
    gate.open.set_value();
    // The gate lives on this stack frame, so the thread must end before the test returns.
    WaitForSingleObject(thread, INFINITE);
    // An ended thread still accepts a priority while its handle is open.
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    CloseHandle(thread);
}
