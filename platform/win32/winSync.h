#pragma once
// In-process locks and named mutexes.
#include "platform/win32/winTypes.h"

#include <string>

// Re-entrant: the owning thread may enter again and leaves as often as it entered.
struct CRITICAL_SECTION {
    void* lock;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// A mutex owned by one thread at a time, re-entrant for its owner. With a name it is
// shared with every process of the user that opens the same name: the owner holds an
// flock on the file NamedMutexLockFile(name). Waited for with WaitForSingleObject,
// closed with CloseHandle. Null on failure.
HANDLE CreateMutexA(void* security, BOOL initialOwner, LPCSTR name);

// FALSE when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// The lock file behind a named mutex, in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder under /tmp); empty when there is none.
std::string NamedMutexLockFile(LPCSTR name);
