#pragma once
// A byte-run coder. The packed form is a sequence of literal bytes (any value but 0xFF)
// and runs of three bytes: 0xFF, the value, the count. Runs of 3 to 255 equal bytes
// become runs; a 0xFF byte that is not in such a run is written as a run of 1 or 2, so
// every input, 0xFF bytes included, comes back unchanged.
#include "platform/win32/winTypes.h"

#include <cstddef>
#include <vector>

namespace VEY {

// The exact size RLEPack gives; 0 for fewer than 3 bytes.
size_t RLEPackedSize(const BYTE* data, size_t length);
// 1 per literal, the count per run; a 0xFF without two bytes after it ends the data.
// 0 for fewer than 3 bytes.
size_t RLEUnpackedSize(const BYTE* packed, size_t length);

// Empty for fewer than 3 bytes.
std::vector<BYTE> RLEPack(const BYTE* data, size_t length);
std::vector<BYTE> RLEUnpack(const BYTE* packed, size_t length);

// Replace the file by its packed (unpacked) form; the file is replaced whole or not at
// all. False when it cannot be read or replaced; a file under 3 bytes is left as it is.
bool RLEPackFile(const char* name);
bool RLEUnpackFile(const char* name);

// Pack (unpack) one file into another, which is replaced whole or not at all. Every
// length is coded here, short files too. False when either file cannot be opened.
bool RLEPackFile(const char* source, const char* destination);
bool RLEUnpackFile(const char* source, const char* destination);

} // namespace VEY
