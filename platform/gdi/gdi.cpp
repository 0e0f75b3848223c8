/*
 * Draws GDI text and filled rectangles into 32-bit bitmaps in memory. A caller makes a context,
 * selects a font and a DIB section into it, sets colours and calls ExtTextOutA, which has FontFace
 * render the string and blends the coverage into the bitmap's pixels. Handles are pointers to heap
 * objects, looked up in a set of live ones before they are followed, and selection counts keep an
 * object in use from being deleted. The mutex guards that set alone, so threads sharing a context
 * or an object must order their calls themselves.
 */
#include "platform/gdi/gdi.h"

#include "platform/font/fontRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// GetDeviceCaps reports this value and the default font heights use it: 8 points are 8 * 96 / 72,
// rounded to 11 pixels.
constexpr int kScreenDpi = 96;
// Large enough for any atlas, small enough that a wrong size cannot take the memory.
constexpr long long kMaxBitmapBytes = 256ll * 1024 * 1024;

void GdiFail(const char* format, ...) __attribute__((format(printf, 1, 2)));

void GdiFail(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    fprintf(stderr, "gdi: %s\n", line);
}

enum class Kind { Font, Bitmap };

// Common base of fonts and bitmaps: kind tells which downcast is right for a bare HGDIOBJ, and
// selections counts the selections that make DeleteObject refuse.
struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    const Kind kind;
    int selections = 0;
};

} // namespace

struct HFONT__ : GdiObject {
    HFONT__() : GdiObject(Kind::Font) {}
    std::unique_ptr<FontFace> face;
    bool underline = false;
    bool antialiased = true;
};

struct HBITMAP__ : GdiObject {
    HBITMAP__() : GdiObject(Kind::Bitmap) {}
    // The 1 x 1 bitmap a context starts with belongs to it.
    bool contextOwned = false;
    int width = 0;
    int height = 0;
    bool topDown = true;
    // One DWORD per pixel, 0x00RRGGBB, rows without padding. CreateDIBSection hands out a pointer
    // into this vector, so it must not be resized afterwards.
    std::vector<DWORD> pixels;

    // y counts from the top in both layouts; in a bottom-up bitmap of height 4, y = 0 is stored as
    // row 3.
    DWORD* Row(int y) { return pixels.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * width; }
};

struct HDC__ {
    HFONT__* font = nullptr;
    HBITMAP__* bitmap = nullptr;
    // Freed by DeleteDC even while another bitmap is selected, and never counted in selections.
    HBITMAP__* ownBitmap = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
};

namespace {

// Live handles, so that a stale or foreign one is refused instead of followed.
struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};

Registry& Handles()
{
    static Registry registry;
    return registry;
}

void Register(const void* handle)
{
    std::lock_guard<std::mutex> guard(Handles().mutex);
    Handles().live.insert(handle);
}

bool IsLive(const void* handle)
{
    if (!handle)
        return false;
    std::lock_guard<std::mutex> guard(Handles().mutex);
    return Handles().live.count(handle) != 0;
}

void Unregister(const void* handle)
{
    std::lock_guard<std::mutex> guard(Handles().mutex);
    Handles().live.erase(handle);
}

HDC Context(HDC dc, const char* call)
{
    if (!IsLive(dc)) {
        GdiFail("%s: not a device context", call);
        return nullptr;
    }
    return dc;
}

// The font every context starts with, made when first needed and kept.
HFONT__* DefaultFont()
{
    // The lambda runs once, so a failed open is not tried again. The font is registered because
    // SelectObject can return it as the previous one, and it must then be possible to select it
    // back.
    static HFONT__* font = [] {
        auto* f = new HFONT__();
        f->face = FontFace::Open("Tahoma", -MulDiv(8, kScreenDpi, 72), false, false);
        Register(f);
        return f;
    }();
    return font->face ? font : nullptr;
}

HFONT__* SelectedFont(HDC dc)
{
    return dc->font ? dc->font : DefaultFont();
}

