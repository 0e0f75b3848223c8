/*
 * Turns image files held in memory into filled Direct3D 9 textures, plain or cube. An image is
 * first described from its header and checked against the largest allowed sides, then decoded to
 * 32-bit colours; a DDS file also keeps pointers to its stored levels, so the file's bytes must
 * stay alive until the texture is filled. Size, format and level count are chosen next, the device
 * makes the texture, and its levels are filled in turn, either copied from the file or scaled,
 * halved and encoded from the decoded image. Entry points that take a file name read the whole
 * file and join the same path.
 */
#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3d9/d3d9Pixels.h"
#include "platform/d3dx/d3dx9texDecode.h"
#include "platform/win32/winFiles.h"

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using D3DXDecode::Image;
using D3DXDecode::MaxImageSide;

// Textures made without a device to ask are held to this side.
constexpr UINT MaxTextureSide = 4096;

void Complain(const std::string& what, const char* reason)
{
    fprintf(stderr, "d3dx: %s: %s\n", what.c_str(), reason);
}

// What a file holds: its description, the top image of each face decoded (one face but
// for a cube file), and for DDS each face's stored levels in their own format.
struct Source {
    D3DXIMAGE_INFO info{};
    Image faces[6];
    // Pointers into the caller's file bytes, largest level first; nothing here owns them. They
    // stay empty for files other than DDS, which FillLevels takes as having no stored levels.
    std::vector<const BYTE*> levels[6];
    bool present[6] = {true, false, false, false, false, false};
    // Another name for faces[0]. In a copied Source it would still refer to the original's face,
    // so a Source is handed around by reference.
    Image& top = faces[0];
};

uint32_t Read32(const BYTE* p)
{
    // Built byte by byte, lowest first, so the address needs no alignment and the machine's byte
    // order does not matter: 7C 00 00 00 gives 124.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

UINT FullChain(UINT width, UINT height)
{
    // The longer side decides: 256x64 has 9 levels, the short side staying at 1 once it gets
    // there. 1x1 has one level.
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

UINT NextPowerOfTwo(UINT value)
{
    UINT p = 1;
    // 300 gives 512, 256 stays 256 and 0 gives 1. The bound on p ends the loop for values above
    // the highest power of two; without it the shift would reach 0 and the loop would not end.
    while (p < value && p < (1u << 31))
        p <<= 1;
    return p;
}

// Maps the pixel format block of a DDS header to a format, or to D3DFMT_UNKNOWN when nothing
// matches; ReadDds turns that into an error.
D3DFORMAT DdsFormat(const BYTE* pf)
{
    const uint32_t flags = Read32(pf + 4), fourCC = Read32(pf + 8), bits = Read32(pf + 12);
    const uint32_t r = Read32(pf + 16), g = Read32(pf + 20), b = Read32(pf + 24), a = Read32(pf + 28);
    const bool alpha = (flags & 0x1) != 0;
    if (flags & 0x4) {
        static const D3DFORMAT known[] = {D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,
                                          D3DFMT_DXT5,     D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                          D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,
                                          D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8};
        // The code can be compared with the enum directly, because the DXT formats are defined as
        // their four characters and the others can be stored as their plain number.
        for (D3DFORMAT f : known)
            if (fourCC == (uint32_t)f)
                return f;
        return D3DFMT_UNKNOWN;
    }
    // The bit count and all three colour masks must match exactly. The alpha mask counts only when
    // the alpha flag is set; otherwise the variant with unused bits is chosen, so 32 bits with red
    // at 0xFF0000 and no alpha flag is D3DFMT_X8R8G8B8.
    if (flags & 0x40) {
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return alpha && a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            return alpha && a == 0xFF000000u ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return D3DFMT_R8G8B8;
        if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F)
            return D3DFMT_R5G6B5;
        if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F)
            return alpha && a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF)
            return alpha && a == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        return D3DFMT_UNKNOWN;
    }
    if (flags & 0x20000) {
        if (bits == 8)
            return D3DFMT_L8;
        if (bits == 16 && alpha)
            return D3DFMT_A8L8;
        return D3DFMT_UNKNOWN;
    }
    if ((flags & 0x2) && bits == 8)
        return D3DFMT_A8;
    return D3DFMT_UNKNOWN;
}

