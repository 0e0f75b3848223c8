// The texture font on the recording device: atlas sizes and scale, glyph rectangles and
// atlas texels, colour codes, the quads and draws of a string, line breaks, measuring.
#include "vey/graphics/veyFont.h"

#include "platform/gdi/gdi.h"
#include "tests/graphics/veyRecordingEngine.h"
#include "vey/graphics/veyFontFile.h"
#include "vey/graphics/veyVertexFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::RecordingEngine;

namespace {

// Differs from the nine fixed code colours, so a glyph in this colour can only have taken the
// caller's.
const D3DCOLOR Caller = 0xFF112233;

// The result is not limited to what the last string wrote; Draw cuts it to the vertices its draw
// call used.
std::vector<veyFontVertex> Quads(const veyFont& font)
{
    return VEY::Test::ReadVertices<veyFontVertex>(font.GetVertexBuffer());
}

// Lists the triangles of each recorded draw in call order. The third argument of DrawPrimitive is
// a primitive count, and a glyph is two triangles, so a draw of 50 glyphs is listed as 100.
std::vector<UINT> DrawCounts(const RecordingEngine& r)
{
    std::vector<UINT> counts;
    for (const auto& call : r.Calls("DrawPrimitive")) {
        EXPECT_EQ(call.args[0], (DWORD_PTR)D3DPT_TRIANGLELIST);
        counts.push_back((UINT)call.args[2]);
    }
    return counts;
}

// Reads level 0 as 16-bit texels, which fits the A4R4G4B4 atlas and no wider format. A failed lock
// gives an empty vector, so a caller has to check the size before indexing.
std::vector<WORD> Texels(IDirect3DTexture9* texture)
{
    std::vector<WORD> out;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return out;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Pitch counts bytes and may exceed the width of a row, so the step is made on a byte
        // pointer before the cast to texels.
        const WORD* row = reinterpret_cast<const WORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
        out.insert(out.end(), row, row + desc.Width);
    }
    texture->UnlockRect(0);
    return out;
}

// The cell height GDI gives the same font, measured on a context of our own.
LONG CellHeight(int pointSize, float scale = 1.0f)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // A negative height asks GDI for the character height without internal leading; the cell
    // measured below is what includes it. At scale 1, 25 points give MulDiv(25, 96, 72) = 33; at
    // scale 0.5 the resolution is 48 and 48 points give 32.
    HFONT font = CreateFontA(-MulDiv(pointSize, (int)(96 * scale), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                             0, 0, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Verdana");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, "A", 1, &size);
    // The font has to be out of the context before it is deleted, because GDI does not delete an
    // object that is still selected.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cy;
}

// The width in virtual units: the u range times the atlas width gives texels, and dividing by the
// scale undoes a reduced atlas. A glyph 20 texels wide at scale 0.5 counts as 40.
float GlyphWidth(const veyFont& font, unsigned char c)
{
    veyGlyphRect g = font.GetGlyph(c);
    return (g.u1 - g.u0) * font.GetAtlasWidth() / font.GetScale();
}

} // namespace

