/*
 * Keeps one error number for each thread and turns a number into message text through strerror_r.
 * Text handed out in allocated form comes from malloc, so LocalFree must stay a plain free.
 */
#include "platform/win32/winError.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

thread_local DWORD lastError = 0;

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*)
{
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer)
        return 0;
    char text[256];
    // Relies on the GNU strerror_r, which returns the text and may leave the array untouched.
    std::string message = messageId == 0 ? std::string("The operation completed successfully.")
                                         : std::string(strerror_r((int)messageId, text, sizeof(text)));
    message += "\r\n";
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        char* copy = static_cast<char*>(std::malloc(message.size() + 1));
        if (!copy)
            return 0;
        std::memcpy(copy, message.c_str(), message.size() + 1);
        *reinterpret_cast<char**>(buffer) = copy;
        return (DWORD)message.size();
    }
    if (size == 0)
        return 0;
    // One place is kept for the terminator, which the returned length leaves out: size 10 copies
    // at most 9 characters.
    size_t length = message.size() < size ? message.size() : size - 1;
    std::memcpy(buffer, message.data(), length);
    buffer[length] = '\0';
    return (DWORD)length;
}

HANDLE LocalFree(HANDLE memory)
{
    std::free(memory);
    return nullptr;
}

HRESULT CoInitialize(LPVOID)
{
    return S_OK;
}

void CoUninitialize()
{
}
