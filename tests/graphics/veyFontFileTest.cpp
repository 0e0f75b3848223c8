// The font file: a round trip through CreateAndSave and Load, and damaged files (cut
// short, another magic, sizes that lie, numbers that are not numbers) refused whole.
#include "vey/graphics/veyFontFile.h"

#include "tests/graphics/veyRecordingEngine.h"
#include "tests/support/veyTestSupport.h"
#include "vey/graphics/veyFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;

namespace {

void Put32(std::vector<BYTE>& bytes, size_t at, DWORD value)
{
    // Writes the lowest byte first, which is the byte order of the numbers in the file.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = (BYTE)(value >> (8 * i));
}

void PutFloat(std::vector<BYTE>& bytes, size_t at, float value)
{
    DWORD bits;
    // Copies the float's bits unchanged, so values such as NaN and infinity can be planted in a
    // file too.
    std::memcpy(&bits, &value, 4);
    Put32(bytes, at, bits);
}

// A valid file written by hand: a 2 x 2 atlas, one glyph rectangle set.
std::vector<BYTE> SmallFile()
{
    // The 1556 bytes are a header of 20 and 96 glyph rectangles of 16 bytes, for characters 32 to
    // 127. The other 16 bytes are the 2 x 2 pixels at four bytes each.
    std::vector<BYTE> bytes(1556 + 16, 0);
    // The header holds the magic, the point size as a float, the width, the height and the scale
    // as a float, four bytes each.
    Put32(bytes, 0, 0x7A69);
    PutFloat(bytes, 4, 12.0f);
    Put32(bytes, 8, 2);
    Put32(bytes, 12, 2);
    PutFloat(bytes, 16, 1.0f);
    // 'A' (65) covers the left column.
    size_t a = 20 + (65 - 32) * 16;
    // The rectangle of 'A' starts at 20 + 33 * 16 = 548. Its last two floats are u1 and v1; the
    // first two stay zero.
    PutFloat(bytes, a + 8, 0.5f);
    PutFloat(bytes, a + 12, 1.0f);
    Put32(bytes, 1556, 0x00FFFFFF);
    // Eight bytes on is the first pixel of the second row, so the left column holds a full and a
    // half strength pixel and the right column stays zero.
    Put32(bytes, 1556 + 8, 0x00808080);
    return bytes;
}

void Write(const char* name, const std::vector<BYTE>& bytes)
{
    VEY::Test::WriteFileText(name, std::string(bytes.begin(), bytes.end()));
}

std::vector<WORD> Texels(IDirect3DTexture9* texture)
{
    std::vector<WORD> out;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    // A failed lock gives an empty list, which a comparison with expected texels then reports.
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return out;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by the pitch, which may be larger than the width in bytes, and only the
        // texels of the width are copied.
        const WORD* row = reinterpret_cast<const WORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
        out.insert(out.end(), row, row + desc.Width);
    }
    texture->UnlockRect(0);
    return out;
}

void ExpectSameGlyphs(const veyFont& a, const veyFont& b)
{
    for (int c = 32; c < 128; ++c) {
        veyGlyphRect x = a.GetGlyph((unsigned char)c), y = b.GetGlyph((unsigned char)c);
        // Compares the rectangles bit for bit, as a file has to give back the same floats and not
        // merely close ones.
        EXPECT_EQ(std::memcmp(&x, &y, sizeof(x)), 0) << c;
    }
}

} // namespace

TEST(FontFile, CreateAndSaveThenLoadGivesWhatCreateGives)
{
    ScopedTempDir folder;
    struct Case {
        int points;
        UINT maxTexture;
    };
    for (const Case c : {Case{20, 4096}, Case{25, 4096}, Case{41, 512}}) {
        RecordingEngine r(1280, 1024);
        // The limit on texture width is lowered for the last case, so the round trip also covers a
        // large font on a small device.
        r.engine.caps.MaxTextureWidth = c.maxTexture;
        veyFont created(&r.engine), saver(&r.engine), loaded(&r.engine);
        ASSERT_EQ(created.Create("Verdana", c.points, true, false, false), S_OK);
        ASSERT_EQ(saver.CreateAndSave("font.vft", "Verdana", c.points, true, false, false), S_OK);
        // Saving makes no atlas of its own.
        EXPECT_EQ(saver.GetAtlas(), nullptr);
        EXPECT_FALSE(saver.IsCreated());
        // Saving still records the point size in the font, though no atlas is made.
        EXPECT_FLOAT_EQ(saver.GetHeight(1.0f), (float)c.points);
        ASSERT_EQ(loaded.Load("font.vft"), S_OK);
        EXPECT_TRUE(loaded.IsCreated());
        EXPECT_EQ(loaded.GetAtlasWidth(), created.GetAtlasWidth());
        EXPECT_EQ(loaded.GetScale(), created.GetScale());
        EXPECT_FLOAT_EQ(loaded.GetHeight(1.0f), (float)c.points);
        ExpectSameGlyphs(loaded, created);
        EXPECT_EQ(Texels(loaded.GetAtlas()), Texels(created.GetAtlas()));
        std::vector<unsigned char> bytes = VEY::Test::ReadFileBytes("font.vft");
        // The size follows from the square atlas at four bytes a pixel: a width of 256 gives 1556
        // + 262144 = 263700 bytes.
        EXPECT_EQ(bytes.size(), 1556 + 4ull * created.GetAtlasWidth() * created.GetAtlasWidth());
    }
}