// The wanted size steps up after 20 and after 40 points. When the largest texture is smaller than
// that, the atlas takes the largest texture and the scale is the ratio of the two: 41 points want
// 1024, so a limit of 512 gives 512 / 1024 = 0.5.
TEST(FontAtlas, SizeFollowsThePointSizeAndTheLargestTexture)
{
    struct Case {
        int points;
        UINT maxTexture;
        UINT atlas;
        float scale;
    };
    const Case cases[] = {
        {8, 4096, 256, 1.0f},  {20, 4096, 256, 1.0f}, {21, 4096, 512, 1.0f}, {40, 4096, 512, 1.0f},
        {41, 4096, 1024, 1.0f}, {41, 512, 512, 0.5f},  {25, 256, 256, 0.5f},  {20, 256, 256, 1.0f},
    };
    for (const Case& c : cases) {
        RecordingEngine r(1280, 1024);
        // The limit has to be in place before Create, which picks the atlas size and scale from
        // it.
        r.engine.caps.MaxTextureWidth = c.maxTexture;
        veyFont font(&r.engine);
        ASSERT_EQ(font.Create("Verdana", c.points, false, false, false), S_OK) << c.points;
        EXPECT_EQ(font.GetAtlasWidth(), c.atlas) << c.points << " on " << c.maxTexture;
        EXPECT_EQ(font.GetAtlasHeight(), c.atlas);
        EXPECT_FLOAT_EQ(font.GetScale(), c.scale);
        // The height stays the requested point size even where the atlas is reduced, so layout
        // does not depend on the texture limit.
        EXPECT_FLOAT_EQ(font.GetHeight(1.0f), (float)c.points);
        D3DSURFACE_DESC desc{};
        ASSERT_NE(font.GetAtlas(), nullptr);
        font.GetAtlas()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
        // Direct3D restores managed textures after a device reset, so the atlas, unlike the vertex
        // buffer, needs no rebuilding then.
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(desc.Width, c.atlas);
        EXPECT_EQ(font.GetAtlas()->GetLevelCount(), 1u);
    }
    // Compared unsigned: a negative size wants the largest atlas.
    EXPECT_EQ(WantedAtlasSize(-1), 1024u);
    EXPECT_EQ(WantedAtlasSize(0), 256u);
}

// Marks each texel a glyph's rectangle covers. A texel met twice means two glyphs overlap, and one
// would show pieces of the other when drawn.
TEST(FontAtlas, GlyphsHaveTheirOwnRectanglesWithTheirInkInside)
{
    RecordingEngine r(1280, 1024);
    veyFont font(&r.engine);
    ASSERT_EQ(font.Create("Verdana", 25, false, false, false), S_OK);
    const UINT size = font.GetAtlasWidth();
    const LONG cell = CellHeight(25);
    std::vector<WORD> texels = Texels(font.GetAtlas());
    ASSERT_EQ(texels.size(), (size_t)size * size);
    std::vector<bool> covered(texels.size(), false);
    for (int c = 32; c <= 126; ++c) {
        veyGlyphRect g = font.GetGlyph((unsigned char)c);
        ASSERT_LE(0.0f, g.u0);
        ASSERT_LT(g.u0, g.u1) << c;
        ASSERT_LE(g.u1, 1.0f);
        ASSERT_LE(g.v1, 1.0f);
        EXPECT_NEAR((g.v1 - g.v0) * size, (float)cell, 0.01f) << c;
        // Rounded rather than truncated, because u times the size can land just under the whole
        // texel and would then shift the rectangle by one.
        int x0 = (int)std::lround(g.u0 * size), x1 = (int)std::lround(g.u1 * size);
        int y0 = (int)std::lround(g.v0 * size), y1 = (int)std::lround(g.v1 * size);
        int ink = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                ASSERT_FALSE(covered[y * size + x]) << "glyphs " << c << " overlap another";
                covered[y * size + x] = true;
                ink += texels[y * size + x] != 0;
            }
        }
        // Works in both directions: a space must be blank, and the other 94 characters must have
        // left ink inside their own rectangle.
        EXPECT_EQ(ink > 0, c != ' ') << (char)c;
    }
    // 127 is the first code past the printable range and has no glyph, so its rectangle is all
    // zero and has no width.
    veyGlyphRect last = font.GetGlyph(127);
    EXPECT_EQ(last.u0 + last.v0 + last.u1 + last.v1, 0.0f);
    for (size_t i = 0; i < texels.size(); ++i) {
        // White with a 4-bit alpha, or nothing.
        ASSERT_TRUE(texels[i] == 0 || (texels[i] & 0x0FFF) == 0x0FFF) << i;
    }
}

