/*
 * Paints, filters and encodes the generator's images and masks. Shapes reach an image as a signed
 * distance or a coverage mask, which scales a paint's colour before Over blends it onto the pixel
 * already there. Resizing and blurring work along one axis at a time, through ResampleTaps and
 * BoxPass, and masks share the same machinery. Colours stay premultiplied throughout; only ToRgba8
 * divides the alpha out again, and both encoders start from its bytes.
 */
#include "tools/assetgen/assetImage.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace AssetGen {

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float SmoothStep(float e0, float e1, float x)
{
    // The two edges must differ, as their difference is the divisor. With edges 0.02 and 0.12, an
    // x of 0.07 gives t = 0.5 and a result of 0.5.
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

Color Color::WithAlpha(float alpha) const
{
    // At zero alpha there is no hue left to recover, and the division below would have a zero
    // divisor.
    if (a <= 0.0f)
        return {0, 0, 0, 0};
    // Dividing removes the old alpha and Rgb multiplies the new one in: a red of 0.2 at alpha 0.5
    // is 0.4 straight, so alpha 0.25 stores 0.1.
    return Rgb(r / a, g / a, b / a, alpha);
}

Color Mix(const Color& a, const Color& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Over(const Color& top, const Color& bottom)
{
    // Premultiplied colours need no division here: a top alpha of 0.25 keeps 0.75 of an opaque
    // bottom, and the alphas add up to 1 again.
    float k = 1.0f - top.a;
    return {top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k};
}

float Mask::Sample(float x, float y) const
{
    // Sample centres lie at half coordinates, so 0.5 maps to index 0. For a width of 4, x = 3.9
    // becomes 3.4 and is clamped to 3, where both neighbours are column 3.
    x = std::min(std::max(x - 0.5f, 0.0f), static_cast<float>(width - 1));
    y = std::min(std::max(y - 0.5f, 0.0f), static_cast<float>(height - 1));
    int x0 = static_cast<int>(x);
    int y0 = static_cast<int>(y);
    int x1 = std::min(x0 + 1, width - 1);
    int y1 = std::min(y0 + 1, height - 1);
    float fx = x - x0;
    float fy = y - y0;
    float top = At(x0, y0) + (At(x1, y0) - At(x0, y0)) * fx;
    float bottom = At(x0, y1) + (At(x1, y1) - At(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

Paint Solid(const Color& c)
{
    return [c](float, float) { return c; };
}

Paint LinearGradient(float x0, float y0, const Color& c0, float x1, float y1, const Color& c1)
{
    float dx = x1 - x0;
    float dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    // Captured by value, because the paint is called after this function's arguments are gone. If
    // both end points coincide, len2 is 0 and the paint is c0 everywhere.
    return [=](float x, float y) {
        float t = len2 > 0 ? Clamp01(((x - x0) * dx + (y - y0) * dy) / len2) : 0.0f;
        return Mix(c0, c1, t);
    };
}

Paint RadialGradient(float cx, float cy, float radius, const Color& inner, const Color& outer)
{
    return [=](float x, float y) {
        float t = Clamp01(std::hypot(x - cx, y - cy) / radius);
        return Mix(inner, outer, t);
    };
}

Image::Image(int w, int h, const Color& fill) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}

void Image::Fill(const Paint& paint)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            At(x, y) = paint(x + 0.5f, y + 0.5f);
}

void Image::FillShape(const std::function<float(float, float)>& distance, const Paint& paint, float soften,
                      const float* bounds)
{
    // The range is half open, so x1 and y1 are not painted. Bounds are widened by two pixels to
    // leave room for the soft edge, which reaches soften / 2 beyond the shape; that suffices for a
    // soften of up to 5.
    int x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (bounds) {
        x0 = std::max(0, static_cast<int>(std::floor(bounds[0])) - 2);
        y0 = std::max(0, static_cast<int>(std::floor(bounds[1])) - 2);
        x1 = std::min(width, static_cast<int>(std::ceil(bounds[2])) + 2);
        y1 = std::min(height, static_cast<int>(std::ceil(bounds[3])) + 2);
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            float fx = x + 0.5f;
            float fy = y + 0.5f;
            // A pixel centre exactly on the edge gets half coverage. With soften 1, a distance of
            // -0.25 gives 0.75, and anything from 0.5 outwards gives nothing.
            float coverage = Clamp01(0.5f - distance(fx, fy) / soften);
            if (coverage <= 0.0f)
                continue;
            // Scaling all four channels keeps the colour premultiplied, so the uncovered share of
            // the pixel acts as transparent.
            At(x, y) = Over(paint(fx, fy).Scaled(coverage), At(x, y));
        }
    }
}

void Image::FillMask(const Mask& mask, int ox, int oy, const Paint& paint)
{
    for (int y = 0; y < mask.height; ++y) {
        // Offsets may be negative or run past the far side; the parts of the mask that fall
        // outside the image are skipped.
        int ty = oy + y;
        if (ty < 0 || ty >= height)
            continue;
        for (int x = 0; x < mask.width; ++x) {
            int tx = ox + x;
            float coverage = mask.At(x, y);
            if (tx < 0 || tx >= width || coverage <= 0.0f)
                continue;
            At(tx, ty) = Over(paint(tx + 0.5f, ty + 0.5f).Scaled(Clamp01(coverage)), At(tx, ty));
        }
    }
}

void Image::Composite(const Image& top, int ox, int oy)
{
    for (int y = 0; y < top.height; ++y) {
        int ty = oy + y;
        if (ty < 0 || ty >= height)
            continue;
        for (int x = 0; x < top.width; ++x) {
            int tx = ox + x;
            if (tx >= 0 && tx < width)
                At(tx, ty) = Over(top.At(x, y), At(tx, ty));
        }
    }
}

void Image::Tint(const Paint& paint)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The paint's colour is itself premultiplied, so a paint with alpha below 1 darkens
            // the pixel further even though the pixel's own alpha stays as it is.
            Color t = paint(x + 0.5f, y + 0.5f);
            Color& c = At(x, y);
            c.r *= t.r;
            c.g *= t.g;
            c.b *= t.b;
        }
    }
}

