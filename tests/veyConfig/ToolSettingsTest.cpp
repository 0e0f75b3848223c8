/*
 * Pins down how ToolSettings travels to and from section VEY of an ini file. ReadToolSettings is
 * checked once with no file, for its defaults, and once with a full set of stored values;
 * WriteToolSettings is checked for the exact text it leaves and for the keys it must leave alone.
 * Each test creates its ScopedTempDir before it touches vey.cfg, because the config is opened by a
 * relative path and must start from that folder's contents.
 */
#include "vey/veyConfig/ToolSettings.h"
#include "tests/support/veyTestSupport.h"
#include "vey/core/veyIniFile.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace VEY;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

// The keys of section VEY in the order the file holds them.
std::vector<std::string> KeysInFile(const std::string& text)
{
    std::vector<std::string> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The section header has no equals sign, so it drops out here; a key ends at the first
        // equals sign, whatever its value holds.
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            keys.push_back(line.substr(0, equals));
    }
    return keys;
}

} // namespace

TEST(ToolSettings, WithoutAFileEveryKeyReadsTheToolsDefault)
{
    ScopedTempDir folder;
    veyIniFile config("./vey.cfg");
    // The second argument is what ResIndex falls back to, so the 3 expected below comes from this
    // call and is no fixed default.
    ToolSettings s = ReadToolSettings(config, 3);
    EXPECT_TRUE(s.fullScreen);
    EXPECT_EQ(s.resIndex, 3);
    EXPECT_EQ(s.filtIndex, 2);
    EXPECT_EQ(s.formIndex, 0);
    EXPECT_EQ(s.adapIndex, 0);
    EXPECT_EQ(s.devIndex, 0);
    EXPECT_EQ(s.connection, 0);
    EXPECT_EQ(s.mVol, 75);
    EXPECT_EQ(s.sVol, 100);
    EXPECT_EQ(s.channels, 32);
    EXPECT_TRUE(s.music);
    EXPECT_TRUE(s.sound);
    EXPECT_FALSE(s.hwSound);
    EXPECT_FALSE(s.showFPS);
    EXPECT_FALSE(s.hasPure);
    EXPECT_FALSE(s.useAA);
    EXPECT_FALSE(s.vsync);
}

TEST(ToolSettings, StoredValuesAreReadBack)
{
    ScopedTempDir folder;
    // Each stored value differs from the default expected in the test above, so a key that is not
    // read, or is read under a wrong name, fails its own line.
    WriteFileText("vey.cfg", "[VEY]\nFullScreen=0\nResIndex=5\nFiltIndex=1\nFormIndex=2\nAdapIndex=1\nDevIndex=1\n"
                             "Connection=4\nMVol=10\nSVol=20\nChannels=64\nMusic=0\nSound=0\nHWSound=1\nShowFPS=1\n"
                             "HasPure=1\nUseAA=1\nVSync=1\n");
    veyIniFile config("./vey.cfg");
    ToolSettings s = ReadToolSettings(config, 3);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_EQ(s.resIndex, 5);
    EXPECT_EQ(s.filtIndex, 1);
    EXPECT_EQ(s.formIndex, 2);
    EXPECT_EQ(s.adapIndex, 1);
    EXPECT_EQ(s.devIndex, 1);
    EXPECT_EQ(s.connection, 4);
    EXPECT_EQ(s.mVol, 10);
    EXPECT_EQ(s.sVol, 20);
    EXPECT_EQ(s.channels, 64);
    EXPECT_FALSE(s.music);
    EXPECT_FALSE(s.sound);
    EXPECT_TRUE(s.hwSound);
    EXPECT_TRUE(s.showFPS);
    EXPECT_TRUE(s.hasPure);
    EXPECT_TRUE(s.useAA);
    EXPECT_TRUE(s.vsync);
}

