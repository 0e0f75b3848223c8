/*
 * Runs threads and keeps the table that turns handles into waitable objects, mutexes included.
 * CreateThread starts a detached thread on a shared ThreadObject, waits until it has reported its
 * system id, then enters the object in the table. The thread and the table each hold a reference,
 * so closing the handle does not disturb a running thread. Waits and queries look the handle up,
 * keep their own reference and then work without the table's lock.
 */
#include "platform/win32/winThread.h"
#include "platform/win32/winHandle.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// Guards `table` and `nextHandle`, and is held just for the lookup or change, not during a wait.
std::mutex tableLock;
std::unordered_map<uintptr_t, std::shared_ptr<WaitableObject>> table;
// Starts above zero and grows by 4, so a handle is not null and a closed one is not soon mistaken
// for a newer object: 0x100, 0x104, 0x108.
uintptr_t nextHandle = 0x100;

class ThreadObject : public WaitableObject {
public:
    // Ending is permanent: later waits succeed at once, and any number of threads may wait. A
    // time-out of 0 just asks whether the thread has ended.
    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> hold(lock);
        auto ended = [this] { return done; };
        if (milliseconds == INFINITE)
            changed.wait(hold, ended);
        else
            changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ended);
        return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }

    // The body of the new thread. It publishes the id first and the result last, each under
    // `lock`.
    void Run(LPTHREAD_START_ROUTINE start, LPVOID parameter)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            tid = gettid();
        }
        // One condition variable serves waits for the id and for the end, so all waiters are woken
        // and recheck their own condition.
        changed.notify_all();
        DWORD result = 0;
        // An exception leaving a std::thread's function would terminate the whole process; here it
        // becomes the exit code E_FAIL.
        try {
            result = start(parameter);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "CreateThread: the thread procedure threw: %s\n", e.what());
            result = (DWORD)E_FAIL;
        } catch (...) {
            std::fprintf(stderr, "CreateThread: the thread procedure threw\n");
            result = (DWORD)E_FAIL;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            // Set together with `done` under the lock, so whoever sees the end also sees the final
            // code.
            exitCode = result;
            done = true;
        }
        changed.notify_all();
    }

    // Zero means that the thread has not got as far as reporting its id.
    pid_t WaitForId()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return tid != 0; });
        return tid;
    }

    // A procedure that itself returns 259 cannot be told from a running thread by this value.
    DWORD ExitCode()
    {
        std::lock_guard<std::mutex> hold(lock);
        return done ? exitCode : STILL_ACTIVE;
    }

    bool Ended()
    {
        std::lock_guard<std::mutex> hold(lock);
        return done;
    }

    pid_t Id()
    {
        std::lock_guard<std::mutex> hold(lock);
        return tid;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    pid_t tid = 0;
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;
};

// Null for an unknown handle and also for one of another kind, such as a mutex.
std::shared_ptr<ThreadObject> FindThread(HANDLE handle)
{
    return std::dynamic_pointer_cast<ThreadObject>(FindHandle(handle));
}

// `known` is separate from the result because 0 is a valid nice value, that of normal priority.
// Lower nice values mean more processor time.
int NiceForPriority(int priority, bool& known)
{
    known = true;
    switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_NORMAL: return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: known = false; return 0;
    }
}

} // namespace

HANDLE AddHandle(std::shared_ptr<WaitableObject> object)
{
    std::lock_guard<std::mutex> hold(tableLock);
    uintptr_t key = nextHandle;
    nextHandle += 4;
    table.emplace(key, std::move(object));
    return reinterpret_cast<HANDLE>(key);
}

// The returned reference keeps the object alive even if another thread closes the handle
// meanwhile.
std::shared_ptr<WaitableObject> FindHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> hold(tableLock);
    auto found = table.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.end() ? nullptr : found->second;
}

// False for a handle not in the table, so closing one twice fails the second time.
bool RemoveHandle(HANDLE handle)
{
    std::shared_ptr<WaitableObject> last;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        auto found = table.find(reinterpret_cast<uintptr_t>(handle));
        if (found == table.end())
            return false;
        last = std::move(found->second);
        table.erase(found);
    }
    // The object may be destroyed here, outside the table's lock.
    return true;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (!start) {
        std::fprintf(stderr, "CreateThread: no thread procedure\n");
        return nullptr;
    }
    if (flags & CREATE_SUSPENDED) {
        std::fprintf(stderr, "CreateThread: suspended creation is not supported\n");
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    try {
        // The lambda holds its own reference, which keeps the object valid until Run returns,
        // whatever happens to the handle.
        std::thread([object, start, parameter] { object->Run(start, parameter); }).detach();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CreateThread: %s\n", e.what());
        return nullptr;
    }
    // By now the procedure may already be running or even finished, before the caller has the
    // handle.
    pid_t tid = object->WaitForId();
    if (threadId)
        *threadId = (DWORD)tid;
    return AddHandle(object);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto object = FindThread(thread);
    if (!object || !exitCode)
        return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    auto object = FindThread(thread);
    if (!object)
        return FALSE;
    bool known = false;
    int nice = NiceForPriority(priority, known);
    if (!known) {
        std::fprintf(stderr, "SetThreadPriority: unknown priority %d\n", priority);
        return FALSE;
    }
    // The id of an ended thread may be given out again, so it is not used; the call counts as
    // done.
    if (object->Ended())
        return TRUE;
    // On Linux PRIO_PROCESS with a thread id changes that one thread, not the whole process.
    if (setpriority(PRIO_PROCESS, (id_t)object->Id(), nice) != 0) {
        // The thread ended after the check above, which is treated the same way.
        if (errno == ESRCH)
            return TRUE;
        std::fprintf(stderr, "SetThreadPriority: %s\n", std::strerror(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    return (DWORD)gettid();
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = FindHandle(handle);
    if (!object) {
        std::fprintf(stderr, "WaitForSingleObject: not a valid handle\n");
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle)
{
    if (!RemoveHandle(handle)) {
        std::fprintf(stderr, "CloseHandle: not a valid handle\n");
        return FALSE;
    }
    return TRUE;
}
