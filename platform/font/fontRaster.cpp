/*
 * Finds an installed font through fontconfig and turns Windows-1252 text into coverage bitmaps
 * with FreeType. FontFace::Open does the matching, scaling and metrics once; rendering and
 * measuring then work on the one FT_Face it keeps. That face has a single glyph slot which each
 * load overwrites, so pixels are copied out before the next glyph, and even the const methods
 * change shared state: one FontFace must not be used by two threads at once. Fontconfig calls are
 * serialised by a lock of their own.
 */
#include "platform/font/fontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1.
const uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

struct Fallback {
    const char* family;
    const char* replacement;
};

const Fallback kFallbacks[] = {
    {"Verdana", "DejaVu Sans"},       {"Tahoma", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},         {"MS Sans Serif", "DejaVu Sans"},
    {"Segoe UI", "DejaVu Sans"},      {"Trebuchet MS", "DejaVu Sans"},
    {"Courier New", "DejaVu Sans Mono"}, {"Courier", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"}, {"Times New Roman", "DejaVu Serif"},
    {"Georgia", "DejaVu Serif"},
};

// Shared by MatchFamily and ReleaseFontCaches, so that FcFini cannot pull the configuration away
// from a running match.
std::mutex& FontconfigLock()
{
    static std::mutex lock;
    return lock;
}

struct Match {
    std::string file;
    std::string family;
    int index = 0;
};

// The installed face fontconfig picks for a family, and the family it really is.
bool MatchFamily(const char* family, bool bold, bool italic, Match& out)
{
    std::lock_guard<std::mutex> guard(FontconfigLock());
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The result is the nearest face, not necessarily the family asked for, which is why FindFace
    // compares names.
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found)
        return false;
    FcChar8* file = nullptr;
    FcChar8* foundFamily = nullptr;
    int index = 0;
    bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        // The strings belong to found, so they are copied before it is destroyed.
        out.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch)
            out.family = reinterpret_cast<const char*>(foundFamily);
        if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
            out.index = index;
    }
    FcPatternDestroy(found);
    return ok;
}

bool SameFamily(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The requested family when installed, else its fallback, else whatever sans face is there.
bool FindFace(const char* family, bool bold, bool italic, Match& out)
{
    if (MatchFamily(family, bold, italic, out) && SameFamily(out.family, family))
        return true;
    const char* replacement = "DejaVu Sans";
    for (const Fallback& f : kFallbacks)
        if (strcasecmp(f.family, family) == 0)
            replacement = f.replacement;
    if (MatchFamily(replacement, bold, italic, out) && SameFamily(out.family, replacement))
        return true;
    return MatchFamily("sans-serif", bold, italic, out);
}

// Value times scale over divisor, rounded up: 1900 font units at size 832 (13 pixels in 64ths) in
// a 2048-unit em give 1900 * 832 / 131072 = 12.06, hence 13.
int CeilDiv(long value, long scale, long divisor)
{
    return static_cast<int>(std::ceil(static_cast<double>(value) * scale / divisor));
}

} // namespace

void ReleaseFontCaches()
{
    std::lock_guard<std::mutex> guard(FontconfigLock());
    FcFini();
}

uint32_t CodePointOf1252(unsigned char ch)
{
    if (ch >= 0x80 && ch < 0xA0)
        return kCp1252High[ch - 0x80];
    return ch;
}

struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool embolden = false;
    bool slant = false;

    // The face goes before the library that made it. The null checks let Open drop a half-built
    // Impl at any failure.
    ~Impl()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // Loads and renders one character into the face's glyph slot.
    bool Load(unsigned char ch) const
    {
        FT_UInt glyph = FT_Get_Char_Index(face, CodePointOf1252(ch));
        // Glyph 0 is the font's missing-character glyph, so it counts as failure for all but a
        // space.
        if (glyph == 0 && ch != ' ')
            return false;
        // Embedded bitmaps are skipped because the emboldening and slanting below need an outline.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
            return false;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The strength is in 64ths of a pixel: y_ppem * 4 is a sixteenth of the em, but at
            // least one pixel. A 32-pixel em gives 128, two pixels; a 13-pixel em gives 52, raised
            // to 64.
            if (embolden)
                FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(64, face->size->metrics.y_ppem * 4));
            if (slant) {
                // 16.16 fixed point: 0x366A is about 0.21, so a point 10 pixels above the baseline
                // moves some 2 pixels right, a lean of 12 degrees.
                FT_Matrix shear = {0x10000, 0x366A, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Open(const char* family, int height, bool bold, bool italic)
{
    if (!family || !*family)
        family = "Verdana";
    if (height == 0) {
        fprintf(stderr, "FontFace::Open: height 0 for \"%s\"\n", family);
        return nullptr;
    }
    Match match;
    if (!FindFace(family, bold, italic, match)) {
        fprintf(stderr, "FontFace::Open: no font found for \"%s\"\n", family);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        fprintf(stderr, "FontFace::Open: FreeType did not start\n");
        return nullptr;
    }
    if (FT_New_Face(impl->library, match.file.c_str(), match.index, &impl->face) != 0) {
        fprintf(stderr, "FontFace::Open: cannot open \"%s\"\n", match.file.c_str());
        return nullptr;
    }
    FT_Face face = impl->face;
    if (!FT_IS_SCALABLE(face)) {
        fprintf(stderr, "FontFace::Open: \"%s\" is not scalable\n", match.file.c_str());
        return nullptr;
    }
    // A style is imitated only when the matched file lacks it; otherwise a true bold would be
    // thickened twice.
    impl->embolden = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    impl->slant = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);

    // The cell GDI measures is the OS/2 table's Windows ascent and descent.
    long ascentUnits = face->ascender;
    long descentUnits = -face->descender;
    // Without this table, or with both values zero, the face's general ascender and descender
    // stay.
    if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
    }
    // Keeps the divisions below away from a zero divisor by counting the whole em as ascent.
    if (ascentUnits + descentUnits <= 0) {
        ascentUnits = face->units_per_EM;
        descentUnits = 0;
    }
    // A positive height is scaled from cell to em: with 1900 units up, 500 down and a 2048-unit
    // em, height 24 gives 24 * 2048 / 2400 = 20.48 pixels.
    double em = height > 0 ? static_cast<double>(height) * face->units_per_EM / (ascentUnits + descentUnits)
                           : static_cast<double>(-height);
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(em * 64.0));
    // At 72 dpi a point equals a pixel, so size is pixels in 64ths; 64 keeps it to at least one
    // pixel.
    if (FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(size, 64), 72, 72) != 0) {
        fprintf(stderr, "FontFace::Open: size %d refused by \"%s\"\n", height, match.file.c_str());
        return nullptr;
    }

    std::unique_ptr<FontFace> font(new FontFace(std::move(impl)));
    long emPixels = std::lround(em);
    font->metrics.emHeight = static_cast<int>(emPixels);
    if (height > 0) {
        font->metrics.ascent = static_cast<int>(std::lround(static_cast<double>(height) * ascentUnits /
                                                            (ascentUnits + descentUnits)));
        // Taken as the remainder so that both add up to exactly the requested height: 24 splits
        // into 19 and 5.
        font->metrics.descent = height - font->metrics.ascent;
    } else {
        // With the em given, both parts round up so that a partly covered row still lies in the
        // cell.
        font->metrics.ascent = CeilDiv(ascentUnits, size, 64L * face->units_per_EM);
        font->metrics.descent = CeilDiv(descentUnits, size, 64L * face->units_per_EM);
    }
    font->metrics.lineHeight = font->metrics.ascent + font->metrics.descent;
    font->family = match.family;
    font->filePath = match.file;
    return font;
}

