/*
 * Turns a GDI typeface, or a saved font file, into a texture atlas with one rectangle per
 * character, and draws text from it as textured triangles. Create and CreateAndSave share the
 * rasteriser, which retries with larger atlases; Load takes the pixels from a file, and both
 * Create and Load make the texture the same way. Drawing then needs the atlas, the glyph table,
 * the atlas size and the scale to belong together. The vertex buffer has a separate life, because
 * it must be released and rebuilt around a device reset while the atlas stays.
 */
#include "vey/graphics/veyFont.h"

#include "platform/gdi/gdi.h"
#include "vey/core/veyEngine.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyFontFile.h"
#include "vey/graphics/veyVertexFormats.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace VEY {

namespace {

// Indexed by the digit after '&'. Entry 0 is never read, as TextCodeColor answers '0' with the
// caller's colour.
constexpr DWORD kCodeColors[10] = {
    0,          0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
    0xFFFFFFB8, 0xFF888888, 0xFFAAAAAA, 0xFF7A3F9A, 0xFFFFFFFF,
};

constexpr UINT kVertexBytes = veyFont::VertexCount * sizeof(veyFontVertex);

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The GDI objects of one rasterising, given back on every path.
struct GdiAtlas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HGDIOBJ oldFont = nullptr;
    void* bits = nullptr;

    ~GdiAtlas()
    {
        // Objects still selected into a context cannot be deleted.
        if (oldFont)
            SelectObject(dc, oldFont);
        if (oldBitmap)
            SelectObject(dc, oldBitmap);
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        if (font)
            DeleteObject(font);
    }
};

// The characters 32..126 drawn with GDI in rows into a size x size DIB, white on black.
HRESULT Rasterise(const char* faceName, int pointSize, bool bold, bool italic, bool underline, UINT size,
                  float scale, veyFontFile& out, std::string& why, bool& tooSmall)
{
    // Set only when the glyphs run out of room, the one failure that RasteriseFitting can cure
    // with a larger atlas.
    tooSmall = false;
    GdiAtlas gdi;
    gdi.dc = CreateCompatibleDC(nullptr);
    if (!gdi.dc) {
        why = "no memory device context";
        return E_FAIL;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = (LONG)size;
    // A negative height makes the DIB top-down, so its first row in memory is y = 0, matching the
    // glyph rectangles and the texture rows.
    info.bmiHeader.biHeight = -(LONG)size;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row has no padding, so the pixels can be copied as one run of size x size
    // DWORDs.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    gdi.bitmap = CreateDIBSection(gdi.dc, &info, DIB_RGB_COLORS, &gdi.bits, nullptr, 0);
    if (!gdi.bitmap || !gdi.bits || !SetMapMode(gdi.dc, MM_TEXT)) {
        why = "no bitmap to draw the glyphs into";
        return E_FAIL;
    }
    // Points to pixels at 72 points per inch: 12 points at 96 dpi and scale 1 give -16. The
    // negative sign asks GDI for the character height and not the cell height.
    int logicalHeight = -MulDiv(pointSize, (int)(GetDeviceCaps(gdi.dc, LOGPIXELSY) * scale), 72);
    gdi.font = CreateFontA(logicalHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           VARIABLE_PITCH, faceName);
    if (!gdi.font) {
        why = std::string("no font \"") + (faceName ? faceName : "") + "\"";
        return E_FAIL;
    }
    gdi.oldBitmap = SelectObject(gdi.dc, gdi.bitmap);
    gdi.oldFont = SelectObject(gdi.dc, gdi.font);
    SetTextColor(gdi.dc, RGB(255, 255, 255));
    SetBkColor(gdi.dc, RGB(0, 0, 0));
    SetTextAlign(gdi.dc, TA_LEFT | TA_TOP);

    veyFontFile raster;
    raster.width = raster.height = size;
    raster.scale = scale;
    raster.pointSize = (float)pointSize;
    LONG x = 0, y = 0;
    const LONG w = (LONG)size, h = (LONG)size;
    for (int c = 32; c <= 126; ++c) {
        char ch = (char)c;
        SIZE extent{};
        if (!GetTextExtentPoint32A(gdi.dc, &ch, 1, &extent)) {
            why = "a character cannot be measured";
            return E_FAIL;
        }
        // One pixel is kept free between neighbours so that filtering does not pick up the next
        // glyph. In a 256 pixel atlas, a glyph 8 wide at x = 250 needs 259 and moves to a new row.
        if (extent.cx + x + 1 > w) {
            x = 0;
            y += extent.cy + 1;
        }
        // A glyph outside the atlas would be cut off and drawn wrong.
        if (extent.cx > w || y + extent.cy > h) {
            why = "the glyphs do not fit a " + std::to_string(size) + " pixel atlas";
            tooSmall = true;
            return E_FAIL;
        }
        // The cell is both the opaque background filled by the call and the area stored as texture
        // coordinates below.
        RECT cell{x, y, x + extent.cx, y + extent.cy};
        if (!ExtTextOutA(gdi.dc, x, y, ETO_OPAQUE, &cell, &ch, 1, nullptr)) {
            why = "a character cannot be drawn";
            return E_FAIL;
        }
        // Stored as fractions of the atlas: 8 pixels at x = 64 of 256 become 0.25 to 0.28125.
        raster.glyphs[c - 32] = {(float)x / w, (float)y / h, (float)(x + extent.cx) / w, (float)(y + extent.cy) / h};
        x += extent.cx + 1;
    }
    // The table has a slot for 127 but the loop draws nothing for it; an empty rectangle gives it
    // no width.
    raster.glyphs[127 - 32] = {0, 0, 0, 0};
    const DWORD* pixels = static_cast<const DWORD*>(gdi.bits);
    raster.pixels.assign(pixels, pixels + (size_t)size * size);
    out = std::move(raster);
    return S_OK;
}

} // namespace