// Mixes each channel by coverage / 255, with 127 added to round to nearest: background 255 and
// text 0 at coverage 128 give (32385 + 127) / 255 = 127. Coverage 0 and 255 return the background
// and the text colour exactly.
DWORD Blend(COLORREF background, COLORREF text, int coverage)
{
    auto channel = [&](int shift) {
        int b = static_cast<int>((background >> shift) & 255);
        int t = static_cast<int>((text >> shift) & 255);
        return static_cast<DWORD>((b * (255 - coverage) + t * coverage + 127) / 255);
    };
    // COLORREF is 0x00BBGGRR; DIB pixels are 0x00RRGGBB.
    return channel(0) << 16 | channel(8) << 8 | channel(16);
}

// Coverage 0 leaves the background alone, so just the channel order changes: RGB(255, 0, 0),
// 0x0000FF, becomes 0xFF0000.
DWORD PixelOf(COLORREF color)
{
    return Blend(color, color, 0);
}

struct Clip {
    int left, top, right, bottom;

    void Limit(const RECT& r)
    {
        left = std::max(left, static_cast<int>(r.left));
        top = std::max(top, static_cast<int>(r.top));
        right = std::min(right, static_cast<int>(r.right));
        bottom = std::min(bottom, static_cast<int>(r.bottom));
    }
};

void Fill(HBITMAP__& bitmap, const Clip& clip, const RECT& area, DWORD pixel)
{
    // Intersects clip and area. Without overlap x1 falls below x0, and the std::max below turns
    // that into an empty span instead of a backward one.
    int x0 = std::max<int>(clip.left, area.left), x1 = std::min<int>(clip.right, area.right);
    int y0 = std::max<int>(clip.top, area.top), y1 = std::min<int>(clip.bottom, area.bottom);
    for (int y = y0; y < y1; ++y)
        std::fill(bitmap.Row(y) + x0, bitmap.Row(y) + std::max(x0, x1), pixel);
}

} // namespace

// Rounds half away from zero on the magnitudes and puts the sign back: -8 * 96 / 72 takes (768 +
// 36) / 72 = 11 and returns -11. -1 reports a zero divisor or an overflow, but can also be a true
// result.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long product = static_cast<long long>(a) * b;
    long long half = (c > 0 ? c : -static_cast<long long>(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    long long magnitude = (product < 0 ? -product : product) + half;
    long long result = magnitude / (c > 0 ? c : -static_cast<long long>(c));
    if (negative)
        result = -result;
    if (result > 0x7FFFFFFF || result < -0x7FFFFFFFll - 1)
        return -1;
    return static_cast<int>(result);
}

HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !Context(dc, "CreateCompatibleDC"))
        return nullptr;
    auto* context = new HDC__();
    context->ownBitmap = new HBITMAP__();
    context->ownBitmap->contextOwned = true;
    context->ownBitmap->width = context->ownBitmap->height = 1;
    context->ownBitmap->pixels.assign(1, 0);
    context->bitmap = context->ownBitmap;
    Register(context);
    // Registered under its GdiObject address, the one SelectObject and DeleteObject cast back
    // from.
    Register(static_cast<GdiObject*>(context->ownBitmap));
    return context;
}

BOOL DeleteDC(HDC dc)
{
    if (!Context(dc, "DeleteDC"))
        return FALSE;
    // Out of the registry first, so both handles are refused from here on. Selected objects lose
    // one count but live on; the caller still has to delete them.
    Unregister(dc);
    Unregister(static_cast<GdiObject*>(dc->ownBitmap));
    if (dc->font)
        --dc->font->selections;
    if (dc->bitmap != dc->ownBitmap)
        --dc->bitmap->selections;
    delete dc->ownBitmap;
    delete dc;
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!Context(dc, "GetDeviceCaps"))
        return 0;
    return index == LOGPIXELSX || index == LOGPIXELSY ? kScreenDpi : 0;
}