// The high four bits of the low byte become the alpha over full white, and the other bytes are
// ignored. 0xFF0000A7 has the low byte A7, so the alpha is A and the texel 0xAFFF. When those four
// bits are zero the whole texel is zero, not transparent white: 0x0F gives 0x0000.
TEST(FontAtlas, TexelsTakeTheHighHalfOfThePixelsLowestByte)
{
    struct Case {
        DWORD pixel;
        WORD texel;
    };
    const Case cases[] = {{0x00000000, 0x0000}, {0x00FFFFFF, 0xFFFF}, {0x0000000F, 0x0000}, {0x00000010, 0x1FFF},
                          {0x00808080, 0x8FFF}, {0x00FFFF0F, 0x0000}, {0xFF0000A7, 0xAFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(AtlasTexelOf(c.pixel), c.texel) << std::hex << c.pixel;
}

// The size chosen from the points is a first guess. Bold 20 points start from 256 and plain 120
// points from 1024, and neither set of glyphs fits, so Create has to move on to a larger atlas
// when the device allows one.
TEST(FontAtlas, GlyphsThatOutgrowTheAtlasGetALargerOne)
{
    struct Case {
        int points;
        bool bold;
        UINT maxTexture;
    };
    for (const Case c : {Case{20, true, 4096}, Case{120, false, 4096}, Case{20, true, 256}}) {
        RecordingEngine r(1280, 1024);
        r.engine.caps.MaxTextureWidth = c.maxTexture;
        veyFont font(&r.engine);
        HRESULT result = font.Create("Verdana", c.points, c.bold, false, false);
        if (c.maxTexture < 512) {
            // No larger texture: refused rather than drawn with glyphs cut off.
            EXPECT_EQ(result, E_FAIL);
            EXPECT_EQ(font.GetAtlas(), nullptr);
            continue;
        }
        ASSERT_EQ(result, S_OK) << c.points;
        EXPECT_GT(font.GetAtlasWidth(), WantedAtlasSize(c.points)) << c.points;
        // A v1 above 1 would put the foot of the glyph below the atlas edge.
        for (int ch = 32; ch < 127; ++ch)
            ASSERT_LE(font.GetGlyph((unsigned char)ch).v1, 1.0f) << c.points << " " << ch;
    }
}

// The first Create succeeds on purpose: the failing second one must also drop the atlas already
// held, or the font would go on drawing with the old glyphs.
TEST(FontAtlas, AFailedCreateLeavesAFontThatDrawsNothing)
{
    RecordingEngine r(1280, 1024);
    veyFont font(&r.engine);
    ASSERT_EQ(font.Create("Verdana", 20, false, false, false), S_OK);
    EXPECT_EQ(font.Create("Verdana", 900, false, false, false), E_FAIL);
    EXPECT_EQ(font.GetAtlas(), nullptr);
    r.Clear();
    RECT rect;
    font.DrawText(rect, 10, 500, Caller, "ABC");
    EXPECT_TRUE(r.Calls("DrawPrimitive").empty());
    // Without glyphs the text has no width, but the rectangle is still filled in.
    EXPECT_EQ(rect.right, rect.left);
}

// An ampersand followed by a digit changes the colour and is taken out of the text; any other
// ampersand is ordinary text, also at the end of the string. In "&&1x" the first one is not
// followed by a digit and stays, then &1 turns x black. Codes in a row leave no empty runs, so
// "&6&7&8end" gives one run in the colour of 8.
TEST(FontColors, CodesSplitTheTextIntoColouredRuns)
{
    struct Case {
        const char* text;
        std::vector<veyTextRun> runs;
    };
    const Case cases[] = {
        {"&2A&0B", {{0xFFFF0000, "A"}, {Caller, "B"}}},
        {"A&B", {{Caller, "A&B"}}},
        {"A&", {{Caller, "A&"}}},
        {"&9", {}},
        {"", {}},
        {"&5x\ny", {{0xFFFFFFB8, "x\ny"}}},
        {"&&1x", {{Caller, "&"}, {0xFF000000, "x"}}},
        {"a&1&2b", {{Caller, "a"}, {0xFFFF0000, "b"}}},
        {"&3one &4two&6&7&8end", {{0xFF00FF00, "one "}, {0xFF0000FF, "two"}, {0xFF7A3F9A, "end"}}},
    };
    for (const Case& c : cases) {
        std::vector<veyTextRun> runs = SplitTextColors(c.text, Caller);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].color, c.runs[i].color) << c.text << " run " << i;
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.text << " run " << i;
        }
    }
    // Indexed by the digit of the code. 0 stands for no fixed colour and returns whatever the
    // caller passed.
    const D3DCOLOR table[10] = {Caller,     0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                0xFFFFFFB8, 0xFF888888, 0xFFAAAAAA, 0xFF7A3F9A, 0xFFFFFFFF};
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ(TextCodeColor((char)('0' + d), Caller), table[d]) << d;
}

