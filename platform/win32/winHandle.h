#pragma once
// Layer-internal: the table behind HANDLE values, shared by threads and mutexes.
#include "platform/win32/winTypes.h"

#include <memory>

class WaitableObject {
public:
    virtual ~WaitableObject() = default;
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

// Handles are keys into a table, so a stale or foreign handle is refused instead of
// being followed.
HANDLE AddHandle(std::shared_ptr<WaitableObject> object);
std::shared_ptr<WaitableObject> FindHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);
