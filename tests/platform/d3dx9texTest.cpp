// Texture loading from small images made here, on the recording device (whose textures keep
// their pixels in memory, so the test reads them back with LockRect).
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Pixels.h"
#include "platform/d3dx/d3dx9tex.h"
#include "tests/support/veyImageBytes.h"
#include "tests/support/veyNullRefDeviceTest.h"
#include "tests/support/veyTestSupport.h"

#include <stb/stb_image_write.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using VEY::Test::Bytes;

// The test pattern: distinct colours, x along red, y along green.
D3DCOLOR Pattern(UINT x, UINT y)
{
    // Each channel must fit a byte: red holds up to x = 3 (220) and green up to y = 4 (220), which
    // covers every image made here. Blue is a constant 200, so no pattern pixel is black, and the
    // macro sets alpha to 255.
    return D3DCOLOR_XRGB(40 + x * 60, 20 + y * 50, 200);
}

// A 24-bit Windows bitmap, rows bottom-up, each padded to 4 bytes.
Bytes MakeBmp(UINT w, UINT h, D3DCOLOR (*color)(UINT, UINT) = Pattern)
{
    // Rounds the row's bytes up to a multiple of 4: w = 3 gives 9 bytes, stored as 12; w = 2 gives
    // 6, stored as 8; w = 4 needs 12 and no padding.
    UINT rowSize = (3 * w + 3) & ~3u;
    // The pixel data starts at 54, after the 14-byte file header and the 40-byte info header. The
    // first argument is the total file size, so both must agree with what the loops append.
    Bytes b = VEY::Test::BmpFileHeader(54 + rowSize * h, 54);
    VEY::Test::BmpInfoHeader(b, (int32_t)w, (int32_t)h, 24, 0, 0, rowSize * h);
    for (UINT row = 0; row < h; ++row) {
        // The first row written is the bottom one, so a loader that ignores row order would show
        // the green steps upside down.
        UINT y = h - 1 - row;
        for (UINT x = 0; x < w; ++x)
            VEY::Test::PutBgr(b, color(x, y));
        for (UINT pad = 3 * w; pad < rowSize; ++pad)
            b.push_back(0);
    }
    return b;
}

// An uncompressed 32-bit Targa, bottom-left origin; alpha falls along x.
Bytes MakeTga(UINT w, UINT h)
{
    // Type 2 is uncompressed true colour. The descriptor 0x08 declares 8 alpha bits and leaves the
    // top-origin bit clear, which is why the rows below are written from the last to the first.
    Bytes b = VEY::Test::TgaHeader(0, 2, 0, 0, 0, w, h, 32, 0x08);
    for (UINT row = 0; row < h; ++row) {
        UINT y = h - 1 - row;
        for (UINT x = 0; x < w; ++x) {
            VEY::Test::PutBgr(b, Pattern(x, y));
            // Alpha is 255, 191, 127, 63 for x = 0 to 3. A width above 4 would wrap around.
            b.push_back((BYTE)(255 - x * 64));
        }
    }
    return b;
}

// Write callback for stb. It may be called several times for one image, so it appends to the
// buffer behind context and never replaces it.
void AppendBytes(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
}

// Top-down rows of R, G, B, A bytes, the order stb expects. D3DCOLOR is the number 0xAARRGGBB, so
// the channels are picked by shifts instead of by copying its memory, which would give blue first.
Bytes PatternRgba(UINT w, UINT h)
{
    Bytes rgba;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            D3DCOLOR c = Pattern(x, y);
            rgba.insert(rgba.end(), {(BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c, 255});
        }
    return rgba;
}

Bytes MakePng(UINT w, UINT h)
{
    Bytes rgba = PatternRgba(w, h), out;
    // The last argument is the row stride in bytes: four per pixel, without padding.
    stbi_write_png_to_func(AppendBytes, &out, (int)w, (int)h, 4, rgba.data(), (int)w * 4);
    return out;
}

