#pragma once
// An in-process lock; the thread that holds it may enter again and leaves as often.
#include "platform/win32/windows.h"

namespace VEY {

class veyCriticalSection {
public:
    veyCriticalSection();
    ~veyCriticalSection();
    veyCriticalSection(const veyCriticalSection&) = delete;
    veyCriticalSection& operator=(const veyCriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    CRITICAL_SECTION section;
};

} // namespace VEY
