/*
 * Turns the text of an .x file into its binary form, and either form into its compressed one, so
 * one text fixture can exercise several readers. The binary writer scans the text once, appending
 * a 16-bit token for each element and gathering consecutive numbers into lists that are written
 * when something else interrupts them. Whether the scan is inside a template declaration decides
 * how separators, numbers and keywords are written. Input is taken to be well formed, with a
 * 16-byte header. The results can be chained: XFileCompress accepts what XFileTextToBinary
 * returns.
 */
#pragma once
// The binary and compressed forms of an .x file, written from its text form the way exporters
// write them: numbers as integer and float lists, keywords as their tokens, MSZIP blocks of
// at most 32 KB that may refer back to the blocks before.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace VEY {
namespace Test {

namespace XFileFormsDetail {

// Copies the value's bytes as they lie in memory, so the output is little-endian on a
// little-endian host.
inline void PutWord(std::string& out, uint16_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 2);
}

inline void PutDword(std::string& out, uint32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// The token is 40 plus the position in the table, so the order of the words matters: WORD gives
// 40, FLOAT 42, array 52. Matching is case-sensitive, and 0 means an ordinary name.
inline uint16_t Keyword(const std::string& name)
{
    static const char* const words[] = {"WORD",  "DWORD",  "FLOAT", "DOUBLE", "CHAR",    "UCHAR",   "SWORD",
                                        "SDWORD", "void", "STRING", "unicode", "cstring", "array"};
    if (name == "template")
        return 31;
    for (uint16_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        if (name == words[i])
            return (uint16_t)(40 + i);
    return 0;
}

} // namespace XFileFormsDetail

// The text file (with its 16-byte header) in the binary form with 32-bit floats.
inline std::string XFileTextToBinary(const std::string& text)
{
    using namespace XFileFormsDetail;
    // Keeps the four version characters: "xof 0303txt 0032" becomes "xof 0303bin 0032".
    std::string out = "xof " + text.substr(4, 4) + "bin 0032";
    std::vector<uint32_t> integers;
    std::vector<float> floats;
    // Writes the pending list as token, count and values. At most one of the two lists is filled,
    // because each kind of number flushes the other first. It must run before any other token is
    // written, or the numbers would land after it. For example, "3;0,2,1;" followed by a name
    // gives 6, 4, then 3 0 2 1.
    auto flush = [&]() {
        if (!integers.empty()) {
            PutWord(out, 6);
            PutDword(out, (uint32_t)integers.size());
            for (uint32_t v : integers)
                PutDword(out, v);
            integers.clear();
        }
        if (!floats.empty()) {
            PutWord(out, 7);
            PutDword(out, (uint32_t)floats.size());
            for (float v : floats)
                out.append(reinterpret_cast<const char*>(&v), 4);
            floats.clear();
        }
    };
    // Separators are written only in declarations; in data the lists stand for them.
    bool inTemplate = false;
    size_t i = 16;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '/' || c == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ';' || c == ',' || c == '.') {
            ++i;
            // Skipping without a flush lets a list run on across separators, so "2; 3;0,2,1;" is
            // one list of five integers.
            if ((c == ';' || c == ',') && !inTemplate)
                continue;
            flush();
            PutWord(out, c == '{' ? 10 : c == '}' ? 11 : c == '[' ? 14 : c == ']' ? 15 : c == '.' ? 18
                         : c == ',' ? 19 : 20);
            if (c == '}')
                inTemplate = false;
        } else if (c == '"') {
            const size_t close = text.find('"', i + 1);
            flush();
            // The string carries its own closing 20, since the semicolon after it in the text is
            // dropped in data. "Tip" takes 2 + 4 + 3 + 2 = 11 bytes.
            PutWord(out, 2);
            PutDword(out, (uint32_t)(close - i - 1));
            out.append(text, i + 1, close - i - 1);
            PutWord(out, 20);
            i = close + 1;
        } else if (c == '<') {
            const size_t close = text.find('>', i);
            const std::string g = text.substr(i + 1, close - i - 1);
            flush();
            PutWord(out, 5);
            // The first three groups are stored as numbers, in host byte order, while the last two
            // keep the order of the text: AB39-0020AF71E433 becomes AB 39 00 20 AF 71 E4 33. The
            // fixed offsets need the 36-character form without spaces inside the brackets.
            PutDword(out, (uint32_t)std::strtoul(g.substr(0, 8).c_str(), nullptr, 16));
            PutWord(out, (uint16_t)std::strtoul(g.substr(9, 4).c_str(), nullptr, 16));
            PutWord(out, (uint16_t)std::strtoul(g.substr(14, 4).c_str(), nullptr, 16));
            const std::string rest = g.substr(19, 4) + g.substr(24, 12);
            for (size_t b = 0; b < 8; ++b)
                out += (char)std::strtoul(rest.substr(2 * b, 2).c_str(), nullptr, 16);
            i = close + 1;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '+') {
            size_t stop = i;
            bool integer = true;
            while (stop < text.size() && std::strchr("0123456789.-+eE", text[stop])) {
                // The spelling decides the type: "8" is an integer, "8.0" and "8e0" are floats.
                integer = integer && !std::strchr(".eE", text[stop]);
                ++stop;
            }
            const std::string number = text.substr(i, stop - i);
            i = stop;
            // In a declaration a number is an array size, as in matrix[16], and is written singly
            // rather than gathered into a list.
            if (inTemplate) {
                PutWord(out, 3);
                PutDword(out, (uint32_t)std::strtoul(number.c_str(), nullptr, 10));
            } else if (integer) {
                if (!floats.empty())
                    flush();
                // A negative integer wraps to its 32-bit pattern: -1 is stored as 0xFFFFFFFF.
                integers.push_back((uint32_t)std::strtoul(number.c_str(), nullptr, 10));
            } else {
                if (!integers.empty())
                    flush();
                floats.push_back((float)std::strtod(number.c_str(), nullptr));
            }
        } else {
            size_t stop = i;
            while (stop < text.size() && (std::isalnum((unsigned char)text[stop]) || text[stop] == '_'))
                ++stop;
            const std::string name = text.substr(i, stop - i);
            i = stop;
            flush();
            const uint16_t keyword = Keyword(name);
            // Set before the test below, so that the word "template" itself is written as a token.
            // Outside declarations the type words are written as plain names.
            if (keyword == 31)
                inTemplate = true;
            if (keyword && inTemplate) {
                PutWord(out, keyword);
            } else {
                PutWord(out, 1);
                PutDword(out, (uint32_t)name.size());
                out += name;
            }
        }
    }
    // Writes the numbers still pending when the text ends in a list.
    flush();
    return out;
}