bool FontFace::RenderGlyph(unsigned char ch, GlyphImage& out) const
{
    out = GlyphImage();
    if (!impl->Load(ch))
        return false;
    FT_GlyphSlot slot = impl->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    // Rounds 64ths to the nearest pixel: 470 becomes 502 >> 6 = 7, and 480 becomes 512 >> 6 = 8.
    out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out.bitmap.width = static_cast<int>(bitmap.width);
    out.bitmap.height = static_cast<int>(bitmap.rows);
    out.bitmap.coverage.assign(static_cast<size_t>(bitmap.width) * bitmap.rows, 0);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        // FreeType's rows lie pitch bytes apart, which may exceed the width; the copy packs them.
        const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        std::copy(row, row + bitmap.width, out.bitmap.coverage.begin() + static_cast<long>(y) * bitmap.width);
    }
    return true;
}

namespace {

int KerningBetween(FT_Face face, unsigned char previous, unsigned char ch)
{
    if (!previous || !FT_HAS_KERNING(face))
        return 0;
    FT_Vector delta{0, 0};
    FT_Get_Kerning(face, FT_Get_Char_Index(face, CodePointOf1252(previous)),
                   FT_Get_Char_Index(face, CodePointOf1252(ch)), FT_KERNING_DEFAULT, &delta);
    return static_cast<int>((delta.x + 32) >> 6);
}

} // namespace

int FontFace::MeasureString(const char* text) const
{
    if (!text)
        return 0;
    int pen = 0;
    unsigned char previous = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        pen += KerningBetween(impl->face, previous, *p);
        if (FT_Load_Glyph(impl->face, FT_Get_Char_Index(impl->face, CodePointOf1252(*p)), FT_LOAD_DEFAULT) == 0)
            pen += static_cast<int>((impl->face->glyph->advance.x + 32) >> 6);
        previous = *p;
    }
    return pen;
}

// Works in two passes, because the bitmap's size is known only after every glyph has been placed.
// An empty string succeeds with a bitmap of zero width.
bool FontFace::RenderString(const char* text, TextImage& out) const
{
    out = TextImage();
    if (!text)
        return false;
    struct Placed {
        GlyphImage glyph;
        int x;
    };
    std::vector<Placed> placed;
    int pen = 0;
    // Starting at 0 keeps the pen's start inside the bitmap. A first glyph with left = -2 makes
    // minX -2 and originX 2, so its ink begins at column 0.
    int minX = 0;
    int maxX = 0;
    unsigned char previous = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        pen += KerningBetween(impl->face, previous, *p);
        Placed g{GlyphImage(), pen};
        if (RenderGlyph(*p, g.glyph)) {
            minX = std::min(minX, pen + g.glyph.left);
            maxX = std::max(maxX, pen + g.glyph.left + g.glyph.bitmap.width);
            pen += g.glyph.advance;
            placed.push_back(std::move(g));
        }
        previous = *p;
    }
    // A trailing blank has an advance but no ink, so the pen can end beyond the last ink.
    maxX = std::max(maxX, pen);
    out.originX = -minX;
    out.baseline = metrics.ascent;
    out.advance = pen;
    out.bitmap.width = maxX - minX;
    out.bitmap.height = metrics.ascent + metrics.descent;
    out.bitmap.coverage.assign(static_cast<size_t>(out.bitmap.width) * out.bitmap.height, 0);
    for (const Placed& g : placed) {
        int x0 = out.originX + g.x + g.glyph.left;
        int y0 = out.baseline - g.glyph.top;
        for (int y = 0; y < g.glyph.bitmap.height; ++y) {
            int ty = y0 + y;
            // Ink above the ascent or below the descent is cut: baseline 19 and top 21 start the
            // glyph at row -2.
            if (ty < 0 || ty >= out.bitmap.height)
                continue;
            for (int x = 0; x < g.glyph.bitmap.width; ++x) {
                int tx = x0 + x;
                if (tx < 0 || tx >= out.bitmap.width)
                    continue;
                uint8_t& dst = out.bitmap.coverage[static_cast<size_t>(ty) * out.bitmap.width + tx];
                // Neighbouring glyphs may overlap; the stronger coverage wins, so the second box
                // does not erase the first.
                dst = std::max(dst, g.glyph.bitmap.At(x, y));
            }
        }
    }
    return true;
}
