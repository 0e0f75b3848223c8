/*
 * Keys the Blowfish tables and runs buffers through them block by block. SetKey rebuilds the
 * P-array and S-boxes, using EncryptBlock on the half-built tables; afterwards the const methods
 * just read them. Encode and Decode first move the input to the output buffer and then work there
 * in place, each block independent of the others. Decode needs the same key as Encode.
 */
#include "vey/core/veyBlowfish.h"

#include "vey/core/veyBlowfishTables.h"

#include <cstring>

namespace VEY {

namespace {

constexpr int kRounds = 16;

DWORD LoadWord(const BYTE* bytes)
{
    return DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) | (DWORD(bytes[3]) << 24);
}

void StoreWord(BYTE* bytes, DWORD word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(word >> (8 * i));
}

} // namespace

veyBlowfish::veyBlowfish()
    : p(kBlowfishInitialP, kBlowfishInitialP + 18), s(&kBlowfishInitialS[0][0], &kBlowfishInitialS[0][0] + 4 * 256)
{
}

// Each byte of x, highest first, picks a word from its own box. 0x01020304 reads s[1], s[258],
// s[515] and s[772].
DWORD veyBlowfish::F(DWORD x) const
{
    return ((s[x >> 24] + s[256 + ((x >> 16) & 255)]) ^ s[512 + ((x >> 8) & 255)]) + s[768 + (x & 255)];
}

bool veyBlowfish::SetKey(const BYTE* key, DWORD length)
{
    if (!key || length == 0)
        return false;
    // Starting from the initial tables keeps an earlier key from mixing into the new one.
    p.assign(kBlowfishInitialP, kBlowfishInitialP + 18);
    s.assign(&kBlowfishInitialS[0][0], &kBlowfishInitialS[0][0] + 4 * 256);
    DWORD at = 0;
    for (DWORD& word : p) {
        DWORD mixed = 0;
        for (int i = 0; i < 4; ++i) {
            // The key is repeated as needed and packed high byte first, unlike the data blocks:
            // the key bytes a, b, c give the words abca, bcab and so on.
            mixed = (mixed << 8) | key[at];
            at = (at + 1) % length;
        }
        word ^= mixed;
    }
    // The block starts as zero and is carried from one step to the next, through p and on into s.
    // Each result must be stored at once, because the next encryption already uses it.
    DWORD left = 0, right = 0;
    for (size_t i = 0; i < p.size(); i += 2) {
        EncryptBlock(left, right);
        p[i] = left;
        p[i + 1] = right;
    }
    for (size_t i = 0; i < s.size(); i += 2) {
        EncryptBlock(left, right);
        s[i] = left;
        s[i + 1] = right;
    }
    return true;
}

void veyBlowfish::EncryptBlock(DWORD& left, DWORD& right) const
{
    DWORD l = left, r = right;
    for (int i = 0; i < kRounds; ++i) {
        l ^= p[i];
        r ^= F(l);
        DWORD t = l;
        l = r;
        r = t;
    }
    // Undoes the swap of the last round, which the final two words expect.
    DWORD t = l;
    l = r;
    r = t;
    r ^= p[16];
    l ^= p[17];
    left = l;
    right = r;
}

void veyBlowfish::DecryptBlock(DWORD& left, DWORD& right) const
{
    DWORD l = left, r = right;
    // The same network with p in reverse: 17 down to 2 in the rounds, then 1 and 0.
    for (int i = kRounds + 1; i > 1; --i) {
        l ^= p[i];
        r ^= F(l);
        DWORD t = l;
        l = r;
        r = t;
    }
    DWORD t = l;
    l = r;
    r = t;
    r ^= p[1];
    l ^= p[0];
    left = l;
    right = r;
}

DWORD veyBlowfish::GetOutputLength(DWORD length)
{
    // 13 gives 16. Above 0xFFFFFFF8, adding 7 would wrap round to a small length.
    return length > 0xFFFFFFF8u ? 0 : (length + 7u) & ~7u;
}

DWORD veyBlowfish::Encode(const BYTE* in, DWORD length, BYTE* out, DWORD outSize) const
{
    DWORD total = GetOutputLength(length);
    if (length == 0 || total == 0 || !in || !out || outSize < total)
        return 0;
    // For 13 bytes, whole is 8 and the remaining 5 go into a zero-filled block of their own.
    DWORD whole = length & ~7u;
    // The tail is taken first: an overlapping `out` may cover it.
    BYTE last[8] = {};
    std::memcpy(last, in + whole, length - whole);
    // memmove, since the two buffers may overlap.
    if (out != in)
        std::memmove(out, in, whole);
    for (DWORD at = 0; at < whole; at += 8) {
        DWORD left = LoadWord(out + at), right = LoadWord(out + at + 4);
        EncryptBlock(left, right);
        StoreWord(out + at, left);
        StoreWord(out + at + 4, right);
    }
    if (whole < length) {
        DWORD left = LoadWord(last), right = LoadWord(last + 4);
        EncryptBlock(left, right);
        StoreWord(out + whole, left);
        StoreWord(out + whole + 4, right);
    }
    return total;
}

DWORD veyBlowfish::Decode(const BYTE* in, DWORD length, BYTE* out, DWORD outSize) const
{
    // The zero fill added by Encode is returned as data; a caller that needs the exact length must
    // keep it separately.
    DWORD whole = length & ~7u;
    if (whole == 0 || !in || !out || outSize < whole)
        return 0;
    if (out != in)
        std::memmove(out, in, whole);
    for (DWORD at = 0; at < whole; at += 8) {
        DWORD left = LoadWord(out + at), right = LoadWord(out + at + 4);
        DecryptBlock(left, right);
        StoreWord(out + at, left);
        StoreWord(out + at + 4, right);
    }
    return whole;
}

} // namespace VEY
