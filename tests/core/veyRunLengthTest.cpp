/*
 * Checks a run-length coder in memory and on files. A run of three or more equal bytes is stored
 * as 0xFF, the byte and a count; 0xFF itself is stored that way at any length, and other bytes
 * stand for themselves. Packed data goes through both the real decoder and ReferenceUnpack, so
 * matching mistakes in packer and unpacker cannot cancel out. The file tests work with relative
 * names inside a temporary directory.
 */
#include "vey/core/veyRunLength.h"

#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

std::vector<BYTE> Bytes(const std::string& text)
{
    return std::vector<BYTE>(text.begin(), text.end());
}

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// The decoder as the stored format defines it, written out on its own.
std::vector<BYTE> ReferenceUnpack(const std::vector<BYTE>& packed)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i < packed.size();) {
        if (packed[i] != 0xFF) {
            out.push_back(packed[i++]);
        } else if (i + 2 < packed.size()) {
            // The count is the third byte and the value the second, so FF 'a' 03 appends three
            // a's. A marker with fewer than two bytes after it ends the decoding.
            out.insert(out.end(), packed[i + 2], packed[i + 1]);
            i += 3;
        } else {
            break;
        }
    }
    return out;
}

} // namespace

TEST(RunLength, PacksRunsAndEscapesTheMarker)
{
    const std::string ff = "\xFF";
    // Literals are split after hex escapes because an escape swallows every hex digit that
    // follows: "\xFFa" would be a single, oversized escape. Counts stop at 255, so 300 z's become
    // runs of 255 and 45 (0x2D), while 257 leave two literal z's. Two leftover 0xFF bytes still
    // need a marker.
    struct Case {
        std::string input;
        std::string packed;
    } cases[] = {
        {"aaab", "\xFF" "a\x03" "b"},
        {"abcd", "abcd"},
        {"aabc", "aabc"}, // a run of two stays literal
        {Repeat('z', 300), "\xFF" "z\xFF" "\xFF" "z\x2D"},
        {Repeat('z', 255), "\xFF" "z\xFF"},
        {Repeat('z', 257), "\xFF" "z\xFF" "zz"},
        {"a" + ff + "b", "a\xFF\xFF\x01" "b"},
        {ff + ff + "ab", "\xFF\xFF\x02" "ab"},
        {Repeat('\xFF', 3), "\xFF\xFF\x03"},
        {Repeat('\xFF', 257), "\xFF\xFF\xFF" "\xFF\xFF\x02"},
        {std::string("\0\0\0\0", 4), std::string("\xFF\0\x04", 3)},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> input = Bytes(c.input);
        std::vector<BYTE> packed = RLEPack(input.data(), input.size());
        EXPECT_EQ(packed, Bytes(c.packed)) << c.input.size();
        // The size functions must agree with the real output, so that a buffer can be sized before
        // coding.
        EXPECT_EQ(RLEPackedSize(input.data(), input.size()), c.packed.size());
        EXPECT_EQ(RLEUnpack(packed.data(), packed.size()), input) << c.input.size();
        EXPECT_EQ(RLEUnpackedSize(packed.data(), packed.size()), input.size());
        EXPECT_EQ(ReferenceUnpack(packed), input);
    }
}

TEST(RunLength, RoundTripsAnyBytes)
{
    // A fixed seed makes every run test the same inputs.
    std::mt19937 draw(7);
    for (int round = 0; round < 50; ++round) {
        // At least three bytes, because shorter inputs are not packed and give an empty result.
        std::vector<BYTE> input(3 + draw() % 2000);
        // Few distinct values, so that runs, 0xFF bytes and runs of 0xFF all occur.
        const BYTE palette[] = {0xFF, 0x00, 'a', 0xFE};
        // A third of the bytes copy their predecessor on purpose, and palette draws add further
        // repeats by chance.
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (i > 0 && draw() % 3 == 0) ? input[i - 1] : palette[draw() % 4];
        std::vector<BYTE> packed = RLEPack(input.data(), input.size());
        EXPECT_EQ(packed.size(), RLEPackedSize(input.data(), input.size()));
        EXPECT_EQ(ReferenceUnpack(packed), input) << round;
        EXPECT_EQ(RLEUnpack(packed.data(), packed.size()), input) << round;
    }
}

