#pragma once
// Image files written byte by byte for the image readers' tests and fuzz seeds: the
// little-endian fields, the headers of BMP, TGA and DDS, and PNG and JPEG made in memory by
// their reference libraries. Only the system's C libraries are used here, so that the fuzz
// seed writer can build it without the engine.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

namespace VEY {
namespace Test {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
// The low three bytes of 0x..RRGGBB, blue first.
void PutBgr(Bytes& b, uint32_t color);

// The 14-byte BMP file header, and the 40-byte info header appended to it; colors is the
// number of table entries. A negative height stores the rows top-down.
Bytes BmpFileHeader(uint32_t fileSize, uint32_t offset);
void BmpInfoHeader(Bytes& b, int32_t width, int32_t height, uint32_t bits, uint32_t compression, uint32_t colors,
                   uint32_t imageSize = 0);

// The 18-byte TGA header, without an image id.
Bytes TgaHeader(uint8_t mapType, uint8_t type, uint16_t mapFirst, uint16_t mapLength, uint8_t mapBits,
                uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor);

// The pixel layout of an uncompressed DDS; all zero with a fourCC.
struct DdsMasks {
    uint32_t bits = 0, red = 0, green = 0, blue = 0, alpha = 0;
};
const DdsMasks kDdsArgb{32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};

// The magic and 124-byte DDS header; caps2 names the faces of a cube.
Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mips, uint32_t fourCC, const DdsMasks& masks = {},
                uint32_t caps2 = 0);

// An 8-bit PNG of the rows in `samples` (height rows of equal length), written with each
// interlace pass in turn where interlaced; `transparent` is the tRNS key, or none.
Bytes PngBytes(uint32_t width, uint32_t height, int colorType, int interlace, const Bytes& samples,
               const png_color_16* transparent);

// A JPEG of `samples` in `space` (grey, RGB or CMYK, height rows of equal length). fullChroma
// keeps every component at full resolution instead of the library's default sampling.
Bytes JpegBytes(uint32_t width, uint32_t height, J_COLOR_SPACE space, const Bytes& samples, int quality,
                bool fullChroma, bool progressive, bool arithmetic);

} // namespace Test
} // namespace VEY
