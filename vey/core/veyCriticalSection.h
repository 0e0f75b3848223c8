#pragma once
// An in-process lock. Re-entrant: the thread that holds it may enter again and must
// leave as often.
#include "platform/win32/windows.h"

#include <atomic>

namespace VEY {

class veyCriticalSection {
public:
    veyCriticalSection();
    ~veyCriticalSection();
    veyCriticalSection(const veyCriticalSection&) = delete;
    veyCriticalSection& operator=(const veyCriticalSection&) = delete;

    void Enter();
    void Leave();
    // Leaves as often as the calling thread has entered; nothing when it holds none.
    // For a guard that must not let an exception keep the lock held.
    int LeaveAll();
    bool IsHeldByThisThread() const { return owner.load() == GetCurrentThreadId(); }

private:
    CRITICAL_SECTION section;
    // Written only by the holder, under the lock.
    std::atomic<DWORD> owner{0};
    int depth = 0;
};

} // namespace VEY
