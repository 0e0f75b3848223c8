#pragma once
// 31-bit string hashes over the bytes of a text (unsigned, 32-bit arithmetic, the result
// masked with 0x7FFFFFFF). A null text hashes as the empty one.
#include "platform/win32/winTypes.h"

namespace VEY {

DWORD HashRS(const char* text);
DWORD HashJS(const char* text);
DWORD HashPJW(const char* text);
DWORD HashELF(const char* text);
DWORD HashBKDR(const char* text);
DWORD HashSDBM(const char* text);
DWORD HashDJB(const char* text);
DWORD HashDEK(const char* text);
DWORD HashAP(const char* text);

} // namespace VEY