// Gives each test a fresh 25-point font. The 1280 by 1024 back buffer matches the virtual screen,
// so virtual units and pixels are the same here; FontScreens covers the case where they differ.
class FontDraw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(font.Create("Verdana", 25, false, false, false), S_OK); }

    // Draws a string and returns its vertices, six to a glyph. "AB" makes one draw of 4 triangles,
    // so 12 vertices come back.
    std::vector<veyFontVertex> Draw(const char* text, RECT* out = nullptr, float x = 100, float y = 500,
                                    bool pixels = false)
    {
        // Drops the calls recorded earlier, or their triangles would be counted as part of this
        // string.
        r.Clear();
        RECT rect;
        font.DrawText(rect, x, y, Caller, text, pixels);
        if (out)
            *out = rect;
        std::vector<UINT> counts = DrawCounts(r);
        UINT triangles = 0;
        for (UINT n : counts)
            triangles += n;
        std::vector<veyFontVertex> quads = Quads(font);
        // With more than one draw the buffer has been refilled and no longer holds the whole
        // string, so nothing is returned. Strings passed to Draw must therefore stay within 50
        // visible glyphs.
        quads.resize(counts.size() == 1 ? triangles * 3 : 0);
        return quads;
    }

    // Declared before the font so that it is built first and destroyed last; the font keeps using
    // the engine inside it.
    RecordingEngine r{1280, 1024};
    veyFont font{&r.engine};
};

// Uses a recorder of its own, on which constructing the font is the sole activity; no Create is
// needed for the buffer to exist. The size is 50 glyphs of 6 vertices of 24 bytes, 7200, and the
// usage 520 is D3DUSAGE_DYNAMIC (512) plus D3DUSAGE_WRITEONLY (8).
TEST_F(FontDraw, TheVertexBufferIsDynamicAndHoldsFiftyGlyphs)
{
    RecordingEngine other(1280, 1024);
    veyFont fresh(&other.engine);
    auto calls = other.Calls("CreateVertexBuffer");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(D3D9FormatCall(calls[0]), "CreateVertexBuffer(7200, 520, 0, 0)");
}

// A colour lasts across a line break until the next code, and a space costs no quad: "&8A B"
// expects two colours, not three.
TEST_F(FontDraw, ColourCodesColourTheGlyphsAndDrawNothing)
{
    struct Case {
        const char* text;
        std::vector<D3DCOLOR> glyphColors;
    };
    const Case cases[] = {
        {"&2A&0B", {0xFFFF0000, Caller}},
        {"A&B", {Caller, Caller, Caller}},
        {"A&", {Caller, Caller}},
        {"&4A\nB", {0xFF0000FF, 0xFF0000FF}},
        {"&8A B", {0xFF7A3F9A, 0xFF7A3F9A}},
    };
    for (const Case& c : cases) {
        std::vector<veyFontVertex> v = Draw(c.text);
        ASSERT_EQ(v.size(), c.glyphColors.size() * 6) << c.text;
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(v[i].diffuse, c.glyphColors[i / 6]) << c.text << " vertex " << i;
    }
    // The draw binds the atlas on stage 0 and gives the stage back empty.
    Draw("A");
    EXPECT_EQ(r.Formatted({"SetTexture"}), (std::vector<std::string>{
                                               "SetTexture(0, " + VEY::Test::Arg(font.GetAtlas()) + ")",
                                               "SetTexture(0, 0)"}));
    // 322 is D3DFVF_XYZ (2), D3DFVF_DIFFUSE (64) and D3DFVF_TEX1 (256) together; it has to match
    // the layout of veyFontVertex.
    EXPECT_EQ(r.Formatted({"SetFVF"}), (std::vector<std::string>{"SetFVF(322)"}));
}