Bytes MakeJpeg(UINT w, UINT h)
{
    Bytes rgba = PatternRgba(w, h), out;
    // Quality 100 keeps the loss small but not zero, so the decoding test compares JPEG pixels
    // with a tolerance. JPEG stores no alpha.
    stbi_write_jpg_to_func(AppendBytes, &out, (int)w, (int)h, 4, rgba.data(), 100);
    return out;
}

// Level i filled with one colour each, so that the test can tell stored levels from made ones.
const D3DCOLOR LevelColors[3] = {0xFF112233, 0x80445566, 0xFF778899};

// The levels follow each other after the header, largest first: 16, 4 and 1 pixels, 84 bytes in
// all. Since the colours differ, a chain filtered from level 0 would not match them.
Bytes MakeDdsArgb()
{
    Bytes b = VEY::Test::DdsHeader(4, 4, 3, 0, VEY::Test::kDdsArgb);
    UINT size = 4;
    for (D3DCOLOR c : LevelColors) {
        for (UINT i = 0; i < size * size; ++i)
            VEY::Test::Put32(b, c);
        size /= 2;
    }
    return b;
}

// One DXT1 block: colour 0 pure red (0xF800), colour 1 pure blue (0x001F); pixels 0..3 of the
// top row take indices 0, 1, 2, 3, every other pixel index 0.
Bytes MakeDdsDxt1()
{
    Bytes b = VEY::Test::DdsHeader(4, 4, 1, MAKEFOURCC('D', 'X', 'T', '1'));
    // Colour 0 must be the larger 16-bit value: that order selects the four-colour mode. With the
    // two swapped, index 3 would mean transparent black instead of a second blend.
    VEY::Test::Put16(b, 0xF800);
    VEY::Test::Put16(b, 0x001F);
    // Two bits per pixel with the leftmost pixel in the lowest bits, so indices 0, 1, 2, 3 make
    // the byte 0xE4. The three zero bytes after it are the lower rows.
    b.push_back(0x00 | (1 << 2) | (2 << 4) | (3 << 6));
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    return b;
}

// A cube file of ARGB faces with two levels; face f, level l holds one colour. faceMask
// names the faces stored (bit 0 +X ... bit 5 -Z).
D3DCOLOR CubeColor(UINT face, UINT level)
{
    // Both channels stay within a byte for faces 0 to 5 and levels 0 and 1: face 0 level 0 is
    // 0xFF0A1433, face 5 level 1 is 0xFFD27833. No two pairs share a colour, so a mixed-up face or
    // level shows.
    return 0xFF000000u | (face * 40 + 10) << 16 | (level * 100 + 20) << 8 | 0x33;
}

// Builds on the plain ARGB header and patches its second caps field, which lies 108 bytes into the
// header after the 4-byte magic. With all six faces and edge 4 the file is 128 + 6 * 80 = 608
// bytes.
Bytes MakeCubeDds(uint32_t faceMask, UINT edge = 4)
{
    Bytes b = VEY::Test::DdsHeader(edge, edge, 2, 0, VEY::Test::kDdsArgb);
    b[4 + 108] = 0;
    // Bit 1 of this byte is the cube map flag (0x200 in the whole field) and bits 2 to 7 are the
    // faces +X to -Z. A mask of 0x3F gives 0xFE; 0x21 gives 0x86.
    b[4 + 108 + 1] = (BYTE)(0x02 | ((faceMask << 2) & 0xFC));
    b[4 + 108 + 2] = 0;
    for (UINT face = 0; face < 6; ++face) {
        // A face that is not stored takes no space: the next stored face follows directly.
        if (!(faceMask >> face & 1))
            continue;
        // Each face carries its whole mip chain before the next face begins, the order a DDS cube
        // file uses.
        for (UINT level = 0, side = edge; level < 2; ++level, side /= 2)
            for (UINT i = 0; i < side * side; ++i)
                VEY::Test::Put32(b, CubeColor(face, level));
    }
    return b;
}

