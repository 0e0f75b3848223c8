/*
 * Checks the Blowfish class at two levels: single blocks held as two words, and byte buffers
 * passed through Encode and Decode. The helpers turn hex text into bytes and then into the word
 * order each level expects, so one table of vectors serves both. A key must be set before anything
 * is coded. The later tests cover buffers: output is rounded up to whole 8-byte blocks, the return
 * value is the number of bytes written, and 0 means that nothing was coded.
 */
#include "vey/core/veyBlowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using VEY::veyBlowfish;

namespace {

std::vector<BYTE> Hex(const std::string& text)
{
    std::vector<BYTE> bytes;
    // An odd last digit is ignored, and empty text gives an empty vector.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

DWORD BigEndian(const std::vector<BYTE>& bytes, size_t at)
{
    // The casts come before the shifts because a BYTE is promoted to int, and a value of 0x80 or
    // more shifted by 24 would not fit in one. There is no bounds check, so four bytes must exist
    // from the given position.
    return (DWORD(bytes[at]) << 24) | (DWORD(bytes[at + 1]) << 16) | (DWORD(bytes[at + 2]) << 8) | DWORD(bytes[at + 3]);
}

// The published vectors' block in the byte order Encode reads: each word least significant byte first.
std::vector<BYTE> AsEncodeBytes(const std::vector<BYTE>& published)
{
    // For example, 4EF997456198DD78 becomes 45 97 F9 4E 78 DD 98 61. The swap is its own inverse
    // and serves plaintext and ciphertext alike.
    return {published[3], published[2], published[1], published[0],
            published[7], published[6], published[5], published[4]};
}

// Hex text with two digits to a byte. The key length passed to SetKey comes from the text, so
// "F0E1" is a two-byte key.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// From the published Blowfish test set.
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    // Keys of 1 to 8 bytes.
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
    {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
    {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
    {"F0E1D2C3B4", "FEDCBA9876543210", "B39E44481BDB1E6E"},
    {"F0E1D2C3B4A5", "FEDCBA9876543210", "9457AA83B1928C0D"},
    {"F0E1D2C3B4A596", "FEDCBA9876543210", "8BB77032F960629D"},
    {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
};

} // namespace

TEST(Blowfish, MatchesThePublishedVectors)
{
    for (const Vector& v : kVectors) {
        std::vector<BYTE> key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
        veyBlowfish fish;
        ASSERT_TRUE(fish.SetKey(key.data(), DWORD(key.size())));

        DWORD left = BigEndian(plain, 0), right = BigEndian(plain, 4);
        fish.EncryptBlock(left, right);
        EXPECT_EQ(left, BigEndian(cipher, 0)) << v.key << " " << v.plain;
        EXPECT_EQ(right, BigEndian(cipher, 4)) << v.key << " " << v.plain;
        fish.DecryptBlock(left, right);
        EXPECT_EQ(left, BigEndian(plain, 0));
        EXPECT_EQ(right, BigEndian(plain, 4));

        std::vector<BYTE> bytes = AsEncodeBytes(plain);
        // Source and destination are the same buffer, so each vector also exercises coding in
        // place.
        EXPECT_EQ(fish.Encode(bytes.data(), 8, bytes.data(), 8), 8u);
        EXPECT_EQ(bytes, AsEncodeBytes(cipher)) << v.key << " " << v.plain;
    }
}

TEST(Blowfish, KeyBytesBeyondTheSeventySecondDoNothing)
{
    // Blowfish mixes the key into 18 subkeys of four bytes, 72 in all, so the last three bytes of
    // a 75-byte key are never reached.
    std::vector<BYTE> key(72);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = BYTE(i * 37 + 1);
    std::vector<BYTE> longer = key;
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC});
    veyBlowfish a, b;
    ASSERT_TRUE(a.SetKey(key.data(), DWORD(key.size())));
    ASSERT_TRUE(b.SetKey(longer.data(), DWORD(longer.size())));
    DWORD al = 1, ar = 2, bl = 1, br = 2;
    a.EncryptBlock(al, ar);
    b.EncryptBlock(bl, br);
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);

    // An empty key is refused and the cipher keeps its key.
    DWORD before[2] = {5, 6};
    // Taken before the refused calls, so that a key schedule damaged by either of them shows up as
    // a different block afterwards.
    a.EncryptBlock(before[0], before[1]);
    EXPECT_FALSE(a.SetKey(key.data(), 0));
    EXPECT_FALSE(a.SetKey(nullptr, 8));
    DWORD after[2] = {5, 6};
    a.EncryptBlock(after[0], after[1]);
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
}