// Vertex 0 is the bottom left corner, 1 the top left, 2 lies on the right edge. Screen y grows
// upward while v grows downward in the atlas, so the bottom vertex takes v1 and the top one v0;
// swapping them would turn the glyphs upside down.
TEST_F(FontDraw, GlyphQuadsSitOnThePenAndMapTheirRectangles)
{
    RECT rect;
    std::vector<veyFontVertex> v = Draw("AV", &rect, 100, 500);
    ASSERT_EQ(v.size(), 12u);
    const float wA = GlyphWidth(font, 'A'), wV = GlyphWidth(font, 'V');
    const veyGlyphRect a = font.GetGlyph('A');
    const float h = (a.v1 - a.v0) * font.GetAtlasHeight();
    // The pen starts the point size below y; Direct3D pixel centres sit half a pixel off.
    EXPECT_FLOAT_EQ(v[0].x, 100 - 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 500 - 25 - 0.5f);
    EXPECT_FLOAT_EQ(v[1].y, 500 - 25 + h - 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 100 + wA - 0.5f);
    EXPECT_FLOAT_EQ(v[6].x, 100 + wA - 0.5f);
    EXPECT_FLOAT_EQ(v[8].x, 100 + wA + wV - 0.5f);
    EXPECT_EQ(v[0].u, a.u0);
    EXPECT_EQ(v[0].v, a.v1);
    EXPECT_EQ(v[1].v, a.v0);
    EXPECT_EQ(v[3].u, a.u1);
    for (const veyFontVertex& vertex : v)
        EXPECT_EQ(vertex.z, 0.0f);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 500);
    // Each width is cut to a whole number before it is added, so the edge can fall short of the
    // pen when widths have fractions.
    EXPECT_EQ(rect.right, 100 + (LONG)wA + (LONG)wV);
    // The bottom lies the full virtual height of 1024 below the top, whatever the height of the
    // text: 500 - 1024 = -524.
    EXPECT_EQ(rect.bottom, 500 - 1024);
}

// Two different line heights are at work. The pen moves down by the cell height of the glyphs,
// while the rectangle's bottom moves down by the point size, here 25, to -549.
TEST_F(FontDraw, ALineBreakReturnsToTheFirstColumnOneLineLower)
{
    RECT rect;
    std::vector<veyFontVertex> v = Draw("A\nB", &rect);
    ASSERT_EQ(v.size(), 12u);
    const veyGlyphRect space = font.GetGlyph(' ');
    const float line = (space.v1 - space.v0) * font.GetAtlasHeight();
    EXPECT_FLOAT_EQ(v[6].x, v[0].x);
    EXPECT_FLOAT_EQ(v[0].y - v[6].y, line);
    EXPECT_EQ(rect.bottom, 500 - 1024 - 25);
    // The rectangle's right edge does not come back with the pen.
    EXPECT_EQ(rect.right, 100 + (LONG)GlyphWidth(font, 'A') + (LONG)GlyphWidth(font, 'B'));
}

// The buffer is flushed when it is full and the rest goes into a further draw: 101 glyphs give
// 100, 100 and 2 triangles. Exactly 50 must not leave an empty second draw behind, and no glyphs
// means no draw.
TEST_F(FontDraw, FiftyGlyphsFillTheBufferAndTheNextStartsAnotherDraw)
{
    struct Case {
        size_t glyphs;
        std::vector<UINT> draws;
    };
    const Case cases[] = {{1, {2}}, {49, {98}}, {50, {100}}, {51, {100, 2}}, {101, {100, 100, 2}}, {0, {}}};
    for (const Case& c : cases) {
        r.Clear();
        RECT rect;
        // Spaces between cost no vertices.
        std::string text;
        // Alternates "M" and "x ", so three glyphs make "Mx M". The spaces make the string longer
        // than the glyph count, which shows that the limit counts quads and not characters.
        for (size_t i = 0; i < c.glyphs; ++i)
            text += i % 2 ? "x " : "M";
        font.DrawText(rect, 0, 900, Caller, text.c_str());
        EXPECT_EQ(DrawCounts(r), c.draws) << c.glyphs;
    }
}

