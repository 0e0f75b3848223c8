#pragma once
// CRC-32 through a 256-word table, built for the reflected polynomial 0xEDB88320 or
// loaded from a table file (the 256 words, 4 bytes each, least significant first).
#include "platform/win32/winTypes.h"

#include <array>
#include <cstddef>

namespace VEY {

class veyCrc32 {
public:
    // Null builds the table; a file name loads it, and a file that cannot be read
    // throws std::runtime_error("Failed reading data file.").
    explicit veyCrc32(const char* tableFile = nullptr);

    void Build();
    // True when the file holds at least 1024 bytes; its first 1024 become the table.
    bool LoadTable(const char* name);
    bool SaveTable(const char* name) const;

    // 0 with the checksum in `value`; -1 (value untouched) for null bytes.
    int Compute(const void* bytes, size_t length, DWORD& value) const;
    // The same over a whole file; -1 when it cannot be read or is empty.
    int ComputeFile(const char* name, DWORD& value) const;

private:
    DWORD Update(DWORD reg, const BYTE* bytes, size_t length) const;

    std::array<DWORD, 256> table;
};

} // namespace VEY
