// Writes the seeds of the image and texture fuzz target into the folder given: a small
// file of each format and form the readers take.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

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

Bytes Bmp(uint32_t bits, uint32_t compression, const Bytes& palette, const Bytes& pixels, int32_t height)
{
    uint32_t offset = 54 + (uint32_t)palette.size();
    Bytes b{'B', 'M'};
    Put32(b, offset + (uint32_t)pixels.size());
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, 4);
    Put32(b, (uint32_t)height);
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    for (int i = 0; i < 3; ++i)
        Put32(b, 0);
    Put32(b, (uint32_t)palette.size() / 4);
    Put32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes Tga(uint8_t mapType, uint8_t type, uint16_t mapFirst, const Bytes& map, uint8_t mapBits, uint8_t bits,
          uint8_t descriptor, const Bytes& pixels)
{
    Bytes b{0, mapType, type};
    Put16(b, mapFirst);
    Put16(b, mapBits ? (uint16_t)(map.size() / (mapBits / 8)) : 0);
    b.push_back(mapBits);
    Put32(b, 0);
    Put16(b, 4);
    Put16(b, 2);
    b.push_back(bits);
    b.push_back(descriptor);
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes Dds(uint32_t w, uint32_t h, uint32_t mips, uint32_t fourCC, uint32_t caps2, const Bytes& data)
{
    Bytes b{'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    Put32(b, h);
    Put32(b, w);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, mips);
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);
    Put32(b, fourCC ? 0x4u : 0x41u);
    Put32(b, fourCC);
    Put32(b, fourCC ? 0 : 32);
    Put32(b, fourCC ? 0 : 0xFF0000);
    Put32(b, fourCC ? 0 : 0xFF00);
    Put32(b, fourCC ? 0 : 0xFF);
    Put32(b, fourCC ? 0 : 0xFF000000u);
    Put32(b, 0x1000 | (caps2 ? 0x8u : 0u));
    Put32(b, caps2);
    for (int i = 0; i < 3; ++i)
        Put32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

void PngAppend(png_structp png, png_bytep data, png_size_t size)
{
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + size);
}

Bytes Png(int colorType, int channels, bool transparent, int interlace)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngAppend, nullptr);
    png_set_IHDR(png, info, 4, 4, 8, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 key{};
    key.gray = 16;
    key.red = 16;
    if (transparent)
        png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    png_set_interlace_handling(png);
    Bytes rows(4 * 4 * channels);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = (unsigned char)(i * 16);
    for (int pass = 0; pass < (interlace ? 7 : 1); ++pass)
        for (int y = 0; y < 4; ++y)
            png_write_row(png, rows.data() + y * 4 * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes Jpeg(bool progressive, bool arithmetic)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (progressive)
        jpeg_simple_progression(&c);
    c.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    unsigned char row[24];
    for (int i = 0; i < 24; ++i)
        row[i] = (unsigned char)(i * 10);
    for (int y = 0; y < 8; ++y) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return file;
}

bool Write(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: veyTextureFuzzSeeds <corpus folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    ::mkdir(folder.c_str(), 0755);
    const Bytes palette = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
    Bytes rgb(4 * 3 * 2, 0x40), argb(4 * 4 * 2, 0x80), dxt1(8, 0x55), cube(6 * 4 * 4 * 4, 0x33);
    struct Seed {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"bottom-up.bmp", Bmp(24, 0, {}, Bytes(2 * 12, 0x60), 2)},
        {"top-down.bmp", Bmp(32, 0, {}, Bytes(2 * 16, 0x70), -2)},
        {"rle8.bmp", Bmp(8, 1, palette, {2, 1, 0, 3, 2, 3, 0, 0, 0, 0, 0, 2, 1, 0, 4, 2, 0, 1}, 2)},
        {"rle4.bmp", Bmp(4, 2, palette, {4, 0x12, 0, 0, 0, 4, 0x33, 0x21, 0, 1}, 2)},
        {"fields.bmp", Bmp(16, 0, {}, Bytes(2 * 8, 0x1F), 2)},
        {"true.tga", Tga(0, 2, 0, {}, 0, 24, 0x30, rgb)},
        {"alpha.tga", Tga(0, 2, 0, {}, 0, 32, 0x08, argb)},
        {"mapped.tga", Tga(1, 1, 5, {0, 0, 255, 0, 255, 0}, 24, 8, 0x20, {5, 6, 5, 6, 6, 5, 6, 5})},
        {"runs.tga", Tga(0, 10, 0, {}, 0, 24, 0x00, {0x83, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6})},
        {"grey-key.png", Png(PNG_COLOR_TYPE_GRAY, 1, true, PNG_INTERLACE_NONE)},
        {"rgb-key.png", Png(PNG_COLOR_TYPE_RGB, 3, true, PNG_INTERLACE_NONE)},
        {"interlaced.png", Png(PNG_COLOR_TYPE_RGB_ALPHA, 4, false, PNG_INTERLACE_ADAM7)},
        {"baseline.jpg", Jpeg(false, false)},
        {"progressive.jpg", Jpeg(true, false)},
        {"arithmetic.jpg", Jpeg(false, true)},
        {"dxt1.dds", Dds(3, 2, 1, 0x31545844u, 0, dxt1)},
        {"argb-mips.dds", Dds(2, 2, 2, 0, 0, Bytes(5 * 4, 0x90))},
        {"cube.dds", Dds(4, 4, 1, 0, 0xFE00, cube)},
    };
    for (const Seed& seed : seeds)
        if (!Write(folder + "/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "veyTextureFuzzSeeds: cannot write %s/%s\n", folder.c_str(), seed.name);
            return 1;
        }
    return 0;
}
