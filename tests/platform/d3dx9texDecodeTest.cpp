// The image readers on the forms real files take: each fixture is written here (JPEG and PNG
// by the reference libraries, BMP, TGA and DDS byte by byte) and its pixels are known from
// how it was written or read back by the reference library.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Pixels.h"
#include "platform/d3dx/d3dx9tex.h"
#include "tests/support/veyImageBytes.h"
#include "tests/support/veyNullRefDeviceTest.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using VEY::Test::BmpFileHeader;
using VEY::Test::BmpInfoHeader;
using VEY::Test::Bytes;
using VEY::Test::Put16;
using VEY::Test::Put32;
using VEY::Test::PutBgr;
using VEY::Test::TgaHeader;

// Red grows by 10 a column and green by 12 a row, so a flipped, mirrored or shifted image gives
// different values. At 15,15 the pixel is 190, 200, 200: a 16 x 16 image stays inside a byte. The
// gentle slope also keeps JPEG loss within the small tolerances the tests allow.
D3DCOLOR Smooth(UINT x, UINT y)
{
    return D3DCOLOR_XRGB(40 + x * 10, 20 + y * 12, 200);
}

// Grey, or CMYK stored inverted as its writers store it (each ink 255 - the colour, K 255
// for no black).
Bytes MakeJpegIn(J_COLOR_SPACE space, UINT w, UINT h)
{
    Bytes samples;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            D3DCOLOR p = Smooth(x, y);
            // With K at 255 each inverted ink equals the colour itself: red 40 is ink 215, stored
            // as 255 - 215 = 40. A grey image takes the green byte alone, so row 3 is level 56
            // throughout; the grey check takes the same byte.
            if (space == JCS_CMYK)
                samples.insert(samples.end(), {(BYTE)(p >> 16), (BYTE)(p >> 8), (BYTE)p, 255});
            else
                samples.push_back((BYTE)(p >> 8));
        }
    return VEY::Test::JpegBytes(w, h, space, samples, 100, false, false, false);
}

// RGB at full quality, every component at full resolution.
Bytes MakeJpeg(UINT w, UINT h, bool progressive, bool arithmetic)
{
    Bytes samples;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            D3DCOLOR p = Smooth(x, y);
            samples.insert(samples.end(), {(BYTE)(p >> 16), (BYTE)(p >> 8), (BYTE)p});
        }
    return VEY::Test::JpegBytes(w, h, JCS_RGB, samples, 100, true, progressive, arithmetic);
}

// A null transparent colour writes a file without a key.
Bytes MakePng(UINT w, UINT h, int colorType, const Bytes& samples, const png_color_16* transparent)
{
    return VEY::Test::PngBytes(w, h, colorType, PNG_INTERLACE_NONE, samples, transparent);
}

// libpng's own reading, as 0xAARRGGBB.
std::vector<D3DCOLOR> ReadPngAsLibpngDoes(const Bytes& file)
{
    png_image image{};
    // The simplified libpng interface wants the version set before the first call and the rest of
    // the structure zeroed.
    image.version = PNG_IMAGE_VERSION;
    std::vector<D3DCOLOR> pixels;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return pixels;
    // Set after the header is read, because that call fills in the file's own format; the new
    // value asks libpng to convert. BGRA bytes in memory read as 0xAARRGGBB in a little-endian
    // word.
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(image.width * image.height);
    // A row stride of 0 means tightly packed rows. On failure the vector is emptied, so the
    // caller's check for 16 pixels catches both ways of failing.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        pixels.clear();
    return pixels;
}

// Three-colour DXT1 blocks (colour 0 blue < colour 1 red): index 3 is transparent black.
// In the 5x3 image, columns 0 and 1 are cut out, column 2 blue, columns 3 and 4 red.
Bytes MakeCutOutDxt1()
{
    Bytes b = VEY::Test::DdsHeader(5, 3, 1, MAKEFOURCC('D', 'X', 'T', '1'));
    // Each byte is one row of a block, leftmost texel in the lowest two bits. The first is 0x4F:
    // indices 3, 3, 0, 1 for columns 0 to 3. The second is 0xFD: index 1 for column 4, then 3 for
    // the columns beyond the image.
    const BYTE rows[2] = {(BYTE)(3 | (3 << 2) | (0 << 4) | (1 << 6)), (BYTE)(1 | (3 << 2) | (3 << 4) | (3 << 6))};
    for (BYTE row : rows) {
        // The order of the two end colours selects the block mode. With 0xF800 first, the block
        // would have four opaque colours and index 3 would be a blend of red and blue instead of
        // the cut-out.
        Put16(b, 0x001F);
        Put16(b, 0xF800);
        // A block holds four rows even though the image has three; the fourth repeats the others,
        // and the padded texture check below counts on it.
        for (int i = 0; i < 4; ++i)
            b.push_back(row);
    }
    return b;
}

