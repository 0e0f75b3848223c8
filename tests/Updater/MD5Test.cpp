/*
 * Checks the MD5 class against fixed digests and against what md5sum gives for the same bytes in a
 * file. A digest passes through update, finalize and hex_digest in that order; update takes either
 * bytes with a length or an open FILE, which it reads from its current position and closes.
 * Helpers wrap that sequence and make repeatable test bytes. Tests that write files create a
 * ScopedTempDir first, because the file names are relative.
 */
#include "vey/Updater/MD5.h"
#include "tests/support/veyMd5sum.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

using VEY::Test::Md5sumOfFile;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

// The returned std::string copies the characters, so the result depends neither on the lifetime of
// md5 nor on that of the object hex_digest returns.
std::string DigestOf(const std::string& message)
{
    MD5 md5;
    md5.update(reinterpret_cast<const unsigned char*>(message.data()), (uint32_t)message.size());
    md5.finalize();
    return md5.hex_digest().get();
}

// Digests the file from byte skip to its end. There is no fclose here because update closes the
// file, and a second close would be undefined behaviour. A file that can't be opened gives an
// empty string, which matches no 32-digit digest.
std::string DigestOfFile(const std::string& name, long skip = 0)
{
    FILE* file = fopen(name.c_str(), "rb");
    if (!file)
        return "";
    fseek(file, skip, SEEK_SET);
    MD5 md5;
    md5.update(file);
    md5.finalize();
    return md5.hex_digest().get();
}

// Bytes of every value, in an order that repeats only after a long run.
std::string Noise(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    // Zero would stay zero through the shifts and XORs below; the + 1 makes seed 0 start at 1. The
    // multiplier is odd, so different seeds give different starting states.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// md5sum's digest of the bytes, through a file.
std::string Reference(const std::string& bytes)
{
    WriteFileText("reference.bin", bytes);
    return Md5sumOfFile("reference.bin");
}

} // namespace

// These need no md5sum. The last two messages take two blocks: 80 bytes exceed one block, and 62
// bytes leave no room for the padding byte and the 8-byte bit count.
TEST(MD5, GivesTheDigestsOfTheRfcTestSuite)
{
    struct Case {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestOf(c.message), c.digest) << '"' << c.message << '"';
}

