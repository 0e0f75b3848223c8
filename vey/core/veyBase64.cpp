/*
 * Converts bytes to Base64 text and back, and derives a file's checksum from that text. Both
 * directions gather 24 bits in a group and split it again, three bytes against four characters.
 * FileChecksum encodes the whole file in memory, so it needs room for about four thirds of its
 * size on top of the data.
 */
#include "vey/core/veyBase64.h"
#include "vey/core/veyFiles.h"

namespace VEY {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Expects a character IsBase64Char accepts; anything else would come out as 63, like '/'.
unsigned SixBits(char c)
{
    if (c >= 'A' && c <= 'Z')
        return (unsigned)(c - 'A');
    if (c >= 'a' && c <= 'z')
        return (unsigned)(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return (unsigned)(c - '0' + 52);
    return c == '+' ? 62u : 63u;
}

} // namespace

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string Base64Encode(const void* bytes, size_t length)
{
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    std::string text;
    if (!in)
        return text;
    text.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned group = (unsigned)in[i] << 16 | (unsigned)in[i + 1] << 8 | in[i + 2];
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += kAlphabet[group >> 6 & 63];
        text += kAlphabet[group & 63];
    }
    size_t left = length - i;
    if (left > 0) {
        // The absent bytes count as zero bits. The single byte 0x41 gives the indices 16 and 16,
        // hence "QQ==".
        unsigned group = (unsigned)in[i] << 16 | (left == 2 ? (unsigned)in[i + 1] << 8 : 0u);
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += left == 2 ? kAlphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::string Base64Decode(const std::string& text)
{
    std::string bytes;
    unsigned group = 0;
    int count = 0;
    for (char c : text) {
        if (!IsBase64Char(c))
            break;
        group = group << 6 | SixBits(c);
        if (++count == 4) {
            bytes += (char)(group >> 16 & 0xFF);
            bytes += (char)(group >> 8 & 0xFF);
            bytes += (char)(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // A cut-off group still gives its complete bytes: "QQ" holds 12 bits, 1040, and 1040 >> 4 is
    // 0x41. A single leftover character has only 6 bits and is dropped.
    if (count == 2) {
        bytes += (char)(group >> 4 & 0xFF);
    } else if (count == 3) {
        bytes += (char)(group >> 10 & 0xFF);
        bytes += (char)(group >> 2 & 0xFF);
    }
    return bytes;
}

int FileChecksum(const char* name, DWORD& checksum, DWORD mask)
{
    DWORD size = 0;
    std::unique_ptr<BYTE[]> data = ReadWholeFile(name, size);
    if (!data || size == 0)
        return -1;
    std::string text = Base64Encode(data.get(), size);
    data.reset();
    // A file holding just 0x41 encodes to "QQ==", so the sum is 1 + 81 + 81 + 61 + 61 = 285 before
    // the mask.
    DWORD sum = 1;
    for (char c : text)
        sum += (unsigned char)c;
    checksum = sum ^ (mask & 0x7FFFu);
    return 0;
}

} // namespace VEY