// Anything but 1 to 9 gives the caller's colour, so "&0" switches back to it.
D3DCOLOR TextCodeColor(char digit, D3DCOLOR callerColor)
{
    if (!IsDigit(digit) || digit == '0')
        return callerColor;
    return kCodeColors[digit - '0'];
}

// Cuts text at its colour codes and drops the codes. "a&2b" gives "a" in the caller's colour and
// "b" in 0xFFFF0000. An '&' without a digit after it stays in the text.
std::vector<veyTextRun> SplitTextColors(const char* text, D3DCOLOR color)
{
    std::vector<veyTextRun> runs;
    if (!text)
        return runs;
    D3DCOLOR current = color;
    std::string part;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '&' && IsDigit(p[1])) {
            // Empty parts are skipped, so a leading code or two codes in a row produce no empty
            // run.
            if (!part.empty())
                runs.push_back({current, part});
            part.clear();
            current = TextCodeColor(p[1], color);
            ++p;
            continue;
        }
        part += *p;
    }
    if (!part.empty())
        runs.push_back({current, part});
    return runs;
}

// A failed buffer is not reported here; DrawText tests the pointer and then only measures.
veyFont::veyFont(veyEngine* engineValue) : engine(engineValue)
{
    CreateVertexBuffer();
}

veyFont::~veyFont()
{
    Release();
}

HRESULT veyFont::CreateVertexBuffer()
{
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return E_FAIL;
    // Default pool memory has to be released before a device reset, which is why the buffer has
    // its own invalidate and restore calls.
    return device->CreateVertexBuffer(kVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                      &vertexBuffer, nullptr);
}

void veyFont::ReleaseAtlas()
{
    if (atlas)
        atlas->Release();
    atlas = nullptr;
}

