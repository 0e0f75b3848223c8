/*
 * Computes CRC-32 checksums of memory blocks or files one byte at a time through a lookup table.
 * The constructor fills the table, by calculation or from a file, before a checksum can be
 * requested. Both checksum methods start a register at all ones, pass it through Update and invert
 * the result.
 */
#include "vey/core/veyCrc32.h"

#include "platform/win32/winFiles.h"
#include "vey/core/veyFiles.h"

#include <cstdio>
#include <stdexcept>

namespace VEY {

namespace {

constexpr size_t kTableFileSize = 256 * 4;

} // namespace

veyCrc32::veyCrc32(const char* tableFile)
    : table{}
{
    if (!tableFile)
        Build();
    else if (!LoadTable(tableFile))
        throw std::runtime_error("Failed reading data file.");
}

void veyCrc32::Build()
{
    for (DWORD n = 0; n < 256; ++n) {
        DWORD c = n;
        // Eight shifts process one index byte: 128 reaches 1 after seven, and the eighth gives
        // 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
}

bool veyCrc32::LoadTable(const char* name)
{
    FILE* file = OpenFile(name, "rb");
    if (!file)
        return false;
    BYTE bytes[kTableFileSize];
    size_t got = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
    // A short read returns before the table is touched, so the previous one stays usable.
    if (got != sizeof(bytes))
        return false;
    for (size_t i = 0; i < 256; ++i)
        table[i] = DWORD(bytes[4 * i]) | (DWORD(bytes[4 * i + 1]) << 8) | (DWORD(bytes[4 * i + 2]) << 16) |
                   (DWORD(bytes[4 * i + 3]) << 24);
    return true;
}

bool veyCrc32::SaveTable(const char* name) const
{
    BYTE bytes[kTableFileSize];
    for (size_t i = 0; i < 256; ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<BYTE>(table[i] >> (8 * b));
    return WriteWholeFile(name, bytes, (DWORD)sizeof(bytes));
}

// Returns the raw register, so data may be fed in pieces.
DWORD veyCrc32::Update(DWORD reg, const BYTE* bytes, size_t length) const
{
    for (size_t i = 0; i < length; ++i)
        reg = (reg >> 8) ^ table[(reg ^ bytes[i]) & 255u];
    return reg;
}

int veyCrc32::Compute(const void* bytes, size_t length, DWORD& value) const
{
    if (!bytes)
        return -1;
    // Zero length with a non-null pointer gives 0, while ComputeFile rejects an empty file.
    value = ~Update(0xFFFFFFFFu, static_cast<const BYTE*>(bytes), length);
    return 0;
}

int veyCrc32::ComputeFile(const char* name, DWORD& value) const
{
    FILE* file = OpenFile(name, "rb");
    if (!file)
        return -1;
    DWORD reg = 0xFFFFFFFFu;
    size_t total = 0;
    BYTE chunk[8192];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        reg = Update(reg, chunk, got);
        total += got;
    }
    // A read error also ends the loop, so it must be told apart from end of file before closing.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || total == 0)
        return -1;
    value = ~reg;
    return 0;
}

} // namespace VEY
