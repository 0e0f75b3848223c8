#pragma once
// TEA and an XTEA-shaped cipher over 64-bit blocks of two words (y, z) with 128-bit keys
// of four words. The caller supplies every key.
#include "platform/win32/winTypes.h"

#include <string>

namespace VEY {

void TEAEncrypt(DWORD block[2], const DWORD key[4]);
void TEADecrypt(DWORD block[2], const DWORD key[4]);

// n > 0 enciphers with n cycles, n < 0 undoes that, n = 0 leaves the block alone.
// Its round differs from the published XTEA in how the terms combine, so it does not
// interoperate with other XTEA code.
void XTEABlock(const DWORD key[4], DWORD block[2], INT n);
void XTEAEncrypt(const DWORD key[4], DWORD block[2]);
void XTEADecrypt(const DWORD key[4], DWORD block[2]);

// Each pair of characters becomes one block, stored as 8 bytes (y then z, least
// significant byte first); an odd text gets a trailing blank first.
void TEAEncryptString(std::string& text, const DWORD key[4]);
// The reverse; a tail shorter than 8 bytes is dropped, and the padding blank stays.
void TEADecryptString(std::string& text, const DWORD key[4]);

} // namespace VEY
