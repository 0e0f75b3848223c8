#include "vey/core/veyShell.h"

#include <cstdarg>
#include <cstdio>

namespace VEY {

INT_PTR ShellOpen(const char* file, const char* parameters)
{
    // A directory too long for the buffer is not cut short: the start then uses the
    // current directory as it stands.
    char directory[256];
    DWORD length = GetCurrentDirectoryA(sizeof(directory), directory);
    const char* folder = (length > 0 && length < sizeof(directory)) ? directory : nullptr;
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file, parameters, folder, SW_SHOW));
}

void DebugPrintf(const char* format, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    OutputDebugStringA(buffer);
}

void CenterWindow(HWND window)
{
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    MoveWindow(window, x, y, width, height, TRUE);
}

} // namespace VEY
