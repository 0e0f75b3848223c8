/*
 * Runs a procedure on a Win32 thread and owns its handle. SetProc must come before Start, which
 * does nothing without a procedure. Destruction waits for the thread without limit.
 */
#include "vey/core/veyThread.h"

namespace VEY {

veyThread::~veyThread()
{
    if (handle) {
        WaitForSingleObject(handle, INFINITE);
        Detach();
    }
}

void veyThread::SetProc(veyThreadProc proc, void* param)
{
    procedure = proc;
    parameter = param;
}

void veyThread::Start()
{
    if (!procedure)
        return;
    if (handle) {
        // A zero timeout returns at once, so an earlier thread still running is let go, not waited
        // for.
        WaitForSingleObject(handle, 0);
        Detach();
    }
    handle = CreateThread(nullptr, 0, procedure, parameter, 0, &id);
    started = handle != nullptr;
    if (!started)
        id = 0;
}

void veyThread::Join(DWORD milliseconds)
{
    if (!handle)
        return;
    WaitForSingleObject(handle, milliseconds);
    // Happens after a timeout too: the thread runs on, but IsRunning then reports false.
    Detach();
}

bool veyThread::IsRunning() const
{
    if (!handle)
        return false;
    DWORD code = 0;
    return GetExitCodeThread(handle, &code) && code == STILL_ACTIVE;
}

bool veyThread::SetPriority(int priority)
{
    return handle && SetThreadPriority(handle, priority);
}

DWORD veyThread::GetExitCode() const
{
    DWORD code = 0;
    if (!handle || !GetExitCodeThread(handle, &code))
        return 0;
    return code;
}

void veyThread::Detach()
{
    CloseHandle(handle);
    handle = nullptr;
    id = 0;
    started = false;
}

} // namespace VEY