// Fixture for the tests below. Load creates a texture from bytes in memory and Pixels reads one
// level back, so a test can compare what went in with what came out.
class TextureLoading : public VEY::Test::NullRefDeviceTest {
protected:
    // Uses size for both width and height. The output pointer starts as a non-null marker, so a
    // test that finds nullptr after a failure knows that the call wrote it. Never use the pointer
    // unless the result is a success.
    HRESULT Load(const Bytes& file, IDirect3DTexture9** out, UINT size = D3DX_DEFAULT, UINT mips = D3DX_DEFAULT,
                 D3DFORMAT format = D3DFMT_UNKNOWN, DWORD filter = D3DX_DEFAULT, D3DCOLOR key = 0,
                 D3DXIMAGE_INFO* info = nullptr, DWORD mipFilter = D3DX_DEFAULT)
    {
        *out = reinterpret_cast<IDirect3DTexture9*>(1);
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, file.data(), (UINT)file.size(), size, size, mips, 0,
                                                         format, D3DPOOL_MANAGED, filter, mipFilter, key, info,
                                                         nullptr, out);
        // Successful textures go into the fixture's list, so tests using Load do not release them
        // themselves. On failure there is nothing to keep.
        if (SUCCEEDED(hr))
            textures.push_back(*out);
        return hr;
    }

    // Level pixels as 0xAARRGGBB from an A8R8G8B8 or X8R8G8B8 texture.
    std::vector<D3DCOLOR> Pixels(IDirect3DTexture9* texture, UINT level, UINT* width = nullptr)
    {
        // Fit only for formats of 4 bytes per pixel; tests of other formats lock the level
        // themselves. If the lock fails the result is empty, so check the size before indexing
        // where that matters.
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        if (width)
            *width = desc.Width;
        D3DLOCKED_RECT locked{};
        std::vector<D3DCOLOR> out;
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return out;
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x) {
                DWORD v;
                // Rows are found through Pitch, which may be larger than Width * 4.
                memcpy(&v, (BYTE*)locked.pBits + (size_t)y * locked.Pitch + x * 4, 4);
                // The top byte of X8R8G8B8 has no defined meaning. Forcing it to 255 lets the
                // result be compared with Pattern, whose alpha is 255.
                out.push_back(desc.Format == D3DFMT_X8R8G8B8 ? (v | 0xFF000000u) : v);
            }
        texture->UnlockRect(level);
        return out;
    }
};

TEST_F(TextureLoading, DecodesEachFileFormatByItsContent)
{
    struct Case {
        const char* what;
        Bytes file;
        D3DXIMAGE_FILEFORMAT fileFormat;
        D3DFORMAT sourceFormat;
        D3DFORMAT textureFormat;
        // Largest difference allowed per colour channel; zero for the lossless formats.
        int tolerance;
    };
    const Case cases[] = {
        {"bmp", MakeBmp(4, 4), D3DXIFF_BMP, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 0},
        {"tga", MakeTga(4, 4), D3DXIFF_TGA, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0},
        {"png", MakePng(4, 4), D3DXIFF_PNG, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0},
        {"jpeg", MakeJpeg(4, 4), D3DXIFF_JPG, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 24},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        D3DXIMAGE_INFO info{};
        // One level and no filter, so the pixels read back come straight from the decoder. ASSERT
        // stops here on failure, since the texture could not be used below.
        ASSERT_EQ(Load(c.file, &texture, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_FILTER_NONE, 0, &info), D3D_OK)
            << c.what;
        EXPECT_EQ(info.Width, 4u) << c.what;
        EXPECT_EQ(info.Height, 4u) << c.what;
        EXPECT_EQ(info.MipLevels, 1u) << c.what;
        EXPECT_EQ(info.ImageFileFormat, c.fileFormat) << c.what;
        // The format reported for the file may differ from that of the texture: 24-bit R8G8B8
        // sources become 32-bit X8R8G8B8 textures.
        EXPECT_EQ(info.Format, c.sourceFormat) << c.what;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.textureFormat) << c.what;
        auto pixels = Pixels(texture, 0);
        ASSERT_EQ(pixels.size(), 16u);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x) {
                D3DCOLOR got = pixels[y * 4 + x], want = Pattern(x, y);
                // Compares blue, green and red, the three low bytes. Alpha is left out because
                // only the Targa file has one that varies; it gets its own check below.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR((int)((got >> (8 * k)) & 255), (int)((want >> (8 * k)) & 255), c.tolerance)
                        << c.what << " pixel " << x << "," << y;
                if (c.fileFormat == D3DXIFF_TGA) {
                    EXPECT_EQ(got >> 24, 255 - x * 64) << "alpha " << x;
                }
            }
    }
}

