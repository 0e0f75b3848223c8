/*
 * Converts stored pixels to and from 32-bit ARGB colours and works out how many bytes a row or a
 * level of a format takes. Formats fall into two groups, those with a fixed byte count per pixel
 * and those packed in 4x4 blocks, and both the size functions and the decoder branch on that
 * split. Whole levels decode through a block or a pixel at a time, while encoding exists per pixel
 * only. Nothing is kept between calls, and no function checks the length of the memory it is
 * given.
 */
#include "platform/d3d9/d3d9Pixels.h"

#include <cstring>

UINT D3D9BytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
        return 2;
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    default:
        // Block-compressed formats land here too, so zero alone does not mean a format is unknown.
        return 0;
    }
}

bool D3D9IsBlockCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

bool D3D9IsTextureFormat(D3DFORMAT format)
{
    // R8G8B8 can be read and written below but is refused for textures.
    return (D3D9BytesPerPixel(format) != 0 && format != D3DFMT_R8G8B8) || D3D9IsBlockCompressed(format);
}

bool D3D9HasAlpha(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    // DXT1 counts although only some of its blocks hold transparent pixels; the data is not
    // inspected.
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return true;
    default:
        return false;
    }
}

static UINT BlockBytes(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 ? 8 : 16;
}

UINT D3D9RowPitch(D3DFORMAT format, UINT width)
{
    // Partial blocks take a whole one: DXT1 at width 5 needs 2 blocks, 16 bytes. Uncompressed rows
    // get no alignment padding.
    if (D3D9IsBlockCompressed(format))
        return ((width + 3) / 4) * BlockBytes(format);
    return width * D3D9BytesPerPixel(format);
}

UINT D3D9RowCount(D3DFORMAT format, UINT height)
{
    return D3D9IsBlockCompressed(format) ? (height + 3) / 4 : height;
}

UINT D3D9LevelSize(D3DFORMAT format, UINT width, UINT height)
{
    return D3D9RowPitch(format, width) * D3D9RowCount(format, height);
}

// Scales to 0..255, rounding to nearest: 5-bit 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
// The value must fit in the given bits.
static BYTE Expand(DWORD value, int bits)
{
    DWORD max = (1u << bits) - 1;
    return (BYTE)((value * 255 + max / 2) / max);
}

// Undoes Expand exactly: 132 at 5 bits gives (4092 + 127) / 255 = 16.
static DWORD Shrink(DWORD value8, int bits)
{
    DWORD max = (1u << bits) - 1;
    return (value8 * max + 127) / 255;
}