TEST(FontFile, TheHandWrittenLayoutLoads)
{
    ScopedTempDir folder;
    RecordingEngine r(1280, 1024);
    veyFont font(&r.engine);
    Write("small.vft", SmallFile());
    ASSERT_EQ(font.Load("small.vft"), S_OK);
    EXPECT_EQ(font.GetAtlasWidth(), 2u);
    EXPECT_FLOAT_EQ(font.GetHeight(1.0f), 12.0f);
    veyGlyphRect a = font.GetGlyph('A');
    EXPECT_EQ(a.u1, 0.5f);
    EXPECT_EQ(a.v1, 1.0f);
    // Each texel has 16 bits with alpha in the top four. The pixel 0x00FFFFFF becomes opaque white
    // and 0x00808080 becomes white at alpha 8, so brightness in the file turns into alpha; zero
    // pixels stay zero.
    EXPECT_EQ(Texels(font.GetAtlas()), (std::vector<WORD>{0xFFFF, 0, 0x8FFF, 0}));
    // Written back, the same bytes.
    veyFontFile parsed;
    std::string why;
    std::vector<BYTE> bytes = SmallFile();
    ASSERT_TRUE(ParseFontFile(bytes.data(), bytes.size(), parsed, why)) << why;
    // Building from the parsed result must give the identical bytes, so reader and writer agree on
    // every field and its place.
    EXPECT_EQ(BuildFontFile(parsed), bytes);
}

