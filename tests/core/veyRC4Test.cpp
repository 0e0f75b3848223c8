/*
 * Runs an in-place RC4 cipher against known keys, plaintexts and ciphertexts, then against empty
 * data, an empty key and an overlong key. Hex makes the binary output comparable with the printed
 * vectors.
 */
#include "vey/core/veyRC4.h"

#include <gtest/gtest.h>

using namespace VEY;

namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // The unsigned type matters: as a signed char, 0xBB would be negative and its shift would
    // index before the digit table. Here it gives 11 and 11, "BB".
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

} // namespace

TEST(RC4Crypt, PublishedVectors)
{
    struct Case {
        std::string key;
        std::string plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
        // Key stream of the 40-bit key 01 02 03 04 05 (zero bytes in, stream out).
        {std::string("\x01\x02\x03\x04\x05"), std::string(16, '\0'), "B2396305F03DC027CCC3524A0A1118A8"},
    };
    for (const Case& c : cases) {
        std::string data = c.plain;
        ASSERT_TRUE(RC4Crypt(data, c.key));
        EXPECT_EQ(Hex(data), c.cipher) << c.key;
        // RC4 XORs data with a key stream, so a second call restores the text, provided each call
        // starts the stream afresh.
        ASSERT_TRUE(RC4Crypt(data, c.key));
        EXPECT_EQ(data, c.plain);
    }
}

TEST(RC4Crypt, EmptyDataAndEmptyKey)
{
    std::string empty;
    EXPECT_TRUE(RC4Crypt(empty, "Key"));
    EXPECT_EQ(empty, "");

    std::string data = "Plaintext";
    EXPECT_FALSE(RC4Crypt(data, ""));
    EXPECT_EQ(data, "Plaintext");

    // A key longer than the state repeats nothing past its 256th byte.
    std::string longKey(300, 'k');
    std::string a = "same";
    std::string b = "same";
    RC4Crypt(a, longKey);
    RC4Crypt(b, std::string(256, 'k'));
    EXPECT_EQ(a, b);
}
