/*
 * Runs fixed vectors through the TEA and XTEA block functions and the TEA string wrapper, then
 * deciphers each result to get the starting value back. The block functions work in place on two
 * 32-bit words, so the table loops copy the plaintext into a local block and keep the table intact
 * for the last comparison. Argument order differs between the two: TEA calls take the block and
 * then the key, XTEA calls the key and then the block.
 */
#include "vey/core/veyBlockCiphers.h"

#include <gtest/gtest.h>

#include <string>

using namespace VEY;

namespace {

struct BlockCase {
    DWORD key[4];
    DWORD plain[2];
    DWORD cipher[2];
};

} // namespace

TEST(TEA, MatchesKnownCiphertexts)
{
    // The all-zero case is the published one; the others were computed with an
    // independent implementation written from the published description.
    const BlockCase cases[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x41EA3A0A, 0x94BAA940}},
        {{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210}, {0x01234567, 0x89ABCDEF}, {0x17B5BA51, 0x98581091}},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x319BBEFB, 0x016ABDB2}},
    };
    for (const BlockCase& c : cases) {
        DWORD block[2] = {c.plain[0], c.plain[1]};
        TEAEncrypt(block, c.key);
        EXPECT_EQ(block[0], c.cipher[0]);
        EXPECT_EQ(block[1], c.cipher[1]);
        TEADecrypt(block, c.key);
        EXPECT_EQ(block[0], c.plain[0]);
        EXPECT_EQ(block[1], c.plain[1]);
    }
}

TEST(XTEA, MatchesItsOwnRoundFunction)
{
    // One cycle worked by hand; 32 cycles from an independent implementation of the round.
    struct Case {
        DWORD key[4];
        DWORD plain[2];
        INT cycles;
        DWORD cipher[2];
    } cases[] = {
        {{1, 2, 3, 4}, {5, 6}, 1, {0x0000006C, 0x9E3780A2}},
        {{0, 0, 0, 0}, {0, 0}, 32, {0xE59622AA, 0x45F3616C}},
        {{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210}, {0x01234567, 0x89ABCDEF}, 32, {0x1446656C, 0xBA1EA135}},
    };
    // The one-cycle row can be followed by hand: ((6 << 4) ^ (6 >> 5)) + (6 ^ 0) + 1 is 103, and 5
    // + 103 is 0x6C. The second word then adds 0x6C3 + (0x6C ^ 0x9E3779B9) + 4 to 6.
    for (const Case& c : cases) {
        DWORD block[2] = {c.plain[0], c.plain[1]};
        XTEABlock(c.key, block, c.cycles);
        EXPECT_EQ(block[0], c.cipher[0]) << c.cycles;
        EXPECT_EQ(block[1], c.cipher[1]) << c.cycles;
        // A negative count runs the same number of cycles backwards.
        XTEABlock(c.key, block, -c.cycles);
        EXPECT_EQ(block[0], c.plain[0]) << c.cycles;
        EXPECT_EQ(block[1], c.plain[1]) << c.cycles;
    }

    const DWORD key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    DWORD block[2] = {0x01234567, 0x89ABCDEF};
    // No count is passed here; the result must equal the table's 32-cycle row.
    XTEAEncrypt(key, block);
    EXPECT_EQ(block[0], 0x1446656Cu);
    XTEADecrypt(key, block);
    EXPECT_EQ(block[0], 0x01234567u);
    EXPECT_EQ(block[1], 0x89ABCDEFu);
    XTEABlock(key, block, 0);
    EXPECT_EQ(block[0], 0x01234567u);
    EXPECT_EQ(block[1], 0x89ABCDEFu);
}

TEST(TEAString, EnciphersTwoCharactersPerBlock)
{
    const DWORD key[4] = {1, 2, 3, 4};
    std::string text = "abc";
    TEAEncryptString(text, key);
    // The blocks ('a', 'b') and ('c', ' ') enciphered by an independent implementation.
    const unsigned char expected[] = {0x85, 0xA8, 0xAF, 0xAA, 0x38, 0xB2, 0xC9, 0x80,
                                      0x22, 0xDC, 0x6E, 0x39, 0x25, 0x00, 0xE2, 0x94};
    // The length is explicit because the ciphertext holds a zero byte, where a plain C string
    // would end.
    EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
    TEADecryptString(text, key);
    EXPECT_EQ(text, "abc ");

    struct Case {
        std::string plain;
        std::string restored;
    } cases[] = {
        {"", ""},
        {"ab", "ab"},
        {std::string("\xFF\x00\x80", 3), std::string("\xFF\x00\x80 ", 4)},
    };
    for (const Case& c : cases) {
        std::string coded = c.plain;
        TEAEncryptString(coded, key);
        // Each character takes a 32-bit word and an odd count gains a space, so three characters
        // become four and then 16 bytes.
        EXPECT_EQ(coded.size(), c.restored.size() * 4);
        TEADecryptString(coded, key);
        EXPECT_EQ(coded, c.restored);
    }

    // A tail shorter than a block is dropped.
    std::string coded = "ab";
    TEAEncryptString(coded, key);
    coded += "xyz";
    TEADecryptString(coded, key);
    EXPECT_EQ(coded, "ab");
}
