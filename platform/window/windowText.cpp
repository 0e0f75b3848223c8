/*
 * Converts text between UTF-8 and one byte per character, and completes line ends. Both directions
 * share the table for bytes 0x80 to 0x9F, the range where byte and code point differ, so one edit
 * there changes both. Utf8ToAnsi decodes strictly before it looks for a byte, while AnsiToUtf8
 * accepts all byte values. The functions keep no state and return new strings.
 */
#include "platform/window/windowText.h"

#include <cstdint>

namespace {

// Characters of bytes 0x80..0x9F; 0 where the code page defines none.
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The byte of a code point, or -1 when Windows-1252 has none.
int AnsiByte(uint32_t codePoint)
{
    // Outside 0x80 to 0x9F the byte equals the code point. Code points within that range go on to
    // the table search, so 0x81 gives -1.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return (int)codePoint;
    // The index supplies the byte: 0x2122 stands at index 25, so it becomes 0x80 + 25 = 0x99.
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == codePoint)
            return 0x80 + i;
    return -1;
}

// Three bytes suffice because the caller passes single bytes or 16-bit table values. 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string Utf8ToAnsi(const std::string& utf8, char replacement)
{
    std::string out;
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        unsigned char lead = (unsigned char)utf8[i];
        uint32_t c = 0;
        size_t length = 0;
        // The smallest code point that needs this many bytes. It rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        uint32_t minimum = 0;
        if (lead < 0x80) {
            c = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        }
        // Length stays 0 for a stray continuation byte or a lead byte of F8 and above. The size
        // test comes before the loop, so a sequence cut off at the end is never read past the
        // text.
        bool valid = length != 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char next = (unsigned char)utf8[i + k];
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (next & 0x3F);
        }
        if (valid && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        // A broken sequence yields at most one replacement: E2 82 41 skips E2 and 82, adds one
        // replacement and goes on with 41 as 'A'.
        if (!valid) {
            // Skip the lead byte and whatever continuation bytes follow it.
            ++i;
            while (i < n && ((unsigned char)utf8[i] & 0xC0) == 0x80)
                ++i;
            if (replacement)
                out += replacement;
            continue;
        }
        i += length;
        int byte = AnsiByte(c);
        if (byte >= 0)
            out += (char)byte;
        else if (replacement)
            out += replacement;
    }
    return out;
}

std::string AnsiToUtf8(const std::string& ansi)
{
    std::string out;
    for (unsigned char b : ansi) {
        uint32_t c = b;
        // Bytes with a 0 in the table keep their own number as code point.
        if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0)
            c = kHighControls[b - 0x80];
        AppendUtf8(out, c);
    }
    return out;
}

std::string ToWindowsLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Looks back at the input, not at the output, so "\n\n" becomes "\r\n\r\n" and an existing
    // "\r\n" stays as it is. A lone "\r" is copied without change.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}