int SetMapMode(HDC dc, int mode)
{
    if (!Context(dc, "SetMapMode"))
        return 0;
    if (mode != MM_TEXT) {
        GdiFail("SetMapMode: only MM_TEXT is drawn");
        return 0;
    }
    int previous = dc->mapMode;
    dc->mapMode = mode;
    return previous;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared first, so that every refusal leaves the caller a null pointer.
    if (bits)
        *bits = nullptr;
    if (dc && !Context(dc, "CreateDIBSection"))
        return nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        GdiFail("CreateDIBSection: needs a header, DIB_RGB_COLORS and no file mapping");
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A negative biHeight means rows from the top. It is widened before negating, as the lowest
    // 32-bit value has no positive twin.
    long long width = h.biWidth, height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB) {
        GdiFail("CreateDIBSection: only 32-bit BI_RGB bitmaps of one plane");
        return nullptr;
    }
    // The limits on each side are tested before the product, which thus stays within 2^34 and
    // cannot overflow; 8192 x 8192 is just allowed, at exactly 256 MiB.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || width * height * 4 > kMaxBitmapBytes) {
        GdiFail("CreateDIBSection: %lld x %lld pixels cannot be made", width, height);
        return nullptr;
    }
    auto* bitmap = new HBITMAP__();
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->topDown = h.biHeight < 0;
    bitmap->pixels.assign(static_cast<size_t>(width * height), 0);
    if (bits)
        *bits = bitmap->pixels.data();
    Register(static_cast<GdiObject*>(bitmap));
    return bitmap;
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD, DWORD, DWORD,
                  DWORD, DWORD quality, DWORD, LPCSTR faceName)
{
    // FontFace::Open refuses 0, so it becomes 12 points: an em of 16 pixels.
    if (height == 0)
        height = -MulDiv(12, kScreenDpi, 72);
    std::unique_ptr<FontFace> face = FontFace::Open(faceName, height, weight >= 600, italic != 0);
    if (!face) {
        GdiFail("CreateFont: no font for \"%s\" at height %d", faceName ? faceName : "", height);
        return nullptr;
    }
    auto* font = new HFONT__();
    font->face = std::move(face);
    font->underline = underline != 0;
    font->antialiased = quality != NONANTIALIASED_QUALITY;
    Register(static_cast<GdiObject*>(font));
    return font;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!Context(dc, "SelectObject"))
        return nullptr;
    if (!IsLive(object)) {
        GdiFail("SelectObject: not a font or a bitmap of ours");
        return nullptr;
    }
    auto* gdiObject = static_cast<GdiObject*>(object);
    if (gdiObject->kind == Kind::Font) {
        auto* font = static_cast<HFONT__*>(gdiObject);
        HFONT__* previous = SelectedFont(dc);
        // Raised before the old font is lowered, so selecting the same font again goes 1, 2, 1 and
        // ends unchanged.
        ++font->selections;
        if (dc->font)
            --dc->font->selections;
        dc->font = font;
        return static_cast<GdiObject*>(previous);
    }
    auto* bitmap = static_cast<HBITMAP__*>(gdiObject);
    // A bitmap can be in one context at a time. Own bitmaps carry no count, so contextOwned guards
    // them; a context may still select its own bitmap back.
    if ((bitmap->contextOwned && bitmap != dc->ownBitmap) || (bitmap->selections > 0 && dc->bitmap != bitmap)) {
        GdiFail("SelectObject: the bitmap is selected into another context");
        return nullptr;
    }
    HBITMAP__* previous = dc->bitmap;
    if (bitmap != previous) {
        if (bitmap != dc->ownBitmap)
            ++bitmap->selections;
        if (previous != dc->ownBitmap)
            --previous->selections;
        dc->bitmap = bitmap;
    }
    return static_cast<GdiObject*>(previous);
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!IsLive(object))
        return FALSE;
    auto* gdiObject = static_cast<GdiObject*>(object);
    if (gdiObject->kind == Kind::Bitmap && static_cast<HBITMAP__*>(gdiObject)->contextOwned) {
        GdiFail("DeleteObject: a context's own bitmap goes with the context");
        return FALSE;
    }
    // A context using the default font by having none selected does not count it, so that font is
    // compared by address.
    if (gdiObject->selections > 0 || gdiObject == DefaultFont()) {
        GdiFail("DeleteObject: the object is selected into a context");
        return FALSE;
    }
    Unregister(object);
    if (gdiObject->kind == Kind::Font)
        delete static_cast<HFONT__*>(gdiObject);
    else
        delete static_cast<HBITMAP__*>(gdiObject);
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (!Context(dc, "SetTextColor"))
        return CLR_INVALID;
    COLORREF previous = dc->textColor;
    // The top byte is dropped, so a stored colour can never equal CLR_INVALID, the failure result.
    dc->textColor = color & 0xFFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (!Context(dc, "SetBkColor"))
        return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return previous;
}