// A message is followed by one padding byte and an 8-byte count: 55 + 1 + 8 = 64 fills one block
// exactly. 119 and 120 repeat that edge one block later, as 119 + 9 = 128.
TEST(MD5, AgreesWithMd5sumAroundThePaddingBoundaries)
{
    ScopedTempDir dir;
    // 55 bytes leave room for the bit count in the last block, 56 need a block more.
    for (size_t size : {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
        std::string bytes = Noise(size, (uint32_t)size);
        std::string expected = Reference(bytes);
        // Stops the test when md5sum gave no digest, so that a missing reference isn't reported as
        // an MD5 mismatch.
        ASSERT_EQ(expected.size(), 32u);
        EXPECT_EQ(DigestOf(bytes), expected) << size;
    }
}

TEST(MD5, GivesTheSameDigestForBytesFedInPieces)
{
    ScopedTempDir dir;
    std::string bytes = Noise(1000, 7);
    std::string expected = Reference(bytes);
    // The listed sizes must not add up to more than the 1000 bytes, or the remainder computed
    // below would wrap. The last case uses 821 and leaves 179. Empty pieces must change nothing.
    // The 65 single bytes need the parenthesised constructor, since braces would make a list of
    // the two values 65 and 1.
    struct Case {
        std::vector<size_t> pieces; // the rest follows the listed sizes
    } cases[] = {
        {{}},
        {{1, 63}},
        {{63, 1}},
        {{0, 64, 0, 64}},
        {std::vector<size_t>(65, 1)},
        {{65, 127, 129, 500}},
    };
    for (const Case& c : cases) {
        MD5 md5;
        size_t at = 0;
        for (size_t piece : c.pieces) {
            md5.update(reinterpret_cast<const unsigned char*>(bytes.data()) + at, (uint32_t)piece);
            at += piece;
        }
        md5.update(reinterpret_cast<const unsigned char*>(bytes.data()) + at, (uint32_t)(bytes.size() - at));
        md5.finalize();
        EXPECT_EQ(std::string(md5.hex_digest().get()), expected) << c.pieces.size() << " pieces";
    }
}

TEST(MD5, DigestsFilesOfAnySizeAsMd5sumDoes)
{
    ScopedTempDir dir;
    // 4103, 65553 and 3145733 leave 7, 17 and 5 bytes over a multiple of 1024, so the last read
    // can't be a full one for a buffer of that size.
    for (size_t size : {0, 1, 1023, 1024, 1025, 2048, 4103, 65536 + 17, 3 * 1024 * 1024 + 5}) {
        std::string name = "file" + std::to_string(size) + ".bin";
        WriteFileText(name, Noise(size, (uint32_t)size + 3));
        std::string expected = Md5sumOfFile(name);
        ASSERT_EQ(expected.size(), 32u);
        EXPECT_EQ(DigestOfFile(name), expected) << size;
    }
}

TEST(MD5, ReadsAFileFromWhereItStandsAndClosesIt)
{
    ScopedTempDir dir;
    std::string body = Noise(5000, 11);
    WriteFileText("rest.bin", body);
    // The prefix is 21 characters long, dots included, so a skip of 21 lands on the first byte of
    // body.
    WriteFileText("whole.bin", "header of 20 bytes..." + body);
    EXPECT_EQ(DigestOfFile("whole.bin", 21), Md5sumOfFile("rest.bin"));

    FILE* file = fopen("rest.bin", "rb");
    ASSERT_NE(file, nullptr);
    // The descriptor is taken before update, as the FILE must not be touched once closed. Nothing
    // may be opened between update and fcntl, because a new file could reuse the number and look
    // like the old one still open.
    int fd = fileno(file);
    MD5 md5;
    md5.update(file);
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the file is closed";
    EXPECT_EQ(errno, EBADF);
}

TEST(MD5, ReportsMisuseAndStaysUsable)
{
    MD5 md5;
    // A capture must be ended by GetCapturedStderr before the next one starts; Google Test allows
    // one at a time.
    testing::internal::CaptureStderr();
    std::string early = md5.hex_digest().get();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n");
    EXPECT_EQ(early, "");

    md5.update(reinterpret_cast<const unsigned char*>("abc"), 3);
    md5.finalize();
    EXPECT_STREQ(md5.hex_digest().get(), "900150983cd24fb0d6963f7d28e17f72");

    testing::internal::CaptureStderr();
    // Both calls only report and leave the digest of "abc" in place; the messages must come in
    // call order.
    md5.update(reinterpret_cast<const unsigned char*>("d"), 1);
    md5.finalize();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MD5::update:  Can't update a finalized digest!\nMD5::finalize:  Already finalized this digest!\n");
    EXPECT_STREQ(md5.hex_digest().get(), "900150983cd24fb0d6963f7d28e17f72");

    // A file offered to a finished digest is still closed, and the digest unchanged.
    ScopedTempDir dir;
    WriteFileText("late.bin", "late");
    testing::internal::CaptureStderr();
    md5.update(fopen("late.bin", "rb"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MD5::update:  Can't update a finalized digest!\n");
    EXPECT_STREQ(md5.hex_digest().get(), "900150983cd24fb0d6963f7d28e17f72");

    // init makes the finished object usable again. The digest that follows is that of "a" alone,
    // so nothing of "abc" is left in the state.
    md5.init();
    md5.update(reinterpret_cast<const unsigned char*>("a"), 1);
    md5.finalize();
    EXPECT_STREQ(md5.hex_digest().get(), "0cc175b9c0f1b6a831c399e269772661");
}
