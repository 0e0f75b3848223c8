// Textures: PNG data in every .tex with power-of-two sides, transparency where the game
// blends, the GUI skin's cells where the GUI takes them, and caustics that tile and loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/veyTestSupport.h"
#include "tests/tools/assetTestFiles.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

using namespace AssetTest;
using VEY::Test::ReadFileBytes;

namespace {

// Holds four bytes per pixel, rows from the top, so rgba must be width * height * 4 bytes long.
// Decode and ReadTga both fill it in this layout.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    // There is no bounds check. With a width of 64, At(3, 2) points at byte (2 * 64 + 3) * 4 =
    // 524; resizing rgba invalidates the pointer.
    const unsigned char* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool Decode(const std::vector<unsigned char>& bytes, Picture& out)
{
    int channels = 0;
    // The final 4 forces RGBA output whatever the file stores, and a picture without alpha comes
    // back with 255. The file's own channel count goes to channels, which is not used further.
    unsigned char* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &out.width,
                                                &out.height, &channels, 4);
    if (!data)
        return false;
    // The pixels are copied before stb's buffer is freed, so the Picture owns its data.
    out.rgba.assign(data, data + static_cast<size_t>(out.width) * out.height * 4);
    stbi_image_free(data);
    return true;
}

bool PowerOfTwo(uint32_t v)
{
    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 leaves 64. Zero would pass
    // that test, so it is excluded separately.
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t ReadBE32(const std::vector<unsigned char>& b, size_t at)
{
    // The first byte is widened to unsigned before the shift, because a value of 128 or more moved
    // up 24 bits would not fit in a signed int. The caller must ensure that four bytes exist at
    // this offset.
    return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// Share of pixels whose alpha lies in lo..hi.
double AlphaShare(const Picture& p, int lo, int hi, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    // A negative end means the picture's full extent. Ends are exclusive, while lo and hi are
    // inclusive.
    if (x1 < 0)
        x1 = p.width;
    if (y1 < 0)
        y1 = p.height;
    size_t hits = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.At(x, y)[3] >= lo && p.At(x, y)[3] <= hi)
                ++hits;
    // The rectangle must not be empty, or this divides zero by zero.
    return static_cast<double>(hits) / (static_cast<size_t>(x1 - x0) * (y1 - y0));
}

} // namespace

TEST(AssetTextures, EveryTexIsAPngWithPowerOfTwoSides)
{
    std::vector<std::string> names = FilesEndingIn(".tex");
    ASSERT_FALSE(names.empty());
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> png = ReadFileBytes(AssetPath(name));
        // The 8-byte signature and the 25-byte IHDR chunk (length, type, 13 data bytes, CRC) make
        // 33 bytes, so a larger file can be indexed at the offsets below.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
        EXPECT_EQ(std::memcmp(&png[12], "IHDR", 4), 0);
        // PNG stores its sizes big-endian, the width at byte 16 and the height at byte 20.
        uint32_t w = ReadBE32(png, 16), h = ReadBE32(png, 20);
        EXPECT_TRUE(PowerOfTwo(w)) << w;
        EXPECT_TRUE(PowerOfTwo(h)) << h;
        Picture p;
        ASSERT_TRUE(Decode(png, p));
        EXPECT_EQ(static_cast<uint32_t>(p.width), w);
        EXPECT_EQ(static_cast<uint32_t>(p.height), h);
    }
}