TEST_F(TextureLoading, RoundsSizesUpToPowersOfTwoUnlessToldNot)
{
    // Neither side is a power of two, and they round to different values: 3 to 4 and 5 to 8.
    // Swapped sides would therefore be noticed.
    Bytes file = MakeBmp(3, 5);
    struct Case {
        UINT asked;
        DWORD filter;
        UINT width, height;
    };
    // Default and 0 both round up, the next two keep the file's size, and an explicit 16 is used
    // as given for both sides.
    const Case cases[] = {{D3DX_DEFAULT, D3DX_FILTER_NONE, 4, 8},
                          {0, D3DX_FILTER_POINT, 4, 8},
                          {D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 3, 5},
                          {D3DX_FROM_FILE, D3DX_DEFAULT, 3, 5},
                          {16, D3DX_FILTER_LINEAR, 16, 16}};
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(Load(file, &texture, c.asked, 1, D3DFMT_UNKNOWN, c.filter), D3D_OK) << c.asked;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.width) << c.asked;
        EXPECT_EQ(desc.Height, c.height) << c.asked;
    }
    // Without a filter the image is not scaled: it sits at the top left, the rest is clear.
    IDirect3DTexture9* unscaled = nullptr;
    // An alpha format is asked for so that the clear area can be told from opaque black; with
    // X8R8G8B8, Pixels would report alpha 255 everywhere.
    ASSERT_EQ(Load(file, &unscaled, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE), D3D_OK);
    auto pixels = Pixels(unscaled, 0);
    ASSERT_EQ(pixels.size(), 32u);
    EXPECT_EQ(pixels[0], Pattern(0, 0));
    // The texture is 4 by 8, so index 4 * 4 + 2 is (2, 4), the last pixel of the image. Index 3
    // lies just right of it and 5 * 4 just below it.
    EXPECT_EQ(pixels[4 * 4 + 2], Pattern(2, 4));
    EXPECT_EQ(pixels[3], 0u);
    EXPECT_EQ(pixels[5 * 4 + 0], 0u);
    // A point filter stretches: each source pixel lands where its centre maps.
    IDirect3DTexture9* stretched = nullptr;
    // Going from 2 to 4 pixels, target x has its centre at (x + 0.5) / 2 in the source: 0.75 for x
    // = 1, still source pixel 0, and 1.25 for x = 2, source pixel 1.
    ASSERT_EQ(Load(MakeBmp(2, 2), &stretched, 4, 1, D3DFMT_A8R8G8B8, D3DX_FILTER_POINT), D3D_OK);
    pixels = Pixels(stretched, 0);
    EXPECT_EQ(pixels[0], Pattern(0, 0));
    EXPECT_EQ(pixels[1], Pattern(0, 0));
    EXPECT_EQ(pixels[2], Pattern(1, 0));
    EXPECT_EQ(pixels[3 * 4 + 3], Pattern(1, 1));
}

