/*
 * Builds image files in memory by appending fields to a growing byte vector. The BMP, TGA and DDS
 * headers are laid out by hand through Put16 and Put32, so the order of the calls is the file
 * layout, and callers append the pixels themselves. PNG and JPEG files come complete from libpng
 * and libjpeg, which write into memory instead of a file.
 */
#include "tests/support/veyImageBytes.h"

#include <cstdlib>

namespace VEY {
namespace Test {

// The low byte goes first and bits above 16 are dropped: 0x1234 becomes 34 12.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(v & 255);
    b.push_back((v >> 8) & 255);
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void PutBgr(Bytes& b, uint32_t color)
{
    // 0x112233 is stored as 33 22 11; the top byte is ignored.
    b.insert(b.end(), {(unsigned char)color, (unsigned char)(color >> 8), (unsigned char)(color >> 16)});
}

Bytes BmpFileHeader(uint32_t fileSize, uint32_t offset)
{
    Bytes b{'B', 'M'};
    Put32(b, fileSize);
    Put32(b, 0);
    Put32(b, offset);
    return b;
}

void BmpInfoHeader(Bytes& b, int32_t width, int32_t height, uint32_t bits, uint32_t compression, uint32_t colors,
                   uint32_t imageSize)
{
    Put32(b, 40);
    Put32(b, (uint32_t)width);
    // The cast keeps the two's complement bits, so a height of -2 is written as FE FF FF FF and
    // reads back as negative.
    Put32(b, (uint32_t)height);
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, imageSize);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, colors);
    Put32(b, 0);
}

Bytes TgaHeader(uint8_t mapType, uint8_t type, uint16_t mapFirst, uint16_t mapLength, uint8_t mapBits,
                uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor)
{
    Bytes b{0, mapType, type};
    Put16(b, mapFirst);
    Put16(b, mapLength);
    b.push_back(mapBits);
    // Both 16-bit origin coordinates at once, x and y, as zero.
    Put32(b, 0);
    Put16(b, width);
    Put16(b, height);
    b.push_back(bits);
    b.push_back(descriptor);
    return b;
}

Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mips, uint32_t fourCC, const DdsMasks& masks,
                uint32_t caps2)
{
    Bytes b{'D', 'D', 'S', ' '};
    Put32(b, 124);
    // The required caps, height, width and pixel format flags; the mip count flag joins them from
    // two levels up, though the count itself is written either way.
    Put32(b, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    Put32(b, height);
    Put32(b, width);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, mips);
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);
    // A fourCC excludes the RGB flag. Without one, kDdsArgb gives 0x41, RGB plus alpha, and masks
    // with no alpha give 0x40.
    Put32(b, fourCC ? 0x4u : (0x40u | (masks.alpha ? 0x1u : 0u)));
    Put32(b, fourCC);
    Put32(b, masks.bits);
    Put32(b, masks.red);
    Put32(b, masks.green);
    Put32(b, masks.blue);
    Put32(b, masks.alpha);
    Put32(b, 0x1000 | (caps2 ? 0x8u : 0u));
    Put32(b, caps2);
    for (int i = 0; i < 3; ++i)
        Put32(b, 0);
    return b;
}

namespace {

// libpng hands over its output in pieces of varying size; the io pointer is the vector given to
// png_set_write_fn.
void PngAppend(png_structp png, png_bytep data, png_size_t size)
{
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + size);
}

} // namespace

Bytes PngBytes(uint32_t width, uint32_t height, int colorType, int interlace, const Bytes& samples,
               const png_color_16* transparent)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngAppend, nullptr);
    png_set_IHDR(png, info, width, height, 8, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The key has to be set before png_write_info, which writes the chunks that precede the image
    // data.
    if (transparent)
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(transparent));
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);
    // Height must not be zero. A 4 x 2 RGB image has 24 sample bytes, so each row takes 12.
    size_t rowBytes = samples.size() / height;
    // Adam7 needs seven passes and a plain image one. Full rows are given in every pass, and
    // libpng picks the pixels that belong to it.
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            png_write_row(png, samples.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes JpegBytes(uint32_t width, uint32_t height, J_COLOR_SPACE space, const Bytes& samples, int quality,
                bool fullChroma, bool progressive, bool arithmetic)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = space == JCS_CMYK ? 4 : space == JCS_GRAYSCALE ? 1 : 3;
    c.in_color_space = space;
    // Needs in_color_space already set, and resets the other parameters, so the quality, sampling,
    // progression and arithmetic choices must come after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (fullChroma)
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&c);
    c.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    size_t rowBytes = samples.size() / height;
    for (uint32_t y = 0; y < height; ++y) {
        JSAMPROW rows[1] = {const_cast<unsigned char*>(samples.data() + y * rowBytes)};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // jpeg_finish_compress has flushed the last bytes and settled the pointer and size, so the
    // copy must wait until here. The buffer belongs to the caller and is freed separately from the
    // compressor.
    Bytes file(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return file;
}

} // namespace Test
} // namespace VEY