TEST(FontFile, DamagedFilesAreRefusedAndTheFontKeepsWhatItHad)
{
    ScopedTempDir folder;
    RecordingEngine r(1280, 1024);
    veyFont font(&r.engine);
    ASSERT_EQ(font.Create("Verdana", 20, false, false, false), S_OK);
    // The atlas pointer, the rectangle of 'A' and the width stand for the font's state. They are
    // checked after each refused load, so a load must not replace anything until the whole file
    // has been accepted.
    IDirect3DTexture9* atlas = font.GetAtlas();
    const veyGlyphRect before = font.GetGlyph('A');
    // Comparisons with NaN are false, so a check that only looks for values too small or too large
    // would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    };
    // Each row spoils a fresh copy of the small file. The 4 x 1 size still needs 16 bytes of
    // pixels, so the length alone cannot refuse it. Offset 20 + 16 * 33 is the rectangle of 'A':
    // 0.75 in its first float lies beyond its u1 of 0.5. Offset 20 + 16 * 95 is the last
    // rectangle.
    const Case cases[] = {
        {"bad magic", [](std::vector<BYTE>& b) { Put32(b, 0, 0x7A68); }},
        {"zero magic", [](std::vector<BYTE>& b) { Put32(b, 0, 0); }},
        {"width lies upward", [](std::vector<BYTE>& b) { Put32(b, 8, 3), Put32(b, 12, 3); }},
        {"width lies downward", [](std::vector<BYTE>& b) { Put32(b, 8, 1), Put32(b, 12, 1); }},
        {"not square", [](std::vector<BYTE>& b) { Put32(b, 8, 4), Put32(b, 12, 1); }},
        {"huge", [](std::vector<BYTE>& b) { Put32(b, 8, 0xFFFFFFFF), Put32(b, 12, 0xFFFFFFFF); }},
        {"wraps to the real size", [](std::vector<BYTE>& b) { Put32(b, 8, 0x80000001), Put32(b, 12, 0x80000001); }},
        {"beyond the largest texture", [](std::vector<BYTE>& b) { Put32(b, 8, 8192), Put32(b, 12, 8192); }},
        {"zero size", [](std::vector<BYTE>& b) { Put32(b, 8, 0), Put32(b, 12, 0); }},
        {"scale zero", [](std::vector<BYTE>& b) { PutFloat(b, 16, 0.0f); }},
        {"scale negative", [](std::vector<BYTE>& b) { PutFloat(b, 16, -1.0f); }},
        {"scale above one", [](std::vector<BYTE>& b) { PutFloat(b, 16, 2.0f); }},
        {"scale not a number", [nan](std::vector<BYTE>& b) { PutFloat(b, 16, nan); }},
        {"point size infinite", [inf](std::vector<BYTE>& b) { PutFloat(b, 4, inf); }},
        {"rectangle not a number", [nan](std::vector<BYTE>& b) { PutFloat(b, 20 + 16 * 33 + 4, nan); }},
        {"rectangle past the atlas", [](std::vector<BYTE>& b) { PutFloat(b, 20 + 16 * 33 + 12, 1.5f); }},
        {"rectangle before the atlas", [](std::vector<BYTE>& b) { PutFloat(b, 20 + 16 * 95, -0.25f); }},
        {"rectangle upside down", [](std::vector<BYTE>& b) { PutFloat(b, 20 + 16 * 33, 0.75f); }},
        {"a byte too many", [](std::vector<BYTE>& b) { b.push_back(0); }},
        {"a pixel short", [](std::vector<BYTE>& b) { b.resize(b.size() - 4); }},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = SmallFile();
        c.damage(bytes);
        veyFontFile parsed;
        // A marker value: the parser must leave its output untouched when it refuses a file, so 77
        // has to survive.
        parsed.width = 77;
        std::string why;
        EXPECT_FALSE(ParseFontFile(bytes.data(), bytes.size(), parsed, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(parsed.width, 77u) << c.what;
        Write("damaged.vft", bytes);
        EXPECT_EQ(font.Load("damaged.vft"), E_FAIL) << c.what;
        EXPECT_EQ(font.GetAtlas(), atlas) << c.what;
        const veyGlyphRect after = font.GetGlyph('A');
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
        EXPECT_EQ(font.GetAtlasWidth(), 256u);
    }
    EXPECT_EQ(font.Load("no such file.vft"), E_FAIL);
    EXPECT_EQ(font.GetAtlas(), atlas);
    std::string log = r.engine.GetLog().GetBody();
    EXPECT_NE(log.find("damaged.vft: the file is not a font file (wrong magic)."), std::string::npos) << log;
}

TEST(FontFile, EveryCutOfAFileIsRefused)
{
    ScopedTempDir folder;
    RecordingEngine r(1280, 1024);
    veyFont font(&r.engine);
    const std::vector<BYTE> whole = SmallFile();
    for (size_t length = 0; length < whole.size(); ++length) {
        Write("cut.vft", std::vector<BYTE>(whole.begin(), whole.begin() + length));
        ASSERT_EQ(font.Load("cut.vft"), E_FAIL) << length;
        // This font has not loaded anything before, so any atlas here would come from a cut file.
        ASSERT_EQ(font.GetAtlas(), nullptr) << length;
    }
    // A rasterised file cut anywhere, through the reader alone.
    ASSERT_EQ(font.CreateAndSave("real.vft", "Verdana", 20, false, false, false), S_OK);
    std::vector<unsigned char> real = VEY::Test::ReadFileBytes("real.vft");
    veyFontFile parsed;
    std::string why;
    for (size_t length = 0; length < real.size(); ++length)
        ASSERT_FALSE(ParseFontFile(real.data(), length, parsed, why)) << length;
    // The full length is accepted, which shows that the cuts above were refused for being short
    // and not for another fault in the file.
    ASSERT_TRUE(ParseFontFile(real.data(), real.size(), parsed, why)) << why;
}

TEST(FontFile, AFailedSaveLeavesNoFile)
{
    ScopedTempDir folder;
    RecordingEngine r(1280, 1024);
    veyFont font(&r.engine);
    // The folder does not exist, so the file cannot be opened; the next call gives no name at all.
    // Both must return E_FAIL.
    EXPECT_EQ(font.CreateAndSave("missing/folder/font.vft", "Verdana", 20, false, false, false), E_FAIL);
    EXPECT_EQ(font.CreateAndSave(nullptr, "Verdana", 20, false, false, false), E_FAIL);
    Write("keep.vft", SmallFile());
    // A font too large for its atlas fails before the file is touched.
    EXPECT_EQ(font.CreateAndSave("keep.vft", "Verdana", 900, false, false, false), E_FAIL);
    // The earlier contents are still there byte for byte, so the glyphs must be laid out before
    // the file is opened for writing, as opening it would empty it.
    EXPECT_EQ(VEY::Test::ReadFileBytes("keep.vft"), SmallFile());
}
