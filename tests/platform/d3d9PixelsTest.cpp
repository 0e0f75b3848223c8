#include "platform/d3d9/d3d9Pixels.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelFormats, ConvertPixelsBothWays)
{
    // Bytes as they lie in memory (little-endian) and the 0xAARRGGBB colour they mean.
    struct Case {
        D3DFORMAT format;
        std::vector<BYTE> bytes;
        D3DCOLOR read;
        D3DCOLOR written;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x80}, 0x80102030u, 0x80102030u},
        // The unused bits of the X formats are written set.
        {D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0xFF}, 0xFF102030u, 0x80102030u},
        {D3DFMT_A8B8G8R8, {0x10, 0x20, 0x30, 0x80}, 0x80102030u, 0x80102030u},
        // 5-6-5 of 0xF81F: red 31, green 0, blue 31.
        {D3DFMT_R5G6B5, {0x1F, 0xF8}, 0xFFFF00FFu, 0xFFFF00FFu},
        // 1-5-5-5 of 0x83E0: alpha set, green 31.
        {D3DFMT_A1R5G5B5, {0xE0, 0x83}, 0xFF00FF00u, 0xFF00FF00u},
        {D3DFMT_X1R5G5B5, {0xE0, 0x83}, 0xFF00FF00u, 0x0000FF00u},
        // 4-4-4-4 of 0x8F0F: alpha 8 (0x88), red 15, green 0, blue 15.
        {D3DFMT_A4R4G4B4, {0x0F, 0x8F}, 0x88FF00FFu, 0x88FF00FFu},
        {D3DFMT_L8, {0x7F}, 0xFF7F7F7Fu, 0xFF7F7F7Fu},
        {D3DFMT_A8, {0x40}, 0x40000000u, 0x40000000u},
        {D3DFMT_A8L8, {0x7F, 0x40}, 0x407F7F7Fu, 0x407F7F7Fu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D3D9ReadPixel(c.format, c.bytes.data()), c.read) << c.format;
        std::vector<BYTE> out(c.bytes.size(), 0xCD);
        D3D9WritePixel(c.format, out.data(), c.written);
        EXPECT_EQ(out, c.bytes) << c.format;
        EXPECT_EQ(D3D9BytesPerPixel(c.format), c.bytes.size()) << c.format;
    }
}

TEST(PixelFormats, SizesOfLevels)
{
    struct Case {
        D3DFORMAT format;
        UINT width, height, pitch, size;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 5, 3, 20, 60}, {D3DFMT_R5G6B5, 3, 2, 6, 12}, {D3DFMT_L8, 7, 1, 7, 7},
        {D3DFMT_DXT1, 4, 4, 8, 8},       {D3DFMT_DXT1, 1, 1, 8, 8},    {D3DFMT_DXT5, 8, 2, 32, 32},
        {D3DFMT_DXT3, 5, 5, 32, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D3D9RowPitch(c.format, c.width), c.pitch) << c.format << " " << c.width;
        EXPECT_EQ(D3D9LevelSize(c.format, c.width, c.height), c.size) << c.format << " " << c.width;
    }
}

TEST(PixelFormats, DecodesExplicitAndInterpolatedAlphaBlocks)
{
    // DXT3: alpha nibbles 0..15 in pixel order, colour block all white (0xFFFF, index 0).
    std::vector<BYTE> dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::vector<D3DCOLOR> out;
    ASSERT_TRUE(D3D9DecodeLevel(D3DFMT_DXT3, 4, 4, dxt3.data(), 16, out));
    EXPECT_EQ(out[0], 0x00FFFFFFu);
    EXPECT_EQ(out[1], 0x11FFFFFFu);
    EXPECT_EQ(out[15], 0xFFFFFFFFu);
    // DXT5: end points 255 and 0 (eight-step ramp); pixel 0 index 0, pixel 1 index 1,
    // pixel 2 index 2 = (6 * 255 + 1 * 0) / 7 rounded = 219, the rest index 0.
    std::vector<BYTE> dxt5 = {255, 0, 0x08 | (2 << 6), 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(D3D9DecodeLevel(D3DFMT_DXT5, 4, 4, dxt5.data(), 16, out));
    EXPECT_EQ(out[0] >> 24, 255u);
    EXPECT_EQ(out[1] >> 24, 0u);
    EXPECT_EQ(out[2] >> 24, 219u);
    EXPECT_EQ(out[3] >> 24, 255u);
    // DXT1 three-colour mode (colour 0 <= colour 1): index 3 is transparent black.
    std::vector<BYTE> dxt1 = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0, 0, 0};
    ASSERT_TRUE(D3D9DecodeLevel(D3DFMT_DXT1, 4, 4, dxt1.data(), 8, out));
    EXPECT_EQ(out[0], 0xFF0000FFu);
    EXPECT_EQ(out[3], 0x00000000u);
}

} // namespace