// Rows are all alike, so the column decides. Valid for columns 0 to 4; anything beyond would come
// back red, so callers bound x first.
D3DCOLOR CutOutTexel(UINT x)
{
    return x < 2 ? 0u : x == 2 ? 0xFF0000FFu : 0xFFFF0000u;
}

// 24-bit rows of the smooth pattern, bottom-up unless top-down, with an optional colour
// table that the pixels do not use.
Bytes MakeBmp24(UINT w, UINT h, bool topDown, uint32_t tableEntries)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, so 18 & ~3 gives 16 and
    // one byte of padding.
    UINT rowSize = (3 * w + 3) & ~3u;
    // 14 bytes of file header and 40 of info header come before the table. Two entries move the
    // pixels from 54 to 62, so a reader that ignores the offset would take the magenta entries for
    // pixels.
    uint32_t offset = 54 + 4 * tableEntries;
    Bytes b = BmpFileHeader(offset + rowSize * h, offset);
    // A negative height marks the rows as stored top-down.
    BmpInfoHeader(b, (int32_t)w, topDown ? -(int32_t)h : (int32_t)h, 24, 0, tableEntries);
    for (uint32_t i = 0; i < tableEntries; ++i)
        Put32(b, 0x00FF00FFu);
    for (UINT row = 0; row < h; ++row) {
        // With three rows stored bottom-up, the first one written is y = 2.
        UINT y = topDown ? row : h - 1 - row;
        for (UINT x = 0; x < w; ++x)
            PutBgr(b, Smooth(x, y));
        b.resize(b.size() + rowSize - 3 * w, 0);
    }
    return b;
}

// Channels differ within each entry, so swapped red and blue show up. The alpha of 255 is what the
// decoder must supply: the tables are written with that byte zero.
const D3DCOLOR kPalette[4] = {0xFF0A141E, 0xFFC80000, 0xFF00C800, 0xFF0000C8};