TEST_F(FontDraw, ControlAndHighCharactersNeitherDrawNorMoveThePen)
{
    RECT plainRect, oddRect;
    std::vector<veyFontVertex> plain = Draw("AB", &plainRect);
    // The literal is split before B because a hex escape takes as many hex digits as follow, and B
    // is one. Bytes from 0x80 up are negative where char is signed, so they also check that such
    // values select no glyph.
    std::vector<veyFontVertex> odd = Draw("A\x01\x1f\t\r\x80\xff\xe9" "B", &oddRect);
    ASSERT_EQ(odd.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(odd[i].x, plain[i].x) << i;
        EXPECT_EQ(odd[i].y, plain[i].y) << i;
    }
    EXPECT_EQ(oddRect.right, plainRect.right);
}

// 600 characters are cut to 511. They take eleven draws, ten of 50 glyphs and one of 11, so the
// triangles have to be summed: 1022.
TEST_F(FontDraw, PrintfDrawsAtMost511Characters)
{
    std::string longText(600, 'A');
    r.Clear();
    RECT rect;
    font.Printf(rect, 0, 900, Caller, "%s", longText.c_str());
    UINT triangles = 0;
    for (UINT n : DrawCounts(r))
        triangles += n;
    EXPECT_EQ(triangles, 511u * 2);
    EXPECT_EQ(rect.right, 511 * (LONG)GlyphWidth(font, 'A'));
    // Starting at x 0 makes the right edge equal to the width, so the formatted text can be
    // compared with the same text measured directly.
    font.Printf(rect, 0, 900, Caller, "%d-%s", 42, "x");
    RECT measured;
    font.MeasureText(measured, 0, 900, "42-x");
    EXPECT_EQ(rect.right, measured.right);
}

// MeasureText does not interpret colour codes, so "&2A" is as wide as three glyphs although
// DrawText would draw one. Text with codes therefore measures wider than it appears.
TEST_F(FontDraw, MeasuringCountsCodesAsGlyphsAndDrawsNothing)
{
    struct Case {
        const char* text;
        std::string glyphs;
        int breaks;
    };
    const Case cases[] = {{"AB", "AB", 0}, {"&2A", "&2A", 0}, {"A\nB\n", "AB", 2}, {"\x01\x80 ", " ", 0}};
    for (const Case& c : cases) {
        r.Clear();
        RECT rect;
        font.MeasureText(rect, 10.7f, 300.2f, c.text, c.breaks % 2 == 1);
        LONG width = 0;
        for (char g : c.glyphs)
            width += (LONG)GlyphWidth(font, (unsigned char)g);
        // The position is truncated, 10.7 to 10 and 300.2 to 300, before the widths are added.
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.top, 300);
        EXPECT_EQ(rect.right, 10 + width) << c.text;
        // Two breaks lower the bottom by 2 * 25, giving 300 - 1024 - 50 = -774.
        EXPECT_EQ(rect.bottom, 300 - 1024 - 25 * c.breaks) << c.text;
        EXPECT_TRUE(r.Calls("DrawPrimitive").empty());
    }
}

// Between InvalidateDeviceObjects and RestoreDeviceObjects there is no buffer to fill. The text is
// still measured then, so layout that relies on the rectangle keeps working, and Create need not
// be called again after the restore.
TEST_F(FontDraw, WithoutAVertexBufferNothingIsDrawnUntilItIsRestored)
{
    EXPECT_EQ(font.InvalidateDeviceObjects(), S_OK);
    EXPECT_EQ(font.GetVertexBuffer(), nullptr);
    RECT rect;
    r.Clear();
    font.DrawText(rect, 0, 500, Caller, "ABC");
    EXPECT_TRUE(r.Calls("DrawPrimitive").empty());
    EXPECT_EQ(rect.right, (LONG)GlyphWidth(font, 'A') + (LONG)GlyphWidth(font, 'B') + (LONG)GlyphWidth(font, 'C'));
    EXPECT_EQ(font.RestoreDeviceObjects(), S_OK);
    EXPECT_EQ(Draw("ABC").size(), 18u);
    // A font never created draws nothing and covers no width.
    veyFont empty(&r.engine);
    r.Clear();
    empty.DrawText(rect, 5, 500, Caller, "ABC");
    EXPECT_TRUE(r.Calls("DrawPrimitive").empty());
    EXPECT_EQ(rect.right, 5);
}

