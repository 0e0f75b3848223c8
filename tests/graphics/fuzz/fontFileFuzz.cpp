// libFuzzer target for the font file reader. Each input is read twice: as a file of its
// own, and as damage (byte changes and a new length) done to a valid file, so that the
// search reaches past the header checks without a seed corpus.
#include "vey/graphics/veyFontFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> ValidFile()
{
    VEY::veyFontFile font;
    font.pointSize = 20.0f;
    font.width = font.height = 2;
    font.scale = 1.0f;
    font.glyphs['A' - 32] = {0.0f, 0.0f, 0.5f, 1.0f};
    font.pixels = {0x00FFFFFF, 0, 0x00808080, 0};
    return VEY::BuildFontFile(font);
}

void Check(const BYTE* data, size_t size)
{
    VEY::veyFontFile font;
    std::string why;
    if (VEY::ParseFontFile(data, size, font, why)) {
        // What is accepted is written back byte for byte.
        std::vector<BYTE> again = VEY::BuildFontFile(font);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            std::abort();
        if (font.pixels.size() != (size_t)font.width * font.height)
            std::abort();
    } else if (why.empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Check(data, size);
    static const std::vector<BYTE> valid = ValidFile();
    if (size < 2)
        return 0;
    std::vector<BYTE> damaged = valid;
    size_t length = (data[0] | (size_t)data[1] << 8) % (valid.size() + 16);
    // Pairs of (offset, value): mostly the header, where the sizes and numbers are.
    for (size_t i = 2; i + 1 < size; i += 2)
        damaged[(data[i] * 7u + i) % std::min<size_t>(damaged.size(), 1600)] ^= data[i + 1];
    damaged.resize(length, data[size - 1]);
    Check(damaged.data(), damaged.size());
    return 0;
}
