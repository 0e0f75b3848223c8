// The GDI text calls: MulDiv, memory contexts with 32-bit DIB sections, fonts sized by
// GDI's rules, text drawn opaque into the bitmap and the objects' lifetimes.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A memory context with a 32-bit bitmap selected into it, whose pixels the tests read and write
// directly through bits. It owns the context, the bitmap and the font passed to Use, and puts the
// original objects back before deleting its own.
struct Canvas {
    explicit Canvas(int width, int height, bool topDown = true)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // In a DIB header a negative height means that the first row in memory is the top row of
        // the picture.
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* memory = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        bits = static_cast<DWORD*>(memory);
        this->width = width;
        this->height = height;
        // The context's original bitmap is kept because it has to be selected again before this
        // one can be deleted.
        oldBitmap = SelectObject(dc, bitmap);
    }
    // The order matters: DeleteObject refuses an object that is still selected, so font and bitmap
    // are first swapped out for the originals.
    ~Canvas()
    {
        if (oldFont)
            SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        if (font)
            DeleteObject(font);
    }
    // Takes ownership of f. Call it once per canvas, since font and oldFont have room for one
    // object each.
    void Use(HFONT f)
    {
        font = f;
        oldFont = SelectObject(dc, f);
    }
    // Row y counted from the top of the picture, whichever way the memory runs.
    DWORD At(int x, int y, bool topDown = true) const { return bits[(topDown ? y : height - 1 - y) * width + x]; }

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    // Null until Use is called; the destructor reads this to know whether a font has to be swapped
    // out.
    HGDIOBJ oldFont = nullptr;
    // Points into the bitmap's own memory, so it is valid only as long as the bitmap exists and is
    // not freed separately.
    DWORD* bits = nullptr;
    // Also the distance between rows in bits, because rows of 32-bit pixels need no padding.
    int width = 0;
    // At needs it to flip rows of a bottom-up section: with 40 rows, y 0 is read from memory row
    // 39.
    int height = 0;
};

// The caller owns the result and either hands it to Canvas::Use or deletes it.
HFONT Font(int height, int weight = FW_NORMAL, DWORD quality = ANTIALIASED_QUALITY, DWORD underline = FALSE)
{
    return CreateFontA(height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, quality, VARIABLE_PITCH, "Verdana");
}

} // namespace

TEST(Gdi, MulDivRoundsHalfAwayFromZero)
{
    // The product needs more than 32 bits before the division: 0x40000000 * 4 is 2^32, which over
    // 1 does not fit and gives -1, while -0x40000000 * 4 / 2 is -2^31 and just fits. -1 is also an
    // ordinary quotient, so a caller cannot tell failure from the result alone.
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {25, 96, 72, 33},  // 33.33
        {20, 96, 72, 27},  // 26.67
        {41, 48, 72, 27},  // 27.33
        {3, 1, 2, 2},      // 1.5
        {-3, 1, 2, -2},    // -1.5
        {3, -1, 2, -2},
        {-3, -1, -2, -2},
        {7, 3, 0, -1},     // no divisor
        {0x40000000, 4, 1, -1}, // does not fit
        {-0x40000000, 4, 2, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Gdi, MemoryContextsReportTheScreenAt96Dpi)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    // The return value is the previous mode, so this also shows that a new context starts in
    // MM_TEXT. The next call gets 0, which means the mode was refused.
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, 8), 0);
    EXPECT_TRUE(DeleteDC(dc));
    // A deleted context's handle must be recognised as dead, so the second call reports failure.
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(Gdi, OnlyThirtyTwoBitRgbSectionsAreMade)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // The first two rows are accepted, one for each row direction. The others spoil one field
    // each, except the last, whose size comes to almost 2^64 bytes and must be refused instead of
    // wrapping round to something small.
    struct Case {
        LONG width, height;
        WORD planes, bits;
        DWORD compression;
        bool made;
    };
    const Case cases[] = {
        {16, -16, 1, 32, BI_RGB, true},  {16, 16, 1, 32, BI_RGB, true},   {16, -16, 1, 24, BI_RGB, false},
        {16, -16, 2, 32, BI_RGB, false}, {16, -16, 1, 32, 3, false},      {0, -16, 1, 32, BI_RGB, false},
        {16, 0, 1, 32, BI_RGB, false},   {-16, 16, 1, 32, BI_RGB, false}, {0x7FFFFFFF, -0x7FFFFFFF, 1, 32, BI_RGB, false},
    };
    for (const Case& c : cases) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = c.width;
        info.bmiHeader.biHeight = c.height;
        info.bmiHeader.biPlanes = c.planes;
        info.bmiHeader.biBitCount = c.bits;
        info.bmiHeader.biCompression = c.compression;
        // Starts as a non-null value so that the check below proves a refused call sets the
        // pointer to null.
        void* bits = reinterpret_cast<void*>(1);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_EQ(bitmap != nullptr, c.made) << c.width << "x" << c.height << " " << c.bits;
        EXPECT_EQ(bits != nullptr, c.made);
        if (bitmap) {
            const DWORD* pixels = static_cast<const DWORD*>(bits);
            // Both accepted cases measure 16 by 16. A new section has to start out zeroed.
            for (LONG i = 0; i < 16 * 16; ++i)
                ASSERT_EQ(pixels[i], 0u);
            EXPECT_TRUE(DeleteObject(bitmap));
        }
    }
    DeleteDC(dc);
}