namespace {

// Weights that map `from` samples onto `to`: box filter when shrinking, linear when growing.
struct Tap {
    int index;
    float weight;
};

std::vector<std::vector<Tap>> ResampleTaps(int from, int to)
{
    std::vector<std::vector<Tap>> taps(to);
    double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        if (scale >= 1.0) {
            // Output i covers the source span from a to b, and each sample weighs as much as its
            // share of that span. From 4 to 3 samples, output 0 spans 0 to 1.33 and takes 0.75 of
            // sample 0 and 0.25 of sample 1.
            double a = i * scale;
            double b = (i + 1) * scale;
            for (int s = static_cast<int>(std::floor(a)); s < static_cast<int>(std::ceil(b)); ++s) {
                double overlap = std::min<double>(b, s + 1) - std::max<double>(a, s);
                // Rounding can push b slightly past the last sample, so indices from the source
                // size on are dropped.
                if (overlap > 0 && s < from)
                    taps[i].push_back({s, static_cast<float>(overlap / scale)});
            }
        } else {
            // Aligns sample centres rather than edges. From 2 to 4 samples, output 1 sits at 0.25
            // and mixes 0.75 of sample 0 with 0.25 of sample 1; output 0 sits at -0.25, so both
            // its taps clamp to sample 0 and still sum to 1.
            double centre = (i + 0.5) * scale - 0.5;
            int s0 = static_cast<int>(std::floor(centre));
            float f = static_cast<float>(centre - s0);
            taps[i].push_back({std::min(std::max(s0, 0), from - 1), 1.0f - f});
            taps[i].push_back({std::min(std::max(s0 + 1, 0), from - 1), f});
        }
    }
    return taps;
}

// Replaces each sample by the mean of the 2 * radius + 1 samples around it, for count lines of the
// given length. The callbacks take the line first and the position second, so one routine serves
// rows and columns. Each line is copied before any of it is written, which lets get and set work
// on the same image.
template <typename T, typename Get, typename Set>
void BoxPass(int count, int length, int radius, bool wrap, Get get, Set set)
{
    std::vector<T> line(length);
    for (int c = 0; c < count; ++c) {
        for (int i = 0; i < length; ++i)
            line[i] = get(c, i);
        auto at = [&](int i) -> const T& {
            // The remainder of a negative index is negative, so the length is added and the
            // remainder taken again: -3 in a line of 4 becomes 1.
            if (wrap)
                return line[((i % length) + length) % length];
            return line[std::min(std::max(i, 0), length - 1)];
        };
        // The window is summed in full only once per line and then slides, so the cost per sample
        // does not grow with the radius.
        T sum = T();
        for (int i = -radius; i <= radius; ++i)
            sum = sum + at(i);
        float k = 1.0f / (2 * radius + 1);
        for (int i = 0; i < length; ++i) {
            set(c, i, sum * k);
            // Moves the window on to i + 1: with radius 1, after sample 0 it gains sample 2 and
            // loses sample -1.
            sum = sum + at(i + radius + 1) - at(i - radius);
        }
    }
}

