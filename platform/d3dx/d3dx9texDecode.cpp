#include "platform/d3dx/d3dx9texDecode.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace D3DXDecode {

namespace {

uint32_t Read16(const BYTE* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

uint32_t Read32(const BYTE* p)
{
    return Read16(p) | (Read16(p + 2) << 16);
}

uint32_t ReadBig32(const BYTE* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

bool SidesInRange(uint64_t width, uint64_t height, std::string& error)
{
    if (width == 0 || height == 0 || width > MaxImageSide || height > MaxImageSide) {
        error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
        return false;
    }
    return true;
}

// A size that the file's bytes cannot describe at the densest coding of its format is
// refused before anything is allocated for it.
bool FileHolds(uint64_t pixels, uint64_t bytes, uint64_t pixelsPerByte, std::string& error)
{
    if (pixels > bytes * pixelsPerByte) {
        error = "the file is too short for the image size it claims";
        return false;
    }
    return true;
}

D3DCOLOR Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A channel under a bit mask, scaled to 8 bits; a missing channel reads as fallback.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit MaskChannel(uint32_t m = 0) : mask(m)
    {
        if (!mask)
            return;
        while (!((mask >> shift) & 1))
            ++shift;
        max = mask >> shift;
    }
    uint32_t Get(uint32_t value, uint32_t fallback) const
    {
        if (!max)
            return fallback;
        return (uint32_t)((((value & mask) >> shift) * 255ull + max / 2) / max);
    }
};

// Huffman coding spends at least a bit on every 8x8 block of every component (the DC
// difference), so a file holds at most 8 blocks a byte; arithmetic coding of a flat image
// spends far less, and is allowed 64.
constexpr uint64_t HuffmanPixelsPerByte = 8 * 64;
constexpr uint64_t ArithmeticPixelsPerByte = 64 * 64;

// Whether the frame header is one of the arithmetic-coded kinds, from the marker list.
bool JpegArithmetic(const BYTE* data, size_t size)
{
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        BYTE marker = data[at + 1];
        if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker >= 0xC9;
        if (marker == 0xDA || marker == 0xD9)
            return false;
        at += 2 + (((size_t)data[at + 2] << 8) | data[at + 3]);
    }
    return false;
}

struct TurboHandle {
    tjhandle handle = tjInitDecompress();
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

bool JpegHeader(const BYTE* data, size_t size, Header& out, std::string& error)
{
    TurboHandle tj;
    if (!tj.handle) {
        error = "the JPEG decoder did not start";
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, data, (unsigned long)size, &width, &height, &subsampling, &colorspace) != 0 &&
        tjGetErrorCode(tj.handle) != TJERR_WARNING) {
        error = std::string("JPEG: ") + tjGetErrorStr2(tj.handle);
        return false;
    }
    if (!SidesInRange((uint64_t)width, (uint64_t)height, error) ||
        !FileHolds((uint64_t)width * height, size,
                   JpegArithmetic(data, size) ? ArithmeticPixelsPerByte : HuffmanPixelsPerByte, error))
        return false;
    out.width = (UINT)width;
    out.height = (UINT)height;
    out.format = colorspace == TJCS_GRAY ? D3DFMT_L8 : D3DFMT_R8G8B8;
    out.fileFormat = D3DXIFF_JPG;
    return true;
}

bool JpegDecode(const BYTE* data, size_t size, Image& image, std::string& error, std::string& warning)
{
    TurboHandle tj;
    if (!tj.handle) {
        error = "the JPEG decoder did not start";
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    tjDecompressHeader3(tj.handle, data, (unsigned long)size, &width, &height, &subsampling, &colorspace);
    // CMYK comes out as the four inks; RGB is made from them below.
    const bool inks = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // Progressive files are held to the decoder's scan limit, so that a file of endless
    // scans cannot keep us busy.
    if (tjDecompress2(tj.handle, data, (unsigned long)size, (unsigned char*)image.pixels.data(), (int)image.width,
                      (int)image.width * 4, (int)image.height, inks ? TJPF_CMYK : TJPF_BGRX,
                      TJFLAG_LIMITSCANS) != 0) {
        std::string reason = tjGetErrorStr2(tj.handle);
        if (tjGetErrorCode(tj.handle) != TJERR_WARNING) {
            error = "JPEG: " + reason;
            return false;
        }
        warning = "JPEG: " + reason;
    }
    if (inks) {
        // Stored inverted, as the writers of CMYK JPEG files store it.
        for (D3DCOLOR& pixel : image.pixels) {
            const BYTE* p = (const BYTE*)&pixel;
            uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
            pixel = Argb(255, (c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
        }
        return true;
    }
    for (D3DCOLOR& pixel : image.pixels)
        pixel |= 0xFF000000u;
    return true;
}

// Deflate codes at most 1032 bytes in one; every row adds a filter byte.
constexpr uint64_t DeflateRatio = 1032;

struct PngStream {
    const BYTE* data;
    size_t size;
    size_t at;
    // libpng reports through C callbacks that jump; fixed buffers so nothing can throw there.
    char error[160];
    char warning[160];
};

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    PngStream* stream = (PngStream*)png_get_io_ptr(png);
    if (count > stream->size - stream->at)
        png_error(png, "file cut short");
    memcpy(out, stream->data + stream->at, count);
    stream->at += count;
}

void PngError(png_structp png, png_const_charp message)
{
    PngStream* stream = (PngStream*)png_get_error_ptr(png);
    snprintf(stream->error, sizeof(stream->error), "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message)
{
    PngStream* stream = (PngStream*)png_get_error_ptr(png);
    if (!stream->warning[0])
        snprintf(stream->warning, sizeof(stream->warning), "%s", message);
}

// The bytes of all IDAT chunks, from the chunk list itself.
uint64_t PngDataBytes(const BYTE* data, size_t size)
{
    uint64_t total = 0;
    size_t at = 8;
    while (at + 12 <= size) {
        uint64_t length = ReadBig32(data + at);
        if (memcmp(data + at + 4, "IDAT", 4) == 0)
            total += std::min<uint64_t>(length, size - at - 8);
        if (memcmp(data + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + (size_t)std::min<uint64_t>(length, size);
    }
    return total;
}

// Reads the header and every chunk before the pixels (tRNS among them); with rows given,
// decodes into them as B, G, R, A bytes.
bool PngRun(PngStream& stream, Header& header, png_bytep* rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream, PngError, PngWarning);
    if (!png) {
        snprintf(stream.error, sizeof(stream.error), "the PNG decoder did not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        snprintf(stream.error, sizeof(stream.error), "the PNG decoder did not start");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &stream, PngRead);
    png_set_user_limits(png, MaxImageSide, MaxImageSide);
    png_set_chunk_malloc_max(png, 16u << 20);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    bool transparentColor = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (!rows) {
        header.width = width;
        header.height = height;
        header.fileFormat = D3DXIFF_PNG;
        switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            header.format = transparentColor ? D3DFMT_A8L8 : D3DFMT_L8;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            header.format = D3DFMT_A8L8;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            header.format = D3DFMT_A8R8G8B8;
            break;
        default:
            header.format = transparentColor ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
            break;
        }
        int channels = png_get_channels(png, info);
        uint64_t rowBytes = ((uint64_t)width * channels * depth + 7) / 8 + 1;
        png_destroy_read_struct(&png, &info, nullptr);
        std::string error;
        if (!SidesInRange(width, height, error) ||
            !FileHolds(rowBytes * height, PngDataBytes(stream.data, stream.size) + 64, DeflateRatio, error)) {
            snprintf(stream.error, sizeof(stream.error), "%s", error.c_str());
            return false;
        }
        return true;
    }
    if (width != header.width || height != header.height)
        png_error(png, "image size changed between reads");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (png_size_t)width * 4)
        png_error(png, "unexpected row layout");
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool PngHeader(const BYTE* data, size_t size, Header& out, std::string& error)
{
    PngStream stream{data, size, 0, {0}, {0}};
    if (!PngRun(stream, out, nullptr)) {
        error = std::string("PNG: ") + stream.error;
        return false;
    }
    return true;
}

bool PngDecode(const BYTE* data, size_t size, const Header& header, Image& image, std::string& error,
               std::string& warning)
{
    std::vector<png_bytep> rows(image.height);
    for (UINT y = 0; y < image.height; ++y)
        rows[y] = (png_bytep)(image.pixels.data() + (size_t)y * image.width);
    PngStream stream{data, size, 0, {0}, {0}};
    Header expected = header;
    if (!PngRun(stream, expected, rows.data())) {
        error = std::string("PNG: ") + stream.error;
        return false;
    }
    if (stream.warning[0])
        warning = std::string("PNG: ") + stream.warning;
    return true;
}

// A run-length "end of bitmap" leaves the rest blank, so only a loose bound holds there.
constexpr uint64_t RlePixelsPerByte = 16384;

struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint32_t offset = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    // Palette entries the file holds, and their size (3 bytes in the oldest header).
    size_t paletteAt = 0;
    uint32_t paletteCount = 0;
    uint32_t entrySize = 4;
};

constexpr uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6;

bool BmpParse(const BYTE* data, size_t size, BmpLayout& bmp, std::string& error)
{
    if (size < 26) {
        error = "BMP header cut short";
        return false;
    }
    bmp.offset = Read32(data + 10);
    uint32_t headerSize = Read32(data + 14);
    if (headerSize < 12 || 14 + (uint64_t)headerSize > size || (headerSize > 12 && headerSize < 16)) {
        error = "BMP header has a wrong size";
        return false;
    }
    const BYTE* h = data + 14;
    if (headerSize == 12) {
        bmp.width = Read16(h + 4);
        bmp.height = (int16_t)Read16(h + 6);
        bmp.bits = Read16(h + 10);
        bmp.entrySize = 3;
    } else {
        bmp.width = (int32_t)Read32(h + 4);
        bmp.height = (int32_t)Read32(h + 8);
        bmp.bits = Read16(h + 14);
        bmp.compression = headerSize >= 20 ? Read32(h + 16) : BiRgb;
    }
    if (bmp.height < 0) {
        bmp.topDown = true;
        bmp.height = -bmp.height;
    }
    if (bmp.width < 0) {
        error = "BMP width is negative";
        return false;
    }
    // OS/2 2.x headers number their Huffman and 24-bit RLE methods 3 and 4; neither is read.
    bool os2 = headerSize == 16 || headerSize == 64;
    if (os2 && bmp.compression >= BiBitfields) {
        error = "BMP compression of OS/2 not supported";
        return false;
    }
    size_t masksAt = 14 + headerSize;
    if (bmp.compression == BiBitfields || bmp.compression == BiAlphaBitfields) {
        if (bmp.bits != 16 && bmp.bits != 32) {
            error = "BMP bit fields need 16 or 32 bits a pixel";
            return false;
        }
        int count = bmp.compression == BiAlphaBitfields ? 4 : 3;
        if (headerSize >= 52) {
            for (int i = 0; i < count && 40 + 4 * i + 4 <= (int)headerSize; ++i)
                bmp.masks[i] = Read32(h + 40 + 4 * i);
            if (headerSize >= 56)
                bmp.masks[3] = Read32(h + 52);
        } else {
            if (masksAt + 4 * count > size) {
                error = "BMP bit masks cut short";
                return false;
            }
            for (int i = 0; i < count; ++i)
                bmp.masks[i] = Read32(data + masksAt + 4 * i);
            masksAt += 4 * count;
        }
    } else if (bmp.compression == BiRle8 && bmp.bits != 8) {
        error = "BMP 8-bit run-length coding needs 8 bits a pixel";
        return false;
    } else if (bmp.compression == BiRle4 && bmp.bits != 4) {
        error = "BMP 4-bit run-length coding needs 4 bits a pixel";
        return false;
    } else if (bmp.compression != BiRgb && bmp.compression != BiRle8 && bmp.compression != BiRle4) {
        error = "BMP compression " + std::to_string(bmp.compression) + " not supported";
        return false;
    }
    switch (bmp.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        error = "BMP with " + std::to_string(bmp.bits) + " bits a pixel not supported";
        return false;
    }
    if (bmp.offset >= size) {
        error = "BMP pixel data missing";
        return false;
    }
    if (bmp.bits <= 8) {
        // The colour table runs from the header to the pixels; a count in the header can
        // only shorten it. Entries the file lacks stay black.
        uint32_t declared = headerSize >= 36 ? Read32(h + 32) : 0;
        uint32_t count = declared && declared < (1u << bmp.bits) ? declared : (1u << bmp.bits);
        bmp.paletteAt = masksAt;
        size_t room = bmp.offset > masksAt ? (bmp.offset - masksAt) / bmp.entrySize : 0;
        if (bmp.offset <= masksAt)
            room = (size - masksAt) / bmp.entrySize;
        bmp.paletteCount = (uint32_t)std::min<size_t>(count, room);
    }
    if (!SidesInRange((uint64_t)bmp.width, (uint64_t)bmp.height, error))
        return false;
    uint64_t available = size - bmp.offset;
    if (bmp.compression == BiRle8 || bmp.compression == BiRle4)
        return FileHolds((uint64_t)bmp.width * bmp.height, available, RlePixelsPerByte, error);
    uint64_t stride = (((uint64_t)bmp.width * bmp.bits + 31) / 32) * 4;
    uint64_t lastRow = ((uint64_t)bmp.width * bmp.bits + 7) / 8;
    if (stride * (bmp.height - 1) + lastRow > available) {
        error = "BMP pixel data cut short";
        return false;
    }
    return true;
}

bool BmpHeader(const BYTE* data, size_t size, Header& out, std::string& error)
{
    BmpLayout bmp;
    if (!BmpParse(data, size, bmp, error))
        return false;
    out.width = (UINT)bmp.width;
    out.height = (UINT)bmp.height;
    out.fileFormat = D3DXIFF_BMP;
    // The fourth byte of a plain 32-bit pixel is unused: only a mask makes it alpha.
    out.format = bmp.masks[3] != 0 ? D3DFMT_A8R8G8B8 : bmp.bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R8G8B8;
    return true;
}

// Run-length pixels as colour indices, rows bottom-up; what the codes skip stays index 0.
void BmpRunLength(const BYTE* p, const BYTE* end, const BmpLayout& bmp, std::vector<BYTE>& indices)
{
    const bool four = bmp.compression == BiRle4;
    const int64_t width = bmp.width, height = bmp.height;
    int64_t x = 0, y = 0;
    auto put = [&](BYTE index) {
        if (x < width && y < height)
            indices[(size_t)y * width + x] = index;
        ++x;
    };
    while (p + 2 <= end && y < height) {
        BYTE count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? (BYTE)(i % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (p + 2 > end)
                return;
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            size_t bytes = four ? (value + 1) / 2 : value;
            if ((size_t)(end - p) < bytes)
                return;
            for (int i = 0; i < value; ++i)
                put(four ? (BYTE)(i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            p += (bytes + 1) & ~(size_t)1;
        }
    }
}

bool BmpDecode(const BYTE* data, size_t size, Image& image, std::string& error)
{
    BmpLayout bmp;
    if (!BmpParse(data, size, bmp, error))
        return false;
    D3DCOLOR palette[256];
    for (D3DCOLOR& c : palette)
        c = 0xFF000000u;
    for (uint32_t i = 0; i < bmp.paletteCount; ++i) {
        const BYTE* e = data + bmp.paletteAt + (size_t)i * bmp.entrySize;
        palette[i] = Argb(255, e[2], e[1], e[0]);
    }
    const BYTE* pixels = data + bmp.offset;
    const size_t width = (size_t)bmp.width, height = (size_t)bmp.height;
    // Row r of the file is image row y.
    auto imageRow = [&](size_t fileRow) { return bmp.topDown ? fileRow : height - 1 - fileRow; };
    if (bmp.compression == BiRle8 || bmp.compression == BiRle4) {
        std::vector<BYTE> indices(width * height, 0);
        BmpRunLength(pixels, data + size, bmp, indices);
        for (size_t r = 0; r < height; ++r)
            for (size_t x = 0; x < width; ++x)
                image.pixels[imageRow(r) * width + x] = palette[indices[r * width + x]];
        return true;
    }
    MaskChannel red, green, blue, alpha;
    if (bmp.compression == BiBitfields || bmp.compression == BiAlphaBitfields || bmp.masks[3]) {
        red = MaskChannel(bmp.masks[0]);
        green = MaskChannel(bmp.masks[1]);
        blue = MaskChannel(bmp.masks[2]);
        alpha = MaskChannel(bmp.masks[3]);
    } else if (bmp.bits == 16) {
        red = MaskChannel(0x7C00);
        green = MaskChannel(0x3E0);
        blue = MaskChannel(0x1F);
    }
    const size_t stride = ((width * bmp.bits + 31) / 32) * 4;
    for (size_t r = 0; r < height; ++r) {
        const BYTE* row = pixels + r * stride;
        D3DCOLOR* out = image.pixels.data() + imageRow(r) * width;
        for (size_t x = 0; x < width; ++x) {
            switch (bmp.bits) {
            case 1:
                out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 2:
                out[x] = palette[(row[x / 4] >> (6 - 2 * (x % 4))) & 3];
                break;
            case 4:
                out[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
                break;
            case 8:
                out[x] = palette[row[x]];
                break;
            case 16: {
                uint32_t v = Read16(row + 2 * x);
                out[x] = Argb(alpha.Get(v, 255), red.Get(v, 0), green.Get(v, 0), blue.Get(v, 0));
                break;
            }
            case 24:
                out[x] = Argb(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            default: {
                uint32_t v = Read32(row + 4 * x);
                out[x] = red.max ? Argb(alpha.Get(v, 255), red.Get(v, 0), green.Get(v, 0), blue.Get(v, 0))
                                 : v | 0xFF000000u;
                break;
            }
            }
        }
    }
    return true;
}

struct TgaLayout {
    uint32_t type = 0;
    uint32_t mapFirst = 0;
    uint32_t mapLength = 0;
    uint32_t mapBits = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t alphaBits = 0;
    bool rightToLeft = false;
    bool topDown = false;
    size_t mapAt = 0;
    size_t pixelsAt = 0;
};

bool TgaParse(const BYTE* data, size_t size, TgaLayout& tga, std::string& error)
{
    if (size < 18) {
        error = "not an image (TGA header cut short)";
        return false;
    }
    uint32_t mapType = data[1];
    tga.type = data[2];
    tga.mapFirst = Read16(data + 3);
    tga.mapLength = Read16(data + 5);
    tga.mapBits = data[7];
    tga.width = Read16(data + 12);
    tga.height = Read16(data + 14);
    tga.bits = data[16];
    tga.alphaBits = data[17] & 15;
    tga.rightToLeft = (data[17] & 0x10) != 0;
    tga.topDown = (data[17] & 0x20) != 0;
    uint32_t base = tga.type & ~8u;
    bool known = mapType <= 1 && (base == 1 || base == 2 || base == 3) && (tga.type & ~11u) == 0;
    if (!known) {
        error = "not an image (no known signature, and no TGA header)";
        return false;
    }
    bool bitsOk = base == 1 ? (tga.bits == 8 || tga.bits == 16)
                  : base == 2 ? (tga.bits == 15 || tga.bits == 16 || tga.bits == 24 || tga.bits == 32)
                              : (tga.bits == 8 || tga.bits == 16);
    if (!bitsOk) {
        error = "TGA with " + std::to_string(tga.bits) + " bits a pixel not supported";
        return false;
    }
    if (base == 1 && (mapType != 1 || tga.mapLength == 0)) {
        error = "colour-mapped TGA without a colour map";
        return false;
    }
    if (mapType == 1 && tga.mapLength > 0 && tga.mapBits != 15 && tga.mapBits != 16 && tga.mapBits != 24 &&
        tga.mapBits != 32) {
        error = "TGA colour map with " + std::to_string(tga.mapBits) + "-bit entries not supported";
        return false;
    }
    // A true-colour image may carry a colour map it does not use: it is skipped.
    tga.mapAt = 18 + (size_t)data[0];
    size_t mapBytes = mapType == 1 ? (size_t)tga.mapLength * ((tga.mapBits + 7) / 8) : 0;
    tga.pixelsAt = tga.mapAt + mapBytes;
    if (tga.pixelsAt > size) {
        error = "TGA colour map cut short";
        return false;
    }
    if (!SidesInRange(tga.width, tga.height, error))
        return false;
    uint64_t bytesPerPixel = (tga.bits + 7) / 8, available = size - tga.pixelsAt;
    uint64_t pixels = (uint64_t)tga.width * tga.height;
    if (tga.type & 8)
        return FileHolds(pixels, available / (1 + bytesPerPixel) * 128 + 128, 1, error);
    if (pixels * bytesPerPixel > available) {
        error = "TGA pixel data cut short";
        return false;
    }
    return true;
}

bool TgaHasAlpha(const TgaLayout& tga)
{
    uint32_t base = tga.type & ~8u;
    uint32_t bits = base == 1 ? tga.mapBits : tga.bits;
    if (base == 3)
        return bits == 16;
    return bits == 32 || (bits == 16 && tga.alphaBits > 0);
}

bool TgaHeader(const BYTE* data, size_t size, Header& out, std::string& error)
{
    TgaLayout tga;
    if (!TgaParse(data, size, tga, error))
        return false;
    out.width = tga.width;
    out.height = tga.height;
    out.fileFormat = D3DXIFF_TGA;
    if ((tga.type & ~8u) == 3)
        out.format = tga.bits == 16 ? D3DFMT_A8L8 : D3DFMT_L8;
    else
        out.format = TgaHasAlpha(tga) ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
    return true;
}

// One stored colour of 15, 16, 24 or 32 bits.
D3DCOLOR TgaColor(const BYTE* p, uint32_t bits, bool alpha)
{
    switch (bits) {
    case 15:
    case 16: {
        uint32_t v = Read16(p);
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        uint32_t a = alpha && bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255;
        return Argb(a, (r * 255 + 15) / 31, (g * 255 + 15) / 31, (b * 255 + 15) / 31);
    }
    case 24:
        return Argb(255, p[2], p[1], p[0]);
    default:
        return Argb(alpha ? p[3] : 255, p[2], p[1], p[0]);
    }
}

bool TgaDecode(const BYTE* data, size_t size, Image& image, std::string& error)
{
    TgaLayout tga;
    if (!TgaParse(data, size, tga, error))
        return false;
    const uint32_t base = tga.type & ~8u;
    const size_t bytesPerPixel = (tga.bits + 7) / 8;
    const bool alpha = TgaHasAlpha(tga);
    // A colour map entry is named by its index from the map's first entry on.
    std::vector<D3DCOLOR> map;
    if (base == 1) {
        size_t entry = (tga.mapBits + 7) / 8;
        map.resize(tga.mapLength);
        for (uint32_t i = 0; i < tga.mapLength; ++i)
            map[i] = TgaColor(data + tga.mapAt + i * entry, tga.mapBits, alpha);
    }
    auto color = [&](const BYTE* p) -> D3DCOLOR {
        if (base == 1) {
            uint32_t index = bytesPerPixel == 1 ? p[0] : Read16(p);
            return index >= tga.mapFirst && index - tga.mapFirst < map.size() ? map[index - tga.mapFirst]
                                                                               : 0xFF000000u;
        }
        if (base == 3)
            return bytesPerPixel == 1 ? Argb(255, p[0], p[0], p[0]) : Argb(p[1], p[0], p[0], p[0]);
        return TgaColor(p, tga.bits, alpha);
    };
    // Pixels in file order first; the origin flips them after.
    const size_t count = (size_t)tga.width * tga.height;
    std::vector<D3DCOLOR>& out = image.pixels;
    const BYTE* p = data + tga.pixelsAt;
    const BYTE* end = data + size;
    bool anyAlpha = false;
    if (tga.type & 8) {
        size_t done = 0;
        while (done < count) {
            if (p >= end) {
                error = "TGA run-length data cut short";
                return false;
            }
            size_t run = (*p & 0x7F) + 1;
            bool repeat = (*p & 0x80) != 0;
            ++p;
            size_t need = repeat ? bytesPerPixel : run * bytesPerPixel;
            if ((size_t)(end - p) < need) {
                error = "TGA run-length data cut short";
                return false;
            }
            run = std::min(run, count - done);
            for (size_t i = 0; i < run; ++i)
                out[done + i] = color(repeat ? p : p + i * bytesPerPixel);
            done += run;
            p += need;
        }
    } else if (base == 2 && tga.bits == 24) {
        // The common case, a plain 24-bit image, without the per-pixel dispatch.
        for (size_t i = 0; i < count; ++i, p += 3)
            out[i] = Argb(255, p[2], p[1], p[0]);
    } else {
        for (size_t i = 0; i < count; ++i)
            out[i] = color(p + i * bytesPerPixel);
    }
    // Writers that leave the alpha bits or the 16-bit attribute bit clear everywhere mean
    // an opaque image, not an invisible one.
    uint32_t colorBits = base == 1 ? tga.mapBits : tga.bits;
    if (alpha && base != 3 && (colorBits == 16 || tga.alphaBits == 0)) {
        for (D3DCOLOR pixel : out)
            anyAlpha |= (pixel >> 24) != 0;
        if (!anyAlpha)
            for (D3DCOLOR& pixel : out)
                pixel |= 0xFF000000u;
    }
    const size_t width = tga.width, height = tga.height;
    if (!tga.topDown)
        for (size_t y = 0; y < height / 2; ++y)
            std::swap_ranges(out.begin() + y * width, out.begin() + (y + 1) * width,
                             out.begin() + (height - 1 - y) * width);
    if (tga.rightToLeft)
        for (size_t y = 0; y < height; ++y)
            std::reverse(out.begin() + y * width, out.begin() + (y + 1) * width);
    return true;
}

} // namespace

bool ReadHeader(const BYTE* data, size_t size, Header& out, std::string& error)
{
    if (!data || size == 0) {
        error = "empty image file";
        return false;
    }
    if (size >= 8 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return PngHeader(data, size, out, error);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return JpegHeader(data, size, out, error);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return BmpHeader(data, size, out, error);
    // Targa has no signature; its header is checked field by field.
    return TgaHeader(data, size, out, error);
}

bool Decode(const BYTE* data, size_t size, const Header& header, Image& out, std::string& error,
            std::string& warning)
{
    out.width = header.width;
    out.height = header.height;
    out.pixels.assign((size_t)header.width * header.height, 0);
    switch (header.fileFormat) {
    case D3DXIFF_PNG:
        return PngDecode(data, size, header, out, error, warning);
    case D3DXIFF_JPG:
        return JpegDecode(data, size, out, error, warning);
    case D3DXIFF_BMP:
        return BmpDecode(data, size, out, error);
    case D3DXIFF_TGA:
        return TgaDecode(data, size, out, error);
    default:
        error = "image format not supported";
        return false;
    }
}

} // namespace D3DXDecode
