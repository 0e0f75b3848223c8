#pragma once
// The texture font: a glyph atlas of the printable characters 32..126, rasterised once
// (or loaded from a font file), and strings drawn as runs of textured quads through one
// dynamic vertex buffer.
//
// Inside a drawn string "&0".."&9" switch the colour (see TextCodeColor) and '\n' starts
// a new line. Positions are on the 1280 x 1024 virtual screen, or in back-buffer pixels
// with the pixel flag; y grows upward from the bottom edge in both.
#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

#include <string>
#include <vector>

namespace VEY {

class veyEngine;

// The colour a code digit '0'..'9' stands for; '0' is the caller's colour.
D3DCOLOR TextCodeColor(char digit, D3DCOLOR callerColor);

// One stretch of a string drawn in one colour; the codes themselves are not in it.
struct veyTextRun {
    D3DCOLOR color;
    std::string text;
};

// The string cut where its colour codes are, as drawing applies them: a code holds until
// the next one (line breaks do not reset it), and a '&' not followed by a digit is text.
// Empty runs are left out.
std::vector<veyTextRun> SplitTextColors(const char* text, D3DCOLOR color);

// A glyph's rectangle in the atlas as fractions of its size; (u0, v0) is the top-left.
struct veyGlyphRect {
    float u0, v0, u1, v1;
};

class veyFont {
public:
    static constexpr UINT VertexCount = 300;
    static constexpr UINT FirstChar = 32;
    static constexpr UINT GlyphCount = 96;

    explicit veyFont(veyEngine* engine);
    ~veyFont();
    veyFont(const veyFont&) = delete;
    veyFont& operator=(const veyFont&) = delete;

    // 0 or E_FAIL.
    HRESULT Create(const char* faceName, int pointSize, bool bold, bool italic, bool underline);
    // Rasterises as Create does into a font file; the font keeps its atlas and state.
    HRESULT CreateAndSave(const char* fileName, const char* faceName, int pointSize, bool bold, bool italic,
                          bool underline);
    // A damaged file leaves the font as it was.
    HRESULT Load(const char* fileName);

    // The rectangle the text covers: left, top (the given position), right (the pen's
    // travel) and bottom (top - 1024, lowered by the point size per line break).
    RECT& DrawText(RECT& rect, float x, float y, D3DCOLOR color, const char* text, bool pixels = false);
    RECT& MeasureText(RECT& rect, float x, float y, const char* text, bool pixels = false);
    // At most 511 characters of the formatted text are drawn.
    RECT& Printf(RECT& rect, float x, float y, D3DCOLOR color, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    RECT& PrintfPixels(RECT& rect, float x, float y, D3DCOLOR color, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

    float GetHeight(float factor) const { return factor * height; }

    HRESULT InvalidateDeviceObjects();
    HRESULT RestoreDeviceObjects();
    void Release();

    bool IsCreated() const { return state != 0; }
    IDirect3DTexture9* GetAtlas() const { return atlas; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return vertexBuffer; }
    UINT GetAtlasWidth() const { return atlasWidth; }
    UINT GetAtlasHeight() const { return atlasHeight; }
    float GetScale() const { return scale; }
    // Characters 32..127; others give an empty rectangle.
    veyGlyphRect GetGlyph(unsigned char ch) const;

private:
    HRESULT CreateVertexBuffer();
    void ReleaseAtlas();

    veyEngine* engine;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DTexture9* atlas = nullptr;
    UINT atlasWidth = 0;
    UINT atlasHeight = 0;
    veyGlyphRect glyphs[GlyphCount] = {};
    float scale = 1.0f;
    BYTE state = 0;
    float height = 0.0f;
};

} // namespace VEY
