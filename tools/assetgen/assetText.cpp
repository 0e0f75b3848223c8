/*
 * Draws styled text into an image by way of coverage masks. RenderTextMask turns a string into a
 * mask and its baseline; DrawText then slants, narrows and pads that mask, finds where it belongs,
 * and paints glow, shadow, outline and letters from back to front. The baseline stays valid
 * throughout because shearing and narrowing keep the height, and padding is added back explicitly.
 */
#include "tools/assetgen/assetText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/font/fontRaster.h"

namespace AssetGen {

Mask RenderTextMask(const std::string& text, const char* family, int emPixels, bool bold, int& baseline)
{
    // Set first, so both failure returns leave it at 0.
    baseline = 0;
    std::unique_ptr<FontFace> face = FontFace::Open(family, -emPixels, bold);
    if (!face)
        return Mask();
    TextImage image;
    if (!face->RenderString(text.c_str(), image))
        return Mask();
    Mask mask(image.bitmap.width, image.bitmap.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.At(x, y) = image.bitmap.At(x, y) / 255.0f;
    baseline = image.baseline;
    return mask;
}

namespace {

// Leans the letters: the top row moves by slant x height, the bottom row stays.
Mask Shear(const Mask& m, float slant)
{
    int extra = static_cast<int>(std::ceil(std::fabs(slant) * m.height));
    Mask out(m.width + extra, m.height);
    for (int y = 0; y < m.height; ++y) {
        // A negative slant pushes rows left, so the extra width is added to keep them inside. With
        // slant -0.2 and height 40, the top row's offset is -8 + 8 = 0.
        float offset = slant * (m.height - y) + (slant < 0 ? extra : 0);
        for (int x = 0; x < out.width; ++x) {
            // Works backwards from each output pixel's centre to its source, so no holes appear.
            float sx = x + 0.5f - offset;
            if (sx >= 0 && sx < m.width)
                out.At(x, y) = m.Sample(sx, y + 0.5f);
        }
    }
    return out;
}

} // namespace

bool DrawText(Image& image, const std::string& text, float cx, float cy, float emPixels, const TextStyle& style,
              float maxWidth)
{
    int baseline = 0;
    Mask mask = RenderTextMask(text, style.family, std::max(1, static_cast<int>(std::lround(emPixels))), style.bold,
                               baseline);
    if (mask.width == 0) {
        fprintf(stderr, "veyAssetGen: no font for \"%s\"\n", text.c_str());
        return false;
    }
    if (style.slant != 0.0f) {
        mask = Shear(mask, style.slant);
    }
    float squash = style.squashX;
    // Only ever narrows, and a maxWidth of 0 means no limit: 300 pixels into 240 gives 0.8.
    if (maxWidth > 0 && mask.width * squash > maxWidth)
        squash = maxWidth / mask.width;
    if (squash != 1.0f)
        mask = ResizeMask(mask, std::max(1, static_cast<int>(std::lround(mask.width * squash))), mask.height);

    // Room around the letters for outline, glow and shadow.
    int pad = static_cast<int>(std::ceil(style.outlineWidth)) + style.glowRadius * 3 + style.shadowBlur * 3 +
              static_cast<int>(std::ceil(std::max(std::fabs(style.shadowDx), std::fabs(style.shadowDy)))) + 2;
    Mask fill(mask.width + 2 * pad, mask.height + 2 * pad);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            fill.At(x + pad, y + pad) = mask.At(x, y);

    // Horizontal centre on the ink, vertical on the capitals' middle.
    int inkLeft = fill.width, inkRight = 0;
    for (int y = 0; y < fill.height; ++y)
        for (int x = 0; x < fill.width; ++x)
            if (fill.At(x, y) > 0.01f) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x + 1);
            }
    if (inkRight <= inkLeft)
        return true;
    float capHeight = emPixels * 0.73f;
    int ox = static_cast<int>(std::lround(cx - (inkLeft + inkRight) * 0.5f));
    // Puts the baseline half a capital's height below cy: 36.5 pixels for an em of 100.
    int oy = static_cast<int>(std::lround(cy + capHeight * 0.5f - (baseline + pad)));

    Mask body = fill;
    if (style.outlineWidth > 0)
        body = DilateMask(fill, style.outlineWidth);
    if (style.glowRadius > 0) {
        // Blurs the outlined shape, not the bare letters, so the glow shows beyond the outline.
        Mask glow = BlurMask(body, style.glowRadius);
        for (float& v : glow.v)
            v = Clamp01(v * 1.6f);
        image.FillMask(glow, ox, oy, Solid(style.glow));
    }
    if (style.shadow.a > 0) {
        Mask shadow = BlurMask(body, style.shadowBlur);
        image.FillMask(shadow, ox + static_cast<int>(std::lround(style.shadowDx)),
                       oy + static_cast<int>(std::lround(style.shadowDy)), Solid(style.shadow));
    }
    if (style.outlineWidth > 0)
        image.FillMask(body, ox, oy, Solid(style.outline));
    // The gradient spans capital top to baseline in image coordinates, independent of padding.
    float top = oy + baseline + pad - capHeight;
    float bottom = oy + baseline + pad;
    image.FillMask(fill, ox, oy, LinearGradient(0, top, style.top, 0, bottom, style.bottom));
    return true;
}

} // namespace AssetGen