TEST(Gdi, FontHeightsFollowTheGdiRule)
{
    Canvas canvas(64, 64);
    // -MulDiv(points, 96, 72): the em is that many pixels and the cell taller.
    HFONT font = Font(-MulDiv(25, 96, 72));
    ASSERT_NE(font, nullptr);
    canvas.Use(font);
    SIZE cell{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "x", 1, &cell));
    // MulDiv(25, 96, 72) is 33, and 33 * 3 / 2 is 49 in whole numbers, so the cell may be 34 to 48
    // pixels tall.
    EXPECT_GT(cell.cy, 33);
    EXPECT_LT(cell.cy, 33 * 3 / 2);
    // A positive height is the cell itself.
    HFONT byCell = Font(40);
    HGDIOBJ previous = SelectObject(canvas.dc, byCell);
    EXPECT_EQ(previous, static_cast<HGDIOBJ>(font));
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "x", 1, &cell));
    EXPECT_EQ(cell.cy, 40);
    // byCell has to leave the context first, since a selected font cannot be deleted.
    SelectObject(canvas.dc, font);
    EXPECT_TRUE(DeleteObject(byCell));
}

TEST(Gdi, ExtentsAddUpAndOnlyTheCountedCharactersCount)
{
    Canvas canvas(8, 8);
    canvas.Use(Font(-20));
    SIZE i{}, w{}, iw{}, cut{};
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "i", 1, &i));
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "W", 1, &w));
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "iW", 2, &iw));
    // The count decides, not the terminator: only "iW" of this longer string is measured.
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "iWWWW", 2, &cut));
    EXPECT_LT(i.cx, w.cx);
    // Widths simply add up, so no kerning is applied between characters.
    EXPECT_EQ(iw.cx, i.cx + w.cx);
    EXPECT_EQ(cut.cx, iw.cx);
    EXPECT_EQ(i.cy, w.cy);
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc, "i", -1, &i));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc, "i", 1, nullptr));
}

