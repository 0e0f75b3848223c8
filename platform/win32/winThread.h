#pragma once
// Threads and the handles they share with the other waitable objects.
#include "platform/win32/winTypes.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Starts `start(parameter)` at once (CREATE_SUSPENDED is refused). The security
// attributes and stack size are accepted and ignored. Null on failure.
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);

// STILL_ACTIVE while the thread runs, then the value its procedure returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Maps the Windows priority levels onto the thread's nice value. Raising it above
// normal needs the right to do so; without it the call fails.
BOOL SetThreadPriority(HANDLE thread, int priority);

DWORD GetCurrentThreadId();

// For thread and mutex handles: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
// A thread is signalled once it has ended.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Closing a thread's handle while it runs leaves the thread running, detached.
BOOL CloseHandle(HANDLE handle);
