/*
 * Checks the table of configuration keys through real ini files in a temporary directory. A key
 * carries its section, name and default, so reading needs only the key. The first test reads
 * defaults from an empty file; the second writes through one reader and reads through another,
 * which works only if they reach the same file and name the same entries.
 */
#include "vey/core/veyConfigKeys.h"

#include "vey/core/veyIniFile.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace VEY;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

TEST(ConfigKeys, EachProgramGetsItsOwnDefaultsFromAnEmptyFile)
{
    ScopedTempDir dir;
    WriteFileText("vey.cfg", "");
    veyIniFile ini(kConfigFileName);
    namespace Game = ConfigKeys::Game;
    namespace Tool = ConfigKeys::Tool;

    EXPECT_EQ(ini.GetInt(Game::Resolution), -1);
    EXPECT_FALSE(ini.GetBool(Game::FullScreen));
    // Both programs have a full-screen key, but with opposite defaults.
    EXPECT_TRUE(ini.GetBool(Tool::FullScreen));
    EXPECT_EQ(ini.GetInt(Game::Device), 1);
    EXPECT_EQ(ini.GetInt(Game::IsSetup), kRunStateUnconfigured);
    EXPECT_FLOAT_EQ(ini.GetFloat(Game::GUI), 5.0f);
    EXPECT_EQ(ini.GetInt(Tool::FiltIndex), 2);
    EXPECT_EQ(ini.GetInt(Tool::MVol), 75);
    EXPECT_EQ(ini.GetInt(Tool::SVol), 100);
    EXPECT_TRUE(ini.GetBool(ConfigKeys::Chompa::CheckForUpdate));
    EXPECT_EQ(ini.GetInt(ConfigKeys::Chompa::AutoUploadThreshold), 15000);

    // The old text shows that GetString replaces its target even when it returns false.
    std::string exe = "stale";
    EXPECT_FALSE(ini.GetString(exe, ConfigKeys::Updater::EXE));
    EXPECT_EQ(exe, "");
    std::string name;
    EXPECT_TRUE(ini.GetString(name, ConfigKeys::Chompa::Name));
    EXPECT_EQ(name, "Chompa");
}

TEST(ConfigKeys, ProgramsShareWhatTheOthersWrite)
{
    ScopedTempDir dir;
    veyIniFile tool(kConfigFileName);
    veyIniFile game("./VEY.cfg");
    // This equals the default, so only the file text compared at the end proves that it was
    // stored.
    ASSERT_NE(tool.WriteInt(ConfigKeys::Tool::Resolution, -1), 0);
    ASSERT_NE(tool.WriteInt(ConfigKeys::Tool::IsSetup, kRunStateOk), 0);
    ASSERT_NE(tool.WriteBool(ConfigKeys::Tool::VSync, true), 0);
    ASSERT_NE(game.WriteInt(ConfigKeys::Chompa::KeyLeft, 16), 0);

    EXPECT_EQ(game.GetInt(ConfigKeys::Game::Resolution), -1);
    EXPECT_EQ(game.GetInt(ConfigKeys::Game::IsSetup), kRunStateOk);
    // Written as a bool and read as an int, so true must be stored as 1.
    EXPECT_EQ(game.GetInt(ConfigKeys::Game::VSync), 1);
    EXPECT_EQ(tool.GetInt(ConfigKeys::Chompa::KeyLeft), 16);
    // Entries keep the order in which they were written, with a blank line between sections.
    EXPECT_EQ(VEY::Test::ReadFileText("vey.cfg"), "[VEY]\nResolution=-1\nIsSetup=1\nVSync=1\n\n[Chompa]\nKeyLeft=16\n");
}