TEST(Gdi, OpaqueTextFillsItsCellAndBlendsTowardTheTextColour)
{
    struct Case {
        COLORREF text, background;
    };
    const Case cases[] = {{RGB(255, 255, 255), RGB(0, 0, 0)}, {RGB(255, 0, 0), RGB(0, 0, 255)},
                          {RGB(10, 200, 30), RGB(90, 40, 250)}};
    for (const Case& c : cases) {
        Canvas canvas(64, 48);
        // A filler that is neither the text nor the background colour of any case, so a stray
        // write outside the cell can be seen.
        for (int k = 0; k < 64 * 48; ++k)
            canvas.bits[k] = 0x00123456;
        canvas.Use(Font(-30));
        SetTextColor(canvas.dc, c.text);
        SetBkColor(canvas.dc, c.background);
        // SetTextAlign returns the previous setting, which shows that left and top is the default.
        ASSERT_EQ(SetTextAlign(canvas.dc, TA_LEFT | TA_TOP), TA_LEFT | TA_TOP);
        SIZE cell{};
        ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "H", 1, &cell));
        RECT rect{4, 2, 4 + cell.cx, 2 + cell.cy};
        ASSERT_TRUE(ExtTextOutA(canvas.dc, 4, 2, ETO_OPAQUE, &rect, "H", 1, nullptr));
        // A COLORREF keeps red in the low byte and a DIB pixel keeps it in bits 16 to 23, so the
        // channels are swapped by hand: RGB(255, 0, 0) is 0x000000FF as a COLORREF but 0x00FF0000
        // as a pixel.
        const DWORD textPixel = (DWORD)GetRValue(c.text) << 16 | (DWORD)GetGValue(c.text) << 8 | GetBValue(c.text);
        const DWORD backPixel =
            (DWORD)GetRValue(c.background) << 16 | (DWORD)GetGValue(c.background) << 8 | GetBValue(c.background);
        int full = 0;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                DWORD p = canvas.At(x, y);
                bool inCell = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                if (!inCell) {
                    ASSERT_EQ(p, 0x00123456u) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(p >> 24, 0u);
                full += p == textPixel;
                // Every channel lies between the background's and the text's.
                for (int shift : {0, 8, 16}) {
                    int v = (p >> shift) & 255, t = (textPixel >> shift) & 255, b = (backPixel >> shift) & 255;
                    // Blending may round a channel one step beyond either end, hence the margin of
                    // 1.
                    ASSERT_GE(v, std::min(t, b) - 1) << x << "," << y;
                    ASSERT_LE(v, std::max(t, b) + 1) << x << "," << y;
                }
            }
        }
        // The stems of an H at 30 pixels are solid.
        EXPECT_GT(full, 40);
        // The corners of the cell hold no ink.
        EXPECT_EQ(canvas.At(rect.left, rect.top), backPixel);
        EXPECT_EQ(canvas.At(rect.right - 1, rect.bottom - 1), backPixel);
    }
}

TEST(Gdi, RowsRunAsTheSectionsHeightSays)
{
    for (bool topDown : {true, false}) {
        // The canvas does not remember its direction, so the same flag is passed to At again
        // below.
        Canvas canvas(40, 40, topDown);
        canvas.Use(Font(-16));
        SetTextColor(canvas.dc, RGB(255, 255, 255));
        SetBkColor(canvas.dc, RGB(0, 0, 0));
        ASSERT_TRUE(ExtTextOutA(canvas.dc, 0, 0, ETO_OPAQUE, nullptr, "I", 1, nullptr));
        // Text 16 pixels high drawn at y 0 keeps its ink within the upper 20 rows. If the row
        // direction were ignored, one of the two rounds would find it in the lower half.
        int topInk = 0, bottomInk = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                (y < 20 ? topInk : bottomInk) += canvas.At(x, y, topDown) != 0;
        EXPECT_GT(topInk, 0) << topDown;
        EXPECT_EQ(bottomInk, 0) << topDown;
    }
}

TEST(Gdi, DrawingIsClippedToTheBitmap)
{
    Canvas canvas(10, 10);
    canvas.Use(Font(-40));
    SetTextColor(canvas.dc, RGB(255, 255, 255));
    // Far outside and partly outside on every side: nothing written past the pixels.
    const POINT at[] = {{-30, -30}, {5, 5}, {-5, 8}, {8, -5}, {1000, 1000}, {-1000, 3}};
    // Text that misses the bitmap entirely still counts as drawn, so every call reports success.
    for (const POINT& p : at)
        EXPECT_TRUE(ExtTextOutA(canvas.dc, p.x, p.y, 0, nullptr, "WM", 2, nullptr));
    // Right and bottom are exclusive: the rectangle covers columns 2 and 3 of rows 2 and 3, four
    // pixels in all.
    RECT clip{2, 2, 4, 4};
    // Refilled after the calls above have drawn, so any change outside the clip must come from the
    // next call.
    for (int k = 0; k < 100; ++k)
        canvas.bits[k] = 0x00ABCDEF;
    SetBkColor(canvas.dc, RGB(0, 0, 0));
    EXPECT_TRUE(ExtTextOutA(canvas.dc, 0, 0, ETO_CLIPPED | ETO_OPAQUE, &clip, "WM", 2, nullptr));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (x < 2 || x >= 4 || y < 2 || y >= 4) {
                ASSERT_EQ(canvas.At(x, y), 0x00ABCDEFu) << x << "," << y;
            }
        }
    }
}

