/*
 * Checks the functions that turn raw Direct3D answers into the lists and report texts of the
 * configuration tool. Table-driven cases feed them literal modes, texts and caps, so no interface
 * or device is created here. The anti-aliasing test puts a small fake behind the query callback,
 * which answers from a map and remembers the surface formats it was asked about. The caps tests
 * start from a zeroed structure and set just the fields under test, then compare the report lines
 * in order as well as its flags.
 */
#include "vey/veyConfig/DeviceLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace VEY;

// Rows are compared by position, so reordering the table fails here even when the same five pairs
// are still in it.
TEST(DeviceLists, FormatTableKeepsTheDocumentedFormatNumbers)
{
    // X8R8G8B8 22, A8R8G8B8 21, R5G6B5 23, X1R5G5B5 24, A1R5G5B5 25: the numbers vey.cfg keeps.
    struct Row {
        int adapter, backBuffer;
        const char* label;
    } expected[] = {{22, 22, "32-bit X8, X8"}, {22, 21, "32-bit X8, A8"}, {24, 24, "16-bit X1, X1"},
                    {24, 25, "16-bit X1, A1"}, {23, 23, "16-bit"}};
    std::vector<DisplayFormatEntry> table = BuildFormatTable();
    // The size must stop the test when it differs, because the loop runs over the built table and
    // would read past the end of the expected rows if that table were longer.
    ASSERT_EQ(table.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ((int)table[i].adapterFormat, expected[i].adapter) << i;
        EXPECT_EQ((int)table[i].backBufferFormat, expected[i].backBuffer) << i;
        EXPECT_STREQ(table[i].label, expected[i].label) << i;
    }
}

