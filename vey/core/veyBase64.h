#pragma once
// Base64 (standard alphabet, "=" padding, no line breaks) and the file checksum built on it.
#include "platform/win32/windows.h"

#include <string>

namespace VEY {

std::string Base64Encode(const void* bytes, size_t length);
// Decodes up to the first "=" or foreign character; a damaged text gives the bytes before the damage.
std::string Base64Decode(const std::string& text);
bool IsBase64Char(char c);

// 1 plus every character code of the file's Base64 text, XOR the deployment's 15-bit
// mask. 0 and the checksum, or -1 (checksum untouched) when the file is unreadable or empty.
int FileChecksum(const char* name, DWORD& checksum, DWORD mask);

} // namespace VEY