// Compression 1 is the 8-bit run-length form and 2 the 4-bit one. The table has four entries at
// either depth, as the header states, so the codes may use indices 0 to 3 and begin at byte 70.
Bytes MakeRleBmp(UINT w, UINT h, uint32_t bits, const Bytes& codes)
{
    uint32_t offset = 54 + 4 * 4;
    Bytes b = BmpFileHeader(offset + (uint32_t)codes.size(), offset);
    BmpInfoHeader(b, (int32_t)w, (int32_t)h, bits, bits == 8 ? 1 : 2, 4);
    for (D3DCOLOR c : kPalette)
        Put32(b, c & 0xFFFFFF);
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

// 24-bit pixels stored in the order the descriptor's origin bits give.
Bytes MakeTga24(UINT w, UINT h, BYTE descriptor, bool unusedMap)
{
    // Image type 2 is uncompressed true colour, whose pixels hold colours directly. A map may
    // still sit between header and pixels; here it is 6 bytes that the reader must step over.
    Bytes b = TgaHeader(unusedMap ? 1 : 0, 2, 0, unusedMap ? 2 : 0, unusedMap ? 24 : 0, w, h, 24, descriptor);
    if (unusedMap) {
        PutBgr(b, 0xFFFF00FF);
        PutBgr(b, 0xFF00FFFF);
    }
    // Bit 0x10 stores columns from the right and 0x20 stores rows from the top. For 5 x 3,
    // descriptor 0x10 puts the pixel for x = 4, y = 2 first in the file, and 0x20 the one for 0,0.
    bool rightToLeft = descriptor & 0x10, topDown = descriptor & 0x20;
    for (UINT row = 0; row < h; ++row)
        for (UINT column = 0; column < w; ++column)
            PutBgr(b, Smooth(rightToLeft ? w - 1 - column : column, topDown ? row : h - 1 - row));
    return b;
}

// Load makes a texture from bytes in memory, Pixels turns one level into plain colours, and
// Decoded chains the two for tests that care about the image alone.
class ImageFormats : public VEY::Test::NullRefDeviceTest {
protected:
    HRESULT Load(const Bytes& file, IDirect3DTexture9** out, UINT size, D3DFORMAT format, DWORD filter,
                 UINT mips = 1, D3DXIMAGE_INFO* info = nullptr)
    {
        *out = nullptr;
        // The one size serves as width and height, so the special values D3DX_DEFAULT and
        // D3DX_DEFAULT_NONPOW2 apply to both. The colour key of 0 turns keying off, so any
        // transparency comes from the file.
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, file.data(), (UINT)file.size(), size, size, mips, 0,
                                                         format, D3DPOOL_MANAGED, filter, D3DX_DEFAULT, 0, info,
                                                         nullptr, out);
        // A successful texture goes into the fixture's list, so tests use the pointer without
        // releasing it themselves.
        if (SUCCEEDED(hr))
            textures.push_back(*out);
        return hr;
    }

    // The level as 0xAARRGGBB, whatever its format.
    std::vector<D3DCOLOR> Pixels(IDirect3DTexture9* texture, UINT level = 0, UINT* width = nullptr)
    {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        if (width)
            *width = desc.Width;
        D3DLOCKED_RECT locked{};
        std::vector<D3DCOLOR> out;
        if (SUCCEEDED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) {
            // The pitch is passed along because a locked row can be longer than its pixels. If the
            // lock fails, the result stays empty.
            D3D9DecodeLevel(desc.Format, desc.Width, desc.Height, (const BYTE*)locked.pBits, (UINT)locked.Pitch, out);
            texture->UnlockRect(level);
        }
        return out;
    }

    // The file as a texture of its own size in A8R8G8B8.
    std::vector<D3DCOLOR> Decoded(const Bytes& file, UINT* width = nullptr)
    {
        IDirect3DTexture9* texture = nullptr;
        // D3DX_DEFAULT would round 5 x 3 up to 8 x 4; the NONPOW2 form keeps the file's size so
        // the pixels compare one to one. A failed load gives an empty vector, which no expected
        // image equals, and leaves the width untouched.
        if (FAILED(Load(file, &texture, D3DX_DEFAULT_NONPOW2, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE)))
            return {};
        return Pixels(texture, 0, width);
    }
};

void ExpectNear(D3DCOLOR got, D3DCOLOR want, int tolerance, const std::string& what)
{
    // Channels are compared one by one, blue first and alpha last, since a difference of whole
    // words would let a small error in red outweigh a large one in blue.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR((int)((got >> (8 * k)) & 255), (int)((want >> (8 * k)) & 255), tolerance)
            << what << std::hex << " got " << got << " want " << want;
}

TEST_F(ImageFormats, JpegInEveryCodingAndWithTheDamageRealFilesHave)
{
    Bytes progressive = MakeJpeg(16, 16, true, false);
    Bytes stray = MakeJpeg(16, 16, false, false);
    // FF 00 between the start marker and the first segment: the decoder skips it.
    stray.insert(stray.begin() + 2, {0xFF, 0x00});
    Bytes cut = MakeJpeg(16, 16, true, false);
    // Drops the last two bytes, the end-of-image marker, leaving the coded data whole.
    cut.resize(cut.size() - 2);
    struct Case {
        const char* what;
        Bytes file;
        // Whether the log must contain a warning. It is checked both ways: damaged files must be
        // reported and sound ones must stay quiet.
        bool warns;
    };
    const Case cases[] = {{"baseline", MakeJpeg(16, 16, false, false), false},
                          {"progressive", progressive, false},
                          {"arithmetic", MakeJpeg(16, 16, false, true), false},
                          {"progressive arithmetic", MakeJpeg(16, 16, true, true), false},
                          {"stray bytes between segments", stray, true},
                          {"end marker missing", cut, true}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        UINT width = 0;
        std::vector<D3DCOLOR> pixels = Decoded(c.file, &width);
        // The capture ends before the first assertion of the round, so a fatal failure cannot
        // leave it running, and the text can be quoted in the messages.
        std::string log = testing::internal::GetCapturedStderr();
        // Fatal, because the loops below index all 256 pixels.
        ASSERT_EQ(pixels.size(), 256u) << c.what << ": " << log;
        EXPECT_EQ(log.find("warning") != std::string::npos, c.warns) << c.what << ": " << log;
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x)
                ExpectNear(pixels[y * 16 + x], Smooth(x, y), 4, std::string(c.what) + " at " + std::to_string(x) +
                                                                    "," + std::to_string(y));
    }
    std::vector<D3DCOLOR> cmyk = Decoded(MakeJpegIn(JCS_CMYK, 16, 16));
    std::vector<D3DCOLOR> grey = Decoded(MakeJpegIn(JCS_GRAYSCALE, 16, 16));
    ASSERT_EQ(cmyk.size(), 256u);
    ASSERT_EQ(grey.size(), 256u);
    for (UINT i = 0; i < 256; ++i) {
        ExpectNear(cmyk[i], Smooth(i % 16, i / 16), 4, "cmyk at " + std::to_string(i));
        // The green byte that MakeJpegIn stored as the sample; grey must come back with it in all
        // three channels.
        BYTE level = (Smooth(i % 16, i / 16) >> 8) & 255;
        ExpectNear(grey[i], D3DCOLOR_XRGB(level, level, level), 2, "grey at " + std::to_string(i));
    }
}