// A cube file's faces: which of +X, -X, +Y, -Y, +Z, -Z it holds, in that order, each with
// its whole chain of levels. A plain file holds one face.
HRESULT ReadDds(const BYTE* data, size_t size, bool decode, bool wantCube, Source& out, const std::string& what)
{
    // 128 is the 4-byte mark plus the 124-byte header. Once this holds, the header reads below
    // stay inside the data, and size - offset further down cannot wrap.
    if (size < 128) {
        Complain(what, "DDS header cut short");
        return D3DXERR_INVALIDDATA;
    }
    // Offsets below count from behind the "DDS " mark. The header and the pixel format block
    // inside it each store their own size, 124 and 32, which is tested first.
    const BYTE* header = data + 4;
    if (Read32(header) != 124 || Read32(header + 72) != 32) {
        Complain(what, "DDS header has wrong sizes");
        return D3DXERR_INVALIDDATA;
    }
    UINT height = Read32(header + 8), width = Read32(header + 12);
    // The level count is read only when its flag is set; without the flag the file has one level.
    UINT mips = (Read32(header + 4) & 0x20000) ? Read32(header + 24) : 1;
    uint32_t caps2 = Read32(header + 108);
    D3DFORMAT format = DdsFormat(header + 72);
    // Checked before the sides go into any size calculation or allocation.
    if (width == 0 || height == 0 || width > MaxImageSide || height > MaxImageSide) {
        Complain(what, "DDS image size out of range");
        return D3DXERR_INVALIDDATA;
    }
    if (format == D3DFMT_UNKNOWN) {
        Complain(what, "DDS pixel format not supported");
        return D3DXERR_INVALIDDATA;
    }
    const bool cube = (caps2 & 0x200) != 0;
    if (cube && width != height) {
        Complain(what, "DDS cube faces are not square");
        return D3DXERR_INVALIDDATA;
    }
    out.info.Width = width;
    out.info.Height = height;
    out.info.Depth = 1;
    // A count of 0 becomes 1, and one longer than the full chain is cut: 20 levels for a 256x256
    // image become 9.
    out.info.MipLevels = std::max(1u, std::min(mips, FullChain(width, height)));
    out.info.Format = format;
    out.info.ResourceType = cube                  ? D3DRTYPE_CUBETEXTURE
                            : (caps2 & 0x200000) ? D3DRTYPE_VOLUMETEXTURE
                                                 : D3DRTYPE_TEXTURE;
    out.info.ImageFileFormat = D3DXIFF_DDS;
    // A cube flag without face flags is taken as all six faces.
    uint32_t faceMask = cube ? (caps2 >> 10) & 0x3F : 1;
    if (faceMask == 0)
        faceMask = 0x3F;
    // Every stored level must be there in full; a cut file is refused, not read past its end.
    size_t offset = 128;
    // Faces lie one behind another, each with its whole chain, so offset runs on through both
    // loops. A face the file lacks takes no bytes. An 8x8 DXT1 face with four levels takes 32 + 8
    // + 8 + 8 = 56 bytes.
    for (int face = 0; face < 6; ++face) {
        out.present[face] = (faceMask >> face) & 1;
        out.levels[face].clear();
        if (!out.present[face])
            continue;
        UINT w = width, h = height;
        for (UINT i = 0; i < out.info.MipLevels; ++i) {
            size_t levelSize = D3D9LevelSize(format, w, h);
            // Written as a subtraction because offset plus levelSize could wrap. offset does not
            // pass size, since each step was tested here first.
            if (levelSize > size - offset) {
                Complain(what, "DDS pixel data cut short");
                return D3DXERR_INVALIDDATA;
            }
            out.levels[face].push_back(data + offset);
            offset += levelSize;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    // Callers that want only the description leave here, so they too get an error for cut data,
    // but a volume file is still described for them.
    if (!decode)
        return D3D_OK;
    if (out.info.ResourceType == D3DRTYPE_VOLUMETEXTURE || (cube && !wantCube)) {
        Complain(what, cube ? "DDS file holds a cube texture, not a plain one" : "DDS volume textures not supported");
        return D3DXERR_INVALIDDATA;
    }
    for (int face = 0; face < 6; ++face) {
        if (!out.present[face])
            continue;
        Image& image = out.faces[face];
        image.width = width;
        image.height = height;
        // Only the largest level is decoded. It exists for each face present, as MipLevels is at
        // least 1.
        if (!D3D9DecodeLevel(format, width, height, out.levels[face][0], D3D9RowPitch(format, width), image.pixels)) {
            Complain(what, "DDS pixel format not supported");
            return D3DXERR_INVALIDDATA;
        }
    }
    return D3D_OK;
}

bool FitsDevice(UINT width, UINT height, UINT maxWidth, UINT maxHeight, const std::string& what)
{
    // The limits themselves are allowed. The message gives both sizes, as the user can only help
    // by shrinking the image.
    if (width <= maxWidth && height <= maxHeight)
        return true;
    std::string reason = "image size " + std::to_string(width) + "x" + std::to_string(height) +
                         " is larger than the device's largest texture (" + std::to_string(maxWidth) + "x" +
                         std::to_string(maxHeight) + ")";
    Complain(what, reason.c_str());
    return false;
}

// The header only, or with decode the top image too. maxSide bounds the image's sides
// by what the device can hold, before anything is allocated for its pixels.
HRESULT ReadImage(const BYTE* data, size_t size, bool decode, Source& out, const std::string& what,
                  UINT maxWidth = MaxImageSide, UINT maxHeight = MaxImageSide, bool wantCube = false)
{
    // The length is tested first so that memcmp does not read past a tiny file.
    if (size >= 4 && memcmp(data, "DDS ", 4) == 0) {
        // A DDS file is read twice when pixels are wanted: once for the description, so that
        // FitsDevice can refuse it before memory is taken, and once to decode. The second run
        // clears the level lists first, so they are not doubled.
        HRESULT hr = ReadDds(data, size, false, wantCube, out, what);
        if (SUCCEEDED(hr) && !FitsDevice(out.info.Width, out.info.Height, maxWidth, maxHeight, what))
            return D3DXERR_INVALIDDATA;
        return FAILED(hr) || !decode ? hr : ReadDds(data, size, true, wantCube, out, what);
    }
    D3DXDecode::Header header;
    std::string error, warning;
    if (!D3DXDecode::ReadHeader(data, size, header, error)) {
        Complain(what, error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    // Stands between reading the header and decoding, so an oversized image is refused before its
    // pixels are unpacked.
    if (!FitsDevice(header.width, header.height, maxWidth, maxHeight, what))
        return D3DXERR_INVALIDDATA;
    out.info.Width = header.width;
    out.info.Height = header.height;
    out.info.Depth = 1;
    out.info.MipLevels = 1;
    out.info.Format = header.format;
    out.info.ResourceType = D3DRTYPE_TEXTURE;
    out.info.ImageFileFormat = header.fileFormat;
    if (!decode)
        return D3D_OK;
    if (!D3DXDecode::Decode(data, size, header, out.top, error, warning)) {
        Complain(what, error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    // A damaged file that decodes whole is drawn, as image viewers draw it.
    if (!warning.empty())
        fprintf(stderr, "d3dx: %s: warning: %s\n", what.c_str(), warning.c_str());
    return D3D_OK;
}

D3DCOLOR Average(const D3DCOLOR* colors, int count)
{
    // Each channel is summed by itself, and half the count is added before dividing to round to
    // nearest: 1 and 2 give (3 + 1) / 2 = 2. count must be above 0.
    unsigned sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            sum[k] += (colors[i] >> (8 * k)) & 255;
    D3DCOLOR out = 0;
    for (int k = 0; k < 4; ++k)
        out |= (D3DCOLOR)((sum[k] + count / 2) / count) << (8 * k);
    return out;
}

D3DCOLOR Bilinear(const Image& image, float x, float y)
{
    // Positions outside the image are pulled back to its border, so the outermost texels repeat
    // there. It also keeps the cast to UINT below from seeing a negative number.
    x = std::min(std::max(x, 0.0f), (float)(image.width - 1));
    y = std::min(std::max(y, 0.0f), (float)(image.height - 1));
    UINT x0 = (UINT)x, y0 = (UINT)y;
    UINT x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    // The fractions weigh the neighbours: x = 1.25 takes columns 1 and 2 with weights 0.75 and
    // 0.25.
    float fx = x - x0, fy = y - y0;
    D3DCOLOR c[4] = {image.At(x0, y0), image.At(x1, y0), image.At(x0, y1), image.At(x1, y1)};
    float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    D3DCOLOR out = 0;
    for (int k = 0; k < 4; ++k) {
        float v = 0;
        for (int i = 0; i < 4; ++i)
            v += weights[i] * ((c[i] >> (8 * k)) & 255);
        // 0.5 rounds to nearest. The min matters because a value of 256 would spill into the next
        // channel once shifted.
        out |= (D3DCOLOR)std::min(255.0f, v + 0.5f) << (8 * k);
    }
    return out;
}

DWORD FilterKind(DWORD filter, DWORD fallback)
{
    // The low byte names the kind, and flag bits above it are dropped. D3DX_DEFAULT has all bits
    // set, so it must be compared before the mask; a zero kind takes the fallback too.
    return (filter == D3DX_DEFAULT || (filter & 0xFF) == 0) ? fallback : (filter & 0xFF);
}

// The image at a new size by the D3DX image filter; an image of the asked size moves
// through unchanged.
bool Resize(Image&& source, UINT width, UINT height, DWORD filter, Image& out)
{
    // The kind is tested before the shortcut for equal sizes, so an unknown filter is refused
    // whatever the sizes are. source may be moved from, so callers must not use it afterwards.
    DWORD kind = FilterKind(filter, D3DX_FILTER_TRIANGLE);
    if (kind > D3DX_FILTER_BOX)
        return false;
    if (width == source.width && height == source.height) {
        out = std::move(source);
        return true;
    }
    out.width = width;
    out.height = height;
    // Starting from zero gives D3DX_FILTER_NONE its transparent black outside the image; the other
    // filters write each pixel.
    out.pixels.assign((size_t)width * height, 0);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            D3DCOLOR& pixel = out.pixels[(size_t)y * width + x];
            if (kind == D3DX_FILTER_NONE) {
                // No scaling: the image sits at the top left, the rest is transparent black.
                if (x < source.width && y < source.height)
                    pixel = source.At(x, y);
                continue;
            }
            // Maps pixel centres to pixel centres. Going from 4 to 8 wide, x = 3 gives 3.5 * 4 / 8
            // - 0.5 = 1.25, and x = 0 gives -0.25, which Bilinear moves to 0.
            float sx = (x + 0.5f) * source.width / width - 0.5f;
            float sy = (y + 0.5f) * source.height / height - 0.5f;
            // One shrinking side is enough to choose area averaging for the triangle and box
            // filters.
            bool shrinking = source.width > width || source.height > height;
            if (kind == D3DX_FILTER_POINT) {
                // Takes the source texel under the pixel's centre: from 8 to 4 wide, x = 1 reads
                // column 3. The min guards against float rounding at the far edge.
                pixel = source.At(std::min(source.width - 1, (UINT)((x + 0.5f) * source.width / width)),
                                  std::min(source.height - 1, (UINT)((y + 0.5f) * source.height / height)));
            } else if (kind == D3DX_FILTER_LINEAR || !shrinking) {
                // The linear filter comes here even when shrinking and then looks at four texels
                // only; triangle and box come here when neither side shrinks.
                pixel = Bilinear(source, sx, sy);
            } else {
                // Integer bounds split the source without gaps or overlap while a side shrinks:
                // from 5 to 2 wide, the pixels take columns 0-1 and 2-4. If the other side grows,
                // the bounds can coincide, and the max then still gives one texel, so Average does
                // not divide by 0.
                UINT x0 = x * source.width / width, x1 = std::max(x0 + 1, (x + 1) * source.width / width);
                UINT y0 = y * source.height / height, y1 = std::max(y0 + 1, (y + 1) * source.height / height);
                std::vector<D3DCOLOR> area;
                for (UINT yy = y0; yy < y1 && yy < source.height; ++yy)
                    for (UINT xx = x0; xx < x1 && xx < source.width; ++xx)
                        area.push_back(source.At(xx, yy));
                pixel = Average(area.data(), (int)area.size());
            }
        }
    }
    return true;
}

// The rounded mean of four colours, two channels at a time in 16-bit lanes.
D3DCOLOR Mean4(D3DCOLOR a, D3DCOLOR b, D3DCOLOR c, D3DCOLOR d)
{
    // Each lane holds one channel. Four values of 255 plus the 2 for rounding make 1022, so
    // nothing carries into the neighbour lane; the mask after the shift removes bits that slid
    // down from the lane above. 1, 2, 2, 2 gives (7 + 2) / 4 = 2.
    const uint32_t m = 0x00FF00FFu;
    uint32_t even = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
    uint32_t odd = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) + 0x00020002u;
    return ((even >> 2) & m) | (((odd >> 2) & m) << 8);
}

// The next smaller mip level by the D3DX mip filter.
Image HalfSize(const Image& source, DWORD filter)
{
    // Each pixel comes from a 2x2 square of the source, and a side already at 1 stays 1.
    Image out;
    out.width = std::max(1u, source.width / 2);
    out.height = std::max(1u, source.height / 2);
    out.pixels.resize((size_t)out.width * out.height);
    DWORD kind = FilterKind(filter, D3DX_FILTER_BOX);
    // These two kinds take the square's top left texel; any other kind takes the mean of all four.
    bool point = kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT;
    for (UINT y = 0; y < out.height; ++y) {
        // The second row is held at the last one, so a source one row high uses that row twice:
        // from 4x1 to 2x1 the mean is really between two columns. Columns are treated the same way
        // below.
        UINT sy = std::min(2 * y, source.height - 1), sy1 = std::min(sy + 1, source.height - 1);
        const D3DCOLOR* row0 = source.pixels.data() + (size_t)sy * source.width;
        const D3DCOLOR* row1 = source.pixels.data() + (size_t)sy1 * source.width;
        D3DCOLOR* to = out.pixels.data() + (size_t)y * out.width;
        for (UINT x = 0; x < out.width; ++x) {
            UINT sx = std::min(2 * x, source.width - 1), sx1 = std::min(sx + 1, source.width - 1);
            to[x] = point ? row0[sx] : Mean4(row0[sx], row0[sx1], row1[sx], row1[sx1]);
        }
    }
    return out;
}

// DXT1 with cut-out texels: three colours and transparent black (colour 0 <= colour 1).
void EncodeDxt1WithAlpha(const unsigned char* rgba, BYTE* out)
{
    // Takes 16 texels as R, G, B, A bytes and writes one 8-byte block. A texel counts as opaque
    // from alpha 128 up. The work goes in steps: mean of the opaque texels, end points from
    // stb_dxt, the three-colour palette from those, then the nearest palette entry for each texel.
    unsigned char filled[64];
    unsigned sum[3] = {0, 0, 0}, opaque = 0;
    for (int i = 0; i < 16; ++i)
        if (rgba[4 * i + 3] >= 128) {
            for (int k = 0; k < 3; ++k)
                sum[k] += rgba[4 * i + k];
            ++opaque;
        }
    // With nothing opaque there is no mean to divide out. Two equal colours of 0 select the
    // three-colour mode, and index 3 throughout makes the whole block transparent.
    if (opaque == 0) {
        memset(out, 0, 4);
        memset(out + 4, 0xFF, 4);
        return;
    }
    // The end points come from the opaque texels alone.
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 4; ++k)
            filled[4 * i + k] =
                rgba[4 * i + 3] >= 128 ? rgba[4 * i + k] : (unsigned char)(k < 3 ? sum[k] / opaque : 255);
    // Only the end points of this block are used. Transparent texels were filled with the opaque
    // mean so that they do not pull the end points away; the indices are worked out anew below
    // because the palette differs.
    BYTE block[8];
    stb_compress_dxt_block(block, filled, 0, STB_DXT_NORMAL);
    // The end points are two 16-bit 5:6:5 colours, low byte first. The swap puts the smaller
    // first, or leaves them equal, which is what selects the mode with a transparent index. It has
    // to come before the palette is built, or the indices would point at the wrong colours.
    uint32_t c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    if (c0 > c1)
        std::swap(c0, c1);
    // Widens a 5- or 6-bit channel to 8 bits, rounded: 31 gives 255, and 16 gives (4080 + 15) / 31
    // = 132. Green, k = 1, is the one with 6 bits.
    auto expand = [](uint32_t c, int k) {
        uint32_t v = k == 0 ? (c >> 11) & 31 : k == 1 ? (c >> 5) & 63 : c & 31;
        return k == 1 ? (int)((v * 255 + 31) / 63) : (int)((v * 255 + 15) / 31);
    };
    int palette[3][3];
    for (int k = 0; k < 3; ++k) {
        palette[0][k] = expand(c0, k);
        palette[1][k] = expand(c1, k);
        // In this mode the third colour lies halfway between the end points; there is no fourth.
        palette[2][k] = (palette[0][k] + palette[1][k]) / 2;
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        // Index 3 is the transparent entry and stays for texels below the alpha limit.
        uint32_t index = 3;
        if (rgba[4 * i + 3] >= 128) {
            // Larger than any possible distance, 3 * 255 * 255 = 195075, so the first colour is
            // always accepted. With equal distances the lower index wins.
            int best = 1 << 30;
            for (uint32_t p = 0; p < 3; ++p) {
                int d = 0;
                for (int k = 0; k < 3; ++k) {
                    int e = rgba[4 * i + k] - palette[p][k];
                    d += e * e;
                }
                if (d < best) {
                    best = d;
                    index = p;
                }
            }
        }
        // Two bits a texel, the first texel lowest. Written low byte first further down, each byte
        // is one row of the block.
        indices |= index << (2 * i);
    }
    const BYTE head[4] = {(BYTE)c0, (BYTE)(c0 >> 8), (BYTE)c1, (BYTE)(c1 >> 8)};
    memcpy(out, head, 4);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = (BYTE)(indices >> (8 * i));
}

void EncodeBlock(D3DFORMAT format, const Image& image, UINT bx, UINT by, BYTE* out)
{
    unsigned char rgba[64];
    BYTE alphas[16];
    bool cutOut = false;
    for (UINT i = 0; i < 16; ++i) {
        // Blocks reaching past the image repeat its last column and row: in an image 6 wide, block
        // 1 takes columns 4, 5, 5, 5. Levels smaller than 4x4 fill their block this way.
        UINT x = std::min(bx * 4 + i % 4, image.width - 1), y = std::min(by * 4 + i / 4, image.height - 1);
        D3DCOLOR c = image.At(x, y);
        // The colour is 0xAARRGGBB; the encoder wants the bytes in the order R, G, B, A.
        rgba[4 * i] = (c >> 16) & 255;
        rgba[4 * i + 1] = (c >> 8) & 255;
        rgba[4 * i + 2] = c & 255;
        rgba[4 * i + 3] = c >> 24;
        alphas[i] = c >> 24;
        // One texel below 128 is enough to send a whole DXT1 block through the cut-out encoder.
        cutOut |= alphas[i] < 128;
    }
    if (format == D3DFMT_DXT1) {
        if (cutOut)
            EncodeDxt1WithAlpha(rgba, out);
        else
            stb_compress_dxt_block(out, rgba, 0, STB_DXT_NORMAL);
    } else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        // The first 8 bytes hold 4 bits of alpha a texel, the even texel in the low half: 0x80 and
        // 0xFF give 0xF8. The colour block follows behind them.
        for (UINT i = 0; i < 8; ++i)
            out[i] = (BYTE)((alphas[2 * i] >> 4) | (alphas[2 * i + 1] & 0xF0));
        stb_compress_dxt_block(out + 8, rgba, 0, STB_DXT_NORMAL);
    } else {
        // The remaining formats store interpolated alpha; with its alpha argument set, stb_dxt
        // writes all 16 bytes itself.
        stb_compress_dxt_block(out, rgba, 1, STB_DXT_NORMAL);
    }
}

// The levels of one plain texture or of one cube face, as the fill below writes them.
struct LevelTarget {
    // Lets the same filling code serve plain textures and cube faces. A successful Lock has to be
    // followed by Unlock for the same level.
    virtual HRESULT Desc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT Lock(UINT level, D3DLOCKED_RECT* locked, DWORD flags) = 0;
    virtual HRESULT Unlock(UINT level) = 0;
};

struct PlaneLevels final : LevelTarget {
    // Borrowed without a reference of its own, so the texture must outlive this object.
    IDirect3DTexture9* texture;
    explicit PlaneLevels(IDirect3DTexture9* t) : texture(t) {}
    HRESULT Desc(UINT level, D3DSURFACE_DESC* desc) override { return texture->GetLevelDesc(level, desc); }
    HRESULT Lock(UINT level, D3DLOCKED_RECT* locked, DWORD flags) override
    {
        return texture->LockRect(level, locked, nullptr, flags);
    }
    HRESULT Unlock(UINT level) override { return texture->UnlockRect(level); }
};

struct FaceLevels final : LevelTarget {
    IDirect3DCubeTexture9* texture;
    D3DCUBEMAP_FACES face;
    // Direct3D numbers its faces 0 to 5 as +X, -X, +Y, -Y, +Z, -Z, the order in which a DDS file
    // stores them, so the loop index can be cast.
    FaceLevels(IDirect3DCubeTexture9* t, int f) : texture(t), face((D3DCUBEMAP_FACES)f) {}
    HRESULT Desc(UINT level, D3DSURFACE_DESC* desc) override { return texture->GetLevelDesc(level, desc); }
    HRESULT Lock(UINT level, D3DLOCKED_RECT* locked, DWORD flags) override
    {
        return texture->LockRect(face, level, locked, nullptr, flags);
    }
    HRESULT Unlock(UINT level) override { return texture->UnlockRect(face, level); }
};

HRESULT WriteLevel(LevelTarget& texture, UINT level, D3DFORMAT format, const Image& image)
{
    // The image must have the level's own size, since the loops below run over the image and not
    // over the level.
    D3DLOCKED_RECT locked{};
    HRESULT hr = texture.Lock(level, &locked, 0);
    if (FAILED(hr))
        return hr;
    BYTE* bits = (BYTE*)locked.pBits;
    if (D3D9IsBlockCompressed(format)) {
        // For block formats the pitch spans one row of blocks, so by, not a pixel row, is
        // multiplied by it. Sides are rounded up to whole blocks: 5 pixels need two.
        UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        for (UINT by = 0; by < (image.height + 3) / 4; ++by)
            for (UINT bx = 0; bx < (image.width + 3) / 4; ++bx)
                EncodeBlock(format, image, bx, by, bits + (size_t)by * locked.Pitch + (size_t)bx * blockBytes);
    } else if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        // 0xAARRGGBB is these formats' own layout: rows are copied.
        for (UINT y = 0; y < image.height; ++y) {
            // Rows go one by one because the pitch can be wider than the pixels. For
            // D3DFMT_X8R8G8B8 the unused byte is then set to 255, so the source's alpha does not
            // remain in it.
            D3DCOLOR* row = (D3DCOLOR*)(bits + (size_t)y * locked.Pitch);
            memcpy(row, image.pixels.data() + (size_t)y * image.width, (size_t)image.width * 4);
            if (format == D3DFMT_X8R8G8B8)
                for (UINT x = 0; x < image.width; ++x)
                    row[x] |= 0xFF000000u;
        }
    } else {
        UINT bpp = D3D9BytesPerPixel(format);
        for (UINT y = 0; y < image.height; ++y)
            for (UINT x = 0; x < image.width; ++x)
                D3D9WritePixel(format, bits + (size_t)y * locked.Pitch + (size_t)x * bpp, image.At(x, y));
    }
    return texture.Unlock(level);
}

