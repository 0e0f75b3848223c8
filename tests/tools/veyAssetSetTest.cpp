// The generated set as a whole: every name the game asks for is there, stored in lower
// case, and a second run of the generator makes the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "tests/support/veyTestSupport.h"
#include "tests/tools/assetTestFiles.h"

using namespace AssetTest;
using VEY::Test::ReadFileBytes;
using VEY::Test::ReadFileText;

namespace {

// The files the game's set-up, engine start-up and GUI name, as they name them.
const char* const kRequested[] = {
    "./base/gameover.sfx", "./base/bite1.sfx", "./base/bite2.sfx", "./base/on.sfx", "./base/off.sfx",
    "./base/ocean.sfx", "./base/wave.sfx", "./base/start.sfx", "./base/school.sfx", "./base/bubble1.sfx",
    "./base/bubble2.sfx", "./base/bubble3.sfx", "./base/bubble4.sfx", "./base/away.sfx", "./base/levelup.sfx",
    "./base/combo1.sfx", "./base/combo2.sfx", "./base/combo3.sfx", "./base/combo4.sfx", "./base/prize.sfx",
    "./base/guiover.sfx", "./base/guidown.sfx",
    "./base/sand.tex", "./base/plane.tex", "./base/frenzy.tex", "./base/yes.tex", "./base/no.tex",
    "./base/arrowr.tex", "./base/arrowg.tex", "./base/arrowR.tex", "./base/arrowG.tex", "./base/indicator.tex",
    "./base/jellybonus.tex", "./base/sw1.tex", "./base/sw2.tex", "./base/sw3.tex", "./base/sw4.tex",
    "./base/sw5.tex", "./base/gulp.tex", "./base/crunch.tex", "./base/back.tex", "base/ff.tex",
    "base/levelup.tex", "base/bubble.tex", "./base/btn1-1.tex", "./base/btn1-2.tex", "./base/btn2-1.tex",
    "./base/btn2-2.tex", "./base/btn3-1.tex", "./base/btn3-2.tex", "./base/btn4-1.tex", "./base/btn4-2.tex",
    "./base/synch1.tex", "./base/synch2.tex", "./base/title.tex", "./base/gameover.tex", "base/console.tex",
    "base/gui.tex",
    "./base/chompie.x", "./base/fish.x", "./base/cuda.x", "./base/marlin.x", "./base/fisho.x", "./base/jelly.x",
};

// Takes its argument by value, so the caller's string stays as it was and the folded copy is
// returned.
std::string Lowered(std::string s)
{
    // std::tolower is undefined for negative values other than EOF, and plain char may be signed,
    // so each character passes through unsigned char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reduces a requested path to the name it should have on disk: "./base/arrowR.tex" becomes
// "arrowr.tex". Without a slash, rfind gives npos, npos + 1 wraps to 0, and the whole string is
// kept.
std::string FileName(const std::string& requested)
{
    return Lowered(requested.substr(requested.rfind('/') + 1));
}

} // namespace

TEST(AssetSet, EveryRequestedFileExistsInLowerCase)
{
    // std::binary_search below needs an ascending range, so this test relies on ListFolder
    // returning its names sorted.
    std::vector<std::string> present = ListFolder(BaseFolder());
    for (const char* requested : kRequested)
        EXPECT_TRUE(std::binary_search(present.begin(), present.end(), FileName(requested))) << requested;
    // The 32 caustic frames are numbered without padding, caust0.tga to caust31.tga.
    for (int frame = 0; frame < 32; ++frame) {
        std::string name = "caust" + std::to_string(frame) + ".tga";
        EXPECT_TRUE(std::binary_search(present.begin(), present.end(), name)) << name;
    }
    // This covers the whole folder, including files that kRequested does not name.
    for (const std::string& name : present)
        EXPECT_EQ(name, Lowered(name));
}

TEST(AssetSet, SecondRunMakesTheSameBytes)
{
    VEY::Test::ScopedTempDir scratch;
    std::string folder = scratch.Path() + "/base";
    // Both paths are quoted so that spaces in them survive the shell. Only standard output is
    // discarded, so error messages still show. The test does not create the base folder itself.
    std::string command = std::string("\"") + VEY_ASSETGEN_PROGRAM + "\" \"" + folder + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> again = ListFolder(folder);
    std::vector<std::string> built = ListFolder(BaseFolder());
    // The name lists must match before contents are compared, since the loop opens each built name
    // in both folders.
    ASSERT_EQ(again, built);
    // The bytes are compared inside EXPECT_TRUE so that a mismatch reports the file's name instead
    // of printing two whole files.
    for (const std::string& name : built)
        EXPECT_TRUE(ReadFileBytes(folder + "/" + name) == ReadFileBytes(AssetPath(name))) << name;
}

TEST(AssetSet, GeneratorRefusesAFolderItCannotWrite)
{
    VEY::Test::ScopedTempDir scratch;
    // The command looks for blocker under scratch.Path(), so this relative name has to land in
    // that folder for the test to mean anything.
    VEY::Test::WriteFileText("blocker", "a file where the folder should be");
    std::string command = std::string("\"") + VEY_ASSETGEN_PROGRAM + "\" \"" + scratch.Path() + "/blocker\" 2> /dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

// The installation's default configuration: the game's program, no run state (so the
// first start opens the configuration tool) and the deployment keys present but empty.
TEST(AssetSet, DefaultConfigurationStartsUnconfigured)
{
    std::string text = ReadFileText(std::string(VEY_SOURCE_FOLDER) + "/tools/vey.cfg.default");
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // Accepts CRLF line ends; a leftover carriage return would break the ']' test and end up
        // in the values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (line.find('=') != std::string::npos) {
            // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". A repeated key
            // keeps its last value.
            sections[section][line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    EXPECT_EQ(sections["VEY"]["EXE"], "chompa");
    // Uses count because operator[] would insert the key it is asked about.
    EXPECT_EQ(sections["VEY"].count("IsSetup"), 0u);
    for (const char* key :
         {"UpdateServer", "ScoreServer", "ScoreSite", "MakerSite", "HomePage", "UploadSecret", "ChecksumMask"}) {
        // Presence is asserted first: operator[] on a missing key yields an empty string, which
        // would pass the next check.
        ASSERT_EQ(sections["Deployment"].count(key), 1u) << key;
        EXPECT_EQ(sections["Deployment"][key], "") << key;
    }
}
