/*
 * Wraps a Win32 critical section with an owner id and an entry count, so that a thread can ask
 * whether it holds the lock.
 */
#include "vey/core/veyCriticalSection.h"

namespace VEY {

veyCriticalSection::veyCriticalSection()
{
    InitializeCriticalSection(&section);
}

veyCriticalSection::~veyCriticalSection()
{
    DeleteCriticalSection(&section);
}

void veyCriticalSection::Enter()
{
    EnterCriticalSection(&section);
    if (depth++ == 0)
        owner = GetCurrentThreadId();
}

void veyCriticalSection::Leave()
{
    // A thread that does not hold the lock returns here, leaving the count alone.
    if (!IsHeldByThisThread())
        return;
    if (--depth == 0)
        owner = 0;
    LeaveCriticalSection(&section);
}

int veyCriticalSection::LeaveAll()
{
    int left = 0;
    while (IsHeldByThisThread()) {
        Leave();
        ++left;
    }
    return left;
}

} // namespace VEY
