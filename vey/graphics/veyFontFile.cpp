/*
 * Converts a font between its in-memory form and a flat byte image. Parsing goes from cheap header
 * checks to the total size, then the glyph rectangles, then the pixels, and hands over results
 * only at the end. Building writes the same fields in the same order, so the two must change
 * together. The helpers assemble numbers byte by byte, which keeps the format independent of the
 * host's byte order.
 */
#include "vey/graphics/veyFontFile.h"

#include <cmath>
#include <cstring>

namespace VEY {

namespace {

DWORD ReadU32(const BYTE* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

float ReadF32(const BYTE* p)
{
    DWORD bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void PutU32(std::vector<BYTE>& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((BYTE)(value >> (8 * i)));
}

void PutF32(std::vector<BYTE>& out, float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(out, bits);
}

bool InUnit(float f)
{
    return std::isfinite(f) && f >= 0.0f && f <= 1.0f;
}

} // namespace

bool ParseFontFile(const BYTE* data, size_t size, veyFontFile& out, std::string& why)
{
    if (!data || size < veyFontFile::HeaderBytes) {
        why = "the file is shorter than its header";
        return false;
    }
    if (ReadU32(data) != veyFontFile::Magic) {
        why = "the file is not a font file (wrong magic)";
        return false;
    }
    float pointSize = ReadF32(data + 4);
    DWORD width = ReadU32(data + 8);
    DWORD height = ReadU32(data + 12);
    float scale = ReadF32(data + 16);
    if (width != height || width == 0 || width > veyFontFile::MaxAtlasSize) {
        why = "the atlas is not square or not 1 to 4096 pixels wide";
        return false;
    }
    // 64-bit arithmetic: the sizes are checked before anything is allocated for them.
    unsigned long long expected = veyFontFile::HeaderBytes + 4ull * width * height;
    // This equality bounds the reads below: a 256-pixel atlas needs 1556 + 4 * 65536 = 263700
    // bytes, and one more or less is refused.
    if (size != expected) {
        why = size < expected ? "the file ends inside its atlas" : "the file is longer than its atlas";
        return false;
    }
    if (!std::isfinite(pointSize)) {
        why = "the point size is not a number";
        return false;
    }
    if (!std::isfinite(scale) || scale <= 0.0f || scale > 1.0f) {
        why = "the scale is outside (0, 1]";
        return false;
    }
    veyGlyphRect glyphs[veyFont::GlyphCount];
    const BYTE* p = data + 20;
    for (UINT i = 0; i < veyFont::GlyphCount; ++i, p += 16) {
        veyGlyphRect g{ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12)};
        // Equal edges pass, so a glyph may have an empty rectangle.
        if (!InUnit(g.u0) || !InUnit(g.v0) || !InUnit(g.u1) || !InUnit(g.v1) || g.u1 < g.u0 || g.v1 < g.v0) {
            why = "glyph rectangle " + std::to_string(i + veyFont::FirstChar) + " lies outside the atlas";
            return false;
        }
        glyphs[i] = g;
    }
    // p has walked past the rectangles and now stands on the first pixel.
    std::vector<DWORD> pixels((size_t)width * height);
    for (DWORD& pixel : pixels) {
        pixel = ReadU32(p);
        p += 4;
    }
    // Every check has passed and the allocation is done, so out cannot be left half filled.
    out.pointSize = pointSize;
    out.width = width;
    out.height = height;
    out.scale = scale;
    std::memcpy(out.glyphs, glyphs, sizeof(glyphs));
    out.pixels.swap(pixels);
    return true;
}

std::vector<BYTE> BuildFontFile(const veyFontFile& font)
{
    std::vector<BYTE> out;
    out.reserve(veyFontFile::HeaderBytes + 4 * font.pixels.size());
    PutU32(out, veyFontFile::Magic);
    PutF32(out, font.pointSize);
    PutU32(out, font.width);
    PutU32(out, font.height);
    PutF32(out, font.scale);
    for (const veyGlyphRect& g : font.glyphs) {
        PutF32(out, g.u0);
        PutF32(out, g.v0);
        PutF32(out, g.u1);
        PutF32(out, g.v1);
    }
    for (DWORD pixel : font.pixels)
        PutU32(out, pixel);
    return out;
}

WORD AtlasTexelOf(DWORD pixel)
{
    // 0x00FFFFFF gives 0xFFFF, 0x00000080 gives 0x8FFF, and a lowest byte under 0x10 gives 0.
    WORD a = (WORD)((pixel >> 4) & 0xF);
    return a ? (WORD)(a << 12 | 0x0FFF) : 0;
}

UINT WantedAtlasSize(int pointSize)
{
    // -12 becomes 4294967284 and gets the 1024 atlas; 20 still gets 256, 21 gets 512.
    unsigned size = (unsigned)pointSize;
    if (size <= 20)
        return 256;
    if (size <= 40)
        return 512;
    return 1024;
}

} // namespace VEY
