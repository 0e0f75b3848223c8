#pragma once
// Words on textures: strings rendered by the platform's font layer, laid on images
// with fill gradient, outline, shadow and glow.
#include <string>

#include "tools/assetgen/assetImage.h"

namespace AssetGen {

struct TextStyle {
    const char* family = "DejaVu Sans";
    bool bold = true;
    Color top = Color::Rgb(1, 1, 1);     // fill at the top of the letters
    Color bottom = Color::Rgb(1, 1, 1);  // and at the baseline
    Color outline;
    float outlineWidth = 0.0f;  // pixels
    Color shadow;
    float shadowDx = 0.0f;
    float shadowDy = 0.0f;
    int shadowBlur = 0;
    Color glow;
    int glowRadius = 0;
    float squashX = 1.0f;  // horizontal scale, for textures stretched when drawn
    float slant = 0.0f;    // shear of the letters, x per y
};

// Coverage of a string with its baseline row; empty when no font can be opened.
Mask RenderTextMask(const std::string& text, const char* family, int emPixels, bool bold, int& baseline);

// Draws `text` centred on (cx, cy) with an em size of `emPixels`, made narrower when it
// would be wider than maxWidth (0: no limit). Fails (false) without a font.
bool DrawText(Image& image, const std::string& text, float cx, float cy, float emPixels, const TextStyle& style,
              float maxWidth = 0.0f);

} // namespace AssetGen
