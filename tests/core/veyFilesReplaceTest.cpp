/*
 * Checks that WriteWholeFile replaces or creates a file in one piece, that refused writes leave
 * the folder as it was, and that ReadWholeFile returns the contents or an empty buffer.
 */
#include "vey/core/veyFiles.h"

#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace VEY;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

TEST(FileReplace, ReplacesOrCreatesWhole)
{
    ScopedTempDir dir;
    std::filesystem::create_directory("Data");
    WriteFileText("Data/old.bin", "old contents that are longer");
    const std::string fresh = "new";
    // The backslash and the different letter case must still lead to Data/old.bin. The shorter
    // text shows that no tail of the old contents remains.
    EXPECT_TRUE(WriteWholeFile("data\\OLD.bin", fresh.data(), (DWORD)fresh.size()));
    EXPECT_EQ(ReadFileText("Data/old.bin"), "new");
    // Null data is accepted only with length 0; the other test passes length 1 and expects a
    // refusal.
    EXPECT_TRUE(WriteWholeFile("Data/empty.bin", nullptr, 0));
    EXPECT_EQ(ReadFileText("Data/empty.bin"), "");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Data")) {
        (void)entry;
        ++entries;
    }
    // A leftover temporary file or a second file named OLD.bin would raise this count.
    EXPECT_EQ(entries, 2u);

    std::vector<BYTE> bytes;
    EXPECT_TRUE(ReadWholeFile("DATA/old.bin", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
}

TEST(FileReplace, FailsWithoutTouchingAnything)
{
    ScopedTempDir dir;
    const std::string text = "x";
    EXPECT_FALSE(WriteWholeFile("missing/folder/file.bin", text.data(), (DWORD)text.size()));
    EXPECT_FALSE(WriteWholeFile(nullptr, text.data(), (DWORD)text.size()));
    EXPECT_FALSE(WriteWholeFile("", text.data(), (DWORD)text.size()));
    EXPECT_FALSE(WriteWholeFile("file.bin", nullptr, 1));
    EXPECT_FALSE(std::filesystem::exists("file.bin"));
    // A folder of that name is not replaced by a file.
    std::filesystem::create_directory("folder");
    WriteFileText("folder/inside", "kept");
    EXPECT_FALSE(WriteWholeFile("folder", text.data(), (DWORD)text.size()));
    EXPECT_EQ(ReadFileText("folder/inside"), "kept");
    // Only "folder" may exist, so no failed write created a parent folder or left a partial file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);

    // Filled beforehand to prove that a failed read empties the buffer.
    std::vector<BYTE> bytes{1, 2};
    EXPECT_FALSE(ReadWholeFile("missing.bin", bytes));
    EXPECT_TRUE(bytes.empty());
}