TEST(Gdi, WithoutAntialiasingPixelsAreWhole)
{
    Canvas canvas(64, 48);
    canvas.Use(Font(-30, FW_NORMAL, NONANTIALIASED_QUALITY));
    SetTextColor(canvas.dc, RGB(255, 255, 255));
    SetBkColor(canvas.dc, RGB(0, 0, 0));
    ASSERT_TRUE(ExtTextOutA(canvas.dc, 0, 0, ETO_OPAQUE, nullptr, "Sg", 2, nullptr));
    int ink = 0;
    for (int k = 0; k < 64 * 48; ++k) {
        // With white on black any partial coverage would show as a grey, so these two values are
        // the only ones allowed.
        ASSERT_TRUE(canvas.bits[k] == 0 || canvas.bits[k] == 0x00FFFFFF) << std::hex << canvas.bits[k];
        ink += canvas.bits[k] != 0;
    }
    EXPECT_GT(ink, 0);
}

TEST(Gdi, UnderlineAndBoldAddInk)
{
    // The canvas deletes the font it is given, so each call needs a newly created one.
    auto ink = [](HFONT font) {
        Canvas canvas(80, 48);
        canvas.Use(font);
        SetTextColor(canvas.dc, RGB(255, 255, 255));
        SetBkColor(canvas.dc, RGB(0, 0, 0));
        EXPECT_TRUE(ExtTextOutA(canvas.dc, 0, 0, ETO_OPAQUE, nullptr, "nn", 2, nullptr));
        // White on black makes every channel equal to the coverage, so the low byte alone measures
        // the ink.
        long sum = 0;
        for (int k = 0; k < 80 * 48; ++k)
            sum += canvas.bits[k] & 255;
        return sum;
    };
    long plain = ink(Font(-24));
    EXPECT_GT(ink(Font(-24, FW_BOLD)), plain);
    EXPECT_GT(ink(Font(-24, FW_NORMAL, ANTIALIASED_QUALITY, TRUE)), plain);
}

TEST(Gdi, SelectedObjectsAreNotDeletedAndForeignHandlesAreRefused)
{
    HDC dc = CreateCompatibleDC(nullptr);
    Canvas canvas(4, 4);
    HFONT font = Font(-12);
    HGDIOBJ previous = SelectObject(dc, font);
    ASSERT_NE(previous, nullptr);
    // Refused because the font is still selected into dc. Once the previous font is back, the same
    // call succeeds below, and a repeat on the dead handle fails again.
    EXPECT_FALSE(DeleteObject(font));
    // The bitmap of another context cannot be selected a second time.
    EXPECT_EQ(SelectObject(dc, canvas.bitmap), nullptr);
    EXPECT_EQ(SelectObject(dc, previous), static_cast<HGDIOBJ>(font));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    // The address of a local variable stands in for a handle that GDI never gave out; each call
    // must turn it down.
    int local = 0;
    EXPECT_EQ(SelectObject(dc, &local), nullptr);
    EXPECT_FALSE(DeleteObject(&local));
    EXPECT_FALSE(ExtTextOutA(reinterpret_cast<HDC>(&local), 0, 0, 0, nullptr, "a", 1, nullptr));
    // The context is valid here; the call is refused because it passes an array of character
    // spacings.
    EXPECT_FALSE(ExtTextOutA(dc, 0, 0, 0, nullptr, "a", 1, reinterpret_cast<const INT*>(&local)));
    DeleteDC(dc);
}
