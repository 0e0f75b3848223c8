/*
 * Enciphers and deciphers two-word blocks in place, and strings by way of such blocks. Each
 * decryption runs its encryption's steps backwards, with the running sum starting where encryption
 * left it. The string functions widen every character to a whole word, so the enciphered text is
 * four times as long as the padded original. All arithmetic relies on DWORD wrapping at 32 bits.
 */
#include "vey/core/veyBlockCiphers.h"

namespace VEY {

namespace {

constexpr DWORD kDelta = 0x9E3779B9u;

void PutWord(std::string& out, DWORD word)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((word >> (8 * i)) & 0xFFu);
}

// The caller must ensure that at + 4 does not pass the end of the text.
DWORD GetWord(const std::string& text, size_t at)
{
    DWORD word = 0;
    for (int i = 3; i >= 0; --i)
        word = (word << 8) | static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
    return word;
}

} // namespace

void TEAEncrypt(DWORD block[2], const DWORD key[4])
{
    DWORD y = block[0], z = block[1], sum = 0;
    for (int cycle = 0; cycle < 32; ++cycle) {
        sum += kDelta;
        y += ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
        z += ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
    }
    block[0] = y;
    block[1] = z;
}

void TEADecrypt(DWORD block[2], const DWORD key[4])
{
    // The starting sum is 32 * kDelta modulo 2^32, the value encryption ends with. Changing the
    // cycle count means changing this constant too.
    DWORD y = block[0], z = block[1], sum = 0xC6EF3720u;
    for (int cycle = 0; cycle < 32; ++cycle) {
        // z is undone before y, and the sum is lowered last, because encryption raised it first.
        z -= ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
        y -= ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
        sum -= kDelta;
    }
    block[0] = y;
    block[1] = z;
}

void XTEABlock(const DWORD key[4], DWORD block[2], INT n)
{
    DWORD y = block[0], z = block[1];
    // The cycle count as unsigned, so that the most negative n has a magnitude too.
    if (n > 0) {
        // The limit may wrap. As kDelta is odd, the sum does not repeat within 2^32 steps, so it
        // meets the limit after exactly n cycles.
        DWORD sum = 0, limit = static_cast<DWORD>(n) * kDelta;
        while (sum != limit) {
            y += ((z >> 5) ^ (z << 4)) + key[sum & 3] + (sum ^ z);
            sum += kDelta;
            z += ((y >> 5) ^ (y << 4)) + key[(sum >> 11) & 3] + (sum ^ y);
        }
    } else if (n < 0) {
        // For n = -32 this starts at 0xC6EF3720, the sum that 32 enciphering cycles end on, and
        // counts down to 0.
        DWORD sum = (0u - static_cast<DWORD>(n)) * kDelta;
        while (sum != 0) {
            z -= ((y >> 5) ^ (y << 4)) + key[(sum >> 11) & 3] + (sum ^ y);
            sum -= kDelta;
            y -= ((z >> 5) ^ (z << 4)) + key[sum & 3] + (sum ^ z);
        }
    }
    block[0] = y;
    block[1] = z;
}

void XTEAEncrypt(const DWORD key[4], DWORD block[2])
{
    XTEABlock(key, block, 32);
}

void XTEADecrypt(const DWORD key[4], DWORD block[2])
{
    XTEABlock(key, block, -32);
}

void TEAEncryptString(std::string& text, const DWORD key[4])
{
    if (text.size() % 2)
        text += ' ';
    std::string out;
    out.reserve(text.size() * 4);
    for (size_t i = 0; i < text.size(); i += 2) {
        // The cast keeps characters above 127 from being sign-extended into the upper bytes. "abc"
        // is padded to "abc " and becomes two blocks, 16 bytes.
        DWORD block[2] = {static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1])};
        TEAEncrypt(block, key);
        PutWord(out, block[0]);
        PutWord(out, block[1]);
    }
    text.swap(out);
}

void TEADecryptString(std::string& text, const DWORD key[4])
{
    std::string out;
    out.reserve(text.size() / 4);
    for (size_t i = 0; i + 8 <= text.size(); i += 8) {
        DWORD block[2] = {GetWord(text, i), GetWord(text, i + 4)};
        TEADecrypt(block, key);
        // Only the low byte of each word carries a character; the other three were zero before
        // enciphering.
        out += static_cast<char>(block[0] & 0xFFu);
        out += static_cast<char>(block[1] & 0xFFu);
    }
    text.swap(out);
}

} // namespace VEY