namespace {

// The device's largest texture, from the engine's copy of the capabilities when it has one.
UINT MaxTextureWidth(veyEngine& engine)
{
    if (engine.caps.MaxTextureWidth)
        return engine.caps.MaxTextureWidth;
    D3DCAPS9 caps{};
    if (engine.GetDevice() && SUCCEEDED(engine.GetDevice()->GetDeviceCaps(&caps)))
        return caps.MaxTextureWidth;
    return 0;
}

// The atlas of the point size, clamped to the largest texture, and the glyphs drawn into
// it. Where a face's glyphs run past the atlas they would be cut off; the atlas then
// doubles while the device allows.
HRESULT RasteriseFitting(veyEngine& engine, const char* faceName, int pointSize, bool bold, bool italic,
                         bool underline, veyFontFile& raster, std::string& why)
{
    UINT size = WantedAtlasSize(pointSize);
    float scale = 1.0f;
    UINT largest = MaxTextureWidth(engine);
    if (largest && size > largest) {
        // The font shrinks with the atlas: a wanted 2048 on a device limited to 1024 gives 0.5.
        // DrawText divides by the scale, so the text keeps its size on screen.
        scale = (float)largest / (float)size;
        size = largest;
    }
    for (;;) {
        bool tooSmall = false;
        HRESULT result = Rasterise(faceName, pointSize, bold, italic, underline, size, scale, raster, why, tooSmall);
        // Ends on success, on a failure that more room cannot cure, or when doubling would pass
        // the smaller of the device limit and MaxAtlasSize. An unknown device limit leaves
        // MaxAtlasSize alone to decide.
        if (!tooSmall || size * 2 > std::min<UINT>(largest ? largest : veyFontFile::MaxAtlasSize,
                                                   veyFontFile::MaxAtlasSize))
            return result;
        size *= 2;
    }
}

// The atlas texture made from the rasterised pixels.
IDirect3DTexture9* MakeAtlasTexture(IDirect3DDevice9* device, const veyFontFile& raster)
{
    IDirect3DTexture9* texture = nullptr;
    // A managed texture survives a device reset, so the atlas needs no rebuild.
    if (!device || FAILED(device->CreateTexture(raster.width, raster.height, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                                &texture, nullptr)) ||
        !texture)
        return nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    const DWORD* source = raster.pixels.data();
    BYTE* row = static_cast<BYTE*>(locked.pBits);
    // The target moves by the pitch, which may exceed the width of a row, while the source pixels
    // are packed without gaps.
    for (UINT y = 0; y < raster.height; ++y, row += locked.Pitch) {
        WORD* texels = reinterpret_cast<WORD*>(row);
        for (UINT x = 0; x < raster.width; ++x)
            texels[x] = AtlasTexelOf(*source++);
    }
    texture->UnlockRect(0);
    return texture;
}

void LogFailure(veyEngine* engine, const std::string& text)
{
    if (engine)
        engine->GetLog().AddLine("<font color=\"red\">" + text + "</font>");
}

} // namespace

// Drops the old atlas and glyphs before rasterising, so a failure leaves a font that draws
// nothing. Load, in contrast, keeps the old font on failure.
HRESULT veyFont::Create(const char* faceName, int pointSize, bool bold, bool italic, bool underline)
{
    state = 1;
    ReleaseAtlas();
    scale = 1.0f;
    atlasWidth = atlasHeight = 0;
    std::memset(glyphs, 0, sizeof(glyphs));
    if (!engine)
        return E_FAIL;
    height = (float)pointSize;
    veyFontFile raster;
    std::string why;
    if (FAILED(RasteriseFitting(*engine, faceName, pointSize, bold, italic, underline, raster, why))) {
        LogFailure(engine, "Font " + std::string(faceName ? faceName : "") + " " + std::to_string(pointSize) +
                               ": " + why + ".");
        return E_FAIL;
    }
    atlas = MakeAtlasTexture(engine->GetDevice(), raster);
    if (!atlas) {
        LogFailure(engine, "Font " + std::string(faceName ? faceName : "") + ": no atlas texture.");
        return E_FAIL;
    }
    atlasWidth = raster.width;
    atlasHeight = raster.height;
    scale = raster.scale;
    std::memcpy(glyphs, raster.glyphs, sizeof(glyphs));
    return S_OK;
}

