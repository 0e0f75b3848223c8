// Writes the seeds of the image and texture fuzz target into the folder given: a small
// file of each format and form the readers take.
#include "tests/support/veyImageBytes.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

using VEY::Test::Bytes;

// 4 pixels wide; a negative height stores the rows top-down.
Bytes Bmp(uint32_t bits, uint32_t compression, const Bytes& palette, const Bytes& pixels, int32_t height)
{
    // Pixels follow the 14-byte file header, the 40-byte info header and the palette. Four palette
    // colours of four bytes each put them at 54 + 16 = 70.
    uint32_t offset = 54 + (uint32_t)palette.size();
    Bytes b = VEY::Test::BmpFileHeader(offset + (uint32_t)pixels.size(), offset);
    VEY::Test::BmpInfoHeader(b, 4, height, bits, compression, (uint32_t)palette.size() / 4);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// 4x2 pixels.
Bytes Tga(uint8_t mapType, uint8_t type, uint16_t mapFirst, const Bytes& map, uint8_t mapBits, uint8_t bits,
          uint8_t descriptor, const Bytes& pixels)
{
    // The header wants the map's length in entries, not bytes: 6 bytes at 24 bits are 2 entries.
    // Without a map mapBits is 0, and the test avoids dividing by it.
    uint16_t mapLength = mapBits ? (uint16_t)(map.size() / (mapBits / 8)) : 0;
    Bytes b = VEY::Test::TgaHeader(mapType, type, mapFirst, mapLength, mapBits, 4, 2, bits, descriptor);
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A fourCC of 0 means uncompressed pixels, which need the ARGB channel masks; a compressed format
// gets empty masks instead.
Bytes Dds(uint32_t w, uint32_t h, uint32_t mips, uint32_t fourCC, uint32_t caps2, const Bytes& data)
{
    Bytes b = VEY::Test::DdsHeader(w, h, mips, fourCC, fourCC ? VEY::Test::DdsMasks{} : VEY::Test::kDdsArgb, caps2);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// 4x4 pixels.
Bytes Png(int colorType, int channels, bool transparent, int interlace)
{
    // The transparent colour, used only when asked for. In the grey image the samples run 0, 16,
    // 32 and so on, so its second pixel matches the key.
    png_color_16 key{};
    key.gray = 16;
    key.red = 16;
    Bytes rows(4 * 4 * channels);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = (unsigned char)(i * 16);
    return VEY::Test::PngBytes(4, 4, colorType, interlace, rows, transparent ? &key : nullptr);
}

// 8x8 at the library's default quality and sampling; every row the same.
Bytes Jpeg(bool progressive, bool arithmetic)
{
    // Eight rows of 24 bytes, eight RGB pixels each. Within a row the samples climb from 0 to 230,
    // so none wraps.
    Bytes samples(8 * 24);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (unsigned char)(i % 24 * 10);
    return VEY::Test::JpegBytes(8, 8, JCS_RGB, samples, 75, false, progressive, arithmetic);
}

// False if the file can't be opened, written in full or closed. The close counts because buffered
// bytes may reach the disk only then.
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
    // An existing folder is fine, as the result of mkdir is not looked at.
    const std::string folder = argv[1];
    ::mkdir(folder.c_str(), 0755);
    // Four entries of blue, green, red and an unused byte: black, blue, green and red.
    const Bytes palette = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
    // The sizes follow from the images: 4x2 pixels at 3 and 4 bytes, one 8-byte DXT1 block, and
    // six 4x4 cube faces at 4 bytes a pixel. The 3x2 DXT1 image still needs a whole 4x4 block.
    Bytes rgb(4 * 3 * 2, 0x40), argb(4 * 4 * 2, 0x80), dxt1(8, 0x55), cube(6 * 4 * 4 * 4, 0x33);
    // Pixel bytes must fit the sizes each builder puts in its header. In runs.tga 0x83 repeats one
    // pixel four times and 0x03 announces four literal ones, which fills 4x2. In mapped.tga the
    // map starts at index 5, so pixels 5 and 6 pick its two colours. The mipmapped DDS holds 2x2
    // plus 1x1 pixels, five in all.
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
    // The first file that can't be written ends the run with 1; those before it stay.
    for (const Seed& seed : seeds)
        if (!Write(folder + "/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "veyTextureFuzzSeeds: cannot write %s/%s\n", folder.c_str(), seed.name);
            return 1;
        }
    return 0;
}
