#pragma once
// The calling thread's last error and its message text, and COM's initialisation.
#include "platform/win32/winTypes.h"

// The layer records an errno value here when one of its calls fails.
DWORD GetLastError();
void SetLastError(DWORD error);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// FORMAT_MESSAGE_FROM_SYSTEM only: the system's text for `messageId`. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER `buffer` is a char** that receives text to free with
// LocalFree; otherwise the text is cut to `size` characters. The length, 0 on failure.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);
HANDLE LocalFree(HANDLE memory);

// There is no COM here; the engine's calls succeed and do nothing.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
