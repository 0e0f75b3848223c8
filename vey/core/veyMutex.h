#pragma once
// A named mutex, shared by every process that opens the same name.
#include "platform/win32/windows.h"

namespace VEY {

class veyMutex {
public:
    // Creates or opens the mutex, not owned.
    explicit veyMutex(const char* name);
    ~veyMutex();
    veyMutex(const veyMutex&) = delete;
    veyMutex& operator=(const veyMutex&) = delete;

    // WAIT_OBJECT_0 when it is now ours, WAIT_TIMEOUT, or WAIT_FAILED after Close.
    DWORD Wait(DWORD milliseconds);
    BOOL Release();
    void Close();
    bool IsValid() const { return valid; }

private:
    HANDLE handle = nullptr;
    bool valid = false;
};

} // namespace VEY