TEST_F(ImageFormats, PngTransparentColourGivesAlphaAndAFormatWithIt)
{
    Bytes grey;
    for (UINT i = 0; i < 16; ++i)
        grey.push_back((BYTE)(16 * i));
    png_color_16 greyKey{};
    // Samples are 16 times their index, so 48 is pixel 3 and no other.
    greyKey.gray = 48;
    Bytes rgb;
    for (UINT i = 0; i < 16; ++i)
        rgb.insert(rgb.end(), {(BYTE)(i * 10), (BYTE)(100 + i), (BYTE)(i % 2 ? 7 : 200)});
    png_color_16 rgbKey{};
    // This is pixel 5: 5 * 10, 100 + 5, and 7 for an odd index. Green differs in every pixel, so
    // the key matches just one.
    rgbKey.red = 50;
    rgbKey.green = 105;
    rgbKey.blue = 7;
    struct Case {
        const char* what;
        Bytes file;
        D3DFORMAT sourceFormat;
        // Index of the pixel the key makes transparent; 16, one past the last, stands for none.
        UINT keyed;
    };
    const Case cases[] = {{"grey", MakePng(4, 4, PNG_COLOR_TYPE_GRAY, grey, &greyKey), D3DFMT_A8L8, 3},
                          {"rgb", MakePng(4, 4, PNG_COLOR_TYPE_RGB, rgb, &rgbKey), D3DFMT_A8R8G8B8, 5},
                          {"grey without a key", MakePng(4, 4, PNG_COLOR_TYPE_GRAY, grey, nullptr), D3DFMT_L8, 16}};
    for (const Case& c : cases) {
        std::vector<D3DCOLOR> reference = ReadPngAsLibpngDoes(c.file);
        ASSERT_EQ(reference.size(), 16u) << c.what;
        // Whole words are compared, so the colour kept under a zero alpha must match libpng too.
        EXPECT_EQ(Decoded(c.file), reference) << c.what;
        if (c.keyed < 16) {
            EXPECT_EQ(reference[c.keyed] >> 24, 0u) << c.what;
        }
        IDirect3DTexture9* texture = nullptr;
        D3DXIMAGE_INFO info{};
        // D3DFMT_UNKNOWN leaves the format to the loader. The info reports the file's format
        // exactly, while the texture's may be another one, so below it is tested just for having
        // alpha.
        ASSERT_EQ(Load(c.file, &texture, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_NONE, 1, &info), D3D_OK);
        EXPECT_EQ(info.Format, c.sourceFormat) << c.what;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(D3D9HasAlpha(desc.Format), c.keyed < 16) << c.what << " texture format " << desc.Format;
        if (c.keyed < 16) {
            EXPECT_EQ(Pixels(texture)[c.keyed] >> 24, 0u) << c.what;
        }
    }
}

