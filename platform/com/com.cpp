/*
 * Creates objects and converts text for the COM layer. CoCreateInstance offers a class identifier
 * to the music classes and then to the media classes, while MultiByteToWideChar checks its
 * arguments and leaves the decoding to Utf8ToUtf16. Both text converters put U+FFFD in place of
 * malformed input instead of failing.
 */
#include "platform/com/comObject.h"
#include "platform/dmusic/dmusicClasses.h"
#include "platform/dshow/dshowClasses.h"

#include <algorithm>
#include <cstdio>

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC)) {
        std::fprintf(stderr, "CoCreateInstance: only in-process classes are provided\n");
        return REGDB_E_CLASSNOTREG;
    }
    HRESULT hr = DirectMusicCreateObject(clsid, riid, object);
    // Only an unknown class goes on to the second factory; any other result of the first stands,
    // failures included.
    if (hr == REGDB_E_CLASSNOTREG)
        hr = DirectShowCreateObject(clsid, riid, object);
    if (hr == REGDB_E_CLASSNOTREG)
        std::fprintf(stderr, "CoCreateInstance: class %08x is not provided\n", (unsigned)clsid.Data1);
    return hr;
}

std::string Utf16ToUtf8(const WCHAR* text)
{
    std::string out;
    if (!text)
        return out;
    for (const WCHAR* p = text; *p; ++p) {
        uint32_t c = *p;
        // Reading p[1] stays inside the text because *p is not the terminator. A high surrogate at
        // the very end finds the zero there and falls to the lone case.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = (unsigned char)text[i];
        uint32_t c;
        size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out += (char16_t)0xFFFD;
            ++i;
            continue;
        }
        // A lead byte E2 standing second to last needs index i + 2, which equals the size, so what
        // is left becomes a single U+FFFD.
        if (i + extra >= text.size() && extra > 0) { // cut short at the end
            out += (char16_t)0xFFFD;
            break;
        }
        bool bad = false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char n = (unsigned char)text[i + k];
            if ((n & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        if (bad) {
            out += (char16_t)0xFFFD;
            // Only the lead byte is skipped, so the byte that broke the sequence is read afresh:
            // C3 41 gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += (char16_t)(0xD800 + (c >> 10));
            out += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (char16_t)c;
        }
    }
    return out;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR out, int outSize)
{
    if (!text || (codePage != CP_ACP && codePage != CP_UTF8) || outSize < 0 || (outSize > 0 && !out)) {
        std::fprintf(stderr, "MultiByteToWideChar: invalid arguments\n");
        return 0;
    }
    bool terminated = length < 0;
    std::string bytes = terminated ? std::string(text) : std::string(text, (size_t)length);
    std::u16string wide = Utf8ToUtf16(bytes);
    // "abc" with length -1 counts 4 units; with length 3 it counts 3 and gets no terminator.
    if (terminated)
        wide.push_back(u'\0');
    // This has to come before the size test, which would reject a count query as too small an
    // output.
    if (outSize == 0)
        return (int)wide.size();
    if (wide.size() > (size_t)outSize) {
        std::fprintf(stderr, "MultiByteToWideChar: the output is too small\n");
        return 0;
    }
    std::copy(wide.begin(), wide.end(), out);
    return (int)wide.size();
}
