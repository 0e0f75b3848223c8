#pragma once
// Whole-file reading and writing. Names are the system's (any separator, any letter
// case) and relative to the current directory.
#include "platform/win32/windows.h"

#include <memory>
#include <string>
#include <vector>

namespace VEY {

// 0xFFFFFFFF when the file cannot be opened (or is too large to say).
DWORD GetFileSize(const char* name);

// The whole file and its size; null and size 0 when the name is null or the file cannot
// be read. An empty file gives a buffer all the same.
std::unique_ptr<BYTE[]> ReadWholeFile(const char* name, DWORD& size);
// The same into a vector; false (and the vector empty) when the file cannot be read.
bool ReadWholeFile(const char* name, std::vector<BYTE>& bytes);
// At most `limit` bytes from the start of the file; `longer` tells whether more follow.
// False (and the vector empty) when the file cannot be read.
bool ReadFileHead(const char* name, size_t limit, std::vector<BYTE>& bytes, bool& longer);

// Creates or replaces the file with the bytes. The bytes go to a new file beside it,
// synced, that then takes its place, so a reader (and a power loss) sees the old contents
// or the new, never a part, and a failure leaves the old file whole. A replaced file keeps
// its permissions; a file made read-only is not replaced; a symbolic link is kept and the
// file it points to replaced. A failure is logged on stderr with its reason.
bool WriteWholeFile(const char* name, const void* data, DWORD length);
// True when WriteWholeFile could write the file now (see CanReplaceFile); else the reason.
bool CanWriteWholeFile(const char* name, std::string& reason);

// a, a line end, b, written as WriteWholeFile writes.
bool WriteTextFile(const char* name, const std::string& a, const std::string& b);

} // namespace VEY
