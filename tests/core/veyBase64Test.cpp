/*
 * Checks Base64 encoding and decoding against known vectors, binary data and damaged text, then
 * the file checksum built on the encoded text. Decoding reports no error: it returns the bytes
 * completed before the first character it cannot use.
 */
#include "vey/core/veyBase64.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VEY;

TEST(Base64, TheVectorsOfRfc4648)
{
    // The lengths 0 to 6 cover each remainder modulo 3, and so two, one and no padding characters.
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(c.plain, std::strlen(c.plain)), c.encoded);
        EXPECT_EQ(Base64Decode(c.encoded), c.plain);
    }
}

TEST(Base64, BinaryBytesAndTheWholeAlphabet)
{
    const unsigned char bytes[] = {0x00, 0xFF, 0x10, 0xFB, 0xEF, 0xBE};
    std::string text = Base64Encode(bytes, sizeof(bytes));
    // 000000 001111 111100 010000 | 111110 111110 111110 111110
    EXPECT_EQ(text, "AP8Q++++");
    EXPECT_EQ(Base64Decode(text), std::string((const char*)bytes, sizeof(bytes)));

    // 256 bytes is 85 groups of three plus one, so this round trip also ends in padding.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += (char)i;
    EXPECT_EQ(Base64Decode(Base64Encode(all.data(), all.size())), all);
    const unsigned char slashes[] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Base64Encode(slashes, 3), "////");
    EXPECT_EQ(Base64Encode(nullptr, 0), "");
}

TEST(Base64, DecodingStopsAtDamage)
{
    // A lone fifth character holds only 6 bits, less than a byte, and is dropped. Missing padding
    // is tolerated, and whatever follows padding is ignored.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Zm9v\nYmFy", "foo"},
        {"Zm9vYmFy\n", "foobar"},
        {"Zm9v*YmFy", "foo"},
        {"Zm9vY", "foo"},
        {"Zg", "f"},
        {"Zm8", "fo"},
        {"Zg==Zm9v", "f"},
        {"=Zm9v", ""},
        {"Zm 9v", "f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.expected) << c.text;
}

TEST(Base64, CharacterClass)
{
    for (char c : std::string("AZaz09+/"))
        EXPECT_TRUE(IsBase64Char(c)) << c;
    // The last two bytes are negative where char is signed, so they must not be used directly as a
    // table index.
    for (char c : std::string("=-_ \n\x80\xff"))
        EXPECT_FALSE(IsBase64Char(c)) << (int)(unsigned char)c;
}

TEST(FileChecksum, SumsTheBase64TextAndAppliesTheMask)
{
    VEY::Test::ScopedTempDir dir;
    VEY::Test::WriteFileText("one", "f");
    VEY::Test::WriteFileText("empty", "");
    // "f" is "Zg==": 1 + 90 + 103 + 61 + 61 = 316 = 0x13C.
    struct Case {
        // Only the low 16 bits of the mask count: 0x11234 acts as 0x1234, and 0x13C ^ 0x1234 is
        // 0x1308.
        DWORD mask;
        DWORD expected;
    } cases[] = {{0, 316u}, {0x1234, 0x13Cu ^ 0x1234u}, {0x11234, 0x13Cu ^ 0x1234u}};
    for (const Case& c : cases) {
        DWORD sum = 0;
        // The file was written as "one", so the name is matched without regard to case.
        EXPECT_EQ(FileChecksum("ONE", sum, c.mask), 0);
        EXPECT_EQ(sum, c.expected) << c.mask;
    }
    for (const char* name : {"empty", "missing"}) {
        // A recognisable start value shows that a failed call leaves the caller's sum alone.
        DWORD sum = 777;
        EXPECT_EQ(FileChecksum(name, sum, 0), -1);
        EXPECT_EQ(sum, 777u);
    }
}
