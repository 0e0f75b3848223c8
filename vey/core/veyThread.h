#pragma once
// One worker thread running a procedure with a parameter. Owners stop their workers
// through flags of their own, then join them.
#include "platform/win32/windows.h"

namespace VEY {

typedef DWORD (*veyThreadProc)(void* parameter);

class veyThread {
public:
    veyThread() = default;
    // Waits for an attached thread without a time limit.
    ~veyThread();
    veyThread(const veyThread&) = delete;
    veyThread& operator=(const veyThread&) = delete;

    void SetProc(veyThreadProc procedure, void* parameter);
    // Starting again while an earlier thread still runs leaves that thread running, detached.
    void Start();
    // A thread still running after the time-out goes on, detached.
    void Join(DWORD milliseconds);
    bool IsRunning() const;
    bool SetPriority(int priority);
    DWORD GetExitCode() const;

    bool IsStarted() const { return started; }
    DWORD GetId() const { return id; }

private:
    void Detach();

    HANDLE handle = nullptr;
    DWORD id = 0;
    bool started = false;
    veyThreadProc procedure = nullptr;
    void* parameter = nullptr;
};

} // namespace VEY