TEST_F(ImageFormats, DxtBlocksOfAnOddSizeStayAsStoredAndKeepTheirCutOut)
{
    Bytes file = MakeCutOutDxt1();
    // The 4-byte magic and the 124-byte header come before the blocks.
    const BYTE* blocks = file.data() + 128;
    // Its own size: the stored blocks, byte for byte.
    IDirect3DTexture9* same = nullptr;
    ASSERT_EQ(Load(file, &same, D3DX_DEFAULT_NONPOW2, D3DFMT_UNKNOWN, D3DX_DEFAULT), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(same->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 5 x 3 texels take two blocks of 8 bytes in a single block row, so 16 bytes can be compared
    // without regard to the pitch.
    EXPECT_EQ(memcmp(locked.pBits, blocks, 16), 0);
    same->UnlockRect(0);

    // Rounded up without scaling: the blocks stay; a larger texture holds them at the top
    // left with transparent black beside them.
    IDirect3DTexture9* rounded = nullptr;
    ASSERT_EQ(Load(file, &rounded, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_NONE), D3D_OK);
    D3DSURFACE_DESC desc{};
    rounded->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(desc.Width, 8u);
    ASSERT_EQ(rounded->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 8 x 4 needs the same two blocks as 5 x 3, so rounding up changes no stored byte.
    EXPECT_EQ(memcmp(locked.pBits, blocks, 16), 0);
    rounded->UnlockRect(0);
    IDirect3DTexture9* padded = nullptr;
    ASSERT_EQ(Load(file, &padded, 16, D3DFMT_UNKNOWN, D3DX_FILTER_NONE), D3D_OK);
    std::vector<D3DCOLOR> pixels = Pixels(padded);
    ASSERT_EQ(pixels.size(), 256u);
    // The copy works in whole blocks: the stored fourth row shows, hence y < 4 for an image of
    // three rows, while columns 5 to 7 hold index 3 and are already transparent black.
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
            EXPECT_EQ(pixels[y * 16 + x], x < 5 && y < 4 ? CutOutTexel(x) : 0u) << x << "," << y;

    // Scaled, and mip levels made from the stored one: re-encoded, the cut-out stays.
    IDirect3DTexture9* scaled = nullptr;
    ASSERT_EQ(Load(file, &scaled, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_POINT, D3DX_DEFAULT), D3D_OK);
    pixels = Pixels(scaled);
    EXPECT_EQ(pixels[0] >> 24, 0u) << "a cut-out texel scaled";
    // Going from 5 columns to 8, pixel 5 falls at 5 * 5 / 8, about 3.1, which is the red column 3.
    // The tolerance allows for encoding to DXT1 again.
    ExpectNear(pixels[5], 0xFFFF0000u, 8, "an opaque texel scaled");
    IDirect3DTexture9* mipped = nullptr;
    ASSERT_EQ(Load(file, &mipped, D3DX_DEFAULT_NONPOW2, D3DFMT_UNKNOWN, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
    // The full chain for 5 x 3 goes on to 2 x 1 and 1 x 1. The check is fatal because level 1 is
    // read next, whose first texel covers columns 0 and 1, both cut out.
    ASSERT_GE(mipped->GetLevelCount(), 2u);
    EXPECT_EQ(Pixels(mipped, 1)[0] >> 24, 0u) << "the next level of four cut-out texels";
}

TEST_F(ImageFormats, BmpInEveryLayoutWritersUse)
{
    std::vector<D3DCOLOR> smooth;
    for (UINT y = 0; y < 3; ++y)
        for (UINT x = 0; x < 5; ++x)
            smooth.push_back(Smooth(x, y));
    EXPECT_EQ(Decoded(MakeBmp24(5, 3, false, 0)), smooth) << "bottom-up";
    EXPECT_EQ(Decoded(MakeBmp24(5, 3, true, 0)), smooth) << "top-down";
    EXPECT_EQ(Decoded(MakeBmp24(5, 3, false, 2)), smooth) << "24 bits with a colour table";

    // 8-bit runs, bottom row first: a run, an absolute run, a run; a full run; a delta
    // over four pixels then a run; a run then the end of the bitmap.
    const Bytes rle8 = {3, 1, 0, 3, 2, 3, 0, 0, 2, 2, 0, 0, 8, 3, 0, 0,
                        0, 2, 4, 0, 4, 1, 0, 0, 2, 2, 0, 1};
    // Listed top row first, so the codes start at the last one: 3,1 gives 1 1 1; 0,3 gives 2 3 0
    // and a padding byte; 2,2 gives 2 2. In the second row the delta 0,2,4,0 skips four pixels.
    // Skipped pixels, and those after the end code, take index 0.
    const BYTE rle8Rows[4][8] = {{2, 2, 0, 0, 0, 0, 0, 0},
                                 {0, 0, 0, 0, 1, 1, 1, 1},
                                 {3, 3, 3, 3, 3, 3, 3, 3},
                                 {1, 1, 1, 2, 3, 0, 2, 2}};
    std::vector<D3DCOLOR> want8;
    for (auto& row : rle8Rows)
        for (BYTE index : row)
            want8.push_back(kPalette[index]);
    EXPECT_EQ(Decoded(MakeRleBmp(8, 4, 8, rle8)), want8) << "8-bit run-length";

    // 4-bit runs alternate their two nibbles; absolute runs are padded to 16 bits.
    const Bytes rle4 = {4, 0x12, 0, 4, 0x33, 0x21, 0, 0, 0, 3, 0x12, 0x30, 5, 0x03, 0, 1};
    // In the bottom row 4,0x12 gives 1 2 1 2 and the absolute run 3 3 2 1. In the top row three
    // absolute pixels fill two bytes, the last nibble unused, and 5,0x03 gives 0 3 0 3 0.
    const BYTE rle4Rows[2][8] = {{1, 2, 3, 0, 3, 0, 3, 0}, {1, 2, 1, 2, 3, 3, 2, 1}};
    std::vector<D3DCOLOR> want4;
    for (auto& row : rle4Rows)
        for (BYTE index : row)
            want4.push_back(kPalette[index]);
    EXPECT_EQ(Decoded(MakeRleBmp(8, 2, 4, rle4)), want4) << "4-bit run-length";

    // The oldest header: 12 bytes, a colour table of 3-byte entries, the pixels using its
    // last four entries.
    Bytes os2 = BmpFileHeader(14 + 12 + 16 * 3 + 4 * 2, 14 + 12 + 16 * 3);
    // This header has 16-bit width and height, then planes and bits a pixel: 4 x 2 at 4 bits.
    Put32(os2, 12);
    Put16(os2, 4);
    Put16(os2, 2);
    Put16(os2, 1);
    Put16(os2, 4);
    for (UINT i = 0; i < 16; ++i)
        os2.insert(os2.end(), {(BYTE)(i * 16), (BYTE)(255 - i * 16), (BYTE)i});
    // Bottom row first: 0xCD, 0xEF are entries 12 to 15, and each row is padded to 4 bytes. High
    // entries expose a wrong stride: at 4 bytes each, entry 12 would start at byte 48, just past
    // the 48-byte table.
    os2.insert(os2.end(), {0xCD, 0xEF, 0, 0, 0xFE, 0xDC, 0, 0});
    auto entry = [](UINT i) { return D3DCOLOR_XRGB(i, 255 - i * 16, i * 16); };
    const std::vector<D3DCOLOR> wantOs2 = {entry(15), entry(14), entry(13), entry(12),
                                           entry(12), entry(13), entry(14), entry(15)};
    EXPECT_EQ(Decoded(os2), wantOs2) << "OS/2 colour table";

    // 32 bits: the fourth byte is unused unless a mask names it alpha; 16 bits in 5-6-5
    // masks; 2 bits a pixel.
    struct Masked {
        const char* what;
        uint32_t bits, compression, headerSize;
        std::vector<uint32_t> masks;
        Bytes pixels;
        std::vector<D3DCOLOR> want;
    };
    // All are 2 x 1. The first two share the same pixel bytes, so the mask alone turns 0x80 into
    // alpha. In the last, 0x60 is 01 10 00 00 in bits, the leftmost pixel highest: entries 1 and
    // 2.
    const Masked masked[] = {
        {"plain 32 bits", 32, 0, 40, {}, {0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0x00},
         {0xFF112233, 0xFF445566}},
        {"32 bits with an alpha mask", 32, 3, 108, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
         {0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0x00}, {0x80112233, 0x00445566}},
        {"16 bits 5-6-5", 16, 3, 40, {0xF800, 0x7E0, 0x1F}, {0x00, 0xF8, 0x1F, 0x00, 0}, {0xFFFF0000, 0xFF0000FF}},
        {"2 bits a pixel", 2, 0, 40, {}, {0x60, 0, 0, 0}, {kPalette[1], kPalette[2]}},
    };
    for (const Masked& m : masked) {
        // The file size and pixel offset are left at zero here; the offset is filled in once the
        // header's length is known.
        Bytes b = BmpFileHeader(0, 0);
        Put32(b, m.headerSize);
        Put32(b, 2);
        Put32(b, 1);
        Put16(b, 1);
        Put16(b, m.bits);
        Put32(b, m.compression);
        // Image size, two resolutions and two colour counts, which complete the 40 bytes. A colour
        // count of zero means the full table, four entries at 2 bits.
        for (int i = 0; i < 5; ++i)
            Put32(b, 0);
        // A 108-byte header holds the masks itself, followed by zeros, 17 words in all. After a
        // 40-byte header they come as separate words.
        if (m.headerSize > 40)
            for (UINT i = 0; i < (m.headerSize - 40) / 4; ++i)
                Put32(b, i < m.masks.size() ? m.masks[i] : 0);
        else
            for (uint32_t mask : m.masks)
                Put32(b, mask);
        if (m.bits == 2)
            for (D3DCOLOR c : kPalette)
                Put32(b, c & 0xFFFFFF);
        uint32_t offset = (uint32_t)b.size();
        b.insert(b.end(), m.pixels.begin(), m.pixels.end());
        // Fits the row to a multiple of 4 bytes: 4 for 2 and 16 bits, 8 for 32. This pads or
        // trims, so the fifth byte of the 5-6-5 case is cut off.
        b.resize(offset + ((2 * m.bits + 31) / 32) * 4, 0);
        // Bytes 10 to 13 hold the pixel offset, low byte first; with the 2-bit table it is 54 + 16
        // = 70.
        for (int i = 0; i < 4; ++i)
            b[10 + i] = (BYTE)(offset >> (8 * i));
        EXPECT_EQ(Decoded(b), m.want) << m.what;
    }
}

TEST_F(ImageFormats, TgaOriginsColourMapsAndRuns)
{
    std::vector<D3DCOLOR> smooth;
    for (UINT y = 0; y < 3; ++y)
        for (UINT x = 0; x < 5; ++x)
            smooth.push_back(Smooth(x, y));
    const BYTE descriptors[4] = {0x00, 0x10, 0x20, 0x30};
    for (BYTE d : descriptors)
        EXPECT_EQ(Decoded(MakeTga24(5, 3, d, false)), smooth) << "origin bits " << (int)d;
    EXPECT_EQ(Decoded(MakeTga24(5, 3, 0x20, true)), smooth) << "true colour carrying an unused colour map";

    // A colour map whose first entry is number 5: pixel values 5, 6, 7 name its entries.
    Bytes mapped = TgaHeader(1, 1, 5, 3, 24, 3, 1, 8, 0x20);
    const D3DCOLOR entries[3] = {0xFF102030, 0xFF405060, 0xFF708090};
    for (D3DCOLOR c : entries)
        PutBgr(mapped, c);
    // Less the first entry number 5, these are entries 2, 0 and 1. The mixed order would show a
    // reader that ignores the offset or the stored values.
    mapped.insert(mapped.end(), {7, 5, 6});
    EXPECT_EQ(Decoded(mapped), (std::vector<D3DCOLOR>{entries[2], entries[0], entries[1]})) << "colour map offset";

    // Run-length true colour: a run of three across the row end, then two raw pixels.
    Bytes runs = TgaHeader(0, 10, 0, 0, 0, 5, 1, 24, 0x20);
    // The high bit marks a run and the low seven bits hold the count less one: 0x82 repeats one
    // colour three times, 0x01 introduces two raw pixels. Together they fill the row of five.
    runs.push_back(0x82);
    PutBgr(runs, 0xFF112233);
    runs.push_back(0x01);
    PutBgr(runs, 0xFF445566);
    PutBgr(runs, 0xFF778899);
    EXPECT_EQ(Decoded(runs), (std::vector<D3DCOLOR>{0xFF112233, 0xFF112233, 0xFF112233, 0xFF445566, 0xFF778899}));

    // 16 bits: the attribute bit is alpha where the header gives one alpha bit, unless no
    // pixel sets it (the writer meant an opaque image).
    Bytes cutOut = TgaHeader(0, 2, 0, 0, 0, 2, 1, 16, 0x21);
    // 0x801F is full blue with the attribute bit set, 0x7C00 full red without it. One set bit in
    // the image is enough for the other pixel to count as transparent.
    Put16(cutOut, 0x801F);
    Put16(cutOut, 0x7C00);
    EXPECT_EQ(Decoded(cutOut), (std::vector<D3DCOLOR>{0xFF0000FF, 0x00FF0000}));
    Bytes clear = TgaHeader(0, 2, 0, 0, 0, 2, 1, 16, 0x21);
    Put16(clear, 0x001F);
    Put16(clear, 0x7C00);
    EXPECT_EQ(Decoded(clear), (std::vector<D3DCOLOR>{0xFF0000FF, 0xFFFF0000}));
}

// A tiny file that claims a large image is refused before anything is allocated for it,
// and so is an image larger than the device's largest texture; the log names the file.
TEST_F(ImageFormats, SizesTheFileCannotHoldOrTheDeviceCannotTakeAreRefused)
{
    Bytes tga = TgaHeader(0, 2, 0, 0, 0, 4096, 4096, 32, 0x28);
    // 18 bytes of header and 65 of pixels, where 4096 x 4096 at 32 bits needs 64 MiB.
    tga.resize(83, 0x40);
    Bytes tgaRuns = TgaHeader(0, 10, 0, 0, 0, 4096, 4096, 24, 0x20);
    // Each 0xFF packet covers 128 pixels in 4 bytes, so these 82 bytes describe under 3000 of the
    // 16 million claimed.
    tgaRuns.resize(100, 0xFF);
    Bytes bmp = MakeBmp24(4, 4, false, 0);
    // Width at byte 18 and height at 22 are stored low byte first, so 0x10 in the second byte
    // makes 4096. The pixel data remains that of a 4 x 4 image.
    bmp[18] = 0;
    bmp[19] = 0x10;
    bmp[22] = 0;
    bmp[23] = 0x10;
    Bytes bmpRuns = MakeRleBmp(4096, 4096, 8, {255, 1, 255, 1, 0, 0});
    Bytes jpeg = MakeJpeg(16, 16, false, false);
    // Finds the baseline frame header. After the marker come two bytes of length and one of
    // precision, then height and width, high byte first, both set to 4096. The bound keeps i + 8
    // inside the file.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0x10;
            jpeg[i + 6] = 0x00;
            jpeg[i + 7] = 0x10;
            jpeg[i + 8] = 0x00;
            break;
        }
    Bytes png = MakePng(1, 1, PNG_COLOR_TYPE_GRAY, {7}, nullptr);
    // The 8-byte signature and the first chunk's length and name fill bytes 0 to 15; width and
    // height follow, high byte first, each now 4096.
    png[16] = 0;
    png[17] = 0;
    png[18] = 0x10;
    png[19] = 0;
    png[20] = 0;
    png[21] = 0;
    png[22] = 0x10;
    png[23] = 0;
    // Unlike the others, this file holds all the pixels it claims, so its width alone is the
    // reason to refuse it.
    Bytes wide = MakeBmp24(4097, 1, false, 0);
    struct Case {
        const char* name;
        // A reference, so the byte vectors above must outlive the table.
        const Bytes& file;
    };
    const Case cases[] = {{"tga.tex", tga},   {"runs.tga", tgaRuns}, {"bmp.tex", bmp}, {"runs.bmp", bmpRuns},
                          {"jpeg.tex", jpeg}, {"png.tex", png},      {"wide.bmp", wide}};
    VEY::Test::ScopedTempDir folder;
    for (const Case& c : cases) {
        // Built from iterators, so zero bytes are kept instead of ending the text.
        VEY::Test::WriteFileText(c.name, std::string(c.file.begin(), c.file.end()));
        IDirect3DTexture9* texture = nullptr;
        testing::internal::CaptureStderr();
        HRESULT hr = D3DXCreateTextureFromFileExA(device, c.name, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture);
        std::string log = testing::internal::GetCapturedStderr();
        // Releases a texture made against expectation; the pointer keeps its value, so the check
        // below still reports it.
        if (texture)
            texture->Release();
        EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << c.name;
        EXPECT_EQ(texture, nullptr) << c.name;
        EXPECT_NE(log.find(c.name), std::string::npos) << c.name << ": " << log;
    }
}

} // namespace
