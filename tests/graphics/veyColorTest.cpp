/*
 * Checks the conversions between float colour components, packed 32-bit colours and D3DCOLORVALUE,
 * with the components passed alpha first.
 */
#include "vey/graphics/veyColor.h"

#include <gtest/gtest.h>

using namespace VEY;

TEST(veyColor, PackingTruncatesAndKeepsTheLowByteOfEachComponent)
{
    // Each component is cut to an integer and only its low byte is kept: 256 is 0x100 and gives
    // 00, -1 gives FF, and 300 is 0x12C and gives 2C. A float near 1e12 is a multiple of 65536, so
    // its low byte is 0.
    struct Case {
        float a, r, g, b;
        D3DCOLOR packed;
    } cases[] = {
        {255, 255, 0, 0, 0xFFFF0000},
        {255.9f, 0, 0, 0, 0xFF000000},
        {256, 1, 2, 3, 0x00010203},
        {-1, 0, 0, 0, 0xFF000000},
        {0, 0.99f, 127.5f, 300, 0x00007F2C},
        {128, 64, 32, 16, 0x80402010},
        {0, 1e12f, -1e12f, 0, 0x00000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackColor(c.a, c.r, c.g, c.b), c.packed) << c.a << " " << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(veyColor(c.a, c.r, c.g, c.b).ToD3DColor(), c.packed);
    }
}

TEST(veyColor, UnpacksAPackedColourAndPacksItBack)
{
    veyColor color(0xFFFFFFB8u);
    EXPECT_EQ(color.A, 255.0f);
    EXPECT_EQ(color.R, 255.0f);
    EXPECT_EQ(color.G, 255.0f);
    EXPECT_EQ(color.B, 184.0f);
    EXPECT_EQ(color.GetA(), 255.0f);
    EXPECT_EQ(color.ToD3DColor(), 0xFFFFFFB8u);
    // Four different bytes, so that two swapped channels would show.
    veyColor other(0x80102030u);
    EXPECT_EQ(other.A, 128.0f);
    EXPECT_EQ(other.R, 16.0f);
    EXPECT_EQ(other.G, 32.0f);
    EXPECT_EQ(other.B, 48.0f);
}

TEST(veyColor, ColourValuesScaleByTheFloatOf1Over255)
{
    D3DCOLORVALUE value{};
    const D3DCOLORVALUE& returned = veyColor(255, 255, 255, 255).ToColorValue(value);
    EXPECT_EQ(&returned, &value);
    EXPECT_FLOAT_EQ(value.r, 1.0f);
    EXPECT_FLOAT_EQ(value.g, 1.0f);
    EXPECT_FLOAT_EQ(value.b, 1.0f);
    EXPECT_FLOAT_EQ(value.a, 1.0f);

    veyColor(64, 128, 0, 255).ToColorValue(value);
    // The comparisons below are exact, so the result must come from multiplying by this float;
    // dividing by 255 may differ in the last bit.
    const float step = 0.003921569f;
    EXPECT_EQ(value.r, 128.0f * step);
    EXPECT_EQ(value.g, 0.0f);
    EXPECT_EQ(value.b, 255.0f * step);
    EXPECT_EQ(value.a, 64.0f * step);
}

TEST(veyColor, MakeColorValueStoresTheValuesUnscaledInRgbaOrder)
{
    D3DCOLORVALUE value{};
    MakeColorValue(value, 4.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(value.r, 1.0f);
    EXPECT_EQ(value.g, 2.0f);
    EXPECT_EQ(value.b, 3.0f);
    EXPECT_EQ(value.a, 4.0f);
}
