// The game's textures: scenery, HUD pieces, words, buttons, screens, the console
// background, the GUI skin atlas and the window icon. PNG data in .tex files.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/assetgen/assetFiles.h"
#include "tools/assetgen/assetImage.h"
#include "tools/assetgen/assetNoise.h"
#include "tools/assetgen/assetText.h"

namespace AssetGen {

namespace {

// Paints each texture in code and hands it to an AssetSink as PNG data. MakeTextures at the end
// calls one painter per picture, and each returns a finished Image that Emit encodes and writes.
// Painters build a picture in layers from back to front with the stroke, polygon, disc and ring
// helpers, which wrap distance functions for Image::FillShape, so the order of drawing decides
// what covers what. Nothing is shared between painters: each makes its own images, and those with
// scattered detail seed their own Random with a constant, so adding draws to one leaves the others
// alone.
const float kPi = 3.14159265358979f;

void Emit(AssetSink& sink, const std::string& name, const Image& image, bool alpha)
{
    sink.Write(name, EncodePng(image, alpha));
}

// A stroke that narrows from r0 at A to r1 at B.
void Capsule(Image& img, float ax, float ay, float bx, float by, float r0, float r1, const Paint& paint)
{
    // The box limits the pixels FillShape looks at, so it takes the larger radius at both ends.
    // That is generous at the thin end but never cuts the thick one.
    float bounds[4] = {std::min(ax, bx) - std::max(r0, r1), std::min(ay, by) - std::max(r0, r1),
                       std::max(ax, bx) + std::max(r0, r1), std::max(ay, by) + std::max(r0, r1)};
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    img.FillShape(
        [=](float x, float y) {
            // Projects the pixel onto the line A to B and clamps to the segment, which gives round
            // ends. When A and B coincide, len2 is 0 and the division is skipped: t stays 0 and
            // the result is a circle of radius r0.
            float t = len2 > 0 ? Clamp01(((x - ax) * dx + (y - ay) * dy) / len2) : 0.0f;
            float r = r0 + (r1 - r0) * t;
            return std::hypot(x - (ax + dx * t), y - (ay + dy * t)) - r;
        },
        paint, 1.0f, bounds);
}

// xy is a flat list of x, y pairs and must have an even length, because the loop reads xy[i + 1].
// The last point joins back to the first, so callers don't repeat it.
void Polygon(Image& img, const std::vector<float>& xy, const Paint& paint, float soften = 1.0f)
{
    // Starts as an inside-out box so that the first point sets all four sides.
    float b[4] = {1e9f, 1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < xy.size(); i += 2) {
        b[0] = std::min(b[0], xy[i]);
        b[1] = std::min(b[1], xy[i + 1]);
        b[2] = std::max(b[2], xy[i]);
        b[3] = std::max(b[3], xy[i + 1]);
    }
    img.FillShape([&](float x, float y) { return DistPolygon(x, y, xy); }, paint, soften, b);
}

void Disc(Image& img, float cx, float cy, float r, const Paint& paint, float soften = 1.0f)
{
    // The box is widened by `soften` so that the faded edge outside the radius isn't cut off
    // square.
    float b[4] = {cx - r - soften, cy - r - soften, cx + r + soften, cy + r + soften};
    img.FillShape([=](float x, float y) { return DistCircle(x, y, cx, cy, r); }, paint, soften, b);
}

void Ring(Image& img, float cx, float cy, float r, float width, const Paint& paint, float soften = 1.0f)
{
    // The stroke reaches only width / 2 beyond r, so a margin of r + width leaves the other half
    // for the soft edge. With r 46 and width 10 the stroke ends at 51 and the box at 56.
    float b[4] = {cx - r - width, cy - r - width, cx + r + width, cy + r + width};
    img.FillShape([=](float x, float y) { return std::fabs(DistCircle(x, y, cx, cy, r)) - width * 0.5f; }, paint,
                  soften, b);
}

// A soft shadow or glow: the shape drawn into its own layer, blurred, then laid under.
Image SoftLayer(int w, int h, const std::function<void(Image&)>& draw, int blur)
{
    // The blur works on a whole image, so the shape needs a layer of its own; blurring the picture
    // itself would smear what is already drawn. Callers composite the result before they draw the
    // sharp shape, or it would lie on top.
    Image layer(w, h);
    draw(layer);
    return layer.Blurred(blur);
}

// ---- Scenery ----

Image Sand()
{
    const int n = 256;
    Image img(n, n);
    Color light = Color::Hex(0xF0DDB4), dark = Color::Hex(0xC2A373);
    img.Fill([&](float x, float y) {
        // Both coordinates run over 0 to 1 across the tile, and each periodic noise call gets the
        // same number as scale and as period. The two must change together, or a seam shows where
        // the tile repeats.
        float u = x / n, v = y / n;
        float patches = PeriodicFbm(u * 4, v * 4, 4, 4, 7u);
        float warp = PeriodicFbm(u * 2, v * 2, 2, 3, 9u);
        // The factors 3 and 5 are whole numbers, so the sine completes full turns across the tile
        // in both directions and its edges meet. A factor of 3.5 would leave the ripples half a
        // turn out at the seam. The warp bends the ripples and repeats with the tile as well.
        float ripple = std::sin(2.0f * kPi * (3.0f * u + 5.0f * v + 0.6f * warp));
        float crest = SmoothStep(0.3f, 1.0f, ripple) * 0.5f - SmoothStep(-0.2f, -1.0f, ripple) * 0.35f;
        // Hashes the whole pixel coordinates, so the grain is independent from pixel to pixel but
        // the same on each run. The arithmetic is unsigned, where overflow wraps by definition.
        uint32_t grainHash = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        grainHash = (grainHash ^ (grainHash >> 13)) * 0x5bd1e995u;
        // Takes eight bits of the hash to a value from -0.5 to 0.5; with the weight 0.18 below,
        // grain shifts the shade by at most 0.09 either way.
        float grain = ((grainHash >> 8) & 255) / 255.0f - 0.5f;
        float k = Clamp01(0.5f + patches * 0.8f + crest * 0.6f + grain * 0.18f);
        Color c = Mix(dark, light, k);
        // A few darker specks of shell and stone.
        if (((grainHash >> 3) & 1023) < 6)
            c = Mix(c, Color::Hex(0x7A6448), 0.6f);
        c.a = 1.0f;
        return c;
    });
    return img;
}

Image WaterSurface()
{
    const int n = 256;
    Image img(n, n);
    img.Fill([&](float x, float y) {
        float u = x / n, v = y / n;
        // Shifts the lookup point by a little noise so that the cell borders curve. The shift
        // repeats with the tile, so the cells still meet at the edges.
        float wu = u + 0.03f * PeriodicFbm(u * 3, v * 3, 3, 3, 21u);
        float wv = v + 0.03f * PeriodicFbm(u * 3 + 5, v * 3, 3, 3, 22u);
        CellDistances c1 = PeriodicCells(wu * 5, wv * 5, 5, 23u, 0.0f);
        CellDistances c2 = PeriodicCells(wu * 9, wv * 9, 9, 24u, 0.3f);
        // f2 - f1 is 0 where the two nearest cell points are equally far, which is on the border
        // between cells. The steps turn a narrow band around it bright, giving a net of light
        // lines; the finer net of 9 cells is added more weakly than the one of 5.
        float edge1 = 1.0f - SmoothStep(0.0f, 0.14f, c1.f2 - c1.f1);
        float edge2 = 1.0f - SmoothStep(0.0f, 0.1f, c2.f2 - c2.f1);
        float bright = Clamp01(edge1 * 0.8f + edge2 * 0.45f);
        Color base = Color::Hex(0x5CC8F0);
        Color c = Mix(base, Color::Hex(0xF4FFFF), bright);
        // Bright lines are also more solid: opacity goes from 0.5 in the middle of a cell to 0.95
        // on a full line.
        return c.WithAlpha(0.5f + 0.45f * bright);
    });
    return img;
}

Image Background()
{
    const int n = 512;
    Image img(n, n);
    img.Fill([&](float x, float y) {
        float v = y / n;
        Color top = Color::Hex(0x3AA6DC), mid = Color::Hex(0x125A96), bottom = Color::Hex(0x061E3C);
        // Both halves give exactly `mid` at v = 0.45, so the two gradients join without a visible
        // band. Change the three 0.45s together.
        Color c = v < 0.45f ? Mix(top, mid, SmoothStep(0.0f, 0.45f, v)) : Mix(mid, bottom, SmoothStep(0.45f, 1.0f, v));
        // Light shafts fanning down from above the surface.
        float angle = std::atan2(x - n * 0.45f, y + n * 0.6f);
        // The angle is taken from a point above the picture, at (230.4, -307.2), so lines of equal
        // angle spread out downwards. The product of two sines of different rate makes shafts of
        // uneven width and strength.
        float rays = 0.5f + 0.5f * std::sin(angle * 23.0f + 1.3f * std::sin(angle * 7.0f)) *
                                std::sin(angle * 11.0f + 0.7f);
        // Keeps just the stronger peaks, fades them out by v = 0.85 and caps their share at 0.22.
        rays = SmoothStep(0.55f, 1.0f, rays) * (1.0f - SmoothStep(0.0f, 0.85f, v)) * 0.22f;
        c = Mix(c, Color::Hex(0xCFF4FF), rays);
        return c;
    });
    // Drifting specks of marine snow.
    Random random(101);
    for (int i = 0; i < 140; ++i) {
        // The three values are drawn in this order, because declarators in one declaration are
        // evaluated left to right. As arguments of a single call their order would be unspecified,
        // and the picture could differ between compilers.
        float x = random.Range(0, n), y = random.Range(0, n), r = random.Range(0.6f, 1.8f);
        Disc(img, x, y, r, Solid(Color::Rgb(0.85f, 0.95f, 1.0f, random.Range(0.08f, 0.3f))));
    }
    return img;
}

// Seaweed sprites stand on the bottom edge of their square; hue and shape vary.
Image Kelp()
{
    const int n = 256;
    Image img(n, n);
    Random random(201);
    for (int s = 0; s < 4; ++s) {
        // Four stems stand 25.6 pixels apart, from 89.6 to 166.4, each moved by up to 8. y grows
        // downwards, so a stem starts at y = n and climbs by subtracting.
        float baseX = n * (0.35f + 0.1f * s) + random.Range(-8, 8);
        float height = random.Range(0.75f, 0.95f) * n;
        float phase = random.Range(0, 6.28f);
        float lean = random.Range(-0.25f, 0.25f);
        Color stem = Color::Hex(s % 2 ? 0x5E7A22 : 0x6E8A2A);
        Color tip = Color::Hex(0xB8C84A);
        float px = baseX, py = static_cast<float>(n);
        const int steps = 28;
        for (int i = 1; i <= steps; ++i) {
            float t = static_cast<float>(i) / steps;
            // Lean and sway are both multiplied by t, so the root stays at baseX and the movement
            // grows towards the tip.
            float x = baseX + lean * t * n * 0.3f + std::sin(t * 5.0f + phase) * 14.0f * t;
            float y = n - t * height;
            Color c = Mix(stem, tip, t);
            // The end radius is the start radius of the next step, since t there is larger by 1 /
            // steps. The short strokes therefore join into one smooth taper.
            Capsule(img, px, py, x, y, 5.0f - 2.5f * t, 5.0f - 2.5f * (t + 1.0f / steps), Solid(c));
            // Leaf blades, alternating sides.
            if (i % 3 == 0 && t > 0.15f) {
                // Leaves sit at i = 6, 9 and so on to 27, as i = 3 gives t = 0.107 and is too low.
                // i / 3 is even at 6, so the first goes left, the next right. Their length shrinks
                // from about 25 pixels to about 4 near the top.
                float side = (i / 3) % 2 ? 1.0f : -1.0f;
                float len = 28.0f * (1.1f - t);
                float lx = x + side * len, ly = y - len * 0.6f;
                // A blade is two strokes that meet at a raised midpoint: the first widens from 2
                // to 7, the second narrows from 7 to 1. Both must use the same midpoint and radius
                // there.
                Capsule(img, x, y, (x + lx) * 0.5f + side * 3, (y + ly) * 0.5f - 4, 2.0f, 7.0f, Solid(Mix(c, tip, 0.3f)));
                Capsule(img, (x + lx) * 0.5f + side * 3, (y + ly) * 0.5f - 4, lx, ly, 7.0f, 1.0f, Solid(Mix(c, tip, 0.4f)));
            }
            px = x;
            py = y;
        }
        // Gas bladders at the blade bases.
        Disc(img, px, py + 6, 4.5f, RadialGradient(px - 1, py + 5, 5, Color::Hex(0xE0E070), Color::Hex(0x8A9A30)));
    }
    return img;
}

Image SeaGrass()
{
    const int n = 256;
    Image img(n, n);
    Random random(301);
    for (int b = 0; b < 22; ++b) {
        float baseX = n * 0.5f + random.Range(-50, 50);
        float height = random.Range(0.4f, 0.85f) * n;
        float bend = random.Range(-60, 60);
        float width = random.Range(2.5f, 4.5f);
        Color c0 = Color::Hex(random.Float() < 0.5f ? 0x2E8A3A : 0x3DA048);
        Color c1 = Color::Hex(0xA6E070);
        float px = baseX, py = static_cast<float>(n);
        const int steps = 16;
        for (int i = 1; i <= steps; ++i) {
            float t = static_cast<float>(i) / steps;
            // Squaring t lets a blade leave the ground upright and curve more as it rises: with a
            // bend of 60 it is 15 pixels over at half height and 60 at the tip.
            float x = baseX + bend * t * t;
            float y = n - height * t;
            // Each stroke begins at the width where the last one ended, from full width at the
            // root down to a fifth at the tip.
            Capsule(img, px, py, x, y, width * (1.0f - 0.8f * (t - 1.0f / steps)), width * (1.0f - 0.8f * t),
                    Solid(Mix(c0, c1, t * 0.8f)));
            px = x;
            py = y;
        }
    }
    return img;
}

// Draws one segment and calls itself for the forks at its end. Angle 0 points up and positive
// angles lean right. Depth falls by one per level and 0 ends the recursion, so the first call must
// pass 0 or more. Children start at 0.75 of the width, which is also this segment's end radius, so
// the joints are flush.
void CoralBranch(Image& img, Random& random, float x, float y, float angle, float length, float width, int depth)
{
    float ex = x + std::sin(angle) * length;
    float ey = y - std::cos(angle) * length;
    Color c0 = Color::Hex(0xF06E5A), c1 = Color::Hex(0xFFB49A);
    Capsule(img, x, y, ex, ey, width, width * 0.75f, LinearGradient(x, y, c0, ex, ey, c1));
    if (depth == 0) {
        Disc(img, ex, ey, width * 0.9f, Solid(Color::Hex(0xFFD0B8)));
        return;
    }
    // The lower levels split in two to keep the trunk open; from depth 2 on a third fork is
    // possible.
    int branches = depth > 2 ? 2 : random.Int(2, 3);
    for (int i = 0; i < branches; ++i) {
        // Forks alternate sides, starting left, so two of them always part; a third goes left
        // again.
        float spread = random.Range(0.25f, 0.6f) * (i % 2 ? 1.0f : -1.0f);
        CoralBranch(img, random, ex, ey, angle + spread, length * random.Range(0.65f, 0.85f), width * 0.75f, depth - 1);
    }
}

Image Coral()
{
    const int n = 256;
    Image img(n, n);
    Random random(401);
    Image shadow = SoftLayer(n, n, [&](Image& layer) {
        // The shadow needs its own generator with the same seed as the one for the coral itself.
        // Both then draw the same numbers and grow the same tree; sharing one generator would give
        // the shadow a different shape.
        Random r2(401);
        CoralBranch(layer, r2, n * 0.5f, n - 2.0f, 0.0f, 58, 11, 4);
    }, 3);
    shadow.Tint(Solid(Color::Rgb(0.2f, 0.05f, 0.05f)));
    img.Composite(shadow, 3, 2);
    CoralBranch(img, random, n * 0.5f, n - 2.0f, 0.0f, 58, 11, 4);
    // Small polyps dotted along the branches.
    Random dots(402);
    for (int i = 0; i < 90; ++i) {
        int x = dots.Int(0, n - 1), y = dots.Int(0, n - 1);
        // Keeps a dot only where the picture is already nearly opaque, so none float beside the
        // branches. The position is drawn before the test, so 90 is the number of tries, not of
        // dots.
        if (img.At(x, y).a > 0.9f)
            Disc(img, x + 0.5f, y + 0.5f, 1.6f, Solid(Color::Rgb(1.0f, 0.9f, 0.8f, 0.8f)));
    }
    return img;
}

Image RedAlgae()
{
    const int n = 256;
    Image img(n, n);
    Random random(501);
    for (int f = 0; f < 7; ++f) {
        float angle = random.Range(-0.6f, 0.6f);
        float len = random.Range(0.45f, 0.75f) * n;
        float bx = n * 0.5f + random.Range(-20, 20), by = n - 2.0f;
        // (mx, my) is halfway along the frond: the bare stalk runs from the base to it, the leaf
        // from there to (tx, ty).
        float mx = bx + std::sin(angle) * len * 0.5f, my = by - std::cos(angle) * len * 0.5f;
        float tx = bx + std::sin(angle) * len, ty = by - std::cos(angle) * len;
        Color c0 = Color::Hex(0x8A1E40), c1 = Color::Hex(0xE0507A);
        Capsule(img, bx, by, mx, my, 3, 2, Solid(c0));
        // A broad frond: a leaf shape widening then narrowing.
        const int steps = 14;
        for (int i = 0; i < steps; ++i) {
            float t0 = static_cast<float>(i) / steps, t1 = static_cast<float>(i + 1) / steps;
            // Half a sine wave gives the leaf its outline, 0 at both ends and widest in the
            // middle. At t = 0.5 that is 20, drawn with radius 16; the floor of 1.5 below keeps
            // the ends at a radius of 1.2 instead of vanishing.
            float w0 = 20.0f * std::sin(kPi * t0), w1 = 20.0f * std::sin(kPi * t1);
            float x0 = mx + (tx - mx) * t0, y0 = my + (ty - my) * t0;
            float x1 = mx + (tx - mx) * t1, y1 = my + (ty - my) * t1;
            Capsule(img, x0, y0, x1, y1, std::max(w0, 1.5f) * 0.8f, std::max(w1, 1.5f) * 0.8f,
                    Solid(Mix(c0, c1, 0.3f + 0.6f * t0)));
        }
        // The midrib comes after the leaf strokes, which would otherwise cover it.
        Capsule(img, mx, my, tx, ty, 1.4f, 0.6f, Solid(Color::Hex(0x6A1030)));
    }
    return img;
}

Image Rock()
{
    const int n = 256;
    Image img(n, n);
    float cx = n * 0.5f, cy = n * 0.88f;
    auto rock = [&](float x, float y) {
        float a = std::atan2(y - cy, x - cx);
        // Samples the noise along a circle instead of by the angle itself. The angle jumps from pi
        // to -pi at the left side, while its sine and cosine don't, so the outline closes without
        // a notch.
        float bump = 1.0f + 0.12f * Noise(std::cos(a) * 2 + 3, std::sin(a) * 2 + 3, 601u);
        float d = DistEllipse(x, y, cx, cy, 100.0f * bump, 62.0f * bump);
        // The larger of two distances is the overlap of two shapes. Here it cuts the boulder flat
        // near the bottom edge, since the ellipse's centre is at y = 225 and it would reach about
        // 62 further.
        return std::max(d, y - (n - 1.0f));
    };
    float b[4] = {0, 0, static_cast<float>(n), static_cast<float>(n)};
    img.FillShape(rock, [&](float x, float y) {
        // Lighter towards the top and the left. Straight above the centre at y = cy - 62 it
        // reaches 1.0; at cy it is 0.55.
        float shade = Clamp01(0.55f + 0.45f * ((cy - y) / 62.0f) - 0.2f * ((x - cx) / 100.0f));
        float speck = Fbm(x * 0.08f, y * 0.08f, 4, 602u);
        Color c = Mix(Color::Hex(0x4A4440), Color::Hex(0xA89C8C), Clamp01(shade + speck * 0.5f));
        // Moss on the top.
        float moss = SmoothStep(0.55f, 0.85f, shade + speck * 0.4f);
        return Mix(c, Color::Hex(0x5E8C3A), moss * 0.45f);
    }, 1.0f, b);
    // An anemone on top and a starfish on the side.
    for (int i = 0; i < 14; ++i) {
        // Subtracting 6.5 centres the 14 arms on straight up, spreading them 0.91 radians to each
        // side.
        float a = -kPi * 0.5f + (i - 6.5f) * 0.14f;
        float x0 = n * 0.42f, y0 = cy - 56.0f;
        Capsule(img, x0, y0, x0 + std::cos(a) * 30, y0 + std::sin(a) * 30, 3.2f, 1.8f,
                LinearGradient(x0, y0, Color::Hex(0xE048A0), x0, y0 - 30, Color::Hex(0xFFB0E0)));
    }
    // Drawn after the arms to hide the point where they meet.
    Disc(img, n * 0.42f, cy - 55.0f, 7, Solid(Color::Hex(0xB02870)));
    std::vector<float> star;
    float sx = n * 0.66f, sy = cy - 10.0f;
    for (int i = 0; i < 10; ++i) {
        float a = -kPi * 0.5f + i * kPi / 5;
        // Ten corners alternate between radius 16 and 6, starting with a long one pointing up,
        // which makes five arms.
        float r = i % 2 ? 6.0f : 16.0f;
        star.push_back(sx + std::cos(a) * r);
        star.push_back(sy + std::sin(a) * r);
    }
    Polygon(img, star, RadialGradient(sx, sy, 16, Color::Hex(0xFFB040), Color::Hex(0xE06010)));
    return img;
}

// ---- HUD ----

Image MeterTexture(bool bubbles)
{
    const int w = 256, h = 32;
    Image img(w, h);
    img.Fill([&](float x, float y) {
        float v = y / h;
        // Brightness falls from 1.0 to 0.7, then drops at once to 0.6 at v = 0.45 before rising to
        // 0.85. That jump is the hard edge that reads as gloss.
        float gloss = v < 0.45f ? 1.0f - 0.3f * (v / 0.45f) : 0.6f + 0.25f * SmoothStep(0.45f, 1.0f, v);
        float stripe = bubbles ? 0.0f : SmoothStep(0.3f, 0.6f, std::sin((x + y) * 2.0f * kPi / 24.0f)) * 0.18f;
        float k = Clamp01(gloss - stripe);
        Color c = Color::Rgb(k, k, k, 0.95f);
        return c;
    });
    if (bubbles) {
        Random random(701);
        for (int i = 0; i < 26; ++i) {
            float x = random.Range(4, w - 4), y = random.Range(6, h - 6), r = random.Range(2.5f, 6.0f);
            Ring(img, x, y, r, 1.4f, Solid(Color::Rgb(1, 1, 1, 0.9f)));
            Disc(img, x - r * 0.35f, y - r * 0.35f, r * 0.25f, Solid(Color::Rgb(1, 1, 1, 0.9f)));
        }
    }
    // Rim: a darker line along the top and bottom edges.
    for (int x = 0; x < w; ++x) {
        // Written straight into the pixels after everything else, replacing any bubble that
        // reaches the edge rows.
        img.At(x, 0) = Color::Rgb(0.35f, 0.35f, 0.35f, 1.0f);
        img.At(x, h - 1) = Color::Rgb(0.3f, 0.3f, 0.3f, 1.0f);
    }
    return img;
}

Image Marker(bool edible)
{
    const int n = 128;
    Image img(n, n);
    Color main = edible ? Color::Hex(0x3CE05A) : Color::Hex(0xF23A30);
    Color deep = edible ? Color::Hex(0x0E8A2A) : Color::Hex(0x9A1010);
    Image glow = SoftLayer(n, n, [&](Image& l) { Ring(l, 64, 64, 46, 14, Solid(main)); }, 6);
    img.Composite(glow, 0, 0);
    Ring(img, 64, 64, 46, 10, RadialGradient(50, 40, 80, main, deep));
    Ring(img, 64, 64, 46, 2, Solid(Color::Rgb(1, 1, 1, 0.5f)));
    Paint white = Solid(Color::Rgb(1, 1, 1, 0.95f));
    Paint outline = Solid(deep);
    if (edible) {
        // Both outline strokes come before both white ones. Drawn stroke by stroke, the second
        // outline would cut a dark band across the first white stroke at the joint. Radii of 10
        // and 6.5 leave a border of 3.5 pixels.
        Capsule(img, 42, 66, 58, 82, 10, 10, outline);
        Capsule(img, 58, 82, 88, 46, 10, 10, outline);
        Capsule(img, 42, 66, 58, 82, 6.5f, 6.5f, white);
        Capsule(img, 58, 82, 88, 46, 6.5f, 6.5f, white);
    } else {
        Capsule(img, 46, 46, 82, 82, 10, 10, outline);
        Capsule(img, 82, 46, 46, 82, 10, 10, outline);
        Capsule(img, 46, 46, 82, 82, 6.5f, 6.5f, white);
        Capsule(img, 82, 46, 46, 82, 6.5f, 6.5f, white);
    }
    return img;
}

Image Arrow(bool green)
{
    const int n = 128;
    Image img(n, n);
    std::vector<float> shape = {14, 46, 66, 46, 66, 18, 116, 64, 66, 110, 66, 82, 14, 82};
    Color light = green ? Color::Hex(0x8CFF7A) : Color::Hex(0xFF8A7A);
    Color deep = green ? Color::Hex(0x139A2A) : Color::Hex(0xB01616);
    Image glow = SoftLayer(n, n, [&](Image& l) { Polygon(l, shape, Solid(Color::Rgb(0, 0, 0, 0.7f))); }, 4);
    img.Composite(glow, 3, 4);
    Image outline(n, n);
    Polygon(outline, shape, Solid(Color::Hex(0x10141C)));
    img.Composite(outline.Blurred(1), 0, 0);
    // Adding to a signed distance shrinks the shape, so 3 leaves a dark rim of 3 pixels from the
    // layer below. The gloss after it is inset by 7 and limited to y below 62 by the max.
    img.FillShape([&](float x, float y) { return DistPolygon(x, y, shape) + 3.0f; },
                  LinearGradient(0, 20, light, 0, 108, deep));
    // Gloss on the upper half.
    img.FillShape([&](float x, float y) { return std::max(DistPolygon(x, y, shape) + 7.0f, y - 62.0f); },
                  Solid(Color::Rgb(1, 1, 1, 0.28f)));
    return img;
}

Image Indicator()
{
    const int w = 256, h = 128;
    Image img(w, h);
    auto ring = [&](float x, float y) { return std::fabs(DistEllipse(x, y, 128, 64, 112, 52)); };
    img.Fill([&](float x, float y) {
        float d = ring(x, y);
        float core = 1.0f - SmoothStep(1.5f, 4.0f, d);
        // A wide, faint halo around the sharp core: 0.7 on the line itself and about 0.13 at 10
        // pixels away. The colour follows the core alone, so the halo stays orange.
        float glow = std::exp(-d * d / 60.0f) * 0.7f;
        float a = Clamp01(core + glow);
        Color c = Mix(Color::Hex(0xFFB020), Color::Hex(0xFFFFE0), core);
        return c.WithAlpha(a);
    });
    return img;
}

Image Bubble()
{
    const int n = 128;
    Image img(n, n);
    img.Fill([&](float x, float y) {
        float r = std::hypot(x - 64, y - 64) / 58.0f;
        // Leaves early outside the bubble, because the base opacity of 0.12 further down would
        // otherwise tint the corners of the square.
        if (r > 1.04f)
            return Color();
        // Rises from r = 0.7 to a peak at 0.97, about 56 pixels out, and falls to 0 by 1.03, so
        // the bubble is clear inside with a bright edge.
        float rim = SmoothStep(0.7f, 0.97f, r) * (1.0f - SmoothStep(0.97f, 1.03f, r));
        float a = 0.12f + 0.75f * rim;
        Color c = Mix(Color::Hex(0xB8ECFF), Color::Hex(0xFFFFFF), rim);
        return c.WithAlpha(a);
    });
    Image spot(n, n);
    float b[4] = {0, 0, static_cast<float>(n), static_cast<float>(n)};
    spot.FillShape([](float x, float y) { return DistEllipse(x, y, 44, 40, 14, 9); }, Solid(Color::Rgb(1, 1, 1, 0.95f)),
                   1.0f, b);
    spot.FillShape([](float x, float y) { return DistCircle(x, y, 86, 90, 5); }, Solid(Color::Rgb(1, 1, 1, 0.6f)), 1.0f,
                   b);
    img.Composite(spot.Blurred(1), 0, 0);
    return img;
}

// ---- Words ----

TextStyle Comic(uint32_t top, uint32_t bottom, uint32_t outline, float outlineWidth)
{
    // Fields not set here keep the TextStyle defaults, so there is no glow radius. Callers adjust
    // the returned copy, as Flash does with shadow and glow.
    TextStyle s;
    s.top = Color::Hex(top);
    s.bottom = Color::Hex(bottom);
    s.outline = Color::Hex(outline);
    s.outlineWidth = outlineWidth;
    s.shadow = Color::Rgb(0, 0, 0, 0.55f);
    s.shadowDx = 4;
    s.shadowDy = 6;
    s.shadowBlur = 3;
    s.slant = 0.18f;
    return s;
}

// Returns points * 2 corners as x, y pairs for Polygon, outer and inner in turn, over exactly one
// full circle: 11 points give 22 corners and 44 numbers. The random factor makes the spikes
// uneven, and 0.8 flattens the star vertically.
std::vector<float> Starburst(float cx, float cy, float inner, float outer, int points, uint64_t seed)
{
    Random random(seed);
    std::vector<float> xy;
    for (int i = 0; i < points * 2; ++i) {
        float a = i * kPi / points;
        float r = i % 2 ? inner * random.Range(0.9f, 1.05f) : outer * random.Range(0.85f, 1.05f);
        xy.push_back(cx + std::cos(a) * r);
        xy.push_back(cy + std::sin(a) * r * 0.8f);
    }
    return xy;
}

Image BiteWord(const char* word, uint32_t burst, uint32_t top, uint32_t bottom, uint64_t seed)
{
    const int n = 256;
    Image img(n, n);
    std::vector<float> star = Starburst(128, 128, 78, 120, 11, seed);
    Image shadow = SoftLayer(n, n, [&](Image& l) { Polygon(l, star, Solid(Color::Rgb(0, 0, 0, 0.5f))); }, 4);
    img.Composite(shadow, 4, 6);
    Polygon(img, star, Solid(Color::Hex(0x1A1420)));
    // Insetting by 5 lets the dark star beneath show as an outline. The word follows, so it lies
    // over the burst, narrowed if it is wider than 200.
    img.FillShape([&](float x, float y) { return DistPolygon(x, y, star) + 5.0f; },
                  RadialGradient(118, 110, 120, Color::Hex(0xFFFFFF), Color::Hex(burst)));
    DrawText(img, word, 128, 130, 76, Comic(top, bottom, 0x1A1420, 6), 200);
    return img;
}

Image Flash(const std::vector<std::string>& lines, uint32_t top, uint32_t bottom, uint32_t rays, uint64_t seed)
{
    const int n = 512;
    Image img(n, n);
    Random random(seed);
    // Rays from the centre, fading outwards.
    img.Fill([&](float x, float y) {
        float a = std::atan2(y - 256, x - 256);
        float r = std::hypot(x - 256, y - 256) / 256.0f;
        // sin(14a) gives 14 rays. The count must be whole, or the pattern breaks where the angle
        // jumps from pi to -pi.
        float ray = SmoothStep(0.2f, 0.8f, std::sin(a * 14.0f)) * (1.0f - SmoothStep(0.3f, 1.0f, r));
        float core = std::exp(-r * r * 6.0f) * 0.6f;
        return Color::Hex(rays).WithAlpha(Clamp01(ray * 0.55f + core));
    });
    TextStyle s = Comic(top, bottom, 0xFFFFFF, 7);
    s.shadow = Color::Rgb(0.05f, 0.02f, 0.1f, 0.8f);
    s.glow = Color::Hex(0xFFFFFF).WithAlpha(0.6f);
    s.glowRadius = 6;
    float em = lines.size() > 1 ? 110.0f : 120.0f;
    // Lines are 1.1 em apart, so the first moves up by half of that for each further line. Two
    // lines at em 110 are centred on y = 195.5 and 316.5, which lie evenly around 256.
    float y0 = 256 - (lines.size() - 1) * em * 0.55f;
    for (size_t i = 0; i < lines.size(); ++i)
        DrawText(img, lines[i], 256, y0 + i * em * 1.1f, em, s, 470);
    return img;
}

Image GameOver()
{
    Image img(512, 128);
    TextStyle s = Comic(0xFF6A50, 0xA80E12, 0xFFF0E0, 5);
    // Comic's slant is undone here; its shadow offset and blur remain.
    s.slant = 0.0f;
    s.glow = Color::Rgb(0.1f, 0, 0, 0.7f);
    s.glowRadius = 5;
    DrawText(img, "GAME OVER", 256, 64, 84, s, 490);
    return img;
}

// ---- Buttons ----

Image Button(const std::string& word, bool hover, int designW, int designH, int outW, int outH)
{
    Image img(designW, designH);
    float w = static_cast<float>(designW), h = static_cast<float>(designH);
    // Radius 0.42 h and pad 0.08 h add up to half the height, so the corner radius equals half the
    // pill's height and the ends are full half circles. Change one and the other has to follow.
    float radius = h * 0.42f;
    float pad = h * 0.08f;
    auto pill = [=](float x, float y) { return DistRoundBox(x, y, w * 0.5f, h * 0.5f, w * 0.5f - pad, h * 0.5f - pad, radius); };
    Color top = hover ? Color::Hex(0x58D8FF) : Color::Hex(0x2A86C0);
    Color bottom = hover ? Color::Hex(0x1478C8) : Color::Hex(0x0C3A6A);
    Image shadow(designW, designH);
    shadow.FillShape(pill, Solid(Color::Rgb(0, 0, 0, 0.5f)));
    // The sizes are cut to whole pixels: a design height of 128 gives a blur of 5 and an offset of
    // 6.
    img.Composite(shadow.Blurred(static_cast<int>(h * 0.04f)), 0, static_cast<int>(h * 0.05f));
    // The glow is laid over the shadow but under the pill, so it shows only where it spills past
    // the edge.
    if (hover) {
        Image glow(designW, designH);
        glow.FillShape(pill, Solid(Color::Hex(0xA0F0FF).WithAlpha(0.8f)));
        img.Composite(glow.Blurred(static_cast<int>(h * 0.05f)), 0, 0);
    }
    img.FillShape(pill, Solid(Color::Hex(hover ? 0xE8FCFF : 0x8CC8E8)));
    // The first pill stays visible as a light rim, 0.04 h wide, around this inset face.
    img.FillShape([&](float x, float y) { return pill(x, y) + h * 0.04f; }, LinearGradient(0, pad, top, 0, h - pad, bottom));
    // Gloss across the upper half.
    img.FillShape([&](float x, float y) { return std::max(pill(x, y) + h * 0.07f, y - h * 0.48f); },
                  LinearGradient(0, pad, Color::Rgb(1, 1, 1, 0.45f), 0, h * 0.48f, Color::Rgb(1, 1, 1, 0.08f)));
    TextStyle s;
    s.top = hover ? Color::Hex(0xFFFFC0) : Color::Hex(0xFFFFFF);
    s.bottom = hover ? Color::Hex(0xFFD040) : Color::Hex(0xD8ECF8);
    s.outline = Color::Hex(0x082038);
    s.outlineWidth = h * 0.05f;
    s.shadow = Color::Rgb(0, 0, 0, 0.45f);
    s.shadowDy = h * 0.03f;
    s.shadowBlur = 2;
    // The width limit leaves out both round ends: 512 x 128 allows the word about 404 pixels.
    DrawText(img, word, w * 0.5f, h * 0.5f, h * 0.5f, s, w - 2 * radius);
    // Drawn large, then scaled down. When the two shapes differ in proportion, as with 800 x 120
    // to 512 x 64, the picture is squeezed and looks right only when drawn at the design's
    // proportions.
    return img.Resized(outW, outH);
}

// ---- Screens ----

Image Title()
{
    // Laid out on the 1280 x 1024 screen it covers, then squeezed into a square texture.
    const int w = 1280, h = 1024;
    Image img(w, h);
    // Darker water behind the lower half, where the instructions and the lists are.
    img.Fill([&](float, float y) {
        // Opacity is 0 down to y = 560, 0.25 at 792 and 0.5 at the bottom, so the upper part stays
        // clear.
        float k = SmoothStep(560.0f, 1024.0f, y);
        return Color::Hex(0x021428).WithAlpha(0.5f * k);
    });
    // A shark fin cutting through a wave line behind the name.
    std::vector<float> fin = {1090, 262, 1165, 112, 1195, 120, 1222, 262};
    Image finShadow(w, h);
    Polygon(finShadow, fin, Solid(Color::Rgb(0, 0, 0, 0.4f)));
    img.Composite(finShadow.Blurred(6), 10, 12);
    // Fin, waves and name are drawn in that order: the wave lines cross the fin's base at y = 262
    // and the name covers both.
    img.FillShape([&](float x, float y) { return DistPolygon(x, y, fin); },
                  LinearGradient(900, 60, Color::Hex(0x8CA8C0), 980, 250, Color::Hex(0x3A5670)));
    for (int i = 0; i < 3; ++i) {
        float y0 = 248.0f + i * 16.0f;
        img.FillShape([&](float x, float y) {
            float wave = y0 + 7.0f * std::sin(x * 0.045f + i * 1.7f);
            // Each line is thinner and fainter than the one above it: half widths of 3.5, 2.5 and
            // 1.5 at opacities 0.7, 0.5 and 0.3.
            return std::fabs(y - wave) - (3.5f - i);
        }, Solid(Color::Hex(0xDDF6FF).WithAlpha(0.7f - i * 0.2f)), 1.0f);
    }
    TextStyle s;
    s.top = Color::Hex(0xFFF27A);
    s.bottom = Color::Hex(0xFF7A1A);
    s.outline = Color::Hex(0x0A2A5A);
    s.outlineWidth = 14;
    s.shadow = Color::Rgb(0, 0.02f, 0.08f, 0.7f);
    s.shadowDx = 10;
    s.shadowDy = 14;
    s.shadowBlur = 6;
    s.glow = Color::Hex(0x9FE8FF).WithAlpha(0.55f);
    s.glowRadius = 10;
    s.slant = 0.12f;
    DrawText(img, "Chompa", 640, 170, 230, s, 1100);
    TextStyle sub;
    sub.top = Color::Hex(0xFFFFFF);
    sub.bottom = Color::Hex(0xBEEBFF);
    sub.outline = Color::Hex(0x0A2A5A);
    sub.outlineWidth = 5;
    sub.bold = true;
    DrawText(img, "Eat or be eaten!", 640, 330, 46, sub, 900);
    // Bubbles rising past the name.
    Random random(801);
    for (int i = 0; i < 26; ++i) {
        float x = random.Range(60, 1220), y = random.Range(30, 420), r = random.Range(4, 16);
        // Skips bubbles centred in the area of the name and the line under it. The numbers are
        // drawn first, so changing this area doesn't move the bubbles that remain.
        if (x > 300 && x < 1000 && y > 80 && y < 360)
            continue;
        Ring(img, x, y, r, std::max(1.5f, r * 0.18f), Solid(Color::Hex(0xE0F8FF).WithAlpha(0.7f)));
        Disc(img, x - r * 0.35f, y - r * 0.35f, r * 0.22f, Solid(Color::Rgb(1, 1, 1, 0.85f)));
    }
    return img.Resized(1024, 1024);
}

Image Console()
{
    const int w = 512, h = 256;
    Image img(w, h);
    img.Fill([&](float x, float y) {
        float v = y / h;
        Color c = Mix(Color::Hex(0x0C2446), Color::Hex(0x03101E), v);
        float wave = std::sin(x * 0.05f + std::sin(y * 0.03f) * 2.0f + y * 0.02f);
        c = Mix(c, Color::Hex(0x1A4A7A), 0.12f * SmoothStep(0.6f, 1.0f, wave));
        // A bright line beyond y = 252 with a dimmer band above it, from 248, marks the lower edge
        // of the console.
        if (y > h - 4)
            c = Mix(c, Color::Hex(0x5CD0FF), 0.9f);
        else if (y > h - 8)
            c = Mix(c, Color::Hex(0x2A7AB0), 0.5f);
        c.a = 1.0f;
        return c;
    });
    return img;
}

// The GUI skin: nine cells, u and v split at 0.33 and 0.66 (see the GUI's cell table).
Image GuiSkin()
{
    const int n = 256;
    Image img(n, n);
    // The splits fall at 84.48 and 168.96, so the last column and row are slightly larger. They
    // must agree with the cell table the GUI uses.
    const float edges[4] = {0.0f, 0.33f * n, 0.66f * n, static_cast<float>(n)};
    auto cell = [&](int col, int row, float& x0, float& y0, float& size) {
        // Two pixels stay free on each side so that filtering at a cell's edge doesn't pick up its
        // neighbour. The size is that of a square: 84.48 - 4 = 80.48 for the cells used here.
        x0 = edges[col] + 2.0f;
        y0 = edges[row] + 2.0f;
        size = std::min(edges[col + 1] - edges[col], edges[row + 1] - edges[row]) - 4.0f;
    };
    // Each call of cell() overwrites these, and the shape lambdas read them by reference, so
    // finish drawing one cell before asking for the next.
    float x0, y0, s;
    Color frame = Color::Hex(0x0A2A4A);
    Color face = Color::Hex(0xF4FAFF);
    Color faceDeep = Color::Hex(0xB8D4EA);
    Color mark = Color::Hex(0x1EC85A);
    // `on` is also the column: unmarked buttons and boxes go in column 0, marked ones in column 1.
    for (int on = 0; on < 2; ++on) {
        // Radio buttons, top row.
        cell(on, 0, x0, y0, s);
        float cx = x0 + s * 0.5f, cy = y0 + s * 0.5f;
        Disc(img, cx, cy, s * 0.42f, Solid(frame));
        Disc(img, cx, cy, s * 0.36f, LinearGradient(0, cy - s * 0.36f, face, 0, cy + s * 0.36f, faceDeep));
        if (on) {
            Disc(img, cx, cy, s * 0.2f, RadialGradient(cx - 4, cy - 4, s * 0.25f, Color::Hex(0x8CFFA8), mark));
        }
        // Check boxes, middle row.
        cell(on, 1, x0, y0, s);
        cx = x0 + s * 0.5f;
        cy = y0 + s * 0.5f;
        img.FillShape([&](float x, float y) { return DistRoundBox(x, y, cx, cy, s * 0.42f, s * 0.42f, s * 0.12f); },
                      Solid(frame));
        img.FillShape([&](float x, float y) { return DistRoundBox(x, y, cx, cy, s * 0.36f, s * 0.36f, s * 0.08f); },
                      LinearGradient(0, cy - s * 0.36f, face, 0, cy + s * 0.36f, faceDeep));
        if (on) {
            Capsule(img, cx - s * 0.22f, cy, cx - s * 0.05f, cy + s * 0.2f, s * 0.07f, s * 0.07f, Solid(mark));
            Capsule(img, cx - s * 0.05f, cy + s * 0.2f, cx + s * 0.26f, cy - s * 0.22f, s * 0.07f, s * 0.07f, Solid(mark));
        }
    }
    // Edit box cell: plain white (the edit box is drawn untextured).
    cell(2, 0, x0, y0, s);
    img.FillShape([&](float x, float y) { return DistRoundBox(x, y, x0 + s * 0.5f, y0 + s * 0.5f, s * 0.5f, s * 0.5f, 4); },
                  Solid(Color::Rgb(1, 1, 1)));
    // Cursor: an arrow with its tip at the cell's upper-left corner, the hot spot.
    cell(2, 1, x0, y0, s);
    // The arrow is laid out for a cell of 92 and scaled to the real size, here by about 0.87. Its
    // first point is the tip, which lands 3 pixels in from the cell's margin; the outline inset
    // scales with it.
    float k = s / 92.0f;
    std::vector<float> arrow = {0, 0, 0, 62, 15, 48, 26, 72, 37, 67, 26, 44, 46, 44};
    for (size_t i = 0; i < arrow.size(); i += 2) {
        arrow[i] = x0 + 3 + arrow[i] * k;
        arrow[i + 1] = y0 + 3 + arrow[i + 1] * k;
    }
    Image cursorShadow(n, n);
    Polygon(cursorShadow, arrow, Solid(Color::Rgb(0, 0, 0, 0.5f)));
    img.Composite(cursorShadow.Blurred(2), 3, 3);
    Polygon(img, arrow, Solid(Color::Hex(0x081828)));
    img.FillShape([&](float x, float y) { return DistPolygon(x, y, arrow) + 3.0f * k; },
                  LinearGradient(x0, y0, Color::Hex(0xFFF7B0), x0 + s * 0.5f, y0 + s * 0.9f, Color::Hex(0xFFA020)));
    // Slider knob and bar, bottom row.
    cell(0, 2, x0, y0, s);
    float cx = x0 + s * 0.5f, cy = y0 + s * 0.5f;
    img.FillShape([&](float x, float y) { return DistRoundBox(x, y, cx, cy, s * 0.3f, s * 0.46f, s * 0.22f); },
                  Solid(frame));
    img.FillShape([&](float x, float y) { return DistRoundBox(x, y, cx, cy, s * 0.25f, s * 0.41f, s * 0.18f); },
                  LinearGradient(cx - s * 0.25f, 0, face, cx + s * 0.25f, 0, faceDeep));
    cell(1, 2, x0, y0, s);
    cy = y0 + s * 0.5f;
    // The bar takes its centre from x0, because cx still belongs to the knob's cell.
    img.FillShape([&](float x, float y) { return DistRoundBox(x, y, x0 + s * 0.5f, cy, s * 0.5f, s * 0.14f, s * 0.12f); },
                  Solid(frame));
    img.FillShape([&](float x, float y) { return DistRoundBox(x, y, x0 + s * 0.5f, cy, s * 0.48f, s * 0.09f, s * 0.08f); },
                  LinearGradient(0, cy - s * 0.09f, Color::Hex(0x2A6A9A), 0, cy + s * 0.09f, Color::Hex(0x6AB8E8)));
    return img;
}

Image Icon()
{
    const int n = 64;
    Image img(n, n);
    Disc(img, 32, 32, 30, Solid(Color::Hex(0x0A2A5A)));
    Disc(img, 32, 32, 27.5f, LinearGradient(0, 4, Color::Hex(0x5CC8F0), 0, 60, Color::Hex(0x0C4A8A)));
    // A little fish with its mouth open, facing left.
    float b[4] = {0, 0, 64, 64};
    img.FillShape([](float x, float y) { return DistEllipse(x, y, 30, 33, 17, 11); },
                  LinearGradient(0, 22, Color::Hex(0xFFE060), 0, 44, Color::Hex(0xFF8A10)), 1.0f, b);
    Polygon(img, {44, 33, 57, 22, 55, 33, 57, 44}, Solid(Color::Hex(0xFF9A20)));
    // The mouth isn't cut out but painted over the body in the disc's lower blue, so it must come
    // after the body and match that colour.
    Polygon(img, {12, 33, 20, 28, 20, 38}, Solid(Color::Hex(0x0C4A8A)));
    Disc(img, 22, 29, 3, Solid(Color::Hex(0xFFFFFF)));
    Disc(img, 21.5f, 29, 1.6f, Solid(Color::Hex(0x101010)));
    return img;
}

} // namespace

// The names are the output file names, so renaming one here has to go with a change wherever that
// texture is loaded.
void MakeTextures(AssetSink& sink)
{
    Emit(sink, "sand.tex", Sand(), false);
    Emit(sink, "plane.tex", WaterSurface(), true);
    Emit(sink, "back.tex", Background(), false);
    Emit(sink, "sw1.tex", Kelp(), true);
    Emit(sink, "sw2.tex", SeaGrass(), true);
    Emit(sink, "sw3.tex", Coral(), true);
    Emit(sink, "sw4.tex", RedAlgae(), true);
    Emit(sink, "sw5.tex", Rock(), true);

    Emit(sink, "frenzy.tex", MeterTexture(false), true);
    Emit(sink, "jellybonus.tex", MeterTexture(true), true);
    Emit(sink, "yes.tex", Marker(true), true);
    Emit(sink, "no.tex", Marker(false), true);
    Emit(sink, "arrowg.tex", Arrow(true), true);
    Emit(sink, "arrowr.tex", Arrow(false), true);
    Emit(sink, "indicator.tex", Indicator(), true);
    Emit(sink, "bubble.tex", Bubble(), true);

    Emit(sink, "gulp.tex", BiteWord("GULP!", 0x60D8FF, 0xFFFFFF, 0x2A8AE8, 901), true);
    Emit(sink, "crunch.tex", BiteWord("CRUNCH!", 0xFFD040, 0xFFF0A0, 0xF03A1A, 902), true);
    Emit(sink, "ff.tex", Flash({"FEEDING", "FRENZY!"}, 0xFFF070, 0xFF3A10, 0xFFD060, 903), true);
    Emit(sink, "levelup.tex", Flash({"LEVEL", "UP!"}, 0xFFFFFF, 0x30C0FF, 0x9FF0FF, 904), true);
    Emit(sink, "gameover.tex", GameOver(), true);
    Emit(sink, "title.tex", Title(), true);

    // The position in this list becomes the file number and the hover state the second one, both
    // from 1: btn1-1 is Play at rest, btn4-2 is Back under the pointer. Reordering the words
    // therefore changes which file holds which button.
    const char* words[4] = {"Play", "Options", "Quit", "Back"};
    for (int i = 0; i < 4; ++i)
        for (int hover = 0; hover < 2; ++hover)
            Emit(sink, "btn" + std::to_string(i + 1) + "-" + std::to_string(hover + 1) + ".tex",
                 Button(words[i], hover != 0, 512, 128, 256, 64), true);
    Emit(sink, "synch1.tex", Button("Upload Score", false, 800, 120, 512, 64), true);
    Emit(sink, "synch2.tex", Button("Upload Score", true, 800, 120, 512, 64), true);

    Emit(sink, "console.tex", Console(), false);
    Emit(sink, "gui.tex", GuiSkin(), true);
    Emit(sink, "icon.png", Icon(), true);
}

} // namespace AssetGen
