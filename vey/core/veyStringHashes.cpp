/*
 * Computes string hashes by folding one byte after another into a 32-bit value that wraps on
 * overflow, then clearing the top bit. The functions differ in their start value and mixing step,
 * so values from different functions cannot be compared, HashPJW and HashELF excepted.
 */
#include "vey/core/veyStringHashes.h"

#include <cstring>

namespace VEY {

namespace {

constexpr DWORD kMask = 0x7FFFFFFFu;

const unsigned char* Bytes(const char* text)
{
    // Unsigned bytes make the result independent of the signedness of char: 0xE9 adds 233, not
    // -23.
    return reinterpret_cast<const unsigned char*>(text ? text : "");
}

} // namespace

DWORD HashRS(const char* text)
{
    DWORD h = 0, a = 63689;
    for (const unsigned char* c = Bytes(text); *c; ++c) {
        h = h * a + *c;
        // The multiplier changes at each byte, wrapping at 32 bits.
        a *= 378551u;
    }
    return h & kMask;
}

DWORD HashJS(const char* text)
{
    DWORD h = 1315423911u;
    for (const unsigned char* c = Bytes(text); *c; ++c)
        h ^= (h << 5) + *c + (h >> 2);
    return h & kMask;
}

DWORD HashPJW(const char* text)
{
    const DWORD top = 0xF0000000u;
    DWORD h = 0;
    for (const unsigned char* c = Bytes(text); *c; ++c) {
        h = (h << 4) + *c;
        // Folds the top four bits into bits 4 to 7 and clears them, so h stays within 28 bits and
        // the next shift loses nothing.
        if (DWORD t = h & top)
            h = (h ^ (t >> 24)) & ~top;
    }
    return h & kMask;
}

DWORD HashELF(const char* text)
{
    DWORD h = 0;
    for (const unsigned char* c = Bytes(text); *c; ++c) {
        h = (h << 4) + *c;
        if (DWORD x = h & 0xF0000000u)
            h = (h ^ (x >> 24)) & 0x0FFFFFFFu;
    }
    return h & kMask;
}

DWORD HashBKDR(const char* text)
{
    DWORD h = 0;
    for (const unsigned char* c = Bytes(text); *c; ++c)
        h = h * 131u + *c;
    return h & kMask;
}

DWORD HashSDBM(const char* text)
{
    DWORD h = 0;
    for (const unsigned char* c = Bytes(text); *c; ++c)
        h = h * 65599u + *c;
    return h & kMask;
}

DWORD HashDJB(const char* text)
{
    DWORD h = 5381;
    for (const unsigned char* c = Bytes(text); *c; ++c)
        h = h * 33u + *c;
    return h & kMask;
}

DWORD HashDEK(const char* text)
{
    const unsigned char* c = Bytes(text);
    DWORD h = static_cast<DWORD>(std::strlen(reinterpret_cast<const char*>(c)));
    // The two shifts together rotate h left by 5 bits.
    for (; *c; ++c)
        h = (h << 5) ^ (h >> 27) ^ *c;
    return h & kMask;
}

DWORD HashAP(const char* text)
{
    DWORD h = 0;
    DWORD i = 0;
    for (const unsigned char* c = Bytes(text); *c; ++c, ++i) {
        if (i % 2 == 0)
            h += *c ^ (h << 7) ^ (h >> 3);
        else
            h += ~(*c ^ (h << 11) ^ (h >> 5));
    }
    return h & kMask;
}

} // namespace VEY
