#pragma once
// Blowfish over byte buffers. Blocks are read as two words, each least significant
// byte first (not the big-endian order of the published test vectors).
#include "platform/win32/winTypes.h"

#include <vector>

namespace VEY {

class veyBlowfish {
public:
    // The unkeyed standard tables until SetKey.
    veyBlowfish();

    // The published key schedule. False, with the tables unchanged, for an empty key;
    // bytes beyond the 72nd have no effect.
    bool SetKey(const BYTE* key, DWORD length);

    void EncryptBlock(DWORD& left, DWORD& right) const;
    void DecryptBlock(DWORD& left, DWORD& right) const;

    // The length rounded up to whole blocks; 0 when that does not fit 32 bits.
    static DWORD GetOutputLength(DWORD length);

    // Enciphers into `out` (which may be `in`), zero-filling the last partial block.
    // Returns GetOutputLength(length); 0, touching nothing, when outSize is smaller.
    DWORD Encode(const BYTE* in, DWORD length, BYTE* out, DWORD outSize) const;
    // Deciphers the whole blocks of `in` into `out` (which may be `in`); a shorter tail is
    // not a block of ciphertext and is left alone. Returns the bytes written; 0,
    // touching nothing, when outSize is smaller than that.
    DWORD Decode(const BYTE* in, DWORD length, BYTE* out, DWORD outSize) const;

private:
    DWORD F(DWORD x) const;

    std::vector<DWORD> p; // 18 words
    std::vector<DWORD> s; // four boxes of 256 words, one after the other
};

} // namespace VEY