TEST_F(TextureLoading, BuildsMipChainsWithTheMipFilter)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(MakeBmp(4, 4), &texture, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE, 0,
                   nullptr, D3DX_FILTER_BOX),
              D3D_OK);
    // A default level count means the full chain: 4, 2, 1.
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    auto level1 = Pixels(texture, 1);
    ASSERT_EQ(level1.size(), 4u);
    // Box filter: red of pixels 0 and 1 is 40 and 100, green of rows 0 and 1 is 20 and 70.
    EXPECT_EQ(level1[0], D3DCOLOR_XRGB(70, 45, 200));
    auto level2 = Pixels(texture, 2);
    ASSERT_EQ(level2.size(), 1u);
    // The last level averages the four of level 1: red (70+190)/2, green (45+145)/2.
    EXPECT_EQ(level2[0], D3DCOLOR_XRGB(130, 95, 200));

    IDirect3DTexture9* pointMips = nullptr;
    ASSERT_EQ(Load(MakeBmp(4, 4), &pointMips, D3DX_DEFAULT, 2, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE, 0, nullptr,
                   D3DX_FILTER_POINT),
              D3D_OK);
    EXPECT_EQ(pointMips->GetLevelCount(), 2u);
    // Index 3 is pixel (1, 1) of the 2 by 2 level, which covers source pixels 2 and 3 each way.
    // The point filter takes the upper left of the four, (2, 2), where a box filter would blend
    // them.
    EXPECT_EQ(Pixels(pointMips, 1)[3], Pattern(2, 2));
}

TEST_F(TextureLoading, ColourKeyBecomesTransparentBlack)
{
    // A checkerboard: black where x + y is odd. It captures nothing, so it converts to the plain
    // function pointer MakeBmp takes.
    auto withBlack = [](UINT x, UINT y) { return (x + y) % 2 ? D3DCOLOR_XRGB(0, 0, 0) : Pattern(x, y); };
    Bytes file = MakeBmp(4, 4, withBlack);
    IDirect3DTexture9* texture = nullptr;
    // The key is opaque black. A bitmap without alpha is matched as if its alpha were 255, so the
    // key needs 0xFF in its top byte; a key of 0 turns keying off.
    ASSERT_EQ(Load(file, &texture, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, D3DX_FILTER_NONE, 0xFF000000u), D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << "a colour key needs alpha";
    auto pixels = Pixels(texture, 0);
    // Pixel 1 is (1, 0), a black square, and must lose its alpha too. Pixels 0 and 5, at (0, 0)
    // and (1, 1), are not keyed and stay as they were.
    EXPECT_EQ(pixels[1], 0u);
    EXPECT_EQ(pixels[0], Pattern(0, 0));
    EXPECT_EQ(pixels[5], Pattern(1, 1));
}

TEST_F(TextureLoading, ConvertsToTheAskedFormat)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(MakeBmp(4, 4), &texture, D3DX_DEFAULT, 1, D3DFMT_R5G6B5, D3DX_FILTER_NONE), D3D_OK);
    D3DLOCKED_RECT locked{};
    // Locked directly because Pixels reads 4 bytes per pixel and this format has 2.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint16_t first;
    memcpy(&first, locked.pBits, 2);
    texture->UnlockRect(0);
    // (40, 20, 200) in 5-6-5: 40*31/255 = 4.9 -> 5, 20*63/255 = 4.9 -> 5, 200*31/255 = 24.3 -> 24.
    EXPECT_EQ(first, (5 << 11) | (5 << 5) | 24);
}

