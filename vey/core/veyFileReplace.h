#pragma once
// Whole-file reads and replacements that never leave a half-written file behind.
#include "platform/win32/winTypes.h"

#include <cstddef>
#include <vector>

namespace VEY {

// The whole file in `bytes`; false (and `bytes` empty) when it cannot be opened or read.
bool LoadFileBytes(const char* name, std::vector<BYTE>& bytes);

// Writes the bytes to a new file in the same folder and renames it over `name`, so a
// reader sees either the old contents or the new, never a part. The replaced file's
// permission bits are kept. False when anything fails; `name` is then untouched.
bool ReplaceFileAtomically(const char* name, const void* data, size_t size);

} // namespace VEY
