#pragma once
// The font file and the atlas arithmetic the texture font shares with it.
//
// Layout (little-endian): u32 magic 0x7A69, f32 point size, u32 atlas width, u32 atlas
// height, f32 scale, 96 glyph rectangles of 4 f32 (u0, v0, u1, v1) for characters 32..127,
// then width x height u32 pixels 0x00RRGGBB (white text on black), rows top-down.
#include "platform/win32/windows.h"
#include "vey/graphics/veyFont.h"

#include <string>
#include <vector>

namespace VEY {

struct veyFontFile {
    static constexpr DWORD Magic = 0x7A69;
    static constexpr size_t HeaderBytes = 20 + 16 * veyFont::GlyphCount;
    // The largest atlas a file may carry (the device's largest texture).
    static constexpr UINT MaxAtlasSize = 4096;
    static constexpr size_t MaxFileBytes = HeaderBytes + 4ull * MaxAtlasSize * MaxAtlasSize;

    float pointSize = 0.0f;
    UINT width = 0;
    UINT height = 0;
    float scale = 1.0f;
    veyGlyphRect glyphs[veyFont::GlyphCount] = {};
    std::vector<DWORD> pixels;
};

// Reads a whole font file. False, with the reason and `out` untouched, when the file is
// damaged: too short or long for its atlas, another magic, an atlas that is not square or
// not 1..4096 pixels, a scale outside (0, 1], a point size or rectangle that is not a
// finite number, or a rectangle outside the atlas or upside down.
bool ParseFontFile(const BYTE* data, size_t size, veyFontFile& out, std::string& why);
std::vector<BYTE> BuildFontFile(const veyFontFile& font);

// The A4R4G4B4 texel of an atlas pixel: white with the alpha of the pixel's lowest
// byte's high half, or 0 where that is 0.
WORD AtlasTexelOf(DWORD pixel);

// The atlas a point size wants (compared unsigned: a negative size counts as large).
UINT WantedAtlasSize(int pointSize);

} // namespace VEY