TEST(RunLength, LeavesShortInputsAndEndsAtACutRun)
{
    const BYTE two[] = {'a', 0xFF};
    // Below three bytes the memory functions return nothing in either direction, so an empty
    // result does not mean empty input.
    EXPECT_TRUE(RLEPack(two, 2).empty());
    EXPECT_EQ(RLEPackedSize(two, 2), 0u);
    EXPECT_TRUE(RLEUnpack(two, 2).empty());
    EXPECT_EQ(RLEUnpackedSize(two, 2), 0u);
    EXPECT_TRUE(RLEPack(nullptr, 10).empty());

    const BYTE cut[] = {'a', 'b', 0xFF, 'c'};
    // The run that lacks its count is dropped, and what was decoded before it is kept.
    EXPECT_EQ(RLEUnpack(cut, 4), Bytes("ab"));
    EXPECT_EQ(RLEUnpackedSize(cut, 4), 2u);
    const BYTE empty[] = {'a', 0xFF, 'x', 0x00, 'b'};
    // A count of zero is a valid run that adds nothing; decoding goes on with 'b'.
    EXPECT_EQ(RLEUnpack(empty, 5), Bytes("ab"));
}

TEST(RunLengthFile, ReplacesTheFileWhole)
{
    ScopedTempDir dir;
    const std::string original = "header" + Repeat('\0', 100) + "\xFF" + Repeat('\xFF', 10) + "tail";
    WriteFileText("data.bin", original);
    // The name differs from the file's in case only, and the existing file must be the one
    // rewritten.
    ASSERT_TRUE(RLEPackFile("DATA.bin"));
    std::vector<BYTE> input = Bytes(original);
    EXPECT_EQ(Bytes(ReadFileText("data.bin")), RLEPack(input.data(), input.size()));
    ASSERT_TRUE(RLEUnpackFile("data.bin"));
    EXPECT_EQ(ReadFileText("data.bin"), original);

    WriteFileText("short.bin", "\xFF");
    // A file too short to pack counts as success and keeps its bytes.
    EXPECT_TRUE(RLEPackFile("short.bin"));
    EXPECT_EQ(ReadFileText("short.bin"), "\xFF");
    EXPECT_TRUE(RLEUnpackFile("short.bin"));
    EXPECT_EQ(ReadFileText("short.bin"), "\xFF");
    EXPECT_FALSE(RLEPackFile("missing.bin"));
    EXPECT_FALSE(RLEUnpackFile("missing.bin"));
    EXPECT_FALSE(std::filesystem::exists("missing.bin"));

    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        (void)entry;
        ++entries;
    }
    // Only data.bin and short.bin may remain: no temporary file, and no second file named
    // DATA.bin.
    EXPECT_EQ(entries, 2u);
}

TEST(RunLengthFile, CodesOneFileIntoAnother)
{
    ScopedTempDir dir;
    const std::string original = Repeat('q', 40) + "\xFF" + "xy";
    WriteFileText("plain.bin", original);
    ASSERT_TRUE(RLEPackFile("plain.bin", "packed.bin"));
    EXPECT_EQ(ReadFileText("packed.bin"), "\xFF" "q\x28" "\xFF\xFF\x01" "xy");
    ASSERT_TRUE(RLEUnpackFile("packed.bin", "restored.bin"));
    EXPECT_EQ(ReadFileText("restored.bin"), original);
    EXPECT_EQ(ReadFileText("plain.bin"), original);

    // Short files are coded too, and one file may be both ends.
    WriteFileText("one.bin", "\xFF");
    // With the same file at both ends, the source must be read in full before the target is
    // written. Unlike the one-name form, this one does code a single byte.
    ASSERT_TRUE(RLEPackFile("one.bin", "one.bin"));
    EXPECT_EQ(ReadFileText("one.bin"), "\xFF\xFF\x01");
    ASSERT_TRUE(RLEUnpackFile("one.bin", "one.bin"));
    EXPECT_EQ(ReadFileText("one.bin"), "\xFF");

    EXPECT_FALSE(RLEPackFile("missing.bin", "out.bin"));
    EXPECT_FALSE(RLEPackFile("plain.bin", "no/such/folder/out.bin"));
    EXPECT_FALSE(RLEUnpackFile("plain.bin", nullptr));
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(std::filesystem::exists("out.bin"));
}