// A stored level into the top left of a level at least as large; the rest is cleared,
// which is transparent black in every format the layer holds (DXT blocks included).
HRESULT CopyRawLevel(LevelTarget& texture, UINT level, D3DFORMAT format, UINT width, UINT height,
                     const BYTE* data)
{
    // The level's real size is asked for, because it can be larger than the stored one and the
    // remainder has to be cleared.
    D3DSURFACE_DESC desc{};
    HRESULT hr = texture.Desc(level, &desc);
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked{};
    hr = texture.Lock(level, &locked, 0);
    if (FAILED(hr))
        return hr;
    BYTE* bits = (BYTE*)locked.pBits;
    // For block formats these are rows of blocks, not of pixels. The stored level must not be
    // wider than the texture's level, or the length given to memset below would wrap.
    UINT rowBytes = D3D9RowPitch(format, width), rows = D3D9RowCount(format, height);
    UINT levelRows = D3D9RowCount(format, desc.Height);
    // Rows below the stored ones copy nothing and are cleared whole. An 8x8 DXT1 level in a 16x16
    // one: of four block rows, two copy 16 bytes and clear 16, and two clear all 32.
    for (UINT row = 0; row < levelRows; ++row) {
        BYTE* to = bits + (size_t)row * locked.Pitch;
        UINT copied = row < rows ? rowBytes : 0;
        if (copied)
            memcpy(to, data + (size_t)row * rowBytes, copied);
        memset(to + copied, 0, D3D9RowPitch(format, desc.Width) - copied);
    }
    // Covers the blocks to the right of the copied ones and, in the rows below, all blocks. Bytes
    // 4 to 7 of a block are its indices; its two colours stay 0 and thus equal.
    if (format == D3DFMT_DXT1) {
        // An all-zero DXT1 block is opaque black; transparent is colour 0 <= colour 1, index 3.
        for (UINT row = 0; row < levelRows; ++row)
            for (UINT bx = row < rows ? (width + 3) / 4 : 0; bx < (desc.Width + 3) / 4; ++bx)
                memset(bits + (size_t)row * locked.Pitch + (size_t)bx * 8 + 4, 0xFF, 4);
    }
    return texture.Unlock(level);
}