// Assembles values byte by byte, low byte first, so p needs no alignment. Formats without alpha
// read as opaque; an unsupported format gives 0.
D3DCOLOR D3D9ReadPixel(D3DFORMAT format, const BYTE* p)
{
    DWORD v = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
    case D3DFMT_X8R8G8B8:
        return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | 0xFF000000u;
    case D3DFMT_A8B8G8R8:
        return (DWORD)p[2] | ((DWORD)p[1] << 8) | ((DWORD)p[0] << 16) | ((DWORD)p[3] << 24);
    case D3DFMT_X8B8G8R8:
        return (DWORD)p[2] | ((DWORD)p[1] << 8) | ((DWORD)p[0] << 16) | 0xFF000000u;
    case D3DFMT_R8G8B8:
        return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | 0xFF000000u;
    case D3DFMT_R5G6B5:
        v = p[0] | (p[1] << 8);
        return D3DCOLOR_ARGB(255, Expand((v >> 11) & 31, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        v = p[0] | (p[1] << 8);
        return D3DCOLOR_ARGB((format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 255 : 0, Expand((v >> 10) & 31, 5),
                             Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        v = p[0] | (p[1] << 8);
        return D3DCOLOR_ARGB(format == D3DFMT_X4R4G4B4 ? 255 : Expand((v >> 12) & 15, 4), Expand((v >> 8) & 15, 4),
                             Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
    case D3DFMT_A8L8:
        return D3DCOLOR_ARGB(p[1], p[0], p[0], p[0]);
    case D3DFMT_L8:
        return D3DCOLOR_ARGB(255, p[0], p[0], p[0]);
    case D3DFMT_A8:
        return D3DCOLOR_ARGB(p[0], 0, 0, 0);
    default:
        return 0;
    }
}

// Packs in the layout D3D9ReadPixel expects. Unused X bits are filled with ones, and an
// unsupported format leaves p untouched.
void D3D9WritePixel(D3DFORMAT format, BYTE* p, D3DCOLOR c)
{
    DWORD a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    DWORD v = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        p[0] = (BYTE)b;
        p[1] = (BYTE)g;
        p[2] = (BYTE)r;
        p[3] = (BYTE)(format == D3DFMT_X8R8G8B8 ? 255 : a);
        return;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        p[0] = (BYTE)r;
        p[1] = (BYTE)g;
        p[2] = (BYTE)b;
        p[3] = (BYTE)(format == D3DFMT_X8B8G8R8 ? 255 : a);
        return;
    case D3DFMT_R8G8B8:
        p[0] = (BYTE)b;
        p[1] = (BYTE)g;
        p[2] = (BYTE)r;
        return;
    case D3DFMT_R5G6B5:
        v = (Shrink(r, 5) << 11) | (Shrink(g, 6) << 5) | Shrink(b, 5);
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // One alpha bit remains, so 128 and above become opaque and 127 and below transparent.
        v = ((format == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000u : 0u) | (Shrink(r, 5) << 10) | (Shrink(g, 5) << 5) |
            Shrink(b, 5);
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        v = ((format == D3DFMT_X4R4G4B4 ? 15u : Shrink(a, 4)) << 12) | (Shrink(r, 4) << 8) | (Shrink(g, 4) << 4) |
            Shrink(b, 4);
        break;
    case D3DFMT_A8L8:
        // Rec. 601 luma, as a grey image would be stored.
        p[0] = (BYTE)((r * 299 + g * 587 + b * 114 + 500) / 1000);
        p[1] = (BYTE)a;
        return;
    case D3DFMT_L8:
        // The weights add up to 1000, so a grey of 100 stays 100.
        p[0] = (BYTE)((r * 299 + g * 587 + b * 114 + 500) / 1000);
        return;
    case D3DFMT_A8:
        p[0] = (BYTE)a;
        return;
    default:
        return;
    }
    // Only the 16-bit formats get here; the others have already returned.
    p[0] = (BYTE)(v & 255);
    p[1] = (BYTE)(v >> 8);
}

static void DecodeColorBlock(const BYTE* block, bool allowTransparent, D3DCOLOR out[16])
{
    DWORD c0 = block[0] | (block[1] << 8);
    DWORD c1 = block[2] | (block[3] << 8);
    int rgb[4][3];
    auto unpack = [](DWORD c, int* o) {
        o[0] = Expand((c >> 11) & 31, 5);
        o[1] = Expand((c >> 5) & 63, 6);
        o[2] = Expand(c & 31, 5);
    };
    unpack(c0, rgb[0]);
    unpack(c1, rgb[1]);
    // The order of the raw 16-bit endpoints selects the mode, so they are compared before
    // expansion. Equal endpoints give the three-colour mode when transparency is allowed.
    bool fourColors = !allowTransparent || c0 > c1;
    for (int k = 0; k < 3; ++k) {
        if (fourColors) {
            // Endpoints 255 and 0 give 170 and 85 in between.
            rgb[2][k] = (2 * rgb[0][k] + rgb[1][k] + 1) / 3;
            rgb[3][k] = (rgb[0][k] + 2 * rgb[1][k] + 1) / 3;
        } else {
            rgb[2][k] = (rgb[0][k] + rgb[1][k]) / 2;
            rgb[3][k] = 0;
        }
    }
    // Two bits per pixel, the top left pixel in the lowest bits, then row by row.
    DWORD bits = block[4] | (block[5] << 8) | (block[6] << 16) | ((DWORD)block[7] << 24);
    for (int i = 0; i < 16; ++i) {
        int index = (bits >> (2 * i)) & 3;
        DWORD alpha = (!fourColors && index == 3) ? 0 : 255;
        out[i] = D3DCOLOR_ARGB(alpha, rgb[index][0], rgb[index][1], rgb[index][2]);
    }
}

// DXT1 blocks are 8 bytes of colour; the others put 8 bytes of alpha in front. Colours are decoded
// first because that step writes alpha 255, which the alpha step then replaces. DXT2 and DXT4
// colours stay premultiplied, as stored.
static void DecodeBlock(D3DFORMAT format, const BYTE* block, D3DCOLOR out[16])
{
    if (format == D3DFMT_DXT1) {
        DecodeColorBlock(block, true, out);
        return;
    }
    DecodeColorBlock(block + 8, false, out);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // The low nibble comes first: pixel 5 uses the high half of byte 2.
            DWORD nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i] = (out[i] & 0x00FFFFFFu) | ((DWORD)Expand(nibble, 4) << 24);
        }
        return;
    }
    DWORD a[8];
    a[0] = block[0];
    a[1] = block[1];
    // Endpoint order picks the alpha table. 255 then 0 gives six steps between, starting at 219;
    // otherwise there are four steps, and the last two entries are fixed at 0 and 255.
    if (a[0] > a[1]) {
        for (int k = 1; k < 7; ++k)
            a[k + 1] = ((7 - k) * a[0] + k * a[1] + 3) / 7;
    } else {
        for (int k = 1; k < 5; ++k)
            a[k + 1] = ((5 - k) * a[0] + k * a[1] + 2) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    // The 3-bit indices cross byte borders, as pixel 5 does at bits 15 to 17, so all 48 bits are
    // gathered first.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= (uint64_t)block[2 + k] << (8 * k);
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0x00FFFFFFu) | (a[(bits >> (3 * i)) & 7] << 24);
}

// Replaces out with width * height colours without row padding. For compressed formats, pitch is
// the distance between rows of blocks, not of pixels.
bool D3D9DecodeLevel(D3DFORMAT format, UINT width, UINT height, const BYTE* data, UINT pitch,
                     std::vector<D3DCOLOR>& out)
{
    out.assign((size_t)width * height, 0);
    if (D3D9IsBlockCompressed(format)) {
        UINT blockBytes = BlockBytes(format);
        for (UINT by = 0; by < (height + 3) / 4; ++by) {
            for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
                D3DCOLOR block[16];
                DecodeBlock(format, data + (size_t)by * pitch + (size_t)bx * blockBytes, block);
                for (UINT i = 0; i < 16; ++i) {
                    UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Blocks at the right and bottom edges may reach past the level: at width 5
                    // the second block supplies only column 4.
                    if (x < width && y < height)
                        out[(size_t)y * width + x] = block[i];
                }
            }
        }
        return true;
    }
    UINT bpp = D3D9BytesPerPixel(format);
    // On failure out is already full size and holds zeros.
    if (bpp == 0)
        return false;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            out[(size_t)y * width + x] = D3D9ReadPixel(format, data + (size_t)y * pitch + (size_t)x * bpp);
    return true;
}