// Running sums are kept in double because BoxPass adds and subtracts along the whole line, and
// float rounding errors would pile up in the later samples.
struct Px {
    double r = 0, g = 0, b = 0, a = 0;
    Px operator+(const Px& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Px operator-(const Px& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    Px operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
};

// The single-channel counterpart of Px, with just the operators BoxPass needs.
struct Val {
    double v = 0;
    Val operator+(const Val& o) const { return {v + o.v}; }
    Val operator-(const Val& o) const { return {v - o.v}; }
    Val operator*(float k) const { return {v * k}; }
};

} // namespace

Image Image::Resized(int w, int h) const
{
    auto tx = ResampleTaps(width, w);
    auto ty = ResampleTaps(height, h);
    // The first pass changes only the width, so this intermediate keeps the source height; the
    // second pass then reads its columns. Averaging premultiplied colours keeps transparent pixels
    // from bleeding their hue into the edges.
    Image mid(w, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) {
            Color c;
            for (const Tap& t : tx[x])
                c = {c.r + At(t.index, y).r * t.weight, c.g + At(t.index, y).g * t.weight,
                     c.b + At(t.index, y).b * t.weight, c.a + At(t.index, y).a * t.weight};
            mid.At(x, y) = c;
        }
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color c;
            for (const Tap& t : ty[y])
                c = {c.r + mid.At(x, t.index).r * t.weight, c.g + mid.At(x, t.index).g * t.weight,
                     c.b + mid.At(x, t.index).b * t.weight, c.a + mid.At(x, t.index).a * t.weight};
            out.At(x, y) = c;
        }
    return out;
}

Image Image::Blurred(int radius, bool wrap) const
{
    Image out = *this;
    if (radius <= 0)
        return out;
    // Each round blurs the rows and then the columns, both in place in out, so every pass builds
    // on the one before.
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass<Px>(
            height, width, radius, wrap,
            [&](int y, int x) {
                const Color& c = out.At(x, y);
                return Px{c.r, c.g, c.b, c.a};
            },
            [&](int y, int x, const Px& p) {
                out.At(x, y) = {static_cast<float>(p.r), static_cast<float>(p.g), static_cast<float>(p.b),
                                static_cast<float>(p.a)};
            });
        // Here a line is a column, so the counts swap and the callbacks receive x first.
        BoxPass<Px>(
            width, height, radius, wrap,
            [&](int x, int y) {
                const Color& c = out.At(x, y);
                return Px{c.r, c.g, c.b, c.a};
            },
            [&](int x, int y, const Px& p) {
                out.At(x, y) = {static_cast<float>(p.r), static_cast<float>(p.g), static_cast<float>(p.b),
                                static_cast<float>(p.a)};
            });
    }
    return out;
}

std::vector<uint8_t> Image::ToRgba8() const
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        const Color& c = px[i];
        float a = Clamp01(c.a);
        // A fully transparent pixel is written as black with zero alpha instead of dividing by
        // zero.
        float inv = a > 0.0f ? 1.0f / a : 0.0f;
        // Clamping comes after the division, so overbright colours saturate. A red of 0.25 at
        // alpha 0.5 is 0.5 straight, which rounds from 127.5 to 128.
        out[i * 4 + 0] = static_cast<uint8_t>(std::lround(Clamp01(c.r * inv) * 255.0f));
        out[i * 4 + 1] = static_cast<uint8_t>(std::lround(Clamp01(c.g * inv) * 255.0f));
        out[i * 4 + 2] = static_cast<uint8_t>(std::lround(Clamp01(c.b * inv) * 255.0f));
        out[i * 4 + 3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
    return out;
}

Mask BlurMask(const Mask& m, int radius, bool wrap)
{
    Mask out = m;
    if (radius <= 0)
        return out;
    // Follows the same scheme as Image::Blurred, with rows and then columns filtered in place
    // three times.
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass<Val>(
            m.height, m.width, radius, wrap, [&](int y, int x) { return Val{out.At(x, y)}; },
            [&](int y, int x, const Val& v) { out.At(x, y) = static_cast<float>(v.v); });
        BoxPass<Val>(
            m.width, m.height, radius, wrap, [&](int x, int y) { return Val{out.At(x, y)}; },
            [&](int x, int y, const Val& v) { out.At(x, y) = static_cast<float>(v.v); });
    }
    return out;
}

Mask DilateMask(const Mask& m, float radius)
{
    // Blurring spreads the shape by about the radius; a steep ramp turns it back into an edge.
    int r = std::max(1, static_cast<int>(std::lround(radius * 0.6f)));
    Mask blurred = BlurMask(m, r);
    Mask out(m.width, m.height);
    // Blurred coverage of 0.12 or more becomes solid. Taking the larger value keeps the original
    // shape, since thin strokes can blur to less than that.
    for (size_t i = 0; i < out.v.size(); ++i)
        out.v[i] = std::max(m.v[i], SmoothStep(0.02f, 0.12f, blurred.v[i]));
    return out;
}