UINT ChooseSize(UINT asked, UINT source, UINT largest)
{
    // With 300 in the file, the default gives 512, while the non-power-of-two and from-file values
    // keep 300. Whatever is chosen is cut to the device's largest side without an error.
    UINT size;
    if (asked == 0 || asked == D3DX_DEFAULT)
        size = NextPowerOfTwo(source);
    else if (asked == D3DX_DEFAULT_NONPOW2 || asked == D3DX_FROM_FILE)
        size = source;
    else
        size = asked;
    return std::min(size, largest);
}

D3DFORMAT ChooseFormat(D3DFORMAT asked, D3DFORMAT source, D3DCOLOR colorKey)
{
    D3DFORMAT format = asked;
    // The file's own format is taken, except that 24-bit pixels become 32-bit ones.
    if (format == D3DFMT_UNKNOWN || format == (D3DFORMAT)D3DX_FROM_FILE)
        format = source == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : source;
    // A colour key turns pixels transparent, which needs an alpha channel. The format is changed
    // only when the caller left it open; a format asked for is kept, with or without alpha.
    if (asked == D3DFMT_UNKNOWN && colorKey != 0 && !D3D9HasAlpha(format))
        format = D3DFMT_A8R8G8B8;
    return format;
}

// The device's largest texture sides, as its caps give them.
void LargestTexture(IDirect3DDevice9* device, UINT& width, UINT& height)
{
    D3DCAPS9 caps{};
    // Set first, so these values remain when the caps cannot be read or name no size. Sides from
    // the caps are still held to what the image decoder takes.
    width = height = MaxTextureSide;
    if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth && caps.MaxTextureHeight) {
        width = std::min<UINT>(caps.MaxTextureWidth, MaxImageSide);
        height = std::min<UINT>(caps.MaxTextureHeight, MaxImageSide);
    }
}

