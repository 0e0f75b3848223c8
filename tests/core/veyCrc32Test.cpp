/*
 * Pins the checksum to known CRC-32 values for memory blocks and whole files, then sends the
 * lookup table through a 1024-byte file and back. Failure shows as -1 from the compute calls, as
 * false from LoadTable and as an exception from the constructor that takes a file name. Where a
 * call fails, the tests also check that the caller's value or the table in use is unchanged.
 */
#include "vey/core/veyCrc32.h"

#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using VEY::veyCrc32;
using VEY::Test::ReadFileBytes;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

TEST(Crc32, GivesTheStandardChecksum)
{
    // Includes the bytes above 127, which would index the table wrongly if they were
    // sign-extended.
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += char(i);
    struct Case {
        std::string data;
        DWORD expected;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {allBytes, 0x29058C73u},
    };
    veyCrc32 crc;
    for (const Case& c : cases) {
        // The nonzero start shows that Compute overwrites the output, even for empty input, whose
        // checksum is 0.
        DWORD value = 0x12345678u;
        EXPECT_EQ(crc.Compute(c.data.data(), c.data.size(), value), 0);
        EXPECT_EQ(value, c.expected) << c.data.size();
    }
    DWORD untouched = 7;
    EXPECT_EQ(crc.Compute(nullptr, 4, untouched), -1);
    EXPECT_EQ(untouched, 7u);
}

TEST(Crc32, ChecksumsWholeFiles)
{
    ScopedTempDir dir;
    WriteFileText("nine.txt", "123456789");
    WriteFileText("long.txt", std::string(10000, 'a'));
    WriteFileText("empty.txt", "");
    veyCrc32 crc;
    DWORD value = 0;
    // The upper-case name must find nine.txt, so file lookup ignores case.
    EXPECT_EQ(crc.ComputeFile("NINE.TXT", value), 0);
    EXPECT_EQ(value, 0xCBF43926u);
    EXPECT_EQ(crc.ComputeFile("long.txt", value), 0);
    EXPECT_EQ(value, 0x467ED497u);
    // An empty file is a failure, unlike an empty memory block, and the 3 must survive both failed
    // calls.
    value = 3;
    EXPECT_EQ(crc.ComputeFile("empty.txt", value), -1);
    EXPECT_EQ(crc.ComputeFile("missing.txt", value), -1);
    EXPECT_EQ(value, 3u);
}

TEST(Crc32, SavesAndLoadsItsTableFile)
{
    ScopedTempDir dir;
    veyCrc32 built;
    ASSERT_TRUE(built.SaveTable("crc.tab"));
    std::vector<unsigned char> bytes = ReadFileBytes("crc.tab");
    ASSERT_EQ(bytes.size(), 1024u);
    // Entries 1 and 255 of the standard table, least significant byte first.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 4, bytes.begin() + 8),
              (std::vector<unsigned char>{0x96, 0x30, 0x07, 0x77}));
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 4, bytes.end()),
              (std::vector<unsigned char>{0x8D, 0xEF, 0x02, 0x2D}));

    veyCrc32 loaded("CRC.tab");
    DWORD value = 0;
    loaded.Compute("123456789", 9, value);
    EXPECT_EQ(value, 0xCBF43926u);

    // A table of zeros shifts the register out: after four bytes nothing is left,
    // and the final complement gives all ones. Bytes past the first 1024 are ignored.
    WriteFileText("zero.tab", std::string(1024, '\0') + "ignored tail");
    veyCrc32 zero("zero.tab");
    zero.Compute("123456789", 9, value);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // One byte shifts 0xFFFFFFFF to 0x00FFFFFF, whose complement is 0xFF000000.
    zero.Compute("a", 1, value);
    EXPECT_EQ(value, 0xFF000000u);
    EXPECT_TRUE(built.LoadTable("zero.tab"));
    // Build must replace the loaded zeros with the standard table again.
    built.Build();
    built.Compute("123456789", 9, value);
    EXPECT_EQ(value, 0xCBF43926u);
}

TEST(Crc32, RefusesAShortOrMissingTableFile)
{
    ScopedTempDir dir;
    // 1000 bytes is 24 short of a full table.
    WriteFileText("short.tab", std::string(1000, 'x'));
    const char* names[] = {"short.tab", "missing.tab"};
    for (const char* name : names) {
        try {
            veyCrc32 crc(name);
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Failed reading data file.") << name;
        }
        veyCrc32 crc;
        EXPECT_FALSE(crc.LoadTable(name));
        // A refused file leaves the table as it was.
        DWORD value = 0;
        crc.Compute("123456789", 9, value);
        EXPECT_EQ(value, 0xCBF43926u);
    }
}
