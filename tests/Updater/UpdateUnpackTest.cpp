/*
 * Checks how a reply, a Base64 text around a zlib stream, becomes a file's bytes within the size
 * the list gives. UnpackFile answers with an UnpackResult and sets zlib's own code and the bytes
 * through its arguments, so the tests look at all three. Intact replies come from PackedReply;
 * damaged ones are made by altering a ZlibStream and encoding it again.
 */
#include "vey/Updater/UpdateUnpack.h"
#include "tests/Updater/UpdaterFixtures.h"
#include "vey/core/veyBase64.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace VEY;
using VEY::Test::PackedReply;
using VEY::Test::ZlibStream;

namespace {

std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string Encoded(const std::string& bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}

// The i / 7 term keeps the bytes from simply repeating every 256: index 7 gives 917 + 1 = 918,
// which is 150 in the low byte.
std::string Pattern(size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += (char)((i * 131 + i / 7) & 0xFF);
    return text;
}

// Takes the place of the buffer reservation and fails it, so the out-of-memory path runs without
// using up memory.
bool RefuseEverything(std::vector<unsigned char>&, size_t)
{
    return false;
}

} // namespace

TEST(UnpackFile, GivesTheContentOfAnIntactStream)
{
    const std::string contents[] = {"", "x", "hello, fish\n", Pattern(70000), std::string(5000, '\0')};
    for (const std::string& content : contents) {
        std::vector<unsigned char> bytes;
        // No zlib code has this value, so Z_OK afterwards must have been written by the call.
        int code = -99;
        EXPECT_EQ(UnpackFile(PackedReply(content), (uint32_t)content.size(), bytes, code), UnpackResult::Unpacked);
        EXPECT_EQ(code, Z_OK);
        EXPECT_EQ(Text(bytes), content) << content.size();
    }
}

TEST(UnpackFile, NeverUnpacksPastTheListedSize)
{
    std::string content = Pattern(1000);
    std::vector<unsigned char> bytes;
    int code = 0;
    // One byte too few is enough to fail, and no partial content is handed out.
    EXPECT_EQ(UnpackFile(PackedReply(content), 999, bytes, code), UnpackResult::ZlibError);
    EXPECT_EQ(code, Z_BUF_ERROR);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(UnpackFile(PackedReply(content), 0, bytes, code), UnpackResult::ZlibError);
    // A larger size only bounds the buffer: the stream's own length counts.
    EXPECT_EQ(UnpackFile(PackedReply(content), 4000, bytes, code), UnpackResult::Unpacked);
    EXPECT_EQ(Text(bytes), content);
}

TEST(UnpackFile, AListedSizeOfZeroTakesNoByte)
{
    std::vector<unsigned char> bytes;
    int code = 0;
    EXPECT_EQ(UnpackFile(PackedReply("x"), 0, bytes, code), UnpackResult::ZlibError);
    EXPECT_EQ(code, Z_BUF_ERROR);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(UnpackFile(PackedReply(""), 0, bytes, code), UnpackResult::Unpacked);
    EXPECT_TRUE(bytes.empty());
}

TEST(UnpackFile, ReportsDamagedStreamsByTheirZlibCode)
{
    std::string content = Pattern(3000);
    std::string stream = ZlibStream(content);
    std::string badHeader = stream;
    badHeader[1] ^= 0x01; // the header check no longer holds
    std::string badChecksum = stream;
    badChecksum[stream.size() - 1] ^= 0xFF; // the Adler-32 trailer
    std::string truncated = stream.substr(0, stream.size() / 2);
    // A stream cut short counts as Z_DATA_ERROR, which keeps Z_BUF_ERROR for content larger than
    // the listed size.
    struct Case {
        const char* name;
        std::string reply;
        int code;
    } cases[] = {
        {"header", Encoded(badHeader), Z_DATA_ERROR},
        {"checksum", Encoded(badChecksum), Z_DATA_ERROR},
        {"truncated", Encoded(truncated), Z_DATA_ERROR},
        {"raw bytes, not Base64", stream, Z_DATA_ERROR},
        {"empty reply", "", Z_DATA_ERROR},
    };
    for (const Case& c : cases) {
        // Starts filled so that the check for emptiness proves that a failure clears old content.
        std::vector<unsigned char> bytes{1, 2, 3};
        int code = 0;
        EXPECT_EQ(UnpackFile(c.reply, (uint32_t)content.size(), bytes, code), UnpackResult::ZlibError) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }
}

TEST(UnpackFile, AFailedReservationIsNoMemory)
{
    std::vector<unsigned char> bytes;
    int code = 0;
    EXPECT_EQ(UnpackFile(PackedReply("abc"), 3, bytes, code, RefuseEverything), UnpackResult::NoMemory);
    EXPECT_TRUE(bytes.empty());
}

TEST(ZlibErrorName, NamesTheThreeCodesOnly)
{
    EXPECT_STREQ(ZlibErrorName(-5), "Z_BUF_ERROR");
    EXPECT_STREQ(ZlibErrorName(-4), "Z_MEM_ERROR");
    EXPECT_STREQ(ZlibErrorName(-3), "Z_DATA_ERROR");
    // Other codes, success included, give an empty string and not a null pointer.
    for (int code : {0, 1, 2, -1, -2, -6})
        EXPECT_STREQ(ZlibErrorName(code), "") << code;
}

TEST(PackedReplyLimit, HoldsAFileThatDoesNotCompressButNotMuchMore)
{
    for (size_t size : {0u, 1u, 1000u, 70000u, 1u << 20}) {
        std::string noise(size, '\0');
        uint32_t state = 12345;
        for (char& c : noise) {
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods, which zlib could compress.
            state = state * 1103515245u + 12345u;
            c = (char)(state >> 24);
        }
        size_t packed = PackedReply(noise).size();
        // Base64 makes four characters of three bytes, so 1,048,576 bytes of noise need about 1.4
        // million. The limit must let that through, yet stay within a quarter plus 8192 above it.
        EXPECT_LE(packed, PackedReplyLimit((uint32_t)size)) << size;
        EXPECT_LE(PackedReplyLimit((uint32_t)size), packed * 5 / 4 + 8192) << size;
    }
}