// The back buffer is half the virtual screen in both directions. The last argument of DrawText
// says that the position is already in pixels; it does not change the size of the glyphs or the
// line step.
TEST(FontScreens, VirtualPositionsAndSizesScaleToTheBackBuffer)
{
    RecordingEngine r(640, 512);
    veyFont font(&r.engine);
    ASSERT_EQ(font.Create("Verdana", 25, false, false, false), S_OK);
    const veyGlyphRect a = font.GetGlyph('A');
    const float w = (a.u1 - a.u0) * font.GetAtlasWidth(), h = (a.v1 - a.v0) * font.GetAtlasHeight();
    for (bool pixels : {false, true}) {
        r.Clear();
        RECT rect;
        font.DrawText(rect, 200, 400, Caller, "A\nA", pixels);
        std::vector<veyFontVertex> v = VEY::Test::ReadVertices<veyFontVertex>(font.GetVertexBuffer());
        // The 25 taken off for the pen is not scaled in either mode: virtual y 400 becomes 200 and
        // then 175, while pixel y 400 becomes 375.
        const float x = pixels ? 200 : 100, y = (pixels ? 400 : 200) - 25;
        EXPECT_FLOAT_EQ(v[0].x, x - 0.5f) << pixels;
        EXPECT_FLOAT_EQ(v[0].y, y - 0.5f) << pixels;
        // Glyphs are sized on the virtual screen either way, and so is the line they stand on.
        EXPECT_FLOAT_EQ(v[2].x - v[0].x, w * 0.5f) << pixels;
        EXPECT_FLOAT_EQ(v[1].y - v[0].y, h * 0.5f) << pixels;
        EXPECT_FLOAT_EQ(v[0].y - v[6].y, h * 0.5f) << pixels;
    }
}

// Both fonts want a 1024 atlas at 48 points, but the second device stops at 512 and rasterises at
// half size. Drawing has to divide by the scale, or its text would come out half as large.
TEST(FontScreens, AScaledAtlasDrawsGlyphsAndLinesAtTheirFullSize)
{
    RecordingEngine full(1280, 1024), small(1280, 1024);
    small.engine.caps.MaxTextureWidth = 512;
    veyFont big(&full.engine), scaled(&small.engine);
    ASSERT_EQ(big.Create("Verdana", 48, false, false, false), S_OK);
    ASSERT_EQ(scaled.Create("Verdana", 48, false, false, false), S_OK);
    ASSERT_EQ(scaled.GetScale(), 0.5f);
    // Rasterised at half size and drawn at twice that: equal to a pixel or two of rounding.
    for (unsigned char c : {'W', 'i', 'm', ' '})
        EXPECT_NEAR(GlyphWidth(scaled, c), GlyphWidth(big, c), 2.0f) << c;
    RECT rect;
    big.DrawText(rect, 0, 900, Caller, "A\nA");
    std::vector<veyFontVertex> a = VEY::Test::ReadVertices<veyFontVertex>(big.GetVertexBuffer());
    scaled.DrawText(rect, 0, 900, Caller, "A\nA");
    std::vector<veyFontVertex> b = VEY::Test::ReadVertices<veyFontVertex>(scaled.GetVertexBuffer());
    EXPECT_NEAR(b[0].y - b[6].y, a[0].y - a[6].y, 2.0f);
    EXPECT_NEAR(b[1].y - b[0].y, a[1].y - a[0].y, 2.0f);
    // Ties the drawn height to GDI itself, so the test would also notice if both fonts were wrong
    // by the same amount.
    EXPECT_NEAR((float)CellHeight(48, 0.5f) * 2, a[1].y - a[0].y, 2.0f);
}