// Sprites, words, flashes, buttons and HUD pieces are blended over the scene: they need
// clear parts and solid parts. The scenery under them is opaque.
TEST(AssetTextures, BlendedTexturesHaveTransparency)
{
    struct Case {
        const char* name;
        bool blended;
    };
    const Case cases[] = {
        {"sw1.tex", true},      {"sw2.tex", true},      {"sw3.tex", true},       {"sw4.tex", true},
        {"sw5.tex", true},      {"yes.tex", true},      {"no.tex", true},        {"arrowr.tex", true},
        {"arrowg.tex", true},   {"indicator.tex", true}, {"gulp.tex", true},     {"crunch.tex", true},
        {"ff.tex", true},       {"levelup.tex", true},  {"bubble.tex", true},    {"btn1-1.tex", true},
        {"btn1-2.tex", true},   {"btn4-2.tex", true},   {"synch1.tex", true},    {"title.tex", true},
        {"gameover.tex", true}, {"gui.tex", true},      {"sand.tex", false},     {"back.tex", false},
        {"console.tex", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_TRUE(Decode(ReadFileBytes(AssetPath(c.name)), p));
        if (c.blended) {
            // Some pixels must be nearly clear and some nearly solid; a uniformly half-transparent
            // picture fails both checks.
            EXPECT_GT(AlphaShare(p, 0, 8), 0.02);
            EXPECT_GT(AlphaShare(p, 200, 255), 0.01);
        } else {
            // Exact comparison works here: when every pixel counts, the division is of two equal
            // numbers and gives exactly 1.0.
            EXPECT_EQ(AlphaShare(p, 255, 255), 1.0);
        }
    }
}

// Seaweed stands on the floor: each sprite reaches the bottom edge of its square.
TEST(AssetTextures, SeaweedStandsOnTheBottomEdge)
{
    for (int k = 1; k <= 5; ++k) {
        std::string name = "sw" + std::to_string(k) + ".tex";
        Picture p;
        ASSERT_TRUE(Decode(ReadFileBytes(AssetPath(name)), p)) << name;
        // Looks at the bottom two rows only, where a single pixel of alpha 128 or more is enough.
        // The top two rows must be entirely clear.
        EXPECT_GT(AlphaShare(p, 128, 255, 0, p.height - 2, p.width, p.height), 0.0) << name;
        EXPECT_EQ(AlphaShare(p, 0, 8, 0, 0, p.width, 2), 1.0) << name;
    }
}

// The GUI takes its widgets from a 3 x 3 grid split at 0.33 and 0.66; the last cell is unused
// and the cursor's hot spot is its cell's upper-left corner.
TEST(AssetTextures, GuiSkinCellsHoldTheWidgets)
{
    Picture p;
    ASSERT_TRUE(Decode(ReadFileBytes(AssetPath("gui.tex")), p));
    int w = p.width, h = p.height;
    // Rounding the lower edge up and the upper edge down keeps pixels that straddle a split out of
    // both cells. At a width of 256 the split at 84.48 ends the first cell at column 83 and starts
    // the second at 85.
    auto cellShare = [&](int col, int row, int lo, int hi) {
        const double edges[4] = {0.0, 0.33, 0.66, 1.0};
        int x0 = static_cast<int>(std::ceil(edges[col] * w)), x1 = static_cast<int>(edges[col + 1] * w);
        int y0 = static_cast<int>(std::ceil(edges[row] * h)), y1 = static_cast<int>(edges[row + 1] * h);
        return AlphaShare(p, lo, hi, x0, y0, x1, y1);
    };
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            SCOPED_TRACE(testing::Message() << "cell " << col << "," << row);
            // The unused cell must have alpha of exactly 0 throughout, while each widget needs
            // over 5 percent of nearly solid pixels.
            if (col == 2 && row == 2)
                EXPECT_EQ(cellShare(col, row, 0, 0), 1.0);
            else
                EXPECT_GT(cellShare(col, row, 200, 255), 0.05);
        }
    // Cursor cell: ink at its upper-left corner, none at its lower-right.
    int cx = static_cast<int>(std::ceil(0.66 * w)), cy = static_cast<int>(std::ceil(0.33 * h));
    // Counts inked pixels in the 8 x 8 block at the cell's corner; each comparison adds 0 or 1.
    int tipInk = 0;
    for (int y = cy; y < cy + 8; ++y)
        for (int x = cx; x < cx + 8; ++x)
            tipInk += p.At(x, y)[3] > 128;
    EXPECT_GT(tipInk, 0);
    // Samples one pixel a few steps in from the cell's lower-right corner, to stay clear of the
    // edge.
    EXPECT_LT(p.At(w - 4, static_cast<int>(0.66 * h) - 4)[3], 16);
    // The on states differ from the off states.
    auto cellDiffers = [&](int row) {
        // Compares the first two cells of a row pixel by pixel. At a width of 256, size is 82, so
        // columns 0 to 81 are set against 85 to 166. The same size serves for rows, which relies
        // on the cells being about as tall as they are wide.
        int x0 = 0, x1 = static_cast<int>(std::ceil(0.33 * w)), size = static_cast<int>(0.33 * w) - 2;
        int y0 = static_cast<int>(std::ceil(row * 0.33 * h));
        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                differing += std::memcmp(p.At(x0 + x, y0 + y), p.At(x1 + x, y0 + y), 4) != 0;
        return differing;
    };
    EXPECT_GT(cellDiffers(0), 50);
    EXPECT_GT(cellDiffers(1), 50);
}

// A button's hover face must look different from its normal face.
TEST(AssetTextures, ButtonStatesDiffer)
{
    const char* pairs[][2] = {{"btn1-1.tex", "btn1-2.tex"}, {"btn2-1.tex", "btn2-2.tex"},
                              {"btn3-1.tex", "btn3-2.tex"}, {"btn4-1.tex", "btn4-2.tex"},
                              {"synch1.tex", "synch2.tex"}};
    for (const auto& pair : pairs) {
        Picture a, b;
        ASSERT_TRUE(Decode(ReadFileBytes(AssetPath(pair[0])), a));
        ASSERT_TRUE(Decode(ReadFileBytes(AssetPath(pair[1])), b));
        // Equal sizes are asserted first, so that a difference in rgba means different pixels and
        // not just different dimensions.
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_NE(a.rgba, b.rgba) << pair[0];
    }
}

