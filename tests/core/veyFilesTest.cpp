/*
 * Checks that whole files can be read, measured and replaced by names whose letter case and
 * slashes differ from those on disk. Each test lays out its files by relative name while a
 * ScopedTempDir is alive, makes the call and compares the outcome through ReadFileText or
 * std::filesystem. Failing calls are also checked for what they leave in the size argument or the
 * folder.
 */
#include "vey/core/veyFiles.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace VEY;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so sorting makes the comparison repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ReadWholeFile, ReadsByTheSystemsNames)
{
    ScopedTempDir dir;
    fs::create_directory("Base");
    // The length 5 keeps the zero byte and what follows it; without it the string would end after
    // "a".
    WriteFileText("Base/Data.bin", std::string("a\0b\r\n", 5));
    WriteFileText("empty", "");

    DWORD size = 99;
    auto data = ReadWholeFile("base\\data.BIN", size);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(std::string((const char*)data.get(), size), std::string("a\0b\r\n", 5));

    data = ReadWholeFile("empty", size);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);

    for (const char* name : {"missing", "Base", (const char*)nullptr}) {
        // Starting from 99 shows that a failing call sets the size to 0 itself.
        size = 99;
        EXPECT_EQ(ReadWholeFile(name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ(size, 0u);
    }
}

TEST(GetFileSize, SizeOrAllOnes)
{
    ScopedTempDir dir;
    WriteFileText("Scores.dat", "12345");
    fs::create_directory("folder");
    EXPECT_EQ(GetFileSize("scores.DAT"), 5u);
    EXPECT_EQ(GetFileSize("missing"), 0xFFFFFFFFu);
    EXPECT_EQ(GetFileSize("folder"), 0xFFFFFFFFu);
    EXPECT_EQ(GetFileSize(nullptr), 0xFFFFFFFFu);
}

TEST(WriteWholeFile, ReplacesTheFileWholeAndLeavesNothingBehind)
{
    ScopedTempDir dir;
    fs::create_directory("Save");
    WriteFileText("Save/Scores.dat", "old contents");
    // A newly created file would not get mode 0750 by default, so finding it later shows that it
    // was carried over.
    fs::permissions("Save/Scores.dat", fs::perms(0750), fs::perm_options::replace);

    const char bytes[] = {'n', 'e', 'w', '\0', '!'};
    ASSERT_TRUE(WriteWholeFile("save\\scores.dat", bytes, sizeof(bytes)));
    EXPECT_EQ(ReadFileText("Save/Scores.dat"), std::string(bytes, sizeof(bytes)));
    EXPECT_EQ(fs::status("Save/Scores.dat").permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(FilesIn("Save"), std::vector<std::string>{"Scores.dat"});

    ASSERT_TRUE(WriteWholeFile("Save/empty.bin", nullptr, 0));
    EXPECT_EQ(ReadFileText("Save/empty.bin"), "");

    ASSERT_TRUE(WriteTextFile("Save/pair.txt", "first", "second"));
    EXPECT_EQ(ReadFileText("Save/pair.txt"), "first\nsecond");
}

TEST(WriteWholeFile, FailsWithoutTouchingWhatIsThere)
{
    ScopedTempDir dir;
    fs::create_directory("folder");
    WriteFileText("folder/inside", "kept");
    EXPECT_FALSE(WriteWholeFile("folder", "x", 1));
    EXPECT_EQ(ReadFileText("folder/inside"), "kept");
    EXPECT_FALSE(WriteWholeFile("missing/file", "x", 1));
    EXPECT_FALSE(WriteWholeFile(nullptr, "x", 1));
    // Null data with size 3 is refused, whereas null with size 0 makes an empty file.
    EXPECT_FALSE(WriteWholeFile("null-data", nullptr, 3));
    EXPECT_EQ(FilesIn("."), std::vector<std::string>{"folder"});
}