Mask ResizeMask(const Mask& m, int w, int h)
{
    Image tmp(m.width, m.height);
    // The value goes into all four channels so that Image::Resized can do the filtering; any one
    // of them could be read back, and alpha is used below.
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            tmp.At(x, y) = {m.At(x, y), m.At(x, y), m.At(x, y), m.At(x, y)};
    Image r = tmp.Resized(w, h);
    Mask out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.At(x, y) = r.At(x, y).a;
    return out;
}

namespace {

// Callback for the PNG writer: context is the vector that EncodePng passes in, and data is copied
// because it belongs to the writer.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<uint8_t> EncodePng(const Image& image, bool alpha)
{
    std::vector<uint8_t> rgba = image.ToRgba8();
    std::vector<uint8_t> pixels;
    int channels = alpha ? 4 : 3;
    if (alpha) {
        pixels = std::move(rgba);
    } else {
        // Dropping the alpha byte leaves the straight colour, so half-transparent red is stored as
        // full red rather than darkened.
        pixels.reserve(rgba.size() / 4 * 3);
        for (size_t i = 0; i < rgba.size(); i += 4)
            pixels.insert(pixels.end(), rgba.begin() + i, rgba.begin() + i + 3);
    }
    std::vector<uint8_t> out;
    // The last argument is the row stride in bytes; the rows are packed without padding.
    stbi_write_png_to_func(AppendBytes, &out, image.Width(), image.Height(), channels, pixels.data(),
                           image.Width() * channels);
    return out;
}

std::vector<uint8_t> EncodeTga(const Image& image)
{
    int w = image.Width();
    int h = image.Height();
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    // Sizes are stored low byte first in 16 bits, so 256 becomes 0 and 1, and neither side may
    // exceed 65535.
    out[12] = static_cast<uint8_t>(w & 255);
    out[13] = static_cast<uint8_t>(w >> 8);
    out[14] = static_cast<uint8_t>(h & 255);
    out[15] = static_cast<uint8_t>(h >> 8);
    out[16] = 24;
    out[17] = 0;  // origin at the lower left
    std::vector<uint8_t> rgba = image.ToRgba8();
    // The header puts the origin at the lower left, so the last image row goes first. Pixels are
    // stored blue, green, red, and alpha is left out.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
    return out;
}

float DistCircle(float x, float y, float cx, float cy, float r)
{
    return std::hypot(x - cx, y - cy) - r;
}

float DistEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    // Distance in the unit-circle space, scaled back by the gradient length: good near the edge.
    float nx = (x - cx) / rx;
    float ny = (y - cy) / ry;
    // k is 1 on the outline. For radii 10 and 5, a point 12 to the right of the centre has k = 1.2
    // and g = 0.12, giving 0.2 * 1.2 / 0.12 = 2.
    float k = std::hypot(nx, ny);
    float gx = nx / rx;
    float gy = ny / ry;
    float g = std::hypot(gx, gy);
    // The gradient vanishes at the centre, so the depth there is given directly as the smaller
    // radius instead of dividing by almost zero.
    if (g < 1e-6f)
        return -std::min(rx, ry);
    return (k - 1.0f) * k / g;
}

float DistRoundBox(float x, float y, float cx, float cy, float hw, float hh, float radius)
{
    // Measures to a box shrunk by the radius and takes the radius off at the end, which rounds the
    // corners. With half sizes 10 and 5 and radius 2, a point 12 to the right gives 4 - 2 = 2, and
    // the centre gives -3 - 2 = -5.
    float qx = std::fabs(x - cx) - (hw - radius);
    float qy = std::fabs(y - cy) - (hh - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    float inside = std::min(std::max(qx, qy), 0.0f);
    return outside + inside - radius;
}

float DistSegment(float x, float y, float ax, float ay, float bx, float by)
{
    float dx = bx - ax;
    float dy = by - ay;
    float len2 = dx * dx + dy * dy;
    // Clamping t holds the nearest point between the ends; a segment of zero length is treated as
    // its first point.
    float t = len2 > 0 ? Clamp01(((x - ax) * dx + (y - ay) * dy) / len2) : 0.0f;
    return std::hypot(x - (ax + dx * t), y - (ay + dy * t));
}

float DistPolygon(float x, float y, const std::vector<float>& xy)
{
    size_t n = xy.size() / 2;
    float best = 1e30f;
    bool inside = false;
    // j trails i and starts at the last vertex, so the closing edge is included without repeating
    // the first point. With no vertices the loop is skipped and the result is 1e30, far outside.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = xy[2 * i], yi = xy[2 * i + 1];
        float xj = xy[2 * j], yj = xy[2 * j + 1];
        best = std::min(best, DistSegment(x, y, xi, yi, xj, yj));
        // Each edge crossed to the right of the point flips the flag, so the winding does not
        // matter. The first test also ensures that yi and yj differ before the division, and its
        // one-sided comparison counts a vertex shared by two edges consistently.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside ? -best : best;
}

} // namespace AssetGen
