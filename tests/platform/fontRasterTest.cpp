// The text rasteriser: faces found by family with the fallback for Windows families,
// GDI's two height rules, and strings rendered into coverage.
#include <gtest/gtest.h>


#include "platform/font/fontRaster.h"

namespace {

// Total coverage, with each pixel adding 0 to 255, so heavier strokes give a larger sum even where
// the outlines are equally wide. A blank bitmap gives 0.
int Ink(const CoverageBitmap& b)
{
    int sum = 0;
    for (uint8_t v : b.coverage)
        sum += v;
    return sum;
}

} // namespace

TEST(FontRaster, WindowsFamiliesFallBackToInstalledFaces)
{
    // The last family is made up, so it exercises the general fallback; the others each have a
    // counterpart of similar style.
    struct Case {
        const char* family;
        const char* fallback;
    };
    const Case cases[] = {{"Verdana", "DejaVu Sans"}, {"Courier New", "DejaVu Sans Mono"},
                          {"Times New Roman", "DejaVu Serif"}, {"No Such Family 1234", "DejaVu Sans"}};
    for (const Case& c : cases) {
        std::unique_ptr<FontFace> face = FontFace::Open(c.family, -20, false);
        ASSERT_TRUE(face) << c.family;
        // Where the real family is installed it is used; else the fallback.
        if (face->GetFamily() != c.family) {
            EXPECT_EQ(face->GetFamily(), c.fallback) << c.family;
        }
        EXPECT_FALSE(face->GetFilePath().empty());
    }
}

TEST(FontRaster, HeightFollowsTheGdiRules)
{
    // The sums must hold exactly at every size, so ascent and descent cannot be rounded
    // independently: at 25 they might be 20 and 5, but not 20 and 6.
    for (int height : {12, 20, 25, 48}) {
        // Positive: the cell, ascent plus descent, is the height.
        std::unique_ptr<FontFace> cell = FontFace::Open("Verdana", height, false);
        ASSERT_TRUE(cell);
        const FontMetrics& m = cell->GetMetrics();
        EXPECT_EQ(m.ascent + m.descent, height);
        EXPECT_GT(m.ascent, m.descent);
        // Fitting ascent plus descent into the height leaves the em square smaller than the
        // height.
        EXPECT_LT(m.emHeight, height);
        // Negative: the em square is the height, the cell larger.
        std::unique_ptr<FontFace> em = FontFace::Open("Verdana", -height, false);
        ASSERT_TRUE(em);
        EXPECT_EQ(em->GetMetrics().emHeight, height);
        EXPECT_GT(em->GetMetrics().lineHeight, height);
    }
    // Windows GDI takes height 0 as a request for a default size; here it gives no face.
    EXPECT_FALSE(FontFace::Open("Verdana", 0, false));
}

TEST(FontRaster, StringsRenderWithTheirMeasuredAdvance)
{
    std::unique_ptr<FontFace> face = FontFace::Open("Verdana", -24, false);
    ASSERT_TRUE(face);
    // "AV" is a pair that many faces kern, so it would expose a renderer and a measurer that treat
    // spacing differently.
    for (const char* text : {"Play", "Options", "Chompa", "W", "AV"}) {
        TextImage image;
        ASSERT_TRUE(face->RenderString(text, image)) << text;
        EXPECT_EQ(image.advance, face->MeasureString(text)) << text;
        // The last glyph's ink may stop short of its advance, hence the margin of two pixels.
        EXPECT_GE(image.bitmap.width, image.advance - 2) << text;
        // The bitmap covers the full cell whatever the text, so strings without descenders line up
        // with those that have them.
        EXPECT_EQ(image.bitmap.height, face->GetMetrics().ascent + face->GetMetrics().descent);
        EXPECT_EQ(image.baseline, face->GetMetrics().ascent);
        EXPECT_GT(Ink(image.bitmap), 0) << text;
    }
    // A longer string advances further.
    EXPECT_GT(face->MeasureString("Options"), face->MeasureString("Play"));
    EXPECT_EQ(face->MeasureString(""), 0);
}

TEST(FontRaster, GlyphsSitOnTheBaseline)
{
    std::unique_ptr<FontFace> face = FontFace::Open("Verdana", -30, false);
    ASSERT_TRUE(face);
    GlyphImage x, p, blank;
    ASSERT_TRUE(face->RenderGlyph('x', x));
    ASSERT_TRUE(face->RenderGlyph('p', p));
    ASSERT_TRUE(face->RenderGlyph(' ', blank));
    // 'x' ends on the baseline, 'p' goes below it.
    EXPECT_NEAR(x.top - x.bitmap.height, 0, 1);
    // top counts rows from the baseline up to the bitmap's first row, so top minus height is where
    // the bottom edge lies. A top of 16 with 23 rows gives -7, seven rows below the baseline.
    EXPECT_LT(p.top - p.bitmap.height, -3);
    EXPECT_GT(blank.advance, 0);
    // A space has to render successfully and move the pen although it leaves no ink.
    EXPECT_EQ(Ink(blank.bitmap), 0);
}

TEST(FontRaster, BoldCarriesMoreInk)
{
    std::unique_ptr<FontFace> plain = FontFace::Open("Verdana", -32, false);
    std::unique_ptr<FontFace> bold = FontFace::Open("Verdana", -32, true);
    ASSERT_TRUE(plain && bold);
    TextImage a, b;
    ASSERT_TRUE(plain->RenderString("Chompa", a));
    ASSERT_TRUE(bold->RenderString("Chompa", b));
    // Bold must carry over a tenth more: if plain sums to 10000, bold needs more than 11000. A
    // face that ignored the flag would give equal sums.
    EXPECT_GT(Ink(b.bitmap), Ink(a.bitmap) * 11 / 10);
}

TEST(FontRaster, BytesAreReadInTheWindows1252Page)
{
    // The page departs from Latin-1 in 0x80 to 0x9F, where most of the cases lie. 0x81 has no
    // character and gives the replacement character 0xFFFD; from 0xA0 upwards byte and code point
    // are equal.
    struct Case {
        unsigned char byte;
        uint32_t codePoint;
    };
    const Case cases[] = {{'A', 0x41},     {0x80, 0x20AC}, {0x81, 0xFFFD}, {0x85, 0x2026},
                          {0x93, 0x201C},  {0x9F, 0x0178}, {0xA0, 0xA0},   {0xE9, 0xE9},
                          {0xFF, 0xFF}};
    for (const Case& c : cases)
        EXPECT_EQ(CodePointOf1252(c.byte), c.codePoint) << int(c.byte);
    std::unique_ptr<FontFace> face = FontFace::Open("Verdana", -20, false);
    ASSERT_TRUE(face);
    GlyphImage euro;
    // RenderGlyph is given the page's byte 0x80 here, not the code point 0x20AC.
    EXPECT_TRUE(face->RenderGlyph(0x80, euro));
    EXPECT_GT(Ink(euro.bitmap), 0);
}