// Holds a texture being filled; released unless handed on.
struct TextureHold {
    IDirect3DTexture9* texture = nullptr;
    // Runs on each early return after the texture is made, so error paths need no release of their
    // own.
    ~TextureHold()
    {
        if (texture)
            texture->Release();
    }
    // Passes the reference to the caller; the destructor then finds null and does nothing.
    IDirect3DTexture9* Take()
    {
        IDirect3DTexture9* t = texture;
        texture = nullptr;
        return t;
    }
};

UINT ChooseLevels(UINT asked, UINT fromFile, UINT full)
{
    // The full chain is the upper limit in each case: 12 levels asked for a 256x256 texture become
    // 9.
    return (asked == 0 || asked == D3DX_DEFAULT) ? full
           : asked == D3DX_FROM_FILE              ? std::min(fromFile, full)
                                                  : std::min(asked, full);
}

// Fills every level of one texture or face from one face of the source: its stored levels
// go in as they are when nothing has to change them (the same size, or a larger texture
// without scaling, where they sit at the top left); the rest is the decoded image scaled
// by the filter and halved by the mip filter.
HRESULT FillLevels(LevelTarget& texture, UINT levels, D3DFORMAT target, UINT w, UINT h, Image&& image,
                   const std::vector<const BYTE*>& stored, const D3DXIMAGE_INFO& info, DWORD filter,
                   DWORD mipFilter, D3DCOLOR colorKey, const std::string& what)
{
    // Reached once for a plain texture and once for each face of a cube. w and h are the size of
    // the texture's largest level, info describes the file.
    bool sameSize = w == info.Width && h == info.Height;
    bool unscaled = FilterKind(filter, D3DX_FILTER_TRIANGLE) == D3DX_FILTER_NONE && w >= info.Width &&
                    h >= info.Height;
    // Stored data can go in untouched only if neither format, colour key nor scaling would change
    // it; this avoids compressing DXT data a second time.
    bool raw = !stored.empty() && target == info.Format && colorKey == 0 && (sameSize || unscaled);
    // In a larger texture only the first stored level fits: for a 64x64 file in a 128x128 texture,
    // level 1 is 64x64 while the file's level 1 is 32x32. The smaller levels are then halved from
    // the padded one.
    UINT rawCount = raw ? (sameSize ? (UINT)stored.size() : 1u) : 0u;
    // The whole colour is compared, alpha included, so a key of 0xFF000000 hits opaque black only.
    // It must come before scaling, which would blend the key into its neighbours.
    if (colorKey != 0)
        for (D3DCOLOR& pixel : image.pixels)
            if (pixel == colorKey)
                pixel = 0;
    // Carries the picture from level to level: once a level is written from it, the next is halved
    // from what it holds.
    Image current;
    if (!Resize(std::move(image), w, h, filter, current)) {
        Complain(what, "unknown image filter");
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = D3D_OK;
    UINT lw = w, lh = h;
    for (UINT level = 0; level < levels && SUCCEEDED(hr); ++level) {
        if (level < rawCount) {
            // The size of the stored level in the file, which in a larger texture is less than lw
            // by lh.
            UINT fw = std::max(1u, info.Width >> level), fh = std::max(1u, info.Height >> level);
            hr = CopyRawLevel(texture, level, target, fw, fh, stored[level]);
            // Levels the file lacks are made from its last one, as the texture holds it.
            if (level + 1 < levels && level + 1 >= rawCount) {
                // Reading the level back includes the cleared border around a smaller image. With
                // 3 stored levels in a chain of 9, levels 0 to 2 are copied, level 2 is decoded
                // here, and levels 3 to 8 are each halved from the one before.
                D3DLOCKED_RECT locked{};
                if (SUCCEEDED(texture.Lock(level, &locked, D3DLOCK_READONLY))) {
                    D3D9DecodeLevel(target, lw, lh, (const BYTE*)locked.pBits, (UINT)locked.Pitch, current.pixels);
                    texture.Unlock(level);
                }
                current.width = lw;
                current.height = lh;
            }
        } else {
            // Level 0 is the scaled image itself; each later level halves the one before it.
            if (level > 0)
                current = HalfSize(current, mipFilter);
            hr = WriteLevel(texture, level, target, current);
        }
        lw = std::max(1u, lw / 2);
        lh = std::max(1u, lh / 2);
    }
    if (FAILED(hr))
        Complain(what, "the texture could not be filled");
    return hr;
}

HRESULT CreateFromMemory(IDirect3DDevice9* device, const BYTE* data, size_t size, UINT width, UINT height,
                         UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                         D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo, IDirect3DTexture9** result,
                         const std::string& what)
{
    // Without a place for the result there is nothing to do. Once there is one it is cleared
    // first, so each failure below leaves null in it.
    if (!result)
        return D3DERR_INVALIDCALL;
    *result = nullptr;
    if (!device || !data) {
        Complain(what, "no device or no data");
        return D3DERR_INVALIDCALL;
    }
    // The device's limits come first because ReadImage uses them to refuse an image before
    // decoding it.
    UINT largestWidth, largestHeight;
    LargestTexture(device, largestWidth, largestHeight);
    Source source;
    HRESULT hr = ReadImage(data, size, true, source, what, largestWidth, largestHeight);
    if (FAILED(hr))
        return hr;
    const D3DXIMAGE_INFO& info = source.info;
    UINT w = ChooseSize(width, info.Width, largestWidth), h = ChooseSize(height, info.Height, largestHeight);
    D3DFORMAT target = ChooseFormat(format, info.Format, colorKey);
    // The target may come from the file or the caller; this tests it before the device is asked
    // for a texture.
    if (!D3D9IsTextureFormat(target)) {
        Complain(what, "texture format not available");
        return D3DERR_INVALIDCALL;
    }
    TextureHold hold;
    hr = device->CreateTexture(w, h, ChooseLevels(mipLevels, info.MipLevels, FullChain(w, h)), usage, target, pool,
                               &hold.texture, nullptr);
    if (FAILED(hr)) {
        // A failed call must leave nothing for the holder to release.
        hold.texture = nullptr;
        Complain(what, "the device refused the texture");
        return hr;
    }
    PlaneLevels levels(hold.texture);
    // The level count is asked of the texture itself, so the loop fits what the device made.
    // source.top is moved from here on, while info and the stored levels are still used.
    hr = FillLevels(levels, hold.texture->GetLevelCount(), target, w, h, std::move(source.top), source.levels[0], info,
                    filter, mipFilter, colorKey, what);
    if (FAILED(hr))
        return hr;
    // Written only on success, like the result; after an error the caller's structure is
    // unchanged.
    if (sourceInfo)
        *sourceInfo = info;
    *result = hold.Take();
    return D3D_OK;
}

// A cube from a cube DDS file face by face, or from any other image, which every face takes.
HRESULT CreateCubeFromMemory(IDirect3DDevice9* device, const BYTE* data, size_t size, UINT edge, UINT mipLevels,
                             DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                             D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo, IDirect3DCubeTexture9** result,
                             const std::string& what)
{
    if (!result)
        return D3DERR_INVALIDCALL;
    *result = nullptr;
    if (!device || !data) {
        Complain(what, "no device or no data");
        return D3DERR_INVALIDCALL;
    }
    D3DCAPS9 caps{};
    // Cube support is tested before the image is read, so a device without it costs no decoding.
    if (FAILED(device->GetDeviceCaps(&caps)) || !(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)) {
        Complain(what, "the device has no cube textures");
        return D3DERR_NOTAVAILABLE;
    }
    UINT largest = caps.MaxTextureWidth ? std::min<UINT>(caps.MaxTextureWidth, MaxImageSide) : MaxTextureSide;
    Source source;
    // The last argument lets cube files through, which the plain path refuses. Both limits are the
    // same, as a face is square.
    HRESULT hr = ReadImage(data, size, true, source, what, largest, largest, true);
    if (FAILED(hr))
        return hr;
    const D3DXIMAGE_INFO& info = source.info;
    const bool cubeFile = info.ResourceType == D3DRTYPE_CUBETEXTURE;
    // Faces of a cube file were found square while reading; this catches other images.
    if (info.Width != info.Height) {
        Complain(what, "a cube texture needs a square image");
        return D3DXERR_INVALIDDATA;
    }
    UINT e = ChooseSize(edge, info.Width, largest);
    D3DFORMAT target = ChooseFormat(format, info.Format, colorKey);
    if (!D3D9IsTextureFormat(target)) {
        Complain(what, "texture format not available");
        return D3DERR_INVALIDCALL;
    }
    IDirect3DCubeTexture9* made = nullptr;
    hr = device->CreateCubeTexture(e, ChooseLevels(mipLevels, info.MipLevels, FullChain(e, e)), usage, target, pool,
                                   &made, nullptr);
    if (FAILED(hr) || !made) {
        Complain(what, "the device refused the cube texture");
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Releases the cube on each early return below. It is disarmed at the end, when the reference
    // goes to the caller.
    struct CubeHold {
        IDirect3DCubeTexture9* texture;
        ~CubeHold()
        {
            if (texture)
                texture->Release();
        }
    } hold{made};
    const UINT levels = made->GetLevelCount();
    // A decoded image for every face is scaled once, not six times.
    bool shared = !cubeFile && source.levels[0].empty();
    // The colour key is applied here, before scaling, and the faces are later filled with key 0 at
    // an equal size, so Resize only passes the image on. A plain DDS file does not come this way,
    // because its stored levels may be copied as they are.
    if (shared) {
        for (D3DCOLOR& pixel : source.top.pixels)
            if (colorKey != 0 && pixel == colorKey)
                pixel = 0;
        Image scaled;
        if (!Resize(std::move(source.top), e, e, filter, scaled)) {
            Complain(what, "unknown image filter");
            return D3DERR_INVALIDCALL;
        }
        source.top = std::move(scaled);
    }
    for (int face = 0; face < 6; ++face) {
        FaceLevels faceLevels(made, face);
        int from = cubeFile ? face : 0;
        if (cubeFile && !source.present[face]) {
            // A face the file does not hold stays transparent black.
            Image blank;
            blank.width = blank.height = e;
            blank.pixels.assign((size_t)e * e, 0);
            // An empty level list rules out copying from the file, and the blank image already has
            // the right size, so the levels are written from zeros.
            hr = FillLevels(faceLevels, levels, target, e, e, std::move(blank), {}, info, D3DX_FILTER_NONE, mipFilter,
                            0, what);
        } else {
            // One image serves all six faces, so the first five get a copy and the last takes the
            // original. In a cube file each face has its own image, which can be moved at once.
            Image image = cubeFile || face == 5 ? std::move(source.faces[from]) : source.faces[from];
            hr = FillLevels(faceLevels, levels, target, e, e, std::move(image), source.levels[from], info, filter,
                            mipFilter, shared ? 0 : colorKey, what);
        }
        if (FAILED(hr))
            return hr;
    }
    if (sourceInfo)
        *sourceInfo = info;
    // Disarms the holder; the one reference now belongs to the caller.
    hold.texture = nullptr;
    *result = made;
    return D3D_OK;
}

// Layer calls return results: whatever goes wrong inside becomes one line and a code.
template <typename Body>
HRESULT Guarded(const std::string& what, Body&& body)
{
    // Keeps exceptions from decoding or allocation out of the calling program. bad_alloc is itself
    // a std::exception, so it has to be caught first to get its own code.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        Complain(what, "out of memory");
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        Complain(what, e.what());
        return E_FAIL;
    } catch (...) {
        Complain(what, "unexpected failure");
        return E_FAIL;
    }
}

// No texture the layer makes needs a file larger than this.
constexpr long MaxFileBytes = 512L << 20;

HRESULT ReadFileBytes(const char* name, std::vector<BYTE>& out)
{
    FILE* file = OpenFile(name, "rb");
    if (!file) {
        Complain(name, "cannot read the file");
        return D3DERR_NOTFOUND;
    }
    // Stays -1 when seeking fails, so the test below treats a failed seek and a failed ftell
    // alike.
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    // The size is checked before memory is taken for it. The limit of 536870912 bytes fits a
    // 32-bit long.
    if (length < 0 || length > MaxFileBytes || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        Complain(name, length > MaxFileBytes ? "file too large for an image" : "cannot read the file");
        return length > MaxFileBytes ? D3DXERR_INVALIDDATA : D3DERR_NOTFOUND;
    }
    out.resize((size_t)length);
    // An empty file is no error at this point; it yields an empty vector, and fread is not called.
    size_t got = length ? fread(out.data(), 1, out.size(), file) : 0;
    // A short read counts as failure, so callers do not get a buffer whose tail was not read.
    bool ok = got == out.size() && !ferror(file);
    fclose(file);
    if (!ok) {
        Complain(name, "cannot read the file");
        return D3DERR_NOTFOUND;
    }
    return D3D_OK;
}

// Reads the whole file, then hands its bytes on; guarded as every layer call is.
template <typename Use>
HRESULT FromFile(const char* file, Use&& use)
{
    return Guarded(file, [&] {
        // The bytes live until use returns. That is needed because the stored levels of a DDS file
        // are pointers into them.
        std::vector<BYTE> bytes;
        HRESULT hr = ReadFileBytes(file, bytes);
        return FAILED(hr) ? hr : use(bytes);
    });
}

} // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID data, UINT size, D3DXIMAGE_INFO* info)
{
    // Null arguments are refused quietly, without a line on stderr.
    if (!data || !info)
        return D3DERR_INVALIDCALL;
    return Guarded("image in memory", [&] {
        Source source;
        // Header only, and with no device to ask, the decoder's own largest side is the limit.
        // info is written only on success.
        HRESULT hr = ReadImage((const BYTE*)data, size, false, source, "image in memory");
        if (SUCCEEDED(hr))
            *info = source.info;
        return hr;
    });
}