// A text or binary file in its MSZIP-compressed form ("tzip" or "bzip").
inline std::string XFileCompress(const std::string& file)
{
    using namespace XFileFormsDetail;
    std::string out = file.substr(0, 8) + (file.compare(8, 4, "txt ") == 0 ? "tzip" : "bzip") + file.substr(12, 4);
    const std::string body = file.substr(16);
    // The size recorded is that of the whole uncompressed file, header included, although only the
    // body is packed.
    PutDword(out, (uint32_t)file.size());
    const size_t block = 32768;
    // Each block is a separate deflate stream: a body of 40000 bytes gives blocks of 32768 and
    // 7232. An empty body gives none.
    for (size_t at = 0; at < body.size(); at += block) {
        const size_t plain = std::min(block, body.size() - at);
        z_stream stream{};
        // Negative window bits select raw deflate, without zlib's header and checksum.
        deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (at > 0) {
            const size_t history = std::min(at, block);
            // Primes the new stream with the plain bytes just before this block, so matches can
            // reach back into them. A reader must supply the same history to unpack it.
            deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(body.data() + at - history), (uInt)history);
        }
        std::vector<Bytef> packed(deflateBound(&stream, (uLong)plain));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        stream.avail_in = (uInt)plain;
        stream.next_out = packed.data();
        stream.avail_out = (uInt)packed.size();
        // One call is enough to finish, as deflateBound sized the buffer for the worst case.
        deflate(&stream, Z_FINISH);
        const size_t size = packed.size() - stream.avail_out;
        deflateEnd(&stream);
        PutWord(out, (uint16_t)plain);
        // The stored size counts the two "CK" bytes as well as the packed data.
        PutWord(out, (uint16_t)(size + 2));
        out += "CK";
        out.append(reinterpret_cast<const char*>(packed.data()), size);
    }
    return out;
}

} // namespace Test
} // namespace VEY