// A mode is listed when its size is one of the accepted ones, its rate is at least 60 and its
// format equals the one asked for. The refused rows mostly break one condition each: 800x600 at 59
// fails on rate alone, 1152x864 at 85 on size alone, and 1024x768 at 60 in R5G6B5 on format alone.
TEST(DeviceLists, ListsOnlyTheGameSizesAtSixtyHertzOrMore)
{
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8;
    struct Case {
        D3DDISPLAYMODE mode;
        bool listed;
    } cases[] = {
        {{800, 600, 60, x8}, true},      {{800, 600, 59, x8}, false},     {{1024, 768, 70, x8}, true},
        {{1280, 1024, 75, x8}, true},    {{1152, 864, 85, x8}, false},    {{1280, 960, 85, x8}, false},
        {{1600, 1200, 60, x8}, true},    {{2048, 1536, 60, x8}, true},    {{1920, 1080, 60, x8}, false},
        {{640, 480, 60, x8}, false},     {{1024, 768, 60, D3DFMT_R5G6B5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsListedMode(c.mode, x8), c.listed) << ModeText(c.mode);
    EXPECT_EQ(ModeText({1024, 768, 85, x8}), "1024x768@85hz");
}

// The result is an index into the given texts, and rate ranks above list position: with 1024x768
// at 60 in place 1 and at 85 in place 2, the answer is 2. A rate of 70 is not among the preferred
// ones, so a list with 1024x768 at 70 and no 800x600 falls back to 0. An empty list gives 0 too,
// so a caller must check for emptiness before using the index.
TEST(DeviceLists, PrefersTenTwentyFourThenEightHundredAtTheBestRate)
{
    struct Case {
        std::vector<std::string> texts;
        int preferred;
    } cases[] = {
        {{"800x600@60hz", "1024x768@60hz", "1024x768@85hz"}, 2},
        {{"800x600@85hz", "1024x768@75hz", "1024x768@60hz"}, 1},
        // 1024 x 768 only at 70 Hz: the first 800 x 600 entry at 85, 75 or 60 Hz.
        {{"800x600@60hz", "800x600@75hz", "1024x768@70hz"}, 1},
        {{"1024x768@70hz", "1280x1024@60hz"}, 0},
        {{}, 0},
        {{"1280X1024@60HZ", "1024X768@60HZ"}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreferredResolution(c.texts), c.preferred) << (c.texts.empty() ? "empty" : c.texts[0]);
}

// The entry has to begin with the searched text, not the other way round. "1024X768" therefore
// finds the first of two matching entries, while "1024x768@85hzz" is longer than the entry it
// resembles and gives -1.
TEST(DeviceLists, FindsTheFirstEntryByCaseInsensitivePrefix)
{
    std::vector<std::string> texts{"800x600@60hz", "1024x768@60hz", "1024x768@85hz"};
    EXPECT_EQ(FindPrefixNoCase(texts, "1024X768"), 1);
    EXPECT_EQ(FindPrefixNoCase(texts, "1024x768@85hz"), 2);
    EXPECT_EQ(FindPrefixNoCase(texts, "1280x1024@60hz"), -1);
    EXPECT_EQ(FindPrefixNoCase(texts, "1024x768@85hzz"), -1);
}

namespace {

// Stands in for the device's multisample check. Each query is noted in a list, so a test can
// verify which surface formats were used and not just what came out.
struct Levels {
    std::map<std::pair<int, D3DFORMAT>, DWORD> levels;
    std::vector<D3DFORMAT> asked;
    MultiSampleQuery Query()
    {
        // The callback captures this object by pointer, so the object must stay alive and in place
        // for as long as the callback is used.
        return [this](D3DMULTISAMPLE_TYPE type, D3DFORMAT surface, DWORD& count) {
            asked.push_back(surface);
            auto found = levels.find({(int)type, surface});
            // A missing pair is refused with a count of 0, while a stored 0 is accepted with a
            // count of 0. The cases need both, since a type that is accepted without levels must
            // not be offered either.
            count = found == levels.end() ? 0 : found->second;
            return found != levels.end();
        };
    }
};

} // namespace

// The smaller of the two level counts decides. With 2 levels for depth and 4 for the back buffer,
// type 1 yields two choices, "1X" and "2X". Types 2 and 4 yield one choice each however many
// levels they have, and type 8 is dropped because the back buffer has no entry for it.
TEST(DeviceLists, OffersOnlyQualitiesBothSurfacesHave)
{
    const D3DFORMAT depth = D3DFMT_D24X8, back = D3DFMT_X8R8G8B8;
    struct Case {
        const char* name;
        std::map<std::pair<int, D3DFORMAT>, DWORD> levels;
        std::vector<std::string> texts;
        std::vector<AntiAliasEntry> entries;
    } cases[] = {
        {"none offered", {}, {}, {}},
        {"non-maskable, depth has fewer",
         {{{1, depth}, 2}, {{1, back}, 4}},
         {"1X NonMasking", "2X NonMasking"},
         {{1, 1, 1}, {2, 2, 1}}},
        {"non-maskable, back buffer has fewer", {{{1, depth}, 3}, {{1, back}, 1}}, {"1X NonMasking"}, {{1, 1, 1}}},
        {"no depth levels", {{{1, depth}, 0}, {{1, back}, 3}}, {}, {}},
        {"sample types",
         {{{2, depth}, 1}, {{2, back}, 1}, {{4, depth}, 4}, {{4, back}, 2}, {{8, depth}, 1}},
         {"2 Samples", "4 Samples"},
         {{1, 1, 2}, {2, 2, 4}}},
        {"a type without levels", {{{6, depth}, 0}, {{6, back}, 2}}, {}, {}},
    };
    for (Case& c : cases) {
        // A fresh fake for each case keeps the recorded formats of one case out of the check of
        // the next.
        Levels fake;
        fake.levels = c.levels;
        std::vector<AntiAliasChoice> choices = BuildAntiAliasChoices(fake.Query(), depth, back);
        ASSERT_EQ(choices.size(), c.texts.size()) << c.name;
        for (size_t i = 0; i < choices.size(); ++i) {
            EXPECT_EQ(choices[i].text, c.texts[i]) << c.name;
            EXPECT_EQ(choices[i].entry.first, c.entries[i].first) << c.name << " " << i;
            EXPECT_EQ(choices[i].entry.second, c.entries[i].second) << c.name << " " << i;
            EXPECT_EQ(choices[i].entry.type, c.entries[i].type) << c.name << " " << i;
        }
        // Asked with the device's own depth format, never another.
        for (D3DFORMAT asked : fake.asked)
            EXPECT_TRUE(asked == depth || asked == back) << c.name;
    }

    // Both surfaces would be granted 4 levels here, so an empty result can only come from the
    // unknown depth format itself.
    Levels any;
    any.levels = {{{2, D3DFMT_UNKNOWN}, 4}, {{2, back}, 4}};
    EXPECT_TRUE(BuildAntiAliasChoices(any.Query(), D3DFMT_UNKNOWN, back).empty());
}

namespace {

// Clears every field and capability bit, so a caps test depends on nothing but the fields it sets
// afterwards.
D3DCAPS9 ZeroCaps()
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    return caps;
}

} // namespace

// Zeroed caps still report non-square textures as supported, because the bit behind that line
// states a restriction and a clear bit means there is none. The verdict fails on the point size of
// 0. Optional features such as cube mapping get no line when absent.
TEST(DeviceLists, CapsReportOfAFailedReadMissesTheRequirements)
{
    CapsReport report = BuildCapsReport(ZeroCaps());
    std::vector<std::string> expected{"Maximum Active Lights: 0",
                                      "Maximum Point Vertex size:  0.00",
                                      "Device does not support point sprites!",
                                      "Maximum Texture Size: 0x0",
                                      "Maximum Primatives in one call: 0",
                                      "Device supports non-square textures.",
                                      "Device doesn't support Hardware TNL.",
                                      "Device doesn't support hardware acceleration.",
                                      "This device is missing one or more required features."};
    EXPECT_EQ(report.lines, expected);
    EXPECT_FALSE(report.meetsRequirements);
    EXPECT_FALSE(report.pureDevice);
}

// The point size limit is strict: 1.0 fails and 1.5 passes. The square-only bit fails the device
// even with a point size of 64. The verdict is the last line of the report, whatever lines come
// before it.
TEST(DeviceLists, RequirementsArePointSpritesAboveOnePixelAndNonSquareTextures)
{
    struct Case {
        float pointSize;
        DWORD textureCaps;
        bool meets;
    } cases[] = {
        {64.0f, 0, true},
        {1.5f, D3DPTEXTURECAPS_MIPMAP, true},
        {1.0f, 0, false},
        {64.0f, D3DPTEXTURECAPS_SQUAREONLY, false},
        {0.5f, D3DPTEXTURECAPS_SQUAREONLY, false},
    };
    for (const Case& c : cases) {
        D3DCAPS9 caps = ZeroCaps();
        caps.MaxPointSize = c.pointSize;
        caps.TextureCaps = c.textureCaps;
        CapsReport report = BuildCapsReport(caps);
        EXPECT_EQ(report.meetsRequirements, c.meets) << c.pointSize << " " << c.textureCaps;
        EXPECT_EQ(report.lines.back(), c.meets ? "This device meets all requirements."
                                               : "This device is missing one or more required features.");
    }
}

TEST(DeviceLists, CapsReportNamesEachCapabilityInOrder)
{
    D3DCAPS9 caps = ZeroCaps();
    // All bits set is reported as "Unlimited" and not as a number.
    caps.MaxActiveLights = 0xFFFFFFFFu;
    caps.MaxPointSize = 64.0f;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 2048;
    caps.MaxPrimitiveCount = 1048575;
    caps.TextureCaps = D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PERSPECTIVE;
    // Rasterization is set without hardware transform and lighting, so the two lines must differ.
    // The device still meets the requirements, which shows that hardware TNL is not one of them.
    caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TWEENING | D3DVTXPCAPS_DIRECTIONALLIGHTS;
    CapsReport report = BuildCapsReport(caps);
    std::vector<std::string> expected{"Maximum Active Lights: Unlimited",
                                      "Maximum Point Vertex size: 64.00",
                                      "Device supports point sprites.",
                                      "Maximum Texture Size: 4096x2048",
                                      "Maximum Primatives in one call: 1048575",
                                      "Device supports non-square textures.",
                                      "Device supports Cube Mapping.",
                                      "Device supports mipmapped textures.",
                                      "Perspective correction texturing is supported.",
                                      "Device doesn't support Hardware TNL.",
                                      "Hardware acceleration.",
                                      "Supports pure device.",
                                      "Device supports Gouraud shading.",
                                      "Device supports directional lights.",
                                      "Device supports vertex tweening.",
                                      "This device meets all requirements."};
    EXPECT_EQ(report.lines, expected);
    EXPECT_TRUE(report.pureDevice);
}