HRESULT D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info)
{
    if (!file || !info)
        return D3DERR_INVALIDCALL;
    return FromFile(file, [&](const std::vector<BYTE>& bytes) {
        Source source;
        // The file is still read whole, though its pixels are not decoded.
        HRESULT hr = ReadImage(bytes.data(), bytes.size(), false, source, file);
        if (SUCCEEDED(hr))
            *info = source.info;
        return hr;
    });
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*, IDirect3DTexture9** texture)
{
    return Guarded("image in memory", [&] {
        // The unnamed palette parameter is not written. Null arguments are left to
        // CreateFromMemory, which checks them.
        return CreateFromMemory(device, (const BYTE*)data, size, width, height, mipLevels, usage, format, pool,
                                filter, mipFilter, colorKey, sourceInfo, texture, "image in memory");
    });
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                     IDirect3DTexture9** texture)
{
    // Cleared before the other checks and before the file is opened, so a missing file leaves null
    // as well.
    if (texture)
        *texture = nullptr;
    if (!file || !texture)
        return D3DERR_INVALIDCALL;
    return FromFile(file, [&](const std::vector<BYTE>& bytes) {
        return CreateFromMemory(device, bytes.data(), bytes.size(), width, height, mipLevels, usage, format, pool,
                                filter, mipFilter, colorKey, sourceInfo, texture, file);
    });
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture)
{
    // Sides are rounded up to powers of two and the full chain of levels is made in the file's
    // format: a 300x200 image gives a 512x256 texture, if the device holds that size.
    return D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                                D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                                IDirect3DCubeTexture9** texture)
{
    return Guarded("image in memory", [&] {
        // Takes a single edge where the plain variant takes width and height; the rest follows the
        // same order.
        return CreateCubeFromMemory(device, (const BYTE*)data, size, edge, mipLevels, usage, format, pool, filter,
                                    mipFilter, colorKey, sourceInfo, texture, "image in memory");
    });
}

HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT edge, UINT mipLevels,
                                         DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                         D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                         IDirect3DCubeTexture9** texture)
{
    // As for plain textures, the result is cleared before anything can fail.
    if (texture)
        *texture = nullptr;
    if (!file || !texture)
        return D3DERR_INVALIDCALL;
    return FromFile(file, [&](const std::vector<BYTE>& bytes) {
        return CreateCubeFromMemory(device, bytes.data(), bytes.size(), edge, mipLevels, usage, format, pool, filter,
                                    mipFilter, colorKey, sourceInfo, texture, file);
    });
}

HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DCubeTexture9** texture)
{
    // The first default is the edge, rounded up to a power of two; the second asks for the full
    // chain of levels.
    return D3DXCreateCubeTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateCubeTextureFromResourceExA(IDirect3DDevice9*, HMODULE, LPCSTR, UINT, UINT, DWORD, D3DFORMAT,
                                             D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*,
                                             IDirect3DCubeTexture9** texture)
{
    if (texture)
        *texture = nullptr;
    // Fails for any arguments, after clearing the result, so callers take their usual error path.
    Complain("resource", "programs on this platform carry no resources");
    return D3DXERR_INVALIDDATA;
}

HRESULT D3DXCreateTextureFromResourceExA(IDirect3DDevice9*, HMODULE, LPCSTR, UINT, UINT, UINT, DWORD, D3DFORMAT,
                                         D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*,
                                         IDirect3DTexture9** texture)
{
    if (texture)
        *texture = nullptr;
    // The same answer as for cube textures; neither the device nor the resource name is looked at.
    Complain("resource", "programs on this platform carry no resources");
    return D3DXERR_INVALIDDATA;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (texture)
        *texture = nullptr;
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    // A side left open becomes 256, as there is no image to take it from.
    if (width == 0 || width == D3DX_DEFAULT)
        width = 256;
    if (height == 0 || height == D3DX_DEFAULT)
        height = 256;
    return Guarded("empty texture", [&] {
        UINT largestWidth, largestHeight;
        LargestTexture(device, largestWidth, largestHeight);
        // Larger sides are cut to what the device holds, without an error, so the texture can be
        // smaller than asked.
        UINT w = std::min(width, largestWidth), h = std::min(height, largestHeight);
        // Direct3D takes 0 as the full chain of levels, so the default is turned into that.
        UINT levels = mipLevels == D3DX_DEFAULT ? 0 : mipLevels;
        D3DFORMAT f = format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format;
        // The levels are not filled here, and the device's own result is passed on.
        return device->CreateTexture(w, h, levels, usage, f, pool, texture, nullptr);
    });
}