namespace {

// The 24-bit uncompressed TGA the caustics use; rows from the bottom.
bool ReadTga(const std::string& path, Picture& out)
{
    std::vector<unsigned char> b = ReadFileBytes(path);
    // The length test comes first and guards the header reads after it. Byte 2 is the image type,
    // with 2 for uncompressed true colour, and byte 16 is the bits per pixel.
    if (b.size() < 18 || b[2] != 2 || b[16] != 24)
        return false;
    out.width = ReadLE16(b, 12);
    out.height = ReadLE16(b, 14);
    // Pixels follow the 18-byte header and an optional ID field whose length is in byte 0. A 64 x
    // 64 picture without an ID needs 18 + 12288 = 12306 bytes.
    size_t need = 18 + b[0] + static_cast<size_t>(out.width) * out.height * 3;
    if (b.size() < need)
        return false;
    // Bit 0x20 of the descriptor byte marks rows stored from the top. Otherwise they are flipped:
    // in a picture 64 high, the first stored row becomes row 63.
    bool topDown = (b[17] & 0x20) != 0;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const unsigned char* s = &b[18 + b[0] + (static_cast<size_t>(y) * out.width + x) * 3];
            int row = topDown ? y : out.height - 1 - y;
            unsigned char* d = &out.rgba[(static_cast<size_t>(row) * out.width + x) * 4];
            // TGA stores blue, green, red, so the outer two bytes swap places. Alpha is set solid
            // to fill the RGBA layout.
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 255;
        }
    return true;
}

// Both pictures must have the same size, since b is indexed by a's length. Alpha counts in the
// average: if each colour byte differs by 4 and alpha is equal, the result is 12 / 4 = 3.
double MeanDifference(const Picture& a, const Picture& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        sum += std::abs(a.rgba[i] - b.rgba[i]);
    return sum / a.rgba.size();
}

} // namespace

TEST(AssetTextures, CausticsTileAndLoop)
{
    std::vector<Picture> frames(32);
    for (int f = 0; f < 32; ++f) {
        ASSERT_TRUE(ReadTga(AssetPath("caust" + std::to_string(f) + ".tga"), frames[f])) << f;
        EXPECT_TRUE(PowerOfTwo(frames[f].width) && PowerOfTwo(frames[f].height)) << f;
        // Matching sizes keep MeanDifference within both buffers later on.
        ASSERT_EQ(frames[f].width, frames[0].width);
        ASSERT_EQ(frames[f].height, frames[0].height);
    }
    const Picture& p = frames[0];
    // Across the wrap, neighbouring columns differ no more than neighbouring columns inside.
    auto columnStep = [&](int x0, int x1) {
        // Only the green channel is measured, averaged over the column's height.
        double sum = 0;
        for (int y = 0; y < p.height; ++y)
            sum += std::abs(p.At(x0, y)[1] - p.At(x1, y)[1]);
        return sum / p.height;
    };
    auto rowStep = [&](int y0, int y1) {
        double sum = 0;
        for (int x = 0; x < p.width; ++x)
            sum += std::abs(p.At(x, y0)[1] - p.At(x, y1)[1]);
        return sum / p.width;
    };
    // The largest step between neighbours inside the picture is the limit for the step across the
    // wrap. Tiling is checked on the first frame only.
    double inside = 0;
    for (int x = 1; x < p.width; ++x)
        inside = std::max(inside, columnStep(x - 1, x));
    EXPECT_LE(columnStep(p.width - 1, 0), inside);
    // Starts again from zero so that the column result does not loosen the limit for rows.
    inside = 0;
    for (int y = 1; y < p.height; ++y)
        inside = std::max(inside, rowStep(y - 1, y));
    EXPECT_LE(rowStep(p.height - 1, 0), inside);
    // From the last frame to the first is a step like any other; the frames do move.
    double largest = 0, smallest = 1e9;
    for (int f = 1; f < 32; ++f) {
        double d = MeanDifference(frames[f - 1], frames[f]);
        largest = std::max(largest, d);
        smallest = std::min(smallest, d);
    }
    // The smallest of the 31 steps must exceed 0.2, so two identical frames in a row fail.
    EXPECT_GT(smallest, 0.2);
    // The closing step may exceed the largest ordinary one by 20 percent: with a largest step of
    // 5, up to 6 is accepted.
    EXPECT_LE(MeanDifference(frames[31], frames[0]), largest * 1.2);
}
