/*
 * Checks that file names written the Windows way, with backslashes and any letter case, reach the
 * right files on a case-sensitive disk, each test working with relative names inside its own
 * temporary folder.
 */
#include "platform/win32/windows.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

TEST(ResolveFileName, FindsWindowsStyleNamesInAnyCase)
{
    ScopedTempDir dir;
    mkdir("base", 0755);
    mkdir("base/textures", 0755);
    WriteFileText("base/textures/fish.tex", "x");

    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"base/textures/fish.tex", "base/textures/fish.tex"},
        {"base\\textures\\fish.tex", "base/textures/fish.tex"},
        {"./Base\\Textures\\Fish.TEX", "./base/textures/fish.tex"},
        {"BASE/TEXTURES/FISH.TEX", "base/textures/fish.tex"},
        // A new file in an existing folder keeps its own name.
        {"Base\\Textures\\New.tex", "base/textures/New.tex"},
        {"missing\\file.txt", "missing/file.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveFileName(c.given), c.expected) << c.given;

    EXPECT_TRUE(FileExists("BASE\\textures\\FISH.tex"));
    // A folder by that name exists, but a folder does not count as a file.
    EXPECT_FALSE(FileExists("base\\textures"));
    EXPECT_EQ(ResolveFileName(nullptr), "");
}

TEST(OpenFile, CreatesInTheMatchingFolder)
{
    ScopedTempDir dir;
    mkdir("Data", 0755);
    // The file is yet to be created, so only its folder can be matched: data has to become Data,
    // or the open fails.
    FILE* f = OpenFile(".\\data\\out.bin", "wb");
    ASSERT_NE(f, nullptr);
    fputs("ok", f);
    fclose(f);
    EXPECT_EQ(VEY::Test::ReadFileText("Data/out.bin"), "ok");
    EXPECT_EQ(OpenFile("nowhere\\x.bin", "rb"), nullptr);
}
