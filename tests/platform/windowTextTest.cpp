#include "platform/window/windowText.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

// The C library's own converter, as an independent reference.
std::string Iconv(const char* to, const char* from, const std::string& text, bool* ok)
{
    *ok = false;
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return "";
    std::string in = text;
    std::string out(text.size() * 4 + 4, '\0');
    char* inPtr = &in[0];
    size_t inLeft = in.size();
    char* outPtr = &out[0];
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == (size_t)-1)
        return "";
    out.resize(out.size() - outLeft);
    *ok = true;
    return out;
}

} // namespace

TEST(Utf8ToAnsi, AgreesWithTheCodePageForEveryByte)
{
    int checked = 0;
    for (int b = 1; b < 256; ++b) {
        std::string byte(1, (char)b);
        bool ok = false;
        std::string utf8 = Iconv("UTF-8", "WINDOWS-1252", byte, &ok);
        if (!ok)
            continue; // one of the bytes the code page leaves undefined
        EXPECT_EQ(Utf8ToAnsi(utf8, 0), byte) << "byte " << b;
        EXPECT_EQ(AnsiToUtf8(byte), utf8) << "byte " << b;
        ++checked;
    }
    // Bytes 1..255 less the five the code page leaves undefined.
    EXPECT_EQ(checked, 250) << "the reference converter is missing or differs";
}

TEST(Utf8ToAnsi, DropsOrReplacesWhatTheCodePageLacks)
{
    struct Case {
        const char* utf8;
        char replacement;
        const char* expected;
    } cases[] = {
        {"plain", 0, "plain"},
        {"Gr\xC3\xBC\xC3\x9F" "e", 0, "Gr\xFC\xDF" "e"},
        {"\xE2\x82\xAC" "5", 0, "\x80" "5"},
        // CJK, emoji (four bytes), a C1 control: not in the code page.
        {"a\xE6\xBC\xA2" "b", 0, "ab"},
        {"a\xE6\xBC\xA2" "b", '?', "a?b"},
        {"\xF0\x9F\x90\x9F", 0, ""},
        {"\xF0\x9F\x90\x9F", '?', "?"},
        {"\xC2\x81", '?', "?"},
        // Broken sequences: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
        {"a\x80" "b", '?', "a?b"},
        {"a\xC3", '?', "a?"},
        {"\xC0\xAF", '?', "?"},
        {"\xED\xA0\x80", '?', "?"},
        {"\xC3" "b", 0, "b"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToAnsi(c.utf8, c.replacement), c.expected) << c.utf8;
}

TEST(ToWindowsLineEnds, AddsCarriageReturnsOnce)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb", "a\rb"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToWindowsLineEnds(c.in), c.out);
}