int SetBkMode(HDC dc, int mode)
{
    if (!Context(dc, "SetBkMode") || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    if (!Context(dc, "SetTextAlign"))
        return GDI_ERROR;
    if (align != (TA_LEFT | TA_TOP)) {
        GdiFail("SetTextAlign: only TA_LEFT | TA_TOP is drawn");
        return GDI_ERROR;
    }
    UINT previous = dc->align;
    dc->align = align;
    return previous;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
    if (!Context(dc, "GetTextExtentPoint32") || !size || count < 0 || (!text && count > 0))
        return FALSE;
    HFONT__* font = SelectedFont(dc);
    if (!font) {
        GdiFail("GetTextExtentPoint32: no font");
        return FALSE;
    }
    // MeasureString needs a terminated string, and count may stop short of the text's end. A zero
    // byte inside the count ends the measuring early.
    std::string part(text ? text : "", static_cast<size_t>(count));
    size->cx = font->face->MeasureString(part.c_str());
    size->cy = font->face->GetMetrics().lineHeight;
    return TRUE;
}

// Paints in layers: the rectangle, the text cell, the glyphs, the underline. Each one is held to
// clip, which starts as the whole bitmap, so text partly or wholly outside is cut off.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx)
{
    if (!Context(dc, "ExtTextOut"))
        return FALSE;
    if (dx) {
        GdiFail("ExtTextOut: per-character advances are not drawn");
        return FALSE;
    }
    if (!text && count > 0) {
        GdiFail("ExtTextOut: no text");
        return FALSE;
    }
    HFONT__* font = SelectedFont(dc);
    if (!font) {
        GdiFail("ExtTextOut: no font");
        return FALSE;
    }
    HBITMAP__& bitmap = *dc->bitmap;
    Clip clip{0, 0, bitmap.width, bitmap.height};
    if ((options & ETO_CLIPPED) && rect)
        clip.Limit(*rect);
    if ((options & ETO_OPAQUE) && rect)
        Fill(bitmap, clip, *rect, PixelOf(dc->bkColor));
    // Comes after the fill, so a call with no characters still paints a rectangle; text may be
    // null up to here.
    if (count == 0)
        return TRUE;

    std::string part(text, count);
    TextImage image;
    if (!font->face->RenderString(part.c_str(), image)) {
        GdiFail("ExtTextOut: the text cannot be rendered");
        return FALSE;
    }
    const FontMetrics& metrics = font->face->GetMetrics();
    if (dc->bkMode == OPAQUE)
        Fill(bitmap, clip, RECT{x, y, x + image.advance, y + metrics.lineHeight}, PixelOf(dc->bkColor));
    // The image's top row is the cell's top; its pen start sits originX pixels in.
    int left = x - image.originX;
    for (int iy = 0; iy < image.bitmap.height; ++iy) {
        int by = y + iy;
        if (by < clip.top || by >= clip.bottom)
            continue;
        DWORD* row = bitmap.Row(by);
        for (int ix = 0; ix < image.bitmap.width; ++ix) {
            int bx = left + ix;
            if (bx < clip.left || bx >= clip.right)
                continue;
            int coverage = image.bitmap.At(ix, iy);
            // A hard edge is made here from the smooth glyph: 127 and less vanish, 128 and more
            // become full text colour.
            if (!font->antialiased)
                coverage = coverage >= 128 ? 255 : 0;
            if (coverage == 0)
                continue;
            // Over a cell already filled the background is known; transparent text blends
            // over what is there.
            COLORREF under = dc->bkColor;
            if (dc->bkMode == TRANSPARENT) {
                DWORD p = row[bx];
                under = RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
            }
            row[bx] = Blend(under, dc->textColor, coverage);
        }
    }
    // Sized by the font: emHeight 28 gives 2 rows, anything below 28 one. With ascent 19 and
    // descent 5 the line starts at y + 21, two rows under the baseline.
    if (font->underline) {
        int thickness = std::max(1, metrics.emHeight / 14);
        int top = y + metrics.ascent + std::max(1, metrics.descent / 2);
        Fill(bitmap, clip, RECT{x, top, x + image.advance, top + thickness}, PixelOf(dc->textColor));
    }
    return TRUE;
}
