#pragma once
// Starting programs and documents, and the debugger trace.
#include "platform/win32/windows.h"

namespace VEY {

// Opens `file` (a program of the installation folder such as "Updater.exe", a document
// or an address) with `parameters` (may be null), from the current directory. Above 32
// on success; nothing waits for what was started.
INT_PTR ShellOpen(const char* file, const char* parameters);

// Moves the window, size unchanged, so that it stands in the middle of the screen, and repaints it.
void CenterWindow(HWND window);

// printf into at most 511 characters, to the debugger output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace VEY