TEST_F(TextureLoading, DdsLevelsAreTakenAsStored)
{
    Bytes file = MakeDdsArgb();
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), (UINT)file.size(), &info), D3D_OK);
    EXPECT_EQ(info.MipLevels, 3u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    IDirect3DTexture9* texture = nullptr;
    // D3DX_FROM_FILE as the level count takes the three levels the file has.
    ASSERT_EQ(Load(file, &texture, D3DX_DEFAULT, D3DX_FROM_FILE), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    for (UINT level = 0; level < 3; ++level)
        EXPECT_EQ(Pixels(texture, level)[0], LevelColors[level]) << level;
}

TEST_F(TextureLoading, DxtBlocksDecodeOrStayCompressed)
{
    Bytes file = MakeDdsDxt1();
    IDirect3DTexture9* decoded = nullptr;
    ASSERT_EQ(Load(file, &decoded, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, D3DX_FILTER_NONE), D3D_OK);
    auto pixels = Pixels(decoded, 0);
    ASSERT_EQ(pixels.size(), 16u);
    // Four-colour block: the two end colours and the two thirds between them.
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[1], 0xFF0000FFu);
    // Index 2 is two thirds red and one third blue: 170 and 85, or 0xAA and 0x55. Index 3 is the
    // reverse.
    EXPECT_EQ(pixels[2], 0xFFAA0055u);
    EXPECT_EQ(pixels[3], 0xFF5500AAu);
    EXPECT_EQ(pixels[15], 0xFFFF0000u);

    IDirect3DTexture9* compressed = nullptr;
    // With no format asked for, the texture keeps the file's own block format.
    ASSERT_EQ(Load(file, &compressed, D3DX_DEFAULT, 1), D3D_OK);
    D3DSURFACE_DESC desc{};
    compressed->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(compressed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The 4 by 4 level is a single 8-byte block, and the header before it takes 128 bytes. The
    // block must arrive unchanged, not decoded and compressed again.
    EXPECT_EQ(memcmp(locked.pBits, file.data() + 128, 8), 0);
    compressed->UnlockRect(0);

    // And back: an image compressed to DXT5 decodes close to what it was.
    IDirect3DTexture9* encoded = nullptr;
    ASSERT_EQ(Load(MakeTga(4, 4), &encoded, D3DX_DEFAULT, 1, D3DFMT_DXT5, D3DX_FILTER_NONE), D3D_OK);
    ASSERT_EQ(encoded->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // A DXT5 block begins with its first alpha end point. The Targa's highest alpha is 255, at x =
    // 0, so that byte should be near it.
    EXPECT_NEAR(((BYTE*)locked.pBits)[0], 255, 2) << "alpha end point";
    encoded->UnlockRect(0);
}

TEST_F(TextureLoading, FilesAreFoundByWindowsNamesAndReadByContent)
{
    VEY::Test::ScopedTempDir folder;
    std::filesystem::create_directory("base");
    Bytes png = MakePng(4, 4);
    // The extension tells nothing about the type, so the loader has to recognise the PNG by its
    // bytes.
    VEY::Test::WriteFileText("base/back.tex", std::string(png.begin(), png.end()));
    D3DXIMAGE_INFO info{};
    // Backslashes and different upper and lower case must still find base/back.tex, even where the
    // file system distinguishes case.
    ASSERT_EQ(D3DXGetImageInfoFromFile(".\\Base\\BACK.tex", &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileEx(device, "./base/back.tex", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 1, 0, &info, nullptr, &texture),
              D3D_OK);
    // This call does not go through Load, so the texture is added to the list by hand.
    textures.push_back(texture);
    EXPECT_EQ(Pixels(texture, 0)[5], Pattern(1, 1));

    // A non-null marker, so the nullptr check below proves that the failing call cleared the
    // output.
    texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileEx(device, "./base/missing.tex", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 1, 0, nullptr, nullptr, &texture),
              D3DERR_NOTFOUND);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureLoading, DamagedFilesFailCleanly)
{
    struct Case {
        const char* what;
        Bytes file;
        // Cutting a DDS file anywhere loses data it needs; the other decoders may accept
        // a short file with the missing pixels filled in, and only need not to crash.
        bool everyCutFails;
    };
    const Case cases[] = {{"bmp", MakeBmp(4, 4), false},    {"tga", MakeTga(4, 4), false},
                          {"png", MakePng(4, 4), false},    {"jpeg", MakeJpeg(4, 4), false},
                          {"dds", MakeDdsArgb(), true},     {"dxt", MakeDdsDxt1(), true}};
    for (const Case& c : cases) {
        // Tries every length from empty to one byte short; the whole file is not part of this
        // loop.
        for (size_t length = 0; length < c.file.size(); ++length) {
            Bytes cut(c.file.begin(), c.file.begin() + length);
            IDirect3DTexture9* texture = nullptr;
            HRESULT hr = Load(cut, &texture);
            // Either outcome is allowed for most formats, but a failure must always leave a null
            // pointer.
            if (FAILED(hr)) {
                EXPECT_EQ(texture, nullptr) << c.what << " cut at " << length;
            } else {
                EXPECT_FALSE(c.everyCutFails) << c.what << " cut at " << length;
            }
        }
    }
    Bytes garbage(300);
    // A fixed seed gives the same bytes on each run with the same C library, so a failure can be
    // repeated.
    srand(7);
    for (auto& b : garbage)
        b = (unsigned char)rand();
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(Load(garbage, &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);

    // Sizes in a header that the data cannot hold are refused before anything is allocated.
    Bytes huge = VEY::Test::DdsHeader(1u << 20, 1u << 20, 1, MAKEFOURCC('D', 'X', 'T', '1'));
    // The header claims 2^20 by 2^20 pixels: 2^36 blocks of 8 bytes, or 2^39 bytes, with no data
    // behind it. That size does not fit in 32 bits either.
    EXPECT_EQ(Load(huge, &texture), D3DXERR_INVALIDDATA);
    Bytes cube = MakeDdsArgb();
    // Sets the cube map flag in the second caps field without naming a face; a plain texture load
    // must refuse it.
    cube[4 + 108 + 1] = 0x02;
    EXPECT_EQ(Load(cube, &texture), D3DXERR_INVALIDDATA);
}

TEST_F(TextureLoading, CubeFilesGiveTheirFacesAndOtherImagesFillEveryFace)
{
    // Reads one face level through the decoder, so it does not depend on the texture's format.
    // Face numbers 0 to 5 run +X, -X, +Y, -Y, +Z, -Z, as in the file's mask. A failed lock gives
    // an empty result.
    auto face = [](IDirect3DCubeTexture9* cube, UINT f, UINT level) {
        std::vector<D3DCOLOR> out;
        D3DSURFACE_DESC desc{};
        cube->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(cube->LockRect((D3DCUBEMAP_FACES)f, level, &locked, nullptr, D3DLOCK_READONLY))) {
            D3D9DecodeLevel(desc.Format, desc.Width, desc.Height, (const BYTE*)locked.pBits, (UINT)locked.Pitch, out);
            cube->UnlockRect((D3DCUBEMAP_FACES)f, level);
        }
        return out;
    };
    // Returns null on failure and checks that the result code and the pointer agree. Unlike Load,
    // it keeps no list: the caller must release the cube.
    auto load = [&](const Bytes& file, UINT mips, D3DXIMAGE_INFO* info = nullptr) {
        IDirect3DCubeTexture9* cube = nullptr;
        HRESULT hr = D3DXCreateCubeTextureFromFileInMemoryEx(device, file.data(), (UINT)file.size(), D3DX_DEFAULT,
                                                             mips, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                             D3DX_FILTER_NONE, D3DX_DEFAULT, 0, info, nullptr, &cube);
        EXPECT_EQ(SUCCEEDED(hr), cube != nullptr);
        return cube;
    };

    D3DXIMAGE_INFO info{};
    IDirect3DCubeTexture9* cube = load(MakeCubeDds(0x3F), D3DX_FROM_FILE, &info);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(info.MipLevels, 2u);
    ASSERT_EQ(cube->GetLevelCount(), 2u);
    for (UINT f = 0; f < 6; ++f)
        for (UINT level = 0; level < 2; ++level) {
            auto pixels = face(cube, f, level);
            ASSERT_EQ(pixels.size(), level ? 4u : 16u);
            EXPECT_EQ(pixels[0], CubeColor(f, level)) << "face " << f << " level " << level;
            // The first and last pixels together show that the level is not shifted into its
            // neighbour's data.
            EXPECT_EQ(pixels.back(), CubeColor(f, level)) << "face " << f << " level " << level;
        }
    cube->Release();

    // Only +X and -Z stored: the other faces are transparent black.
    cube = load(MakeCubeDds(0x21), 1);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(face(cube, 0, 0)[0], CubeColor(0, 0));
    EXPECT_EQ(face(cube, 5, 0)[0], CubeColor(5, 0));
    // Faces 1 to 4 are the missing ones; index 5 is pixel (1, 1).
    for (UINT f = 1; f < 5; ++f)
        EXPECT_EQ(face(cube, f, 0)[5], 0u) << "face " << f;
    cube->Release();

    // A square image file: its side rounded up is the edge, and every face holds it; a cube
    // needs square faces, so an oblong image is refused.
    cube = load(MakeBmp(3, 3), 1, &info);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    D3DSURFACE_DESC desc{};
    cube->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 4u);
    for (UINT f = 0; f < 6; ++f) {
        auto pixels = face(cube, f, 0);
        ASSERT_EQ(pixels.size(), 16u);
        EXPECT_EQ(pixels[0], Pattern(0, 0)) << "face " << f;
        EXPECT_EQ(pixels[2 * 4 + 1], Pattern(1, 2)) << "face " << f;
        // Index 3 is x = 3, beyond the 3-pixel image, which is placed unscaled. Alpha is masked
        // off, so only the colour has to be clear.
        EXPECT_EQ(pixels[3] & 0xFFFFFFu, 0u) << "outside the image, face " << f;
    }
    cube->Release();
    EXPECT_EQ(load(MakeBmp(3, 5), 1), nullptr);

    // Damaged cube files fail cleanly; a plain load refuses a cube; no resources here.
    Bytes file = MakeCubeDds(0x3F);
    // The cuts are an empty file, one inside the header, a header with no pixels, half the file,
    // and one byte short.
    for (size_t length : {size_t(0), size_t(100), size_t(128), file.size() / 2, file.size() - 1}) {
        Bytes cut(file.begin(), file.begin() + length);
        EXPECT_EQ(load(cut, 1), nullptr) << length;
    }
    Bytes oblong = MakeCubeDds(0x3F);
    // Byte 12 is the low byte of the height, after the 4-byte magic and two 4-byte fields, so the
    // faces become 4 wide and 8 high.
    oblong[12] = 8;
    EXPECT_EQ(load(oblong, 1), nullptr);
    IDirect3DTexture9* plain = nullptr;
    EXPECT_EQ(Load(file, &plain), D3DXERR_INVALIDDATA);
    cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
    EXPECT_EQ(D3DXCreateCubeTextureFromResourceExA(device, nullptr, "#7", D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                   D3DPOOL_MANAGED, 1, 1, 0, nullptr, nullptr, &cube),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(cube, nullptr);
}

TEST_F(TextureLoading, CreatesEmptyAndRenderTargetTextures)
{
    IDirect3DTexture9* texture = nullptr;
    // Both 0 and the default mean 256 when there is no image to take a size from, and an unknown
    // format becomes A8R8G8B8.
    ASSERT_EQ(D3DXCreateTexture(device, 0, D3DX_DEFAULT, 1, D3DUSAGE_RENDERTARGET, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                &texture),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    // Released by hand because this texture was never added to the fixture's list.
    texture->Release();
    // The variable still holds the released texture's address, so the null check shows that the
    // failing call overwrites it.
    EXPECT_EQ(D3DXCreateTextureFromResourceExA(device, nullptr, "#101", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 1, 0, nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
}

} // namespace
