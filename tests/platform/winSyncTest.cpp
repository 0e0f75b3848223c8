/*
 * Checks critical sections and mutexes, within the process and through the lock files behind named
 * mutexes. An owner may enter again, so contention has to be tried from a second thread, which a
 * helper starts and waits for. The flock program, and a descriptor the test opens itself, play the
 * other processes that compete for a named mutex.
 */
#include "platform/win32/windows.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

extern char** environ;

using VEY::Test::ScopedEnv;
using VEY::Test::ScopedTempDir;

namespace {

// The async policy forces a new thread. A deferred call would run on the caller, which already
// owns the lock and would be let in.
template <class F>
auto OnOtherThread(F f) -> decltype(f())
{
    return std::async(std::launch::async, f).get();
}

// Runs `flock -n <file> true` as another process: 0 when it got the lock, 1 when it is held.
int OtherProcessLocks(const std::string& file)
{
    const char* argv[] = {"flock", "-n", file.c_str(), "true", nullptr};
    pid_t child = -1;
    // A result of -1, for a program that did not start or did not exit normally, stays distinct
    // from both lock answers.
    if (posix_spawnp(&child, "flock", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(CriticalSection, IsReentrantAndKeepsOtherThreadsOut)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // Entered twice, so it takes two leaves to free it; after the first one the other thread is
    // still kept out.
    EnterCriticalSection(&section);
    EXPECT_FALSE(OnOtherThread([&] { return TryEnterCriticalSection(&section); }));
    LeaveCriticalSection(&section);
    EXPECT_FALSE(OnOtherThread([&] { return TryEnterCriticalSection(&section); }));
    LeaveCriticalSection(&section);
    EXPECT_TRUE(OnOtherThread([&] {
        BOOL got = TryEnterCriticalSection(&section);
        // Ownership belongs to this short-lived thread, so it has to leave before it ends and the
        // section is deleted.
        if (got)
            LeaveCriticalSection(&section);
        return got;
    }));
    DeleteCriticalSection(&section);
}

TEST(CreateMutexA, UnnamedMutexBelongsToOneThreadAtATime)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 20); }), WAIT_TIMEOUT);
    // Only the owning thread may release; the refused call leaves the count at two.
    EXPECT_FALSE(OnOtherThread([&] { return ReleaseMutex(mutex); }));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // Two waits were matched by two releases, so nothing is left to release.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(OnOtherThread([&] {
                  DWORD got = WaitForSingleObject(mutex, 0);
                  ReleaseMutex(mutex);
                  return got;
              }),
              WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(mutex));
}

TEST(CreateMutexA, InitialOwnerHoldsIt)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(CreateMutexA, NamedMutexIsSharedAcrossHandlesAndProcesses)
{
    ScopedTempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
    const char* name = "Global\\Vey test/mutex";
    std::string file = NamedMutexLockFile(name);
    // The name holds a backslash, a space and a slash, yet it must give one file directly in the
    // runtime folder, with no subfolder.
    ASSERT_EQ(file.rfind(dir.Path() + "/", 0), 0u) << file;
    EXPECT_EQ(file.find('\\'), std::string::npos);
    EXPECT_EQ(file.find('/', dir.Path().size() + 1), std::string::npos);

    HANDLE first = CreateMutexA(nullptr, FALSE, name);
    HANDLE second = CreateMutexA(nullptr, FALSE, name);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Creating the handles takes no lock; only a wait does.
    EXPECT_EQ(OtherProcessLocks(file), 0);

    ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(second, 10); }), WAIT_TIMEOUT);
    EXPECT_EQ(OtherProcessLocks(file), 1);
    // Both handles stand for one mutex, so this thread may release through the second what it took
    // through the first.
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_EQ(OtherProcessLocks(file), 0);

    // While another process holds the name, a wait here times out.
    int other = open(file.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file description, so this separate open competes with the
    // mutex as another process would.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(WaitForSingleObject(first, 20), WAIT_TIMEOUT);
    flock(other, LOCK_UN);
    close(other);
    // The wait that timed out left no claim behind, so the mutex can be taken once the file is
    // unlocked.
    EXPECT_EQ(WaitForSingleObject(first, 1000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(first));

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}
