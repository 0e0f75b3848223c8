/*
 * Wraps a Win32 mutex handle that Wait, Release and Close test first, so they are harmless after
 * Close.
 */
#include "vey/core/veyMutex.h"

namespace VEY {

veyMutex::veyMutex(const char* name)
{
    handle = CreateMutexA(nullptr, FALSE, name);
    // Records the outcome of creation only; Close does not reset it.
    valid = handle != nullptr;
}

veyMutex::~veyMutex()
{
    Close();
}

DWORD veyMutex::Wait(DWORD milliseconds)
{
    if (!handle)
        return WAIT_FAILED;
    return WaitForSingleObject(handle, milliseconds);
}

BOOL veyMutex::Release()
{
    if (!handle)
        return FALSE;
    return ReleaseMutex(handle);
}

void veyMutex::Close()
{
    if (handle) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

} // namespace VEY