TEST(ToolSettings, WritesEveryKeyInItsOrderAsDecimalText)
{
    ScopedTempDir folder;
    veyIniFile config("./vey.cfg");
    ToolSettings s;
    s.mVol = 40;
    s.sVol = 90;
    s.channels = 12;
    s.adapter = 1;
    s.device = 2;
    s.format = 22;
    s.backBuffer = 21;
    s.useAA = true;
    s.hasAntiAlias = true;
    // These members must come out as Samples 4, Quality1 2 and Quality2 4, so the keys do not
    // simply follow the order of the members.
    s.antiAlias = {2, 4, 4};
    s.aaIndex = 1;
    // Negative numbers have to survive as signed text, hence -1 for both resolution keys.
    s.resolution = -1;
    s.resIndex = -1;
    s.formIndex = 1;
    s.devIndex = 1;
    s.adapIndex = 1;
    s.dxtn = 5;
    s.filter = 3;
    s.filtIndex = 0;
    s.connection = 5;
    ASSERT_TRUE(WriteToolSettings(config, s));
    std::string text = ReadFileText("vey.cfg");
    // IsSetup is expected as 1 although no field is set for it above.
    std::vector<std::string> order{"MVol",     "SVol",      "Channels",  "Adapter",  "Device",   "Format",
                                   "BackBuffer", "UseAA",   "VSync",     "Music",    "Sound",    "HWSound",
                                   "Samples",  "Quality1",  "Quality2",  "AAIndex",  "FullScreen", "ShowFPS",
                                   "Resolution", "ResIndex", "FormIndex", "DevIndex", "AdapIndex", "IsSetup",
                                   "HasPure",  "DXTN",      "Filter",    "FiltIndex", "Connection"};
    // Comparing whole lists catches a missing, extra or repeated key as well as a wrong order.
    EXPECT_EQ(KeysInFile(text), order);
    struct Expect {
        const char* key;
        const char* value;
    } values[] = {{"MVol", "40"},      {"SVol", "90"},      {"Channels", "12"},  {"Adapter", "1"},
                  {"Device", "2"},     {"Format", "22"},    {"BackBuffer", "21"}, {"UseAA", "1"},
                  {"VSync", "0"},      {"Music", "1"},      {"Sound", "1"},      {"HWSound", "0"},
                  {"Samples", "4"},    {"Quality1", "2"},   {"Quality2", "4"},   {"AAIndex", "1"},
                  {"FullScreen", "1"}, {"ShowFPS", "0"},    {"Resolution", "-1"}, {"ResIndex", "-1"},
                  {"FormIndex", "1"},  {"DevIndex", "1"},   {"AdapIndex", "1"},  {"IsSetup", "1"},
                  {"HasPure", "0"},    {"DXTN", "5"},       {"Filter", "3"},     {"FiltIndex", "0"},
                  {"Connection", "5"}};
    // The newline closes each pattern, so Channels=12 cannot be satisfied by Channels=120.
    for (const Expect& e : values)
        EXPECT_NE(text.find(std::string(e.key) + "=" + e.value + "\n"), std::string::npos) << e.key;
}

TEST(ToolSettings, WithoutAnAntiAliasingModeItsKeysKeepTheirValues)
{
    ScopedTempDir folder;
    WriteFileText("vey.cfg", "[VEY]\nSamples=4\nQuality1=3\nQuality2=2\nAAIndex=7\n");
    veyIniFile config("./vey.cfg");
    // Both entries end in zero, and the second has its other members set, so a zero there must be
    // enough to count as no mode. The config is shared by the two rounds, so damage done in the
    // first would also show in the second.
    for (AntiAliasEntry entry : {AntiAliasEntry{0, 0, 0}, AntiAliasEntry{5, 5, 0}}) {
        ToolSettings s;
        s.hasAntiAlias = true;
        s.antiAlias = entry;
        s.aaIndex = 0;
        ASSERT_TRUE(WriteToolSettings(config, s));
        // The fallback of 0 differs from each seeded value, so a key that was dropped fails just
        // like one that was overwritten.
        EXPECT_EQ(config.GetInt("VEY", "Samples", 0), 4);
        EXPECT_EQ(config.GetInt("VEY", "Quality1", 0), 3);
        EXPECT_EQ(config.GetInt("VEY", "Quality2", 0), 2);
        EXPECT_EQ(config.GetInt("VEY", "AAIndex", 0), 7);
    }
}