TEST(Blowfish, CodesBuffersOfAnyLength)
{
    const BYTE key[] = "fish key";
    veyBlowfish fish;
    ASSERT_TRUE(fish.SetKey(key, 8));
    EXPECT_EQ(veyBlowfish::GetOutputLength(0), 0u);
    EXPECT_EQ(veyBlowfish::GetOutputLength(1), 8u);
    EXPECT_EQ(veyBlowfish::GetOutputLength(8), 8u);
    EXPECT_EQ(veyBlowfish::GetOutputLength(9), 16u);
    // Rounding this up to a multiple of 8 would need 0x100000000, which does not fit in a DWORD,
    // so the answer is 0.
    EXPECT_EQ(veyBlowfish::GetOutputLength(0xFFFFFFFFu), 0u);

    for (DWORD length : {1u, 7u, 8u, 9u, 15u, 16u, 33u}) {
        std::vector<BYTE> plain(length);
        for (DWORD i = 0; i < length; ++i)
            plain[i] = BYTE(i * 11 + 5);
        DWORD total = veyBlowfish::GetOutputLength(length);

        // Separate buffers sized exactly, so a stray byte trips the sanitizer.
        std::vector<BYTE> coded(total);
        EXPECT_EQ(fish.Encode(plain.data(), length, coded.data(), total), total);
        std::vector<BYTE> decoded(total);
        EXPECT_EQ(fish.Decode(coded.data(), total, decoded.data(), total), total);
        // Decode cannot tell padding from data: 9 bytes come back as 16, the last seven of them
        // zero.
        std::vector<BYTE> expected = plain;
        expected.resize(total, 0);
        EXPECT_EQ(decoded, expected) << length;

        // In place, with room for the padding.
        std::vector<BYTE> inPlace = plain;
        // The filler is not zero, so a match with the separately coded buffer proves that Encode
        // writes the zero padding itself.
        inPlace.resize(total, 0xEE);
        EXPECT_EQ(fish.Encode(inPlace.data(), length, inPlace.data(), total), total);
        EXPECT_EQ(inPlace, coded) << length;
        EXPECT_EQ(fish.Decode(inPlace.data(), total, inPlace.data(), total), total);
        EXPECT_EQ(inPlace, expected) << length;
    }
}

TEST(Blowfish, StaysInsideTheBuffers)
{
    const BYTE key[] = "k";
    veyBlowfish fish;
    ASSERT_TRUE(fish.SetKey(key, 1));

    // In place without room for the padding: refused, nothing written.
    std::vector<BYTE> nine(9, 0x42);
    // Nine bytes need 16 of output, and only 9 are offered.
    EXPECT_EQ(fish.Encode(nine.data(), 9, nine.data(), 9), 0u);
    EXPECT_EQ(nine, std::vector<BYTE>(9, 0x42));
    EXPECT_EQ(fish.Encode(nine.data(), 0, nine.data(), 9), 0u);

    // A length that is not whole blocks decodes only the whole blocks.
    std::vector<BYTE> coded(16);
    ASSERT_EQ(fish.Encode(nine.data(), 9, coded.data(), 16), 16u);
    // Twelve bytes are one whole block and half of the next.
    std::vector<BYTE> cut(coded.begin(), coded.begin() + 12);
    std::vector<BYTE> out(8);
    EXPECT_EQ(fish.Decode(cut.data(), 12, out.data(), 8), 8u);
    EXPECT_EQ(out, std::vector<BYTE>(8, 0x42));
    // One byte short of a block in the output, and then in the input; both return 0.
    EXPECT_EQ(fish.Decode(cut.data(), 12, out.data(), 7), 0u);
    EXPECT_EQ(fish.Decode(cut.data(), 7, out.data(), 8), 0u);
    EXPECT_EQ(fish.Decode(cut.data(), 12, cut.data(), 12), 8u);
    EXPECT_EQ(std::vector<BYTE>(cut.begin(), cut.begin() + 8), std::vector<BYTE>(8, 0x42));
    // The four bytes after the whole block must still be ciphertext.
    EXPECT_TRUE(std::equal(cut.begin() + 8, cut.end(), coded.begin() + 8));

    // Overlapping buffers, the output one block on.
    std::vector<BYTE> shifted(32);
    for (size_t i = 0; i < 12; ++i)
        shifted[i] = BYTE(i + 1);
    std::vector<BYTE> reference(16);
    // The reference has to be made first, since the overlapping call below overwrites input bytes
    // 8 to 11.
    ASSERT_EQ(fish.Encode(shifted.data(), 12, reference.data(), 16), 16u);
    // The output starts where the second input block does, so that block must be read before the
    // first result is stored. The capacity is 24 because 8 of the 32 bytes lie before the output.
    EXPECT_EQ(fish.Encode(shifted.data(), 12, shifted.data() + 8, 24), 16u);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), shifted.begin() + 8));
}

TEST(Blowfish, CopiesAreIndependent)
{
    const BYTE first[] = "first", second[] = "second";
    auto original = std::make_unique<veyBlowfish>();
    ASSERT_TRUE(original->SetKey(first, 5));
    veyBlowfish copy = *original;
    veyBlowfish assigned;
    assigned = copy;
    // Rekeying the copy must affect neither the object it came from nor the one assigned from it.
    ASSERT_TRUE(copy.SetKey(second, 6));
    DWORD l1 = 1, r1 = 2, l2 = 1, r2 = 2;
    original->EncryptBlock(l1, r1);
    // The original is destroyed before the assigned object is used, which would expose key tables
    // shared between them.
    original.reset();
    assigned.EncryptBlock(l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    DWORD l3 = 1, r3 = 2;
    copy.EncryptBlock(l3, r3);
    // Only a match of both halves would mean the same key, so one equal half is tolerated.
    EXPECT_FALSE(l3 == l2 && r3 == r2);
}
