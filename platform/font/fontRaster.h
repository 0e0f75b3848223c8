#pragma once
// Text rasterising in place of GDI's CreateFont and ExtTextOut: a face found by family
// name, sized in pixels, rendering 8-bit text into 8-bit coverage bitmaps.
//
// Text is 8-bit as everywhere in the system; bytes are read in the Windows-1252 code
// page. Sizes follow GDI's height rule: a positive height is the cell height (ascent
// plus descent), a negative one the em height, both in pixels. A caller working in
// points at 96 dpi passes -MulDiv(points, 96, 72), as GDI callers do.
//
// Family names are matched through fontconfig; a family that is not installed falls
// back by kind ("Verdana", "Tahoma", "Arial" and other sans faces to "DejaVu Sans",
// "Courier New" to "DejaVu Sans Mono", "Times New Roman" to "DejaVu Serif") and
// then to the system's default sans face.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FontMetrics {
    int ascent = 0;      // pixels above the baseline
    int descent = 0;     // pixels below the baseline (positive)
    int lineHeight = 0;  // baseline to baseline
    int emHeight = 0;    // pixel size of the em square
};

// Coverage 0..255 in rows from the top, width x height bytes.
struct CoverageBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;

    uint8_t At(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x]; }
};

// One character's bitmap and its placement relative to the pen on the baseline.
struct GlyphImage {
    CoverageBitmap bitmap;
    int left = 0;     // pen to the bitmap's left edge
    int top = 0;      // baseline to the bitmap's top row (positive upward)
    int advance = 0;  // pen movement in whole pixels
};

// A string rendered on one line: the bitmap's top row is `ascent` pixels above the
// baseline, its height the line's ascent plus descent, its width the pen's travel
// widened by any ink that hangs past either end (then `originX` is the pen's start).
struct TextImage {
    CoverageBitmap bitmap;
    int originX = 0;
    int baseline = 0;  // row of the baseline
    int advance = 0;   // pen travel over the whole string
};

class FontFace {
public:
    // Null, with one line on stderr, when no face can be found or opened.
    static std::unique_ptr<FontFace> Open(const char* family, int height, bool bold, bool italic = false);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const FontMetrics& GetMetrics() const { return metrics; }
    // The family of the face actually opened and its file.
    const std::string& GetFamily() const { return family; }
    const std::string& GetFilePath() const { return filePath; }

    // False for a character the face cannot render; a blank keeps its advance.
    bool RenderGlyph(unsigned char ch, GlyphImage& out) const;
    // Pen travel of the string, kerning included.
    int MeasureString(const char* text) const;
    bool RenderString(const char* text, TextImage& out) const;

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
    FontMetrics metrics;
    std::string family;
    std::string filePath;
};

// Frees what fontconfig keeps between look-ups; for the end of a program, when no face
// is being opened any more (open faces stay usable).
void ReleaseFontCaches();

// The Unicode code point of a Windows-1252 byte (undefined bytes give U+FFFD).
uint32_t CodePointOf1252(unsigned char ch);