// Rasterises straight into a file; the atlas and glyph table in use are not replaced.
HRESULT veyFont::CreateAndSave(const char* fileName, const char* faceName, int pointSize, bool bold, bool italic,
                               bool underline)
{
    if (!engine)
        return E_FAIL;
    veyFontFile raster;
    std::string why;
    HRESULT result = RasteriseFitting(*engine, faceName, pointSize, bold, italic, underline, raster, why);
    height = (float)pointSize;
    if (FAILED(result)) {
        LogFailure(engine, "Font " + std::string(faceName ? faceName : "") + " " + std::to_string(pointSize) +
                               ": " + why + ".");
        return E_FAIL;
    }
    std::vector<BYTE> bytes = BuildFontFile(raster);
    if (!fileName || !WriteWholeFile(fileName, bytes.data(), (DWORD)bytes.size())) {
        OutputDebugStringA("Failed to open the file.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT veyFont::Load(const char* fileName)
{
    if (!engine || !fileName)
        return E_FAIL;
    DWORD size = GetFileSize(fileName);
    if (size == 0xFFFFFFFFu)
        return E_FAIL;
    std::string why;
    veyFontFile file;
    std::vector<BYTE> bytes;
    // Tested before reading, so an oversized file is never brought into memory.
    if (size > veyFontFile::MaxFileBytes) {
        why = "the file is larger than any font file";
    } else if (!ReadWholeFile(fileName, bytes)) {
        return E_FAIL;
    } else {
        ParseFontFile(bytes.data(), bytes.size(), file, why);
    }
    // The parser reports through the text: an empty reason means that the file was accepted.
    if (!why.empty()) {
        LogFailure(engine, std::string("Font file ") + fileName + ": " + why + ".");
        return E_FAIL;
    }
    IDirect3DTexture9* texture = MakeAtlasTexture(engine->GetDevice(), file);
    if (!texture) {
        LogFailure(engine, std::string("Font file ") + fileName + ": no atlas texture.");
        return E_FAIL;
    }
    // The old atlas is given up only once the new texture exists, so no failure above costs the
    // current font.
    ReleaseAtlas();
    atlas = texture;
    state = 1;
    height = file.pointSize;
    atlasWidth = file.width;
    atlasHeight = file.height;
    scale = file.scale;
    std::memcpy(glyphs, file.glyphs, sizeof(glyphs));
    return S_OK;
}

// Characters outside the table get an empty rectangle, so callers need no range check.
veyGlyphRect veyFont::GetGlyph(unsigned char ch) const
{
    if (ch < FirstChar || ch >= FirstChar + GlyphCount)
        return {0, 0, 0, 0};
    return glyphs[ch - FirstChar];
}

// Walks the text once, placing a quad per visible glyph and widening the rectangle as it goes.
// Without a device, buffer or atlas the walk still runs, so the rectangle is filled even when
// nothing is drawn.
RECT& veyFont::DrawText(RECT& rect, float x, float y, D3DCOLOR color, const char* text, bool pixels)
{
    rect.left = (LONG)x;
    rect.top = (LONG)y;
    rect.bottom = rect.top - 1024;
    rect.right = rect.left;
    if (!text)
        text = "";
    if (!engine)
        return rect;
    float penX = pixels ? x : engine->VirtualToScreenX(x);
    // y names the top of the line. Screen y grows upward, so the pen sits one font height lower,
    // at the bottom of the glyphs.
    float penY = (pixels ? y : engine->VirtualToScreenY(y)) - height;
    const float startX = penX;
    // The drawn height of a line, as the glyphs are drawn, whatever the atlas scale.
    const veyGlyphRect& space = glyphs[0];
    const float lineStep = engine->VirtualToScreenY((space.v1 - space.v0) * (float)atlasHeight / scale);

    IDirect3DDevice9* device = engine->GetDevice();
    veyFontVertex* vertices = nullptr;
    bool drawing = device && vertexBuffer && atlas;
    if (drawing) {
        engine->GetCamera().ResetWorldMatrix();
        device->SetFVF(veyFontVertex::FVF);
        device->SetStreamSource(0, vertexBuffer, 0, sizeof(veyFontVertex));
        void* data = nullptr;
        // Discarding hands back fresh memory, so the device can go on reading the previous batch
        // without a stall.
        drawing = SUCCEEDED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data;
        vertices = static_cast<veyFontVertex*>(data);
        if (drawing)
            device->SetTexture(0, atlas);
    }
    UINT triangles = 0;
    D3DCOLOR current = color;
    for (const char* p = text; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '&' && IsDigit(p[1])) {
            current = TextCodeColor(p[1], color);
            ++p;
            continue;
        }
        if (c == '\n') {
            penX = startX;
            penY -= lineStep;
            rect.bottom -= (LONG)height;
            continue;
        }
        if (c < FirstChar || c >= FirstChar + GlyphCount)
            continue;
        const veyGlyphRect& g = glyphs[c - FirstChar];
        // Atlas pixels divided by the scale: a glyph 8 pixels wide in an atlas of scale 0.5 is
        // drawn 16 wide.
        float w = (g.u1 - g.u0) * (float)atlasWidth / scale;
        float h = (g.v1 - g.v0) * (float)atlasHeight / scale;
        rect.right += (LONG)w;
        float ws = engine->VirtualToScreenX(w);
        float hs = engine->VirtualToScreenY(h);
        // A space only moves the pen; it costs no vertices.
        if (c != ' ' && drawing) {
            // Direct3D 9 puts pixel centres on whole coordinates, so half a pixel is taken off to
            // line texels up with pixels and keep the glyphs sharp.
            const float left = penX - 0.5f, right = penX + ws - 0.5f;
            const float bottom = penY - 0.5f, top = penY + hs - 0.5f;
            // A glyph takes two triangles, so triangles * 3 is the index of the first free vertex.
            veyFontVertex* v = vertices + triangles * 3;
            v[0] = {left, bottom, 0.0f, current, g.u0, g.v1};
            v[1] = {left, top, 0.0f, current, g.u0, g.v0};
            v[2] = {right, bottom, 0.0f, current, g.u1, g.v1};
            v[3] = {right, top, 0.0f, current, g.u1, g.v0};
            v[4] = {right, bottom, 0.0f, current, g.u1, g.v1};
            v[5] = {left, top, 0.0f, current, g.u0, g.v0};
            triangles += 2;
            // Flushes when fewer than six vertices are left, so the next glyph always fits. If
            // VertexCount were 600, 99 glyphs use 594 and continue, while the 100th reaches 600
            // and is drawn at once.
            if (triangles * 3 > VertexCount - 6) {
                vertexBuffer->Unlock();
                device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
                void* data = nullptr;
                // If the buffer cannot be locked again, drawing turns false and the rest of the
                // text is only measured.
                drawing = SUCCEEDED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data;
                vertices = static_cast<veyFontVertex*>(data);
                triangles = 0;
            }
        }
        penX += ws;
    }
    if (drawing) {
        vertexBuffer->Unlock();
        if (triangles > 0)
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    }
    // Tests the pointers and not the drawing flag, so the atlas is also unbound after a failed
    // lock partway through.
    if (device && vertexBuffer && atlas)
        device->SetTexture(0, nullptr);
    return rect;
}

RECT& veyFont::MeasureText(RECT& rect, float x, float y, const char* text, bool)
{
    rect.left = (LONG)x;
    rect.top = (LONG)y;
    rect.bottom = rect.top - 1024;
    rect.right = rect.left;
    // Read as unsigned, so bytes above 127 do not turn negative and fail the range test by
    // accident of sign.
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
        if (*p == '\n') {
            rect.bottom -= (LONG)height;
        } else if (*p >= FirstChar && *p < FirstChar + GlyphCount) {
            const veyGlyphRect& g = glyphs[*p - FirstChar];
            rect.right += (LONG)((g.u1 - g.u0) * (float)atlasWidth / scale);
        }
    }
    return rect;
}

RECT& veyFont::Printf(RECT& rect, float x, float y, D3DCOLOR color, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Output is cut to 511 characters and always terminated.
    vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
    va_end(args);
    return DrawText(rect, x, y, color, buffer, false);
}

RECT& veyFont::PrintfPixels(RECT& rect, float x, float y, D3DCOLOR color, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
    va_end(args);
    // Differs from Printf only in the flag: the position is taken as screen pixels and not
    // converted from virtual units.
    return DrawText(rect, x, y, color, buffer, true);
}

HRESULT veyFont::InvalidateDeviceObjects()
{
    if (vertexBuffer)
        vertexBuffer->Release();
    vertexBuffer = nullptr;
    return S_OK;
}

HRESULT veyFont::RestoreDeviceObjects()
{
    // Releases any buffer still held, so a second restore does not leak the first.
    InvalidateDeviceObjects();
    return CreateVertexBuffer();
}

void veyFont::Release()
{
    InvalidateDeviceObjects();
    ReleaseAtlas();
}

} // namespace VEY
