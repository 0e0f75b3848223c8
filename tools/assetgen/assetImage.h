#pragma once
// Images of the generator: premultiplied RGBA floats, painted with anti-aliased shapes
// given as signed distances, and written as PNG or TGA.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace AssetGen {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;  // premultiplied

    static Color Rgb(float r, float g, float b, float a = 1.0f) { return {r * a, g * a, b * a, a}; }
    static Color Hex(uint32_t rgb, float a = 1.0f)
    {
        return Rgb(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a);
    }
    Color Scaled(float k) const { return {r * k, g * k, b * k, a * k}; }
    Color WithAlpha(float alpha) const;  // same hue, new straight alpha
};

Color Mix(const Color& a, const Color& b, float t);
Color Over(const Color& top, const Color& bottom);
float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

// A single-channel field: coverage, heights, noise.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> v;

    Mask() = default;
    Mask(int w, int h, float fill = 0.0f) : width(w), height(h), v(static_cast<size_t>(w) * h, fill) {}
    float& At(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
    float At(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
    float Sample(float x, float y) const;  // bilinear, clamped at the edges
};

// A paint gives the colour at a point (pixel centre coordinates).
using Paint = std::function<Color(float x, float y)>;
Paint Solid(const Color& c);
Paint LinearGradient(float x0, float y0, const Color& c0, float x1, float y1, const Color& c1);
Paint RadialGradient(float cx, float cy, float radius, const Color& inner, const Color& outer);

class Image {
public:
    Image() = default;
    Image(int w, int h, const Color& fill = Color());

    int Width() const { return width; }
    int Height() const { return height; }
    Color& At(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
    const Color& At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }

    void Fill(const Paint& paint);
    // Paints where the distance (pixels, negative inside) says, anti-aliased over a pixel.
    // Only pixels inside the bounds (x0, y0, x1, y1) are visited when bounds are given.
    void FillShape(const std::function<float(float x, float y)>& distance, const Paint& paint, float soften = 1.0f,
                   const float* bounds = nullptr);
    // Paints with a coverage mask placed with its top-left corner at (x, y).
    void FillMask(const Mask& mask, int x, int y, const Paint& paint);
    void Composite(const Image& top, int x, int y);
    // Multiplies every pixel's colour (not alpha) by a paint's colour.
    void Tint(const Paint& paint);

    // Box-filtered to a new size, any ratio either way.
    Image Resized(int w, int h) const;
    // Box blur of the given radius, three passes (nearly Gaussian); wraps when tiling.
    Image Blurred(int radius, bool wrap = false) const;

    // RGBA rows top down, straight alpha, 8 bits each.
    std::vector<uint8_t> ToRgba8() const;

private:
    int width = 0;
    int height = 0;
    std::vector<Color> px;
};

Mask BlurMask(const Mask& m, int radius, bool wrap = false);
Mask DilateMask(const Mask& m, float radius);
Mask ResizeMask(const Mask& m, int w, int h);

// Encodings; each returns the file's bytes.
std::vector<uint8_t> EncodePng(const Image& image, bool alpha);
std::vector<uint8_t> EncodeTga(const Image& image);  // 24-bit, uncompressed, rows bottom up

// Signed distances (pixels; negative inside).
float DistCircle(float x, float y, float cx, float cy, float r);
float DistEllipse(float x, float y, float cx, float cy, float rx, float ry);
float DistRoundBox(float x, float y, float cx, float cy, float hw, float hh, float radius);
float DistSegment(float x, float y, float ax, float ay, float bx, float by);  // unsigned, to the segment
float DistPolygon(float x, float y, const std::vector<float>& xy);           // xy pairs, any winding

} // namespace AssetGen
