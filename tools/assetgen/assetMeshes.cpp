// The game's meshes: four species the player can be, the school fish and the jelly,
// each with a painted side-view skin. Head towards -x, y up, z across the body; each
// is fitted to the extents the game checks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chompa/ChompaMeshExtents.h"
#include "tools/assetgen/assetFiles.h"
#include "tools/assetgen/assetImage.h"
#include "tools/assetgen/assetMesh.h"
#include "tools/assetgen/assetNoise.h"

namespace AssetGen {

namespace {

const float kPi = 3.14159265358979f;

// A flat fin placed in space: the outline pair (a, b) lands at origin + u * a + v * b. The vectors
// need not have unit length, and the thickness is the total, split evenly about the plane.
struct FinShape {
    std::vector<float> outline;  // xy pairs (in the fin's plane)
    Vec3 origin{0, 0, 0};
    Vec3 u{1, 0, 0};
    Vec3 v{0, 1, 0};
    float thickness = 1.0f;
    bool mirrored = false;  // a pair, one each side (z and -z)
};

// BuildFish works out centre.z from the body's surface wherever centre.x lies within the body, so
// the z given in a design is only the starting value.
struct EyeShape {
    Vec3 centre;  // on the +z side; mirrored
    float radius;
};

// Packed colours for PaintSkin. The body blends from belly to back, fin covers everything off the
// body, and accent colours the markings of patterns 1 to 4.
struct Palette {
    uint32_t back, belly, fin, accent, eye;
};

// Everything BuildFish needs for one species, in design units of any size, since the mesh is
// fitted to extent afterwards. Body rings must run in increasing x, because ProfileAt and the eye
// placement search them span by span. The extent is only pointed to and must outlive the design,
// and skinFile serves both as the texture name in the mesh and as the name of the written image.
struct FishDesign {
    const MeshExtent* extent;
    const char* meshName;
    const char* skinFile;
    std::vector<LoftRing> body;  // control rings, head first
    float exponent = 2.0f;
    std::vector<FinShape> fins;
    EyeShape eye;
    std::vector<Vec3> bill;  // a tube ahead of the head (points, head end last)
    // One radius for each point of bill, in the same order.
    std::vector<float> billRadii;
    Palette palette;
    // Chooses the markings in PaintSkin and also shifts the seed of its grain.
    int pattern = 0;
};

// Smooth rings between the control rings (Catmull-Rom on every field).
std::vector<LoftRing> RefineRings(const std::vector<LoftRing>& c, int steps)
{
    // Each span between control rings gives steps rings, and the last control ring is added at the
    // end: ten control rings at five steps make 46.
    std::vector<LoftRing> out;
    int n = static_cast<int>(c.size());
    // Past either end the end ring is repeated, so the first and last spans have the four rings
    // the curve needs.
    auto at = [&](int i) { return c[std::min(std::max(i, 0), n - 1)]; };
    // The curve passes through the controls: t = 0 gives p1 and t = 1 gives p2. Halfway it is (-p0
    // + 9 * p1 + 9 * p2 - p3) / 16, so half heights 0, 3.5, 6.5, 9.5 give about 5.03.
    auto cr = [](float p0, float p1, float p2, float p3, float t) {
        return 0.5f * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                       (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    };
    for (int i = 0; i + 1 < n; ++i) {
        LoftRing a = at(i - 1), b = at(i), d = at(i + 1), e = at(i + 2);
        for (int s = 0; s < steps; ++s) {
            float t = static_cast<float>(s) / steps;
            LoftRing r{cr(a.x, b.x, d.x, e.x, t), cr(a.cy, b.cy, d.cy, e.cy, t), cr(a.hh, b.hh, d.hh, e.hh, t),
                       cr(a.hw, b.hw, d.hw, e.hw, t)};
            // A spline can swing below its controls, and a zero or negative size would collapse a
            // ring or turn it inside out. The very first ring is left alone because it is the
            // pointed tip.
            if (i > 0 || s > 0) {
                r.hh = std::max(r.hh, 0.05f);
                r.hw = std::max(r.hw, 0.05f);
            }
            out.push_back(r);
        }
    }
    // Copied as given, so the tail end keeps its exact place and its zero size.
    out.push_back(c.back());
    return out;
}

// Body profile at a design x: centre and half height (0 outside the body).
void ProfileAt(const std::vector<LoftRing>& rings, float x, float& cy, float& hh)
{
    cy = 0;
    hh = 0;
    // PaintSkin takes the zero half height as a sign that there is no body at this x.
    if (x < rings.front().x || x > rings.back().x)
        return;
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        const LoftRing& a = rings[i];
        const LoftRing& b = rings[i + 1];
        if (x >= a.x && x <= b.x) {
            // Two rings at the same x would divide by zero, so the first one's values are taken.
            float t = b.x > a.x ? (x - a.x) / (b.x - a.x) : 0.0f;
            cy = a.cy + (b.cy - a.cy) * t;
            hh = a.hh + (b.hh - a.hh) * t;
            return;
        }
    }
}

MeshMaterial MakeMaterial(const char* name, uint32_t rgb, float emissive, const char* texture = "")
{
    MeshMaterial m;
    m.name = name;
    m.diffuse = {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f};
    m.emissive = {m.diffuse[0] * emissive, m.diffuse[1] * emissive, m.diffuse[2] * emissive};
    m.specular = {0.3f, 0.3f, 0.3f};
    m.power = 12.0f;
    m.texture = texture;
    return m;
}

void AddEye(MeshBuilder& mesh, const EyeShape& eye, int white, int pupil, int shine)
{
    // Each eye is three ellipsoids stacked outward, and side turns the offsets so that both eyes
    // look away from the body. Measured from the eye's centre the white reaches 0.7 r, the pupil
    // 0.45 + 0.4 = 0.85 r and the shine 0.78 + 0.12 = 0.9 r, so each shows through the one
    // beneath. The shifts towards -x make the fish look ahead.
    for (float side : {1.0f, -1.0f}) {
        Vec3 c{eye.centre.x, eye.centre.y, eye.centre.z * side};
        float r = eye.radius;
        mesh.AddEllipsoid(c, {r, r, r * 0.7f}, 8, 12, white);
        mesh.AddEllipsoid({c.x - r * 0.15f, c.y, c.z + side * r * 0.45f}, {r * 0.6f, r * 0.6f, r * 0.4f}, 6, 10,
                          pupil);
        mesh.AddEllipsoid({c.x - r * 0.35f, c.y + r * 0.3f, c.z + side * r * 0.78f}, {r * 0.2f, r * 0.2f, r * 0.12f},
                          4, 6, shine);
    }
}

// The side-view skin: countershaded body with the species' markings, fins in their colour.
Image PaintSkin(const FishDesign& d, const std::vector<LoftRing>& rings, const MeshBuilder::Fit& fit)
{
    const int w = 256, h = 128;
    Image img(w, h);
    Color back = Color::Hex(d.palette.back);
    Color belly = Color::Hex(d.palette.belly);
    Color fin = Color::Hex(d.palette.fin);
    Color accent = Color::Hex(d.palette.accent);
    float ex = d.extent->x, ey = d.extent->y;
    // The body's own ends. The bill and the tail fin lie beyond them.
    float x0 = rings.front().x, x1 = rings.back().x;
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            // Sampled at the texel's centre. This and the two lines for x and y undo the mapping
            // BuildFish gives to SetTexCoords and then the fit, so the paint lands on the
            // geometry; a change to either mapping must be made in both. At u = 0.5 the design x
            // is fit.centre.x.
            float u = (px + 0.5f) / w;
            float v = (py + 0.5f) / h;
            // Texture point to design point through the fit.
            float x = (u - 0.5f) * ex / fit.scale.x + fit.centre.x;
            // Image rows run downward while y runs up, hence 0.5 - v.
            float y = (0.5f - v) * ey / fit.scale.y + fit.centre.y;
            float cy, hh;
            ProfileAt(rings, x, cy, hh);
            // Place along the body, 0 at the nose and 1 at the tail root, which all markings use.
            // On the shark, from -60 to 40, x = -40 is t = 0.2.
            float t = Clamp01((x - x0) / (x1 - x0));
            // The 24 to 12 frequencies match the 256 by 128 image, so the grain is equally coarse
            // both ways on the texture.
            float grain = Fbm(u * 24.0f, v * 12.0f, 3, 5u + d.pattern) * 0.06f;
            Color c;
            // The 5 per cent margin carries body paint slightly past the outline, so that the
            // silhouette does not pick up fin colour. The lower limit on hh also protects the
            // division below.
            if (hh > 0.1f && std::fabs(y - cy) <= hh * 1.05f) {
                float s = (y - cy) / hh;  // -1 belly .. 1 back
                // The border between belly and back waves gently along the body, between s = -0.25
                // and -0.05, and the blend reaches 0.18 to either side of it.
                float line = -0.15f + 0.1f * std::sin(t * 5.0f);
                float k = SmoothStep(line - 0.18f, line + 0.18f, s);
                c = Mix(belly, back, k);
                // Lit from above: the back a little brighter at the very top, the belly edge darker.
                float shade = 1.0f + 0.12f * SmoothStep(0.6f, 1.0f, s) - 0.25f * SmoothStep(-0.6f, -1.0f, s);
                // The cases change only the base colour; shade and grain are applied after the
                // switch, so the markings are lit like the skin around them.
                switch (d.pattern) {
                case 1:  // tuna: a golden band along the flank and yellow finlets near the tail
                    // Strongest at s = 0.05, gone 0.12 above or below it, and faded in behind the
                    // head between t = 0.15 and 0.3.
                    c = Mix(c, accent, 0.55f * (1.0f - SmoothStep(0.0f, 0.12f, std::fabs(s - 0.05f))) *
                                           SmoothStep(0.15f, 0.3f, t));
                    break;
                case 2:  // barracuda: dark slanted bars above, black spots towards the tail
                    if (s > 0.0f) {
                        // One bar every 2 / 22 = 0.09 of the body. The s term moves a bar towards
                        // the head as it rises, by 1.2 / 22 = 0.055 from mid-flank to back, which
                        // makes the slant.
                        float bar = std::sin((t * 22.0f + s * 1.2f) * kPi);
                        c = Mix(c, accent, 0.5f * SmoothStep(0.5f, 0.8f, bar) * SmoothStep(0.0f, 0.4f, s) *
                                               SmoothStep(0.12f, 0.25f, t));
                    }
                    // Both sines must be near their peaks, which leaves separate spots instead of
                    // lines. The s sine peaks near -0.52, 0.17 and 0.87, giving three rows.
                    if (t > 0.55f && std::sin(t * 90.0f) > 0.7f && std::sin(s * 9.0f) > 0.6f)
                        c = Mix(c, Color::Hex(0x101418), 0.7f);
                    break;
                case 3:  // swordfish: pale blue vertical stripes across the flank
                    // A stripe every 2 * pi / 48 = 0.13 of the body. The other factors fade the
                    // stripes out towards belly, back, head and tail.
                    c = Mix(c, accent, 0.6f * SmoothStep(0.6f, 0.9f, std::sin(t * 48.0f)) *
                                           SmoothStep(-0.5f, 0.2f, s) * SmoothStep(0.95f, 0.5f, s) *
                                           SmoothStep(0.1f, 0.2f, t) * SmoothStep(0.85f, 0.7f, t));
                    break;
                case 4:  // school fish: two bold bands edged in white
                {
                    // Distance to the nearer of the two band centres, so both bands are painted at
                    // once. White goes on first and reaches 0.075; the accent then covers the
                    // middle up to 0.055 and leaves the white as an edge.
                    float b1 = std::fabs(t - 0.32f), b2 = std::fabs(t - 0.62f);
                    float band = std::min(b1, b2);
                    c = Mix(c, Color::Rgb(1, 1, 1), 1.0f - SmoothStep(0.06f, 0.075f, band));
                    c = Mix(c, accent, 1.0f - SmoothStep(0.04f, 0.055f, band));
                    break;
                }
                default:  // shark: gill slits behind the head and a toothy smile
                {
                    for (int g = 0; g < 5; ++g) {
                        // Five slits from t = 0.2 to 0.3, leaning slightly back towards the top
                        // through the 0.03 * s term.
                        float gx = 0.2f + g * 0.025f;
                        float dist = std::fabs(t - gx - 0.03f * s);
                        if (s > -0.55f && s < 0.35f)
                            c = Mix(c, Color::Hex(0x2A3A48), 0.7f * (1.0f - SmoothStep(0.002f, 0.006f, dist)));
                    }
                    break;
                }
                }
                // A mouth line under the snout for the predators.
                if (d.pattern == 0 || d.pattern == 2) {
                    // The mouth ends here, at 0.16 or 0.12 of the body's length from the nose.
                    float mouthT = d.pattern == 0 ? 0.16f : 0.12f;
                    if (t < mouthT) {
                        // The line starts at s = -0.45 at the nose and drops to -0.6 at the corner
                        // of the mouth.
                        float curve = -0.45f - 0.15f * (t / mouthT) * (t / mouthT);
                        float dist = std::fabs(s - curve);
                        float line = 1.0f - SmoothStep(0.03f, 0.06f, dist);
                        c = Mix(c, Color::Hex(0x301018), line);
                        // A triangle wave that is 0 in the middle of each of the 160 cycles per
                        // body length and 1 at their ends. The teeth are deepest, 0.12 below the
                        // line, where it is 0, so the shark's mouth of 0.16 holds about 25. They
                        // are painted after the line and cover its lower half.
                        float tooth = std::fabs(std::fmod(t * 160.0f, 1.0f) - 0.5f) * 2.0f;
                        if (s < curve && s > curve - 0.12f * (1.0f - tooth))
                            c = Mix(c, Color::Hex(0xF8F8F0), 0.9f);
                    }
                }
                c = c.Scaled(shade + grain);
                // Makes the texel opaque whatever mixing and scaling did to alpha.
                c.a = 1.0f;
            } else {
                // Fins: their colour, darker towards the edges, with faint rays.
                float rays = 0.92f + 0.08f * std::sin(u * 160.0f + v * 40.0f);
                // Every texel off the body gets this paint, whether or not a fin covers it. The
                // bill ahead of the nose is coloured by it too. The rays vary the brightness
                // between 0.84 and 1.
                c = fin.Scaled(rays + grain);
                c.a = 1.0f;
                // The tuna's second dorsal, anal fin and finlets are yellow.
                if (d.pattern == 1 && x > -1.0f && x < 24.0f)
                    c = Mix(c, accent, 0.85f);
            }
            img.At(px, py) = c;
        }
    }
    return img;
}

// Builds one species and writes its mesh and skin. All geometry goes in before the fit, since the
// fit covers the outermost points of body, fins, bill and eyes together. Texture coordinates
// follow because they divide by the fitted extents, and ToX comes after them. PaintSkin still
// works in design units, which is why the refined rings and the returned Fit are kept until the
// end.
void BuildFish(AssetSink& sink, const FishDesign& d)
{
    MeshBuilder mesh;
    // White, so that the texture shows in its own colours. The eye materials have no texture and
    // carry their colour themselves.
    int body = mesh.AddMaterial(MakeMaterial("Skin", 0xFFFFFF, 0.92f, d.skinFile));
    int white = mesh.AddMaterial(MakeMaterial("EyeWhite", 0xF4F4F0, 0.9f));
    int pupil = mesh.AddMaterial(MakeMaterial("Pupil", 0x080810, 0.3f));
    int shine = mesh.AddMaterial(MakeMaterial("Shine", 0xFFFFFF, 1.0f));
    // The eye placement and PaintSkin use these same refined rings, so the eyes and the markings
    // follow the surface that is built.
    std::vector<LoftRing> rings = RefineRings(d.body, 5);
    mesh.AddLoft(rings, 20, d.exponent, body);
    for (const FinShape& f : d.fins) {
        mesh.AddFin(f.outline, f.origin, f.u, f.v, f.thickness, body);
        if (f.mirrored) {
            // Negating z in the origin and both plane vectors reflects the fin to the other side.
            // AddFin takes its normal from these vectors, so the reflected fin still ends up
            // facing outward.
            Vec3 o{f.origin.x, f.origin.y, -f.origin.z};
            Vec3 u{f.u.x, f.u.y, -f.u.z};
            Vec3 v{f.v.x, f.v.y, -f.v.z};
            mesh.AddFin(f.outline, o, u, v, f.thickness, body);
        }
    }
    if (!d.bill.empty())
        mesh.AddTube(d.bill, d.billRadii, 8, body);
    // Eyes sit in the skin: their centres a little under the body's surface.
    EyeShape eye = d.eye;
    // Finds the span that holds the eye and interpolates the body's size there. If no span does,
    // the design's own z stays.
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        if (eye.centre.x >= rings[i].x && eye.centre.x <= rings[i + 1].x) {
            float t = (eye.centre.x - rings[i].x) / (rings[i + 1].x - rings[i].x);
            float cy = rings[i].cy + (rings[i + 1].cy - rings[i].cy) * t;
            float hh = rings[i].hh + (rings[i + 1].hh - rings[i].hh) * t;
            float hw = rings[i].hw + (rings[i + 1].hw - rings[i].hw) * t;
            // Height of the eye as a fraction of the half height. An eye below the centre line
            // counts as level with it and gets the full half width.
            float k = Clamp01((eye.centre.y - cy) / hh);
            // Solves the loft's outline, (y / hh)^e + (z / hw)^e = 1, for z and sinks the eye by
            // 0.3 of its radius. With exponent 2, hw 8 and k 0.5 the surface is at 6.93, and an
            // eye of radius 2 sits at 6.33.
            eye.centre.z = hw * std::pow(1.0f - std::pow(k, d.exponent), 1.0f / d.exponent) - eye.radius * 0.3f;
        }
    AddEye(mesh, eye, white, pupil, shine);

    // Printed before the fit, while the mesh still has its design proportions; afterwards the box
    // would simply equal the target extents.
    if (getenv("VEY_ASSETGEN_DESIGN")) {
        Vec3 lo, hi;
        mesh.Bounds(lo, hi);
        printf("%s design extents %.2f %.2f %.2f\n", d.extent->file, hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    }
    MeshBuilder::Fit fit = mesh.FitToExtents(d.extent->x, d.extent->y, d.extent->z);
    float ex = d.extent->x, ey = d.extent->y;
    // A projection straight from the side: z is ignored, so both flanks show the same picture. The
    // head at -ex / 2 gets u = 0 and the top gets v = 0. Clamping absorbs rounding at the edges.
    mesh.SetTexCoords([&](const Vec3& p, int) {
        return std::array<float, 2>{Clamp01(p.x / ex + 0.5f), Clamp01(0.5f - p.y / ey)};
    });
    sink.Write(d.extent->file, mesh.ToX(d.meshName));
    sink.Write(d.skinFile, EncodeTga(PaintSkin(d, rings, fit)));
}

// The numbers are read as pairs, so their count must be even.
std::vector<float> Outline(std::initializer_list<float> xy)
{
    return std::vector<float>(xy);
}

// The nose is at x = -60, the body ends at 40 and the tail fin reaches 60, a design 120 units
// long.
FishDesign Shark()
{
    FishDesign d;
    d.extent = &kSpeciesMeshExtents[0];
    d.meshName = "Chompie";
    d.skinFile = "shark.tga";
    d.body = {{-60, -1, 0, 0},     {-58.5f, -1, 3.5f, 4}, {-55, -0.5f, 6.5f, 7}, {-46, 0, 9.5f, 9.5f},
              {-30, 0.5f, 12, 11}, {-12, 1, 12.5f, 11},   {8, 1.5f, 10, 8.5f},   {24, 2, 6, 5},
              {36, 2.5f, 3, 2.5f}, {40, 2.5f, 0, 0}};
    // Fin roots start inside the body so that no gap shows at the join. The pectoral outline point
    // (20, 13) lands at x = -30 + 20 = -10, y = -6 - 2 - 7.15 = -15.15 and z = 7.5 + 10.79 =
    // 18.29, so the fin points down and outward.
    d.fins = {
        {Outline({-14, 9, -4, 25, 0, 27, 2, 25, 8, 10}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.6f, false},  // dorsal
        {Outline({22, 5, 27, 10, 29, 9.5f, 28, 5}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, false},
        {Outline({20, -2, 24, -9, 26, -9, 27, -1}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, false},  // anal
        // Tail: the long upper lobe of a shark.
        {Outline({34, 3.5f, 42, 9, 52, 18, 59, 24, 60, 22.5f, 55, 12, 51, 2, 55, -7, 58, -12, 55, -12, 46, -5,
                  34, 0.5f}),
         {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.4f, false},
        // Pectoral fins, swept back and down, one each side.
        {Outline({0, 0, 7, 0, 20, 13, 16, 14.5f, 3, 5}), {-30, -6, 7.5f}, {1, -0.1f, 0}, {0, -0.55f, 0.83f}, 1.2f,
         true},
        {Outline({0, 0, 4, 0, 9, 6, 6, 6.5f}), {6, -7, 4}, {1, 0, 0}, {0, -0.6f, 0.8f}, 0.9f, true},
    };
    d.eye = {{-47.5f, 3.5f, 6.0f}, 2.3f};
    d.palette = {0x5D7D96, 0xF2F4F2, 0x4E6A80, 0x000000, 0x000000};
    // The default markings and the mouth line, which bring their own colours and do not read
    // accent.
    d.pattern = 0;
    return d;
}

// The body runs from -50 to 35 and the tail reaches 50, 100 units in all.
FishDesign Tuna()
{
    FishDesign d;
    d.extent = &kSpeciesMeshExtents[1];
    d.meshName = "Tuna";
    d.skinFile = "scales.tga";
    d.body = {{-50, -1, 0, 0},     {-49, -1, 4, 3.5f},  {-45, -0.5f, 8.5f, 7}, {-34, 0, 13.5f, 10.5f},
              {-18, 0, 16, 12},    {-2, 0, 15, 11},     {14, 0, 10, 7.5f},     {26, 0, 4.5f, 3.2f},
              {33, 0, 2, 1.6f},    {35, 0, 0, 0}};
    // PaintSkin colours fins yellow where x lies between -1 and 24, which takes in the second
    // dorsal, the anal fin and the finlets but not the first dorsal or the tail. Moving any of
    // these means checking that range. The upper outlines run clockwise and the lower ones
    // counter-clockwise, which AddFin evens out.
    d.fins = {
        {Outline({-22, 14, -16, 23, -12, 22, -6, 14}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.2f, false},
        {Outline({0, 13, 6, 25, 8, 25, 10, 11}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, false},   // second dorsal
        {Outline({0, -13, 6, -25, 8, -25, 10, -11}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, false},  // anal
        {Outline({14, 9.5f, 16, 12, 17.5f, 9}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.8f, false},  // finlets
        {Outline({19, 7.5f, 21, 10, 22.5f, 7}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.8f, false},
        {Outline({14, -9.5f, 16, -12, 17.5f, -9}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.8f, false},
        {Outline({19, -7.5f, 21, -10, 22.5f, -7}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.8f, false},
        // A crescent tail.
        {Outline({31, 1.5f, 38, 8, 47, 23, 50, 24, 45, 9, 42, 0, 45, -9, 50, -24, 47, -23, 38, -8, 31, -1.5f}),
         {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.2f, false},
        {Outline({0, 0, 5, 0, 17, 5, 15, 6.5f, 2, 4}), {-32, -3, 9}, {1, -0.15f, 0}, {0, -0.35f, 0.94f}, 1.0f, true},
    };
    d.eye = {{-41, 2.5f, 6.0f}, 2.8f};
    d.palette = {0x1E3D78, 0xDCE3EA, 0x23385E, 0xF2C230, 0};
    d.pattern = 1;
    return d;
}

// The longest body of the set: nose at -65, tail root at 44, and the forked tail out to 65.
FishDesign Barracuda()
{
    FishDesign d;
    d.extent = &kSpeciesMeshExtents[2];
    d.meshName = "Barracuda";
    d.skinFile = "cuda.tga";
    d.body = {{-65, -1.5f, 0, 0},  {-63, -1.5f, 2, 2.2f}, {-56, -1, 4.5f, 4},  {-44, 0, 7, 5.5f},
              {-24, 0, 8, 6.2f},   {0, 0, 7.5f, 5.8f},    {20, 0, 5.5f, 4.2f}, {34, 0, 3, 2.4f},
              {42, 0, 1.6f, 1.3f}, {44, 0, 0, 0}};
    // Slightly boxier than an ellipse: at 45 degrees the surface lies at 0.73 of the half width
    // instead of 0.71.
    d.exponent = 2.2f;
    d.fins = {
        {Outline({-16, 7, -12, 14, -9, 13.5f, -6, 7}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.8f, false},
        {Outline({16, 5, 20, 11, 22, 10.5f, 24, 4.5f}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.8f, false},
        {Outline({16, -5, 20, -11, 22, -10.5f, 24, -4.5f}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.8f, false},
        // Forked tail.
        {Outline({41, 1, 48, 6, 62, 14.5f, 65, 14.5f, 56, 3, 53, 0, 56, -3, 65, -14.5f, 62, -14.5f, 48, -6, 41, -1}),
         {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, false},
        {Outline({0, 0, 4, 0, 11, 4, 9, 5, 1, 3}), {-40, -3, 5}, {1, -0.1f, 0}, {0, -0.4f, 0.9f}, 0.8f, true},
        {Outline({0, 0, 3, 0, 8, 3, 6, 4}), {-8, -6.5f, 3}, {1, 0, 0}, {0, -0.6f, 0.8f}, 0.7f, true},
    };
    d.eye = {{-54, 1.6f, 3.7f}, 1.9f};
    d.palette = {0x4F6B73, 0xE6ECEE, 0x3D5058, 0x26343A, 0};
    d.pattern = 2;
    return d;
}

// The body starts at -42, but the bill begins at -102 and the tail reaches 70, so the fit spreads
// 172 design units over the length. PaintSkin still measures t from the body's nose, so the bill
// does not shift the stripes.
FishDesign Swordfish()
{
    FishDesign d;
    d.extent = &kSpeciesMeshExtents[3];
    d.meshName = "Marlin";
    d.skinFile = "marlin.tga";
    d.body = {{-42, 1, 0, 0},      {-41, 1, 3, 3},       {-36, 0.5f, 7, 6},   {-26, 0, 11, 8.5f},
              {-10, 0, 13, 9.5f},  {8, 0, 11.5f, 8.5f},  {24, 0, 7, 5},       {38, 0, 3, 2.2f},
              {46, 0, 1.6f, 1.3f}, {48, 0, 0, 0}};
    // The bill: long, thin and pointed, from its tip back into the head.
    d.bill = {{-102, 0.5f, 0}, {-85, 0.8f, 0}, {-65, 1, 0}, {-48, 1, 0}, {-40, 1, 0}};
    // The last bill point, at x = -40, is behind the nose at -42, which hides the tube's end cap
    // inside the head.
    d.billRadii = {0.15f, 0.8f, 1.3f, 2.0f, 2.6f};
    d.fins = {
        // The tall sail of a dorsal fin, highest at its front.
        {Outline({-30, 10, -25, 28, -20, 30, -10, 24, 4, 17, 14, 12, 18, 9}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.2f,
         false},
        {Outline({6, -10, 10, -20, 13, -20, 16, -8}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, false},
        {Outline({45, 1.2f, 54, 10, 66, 25, 70, 26, 60, 8, 57, 0, 60, -8, 70, -26, 66, -25, 54, -10, 45, -1.2f}),
         {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.2f, false},
        {Outline({0, 0, 4, 0, 22, 6, 20, 7.5f, 1, 4}), {-28, -6, 8}, {1, -0.25f, 0}, {0, -0.4f, 0.9f}, 1.0f, true},
    };
    d.eye = {{-34, 2.5f, 4.9f}, 2.5f};
    d.palette = {0x1F3F94, 0xE4EAF2, 0x1A2F6A, 0x8CC0FF, 0};
    d.pattern = 3;
    return d;
}

// A tall, narrow body, 20 in half height but 7 in half width, from -45 to 31. The two bands at t =
// 0.32 and 0.62 fall at about x = -21 and x = 2.
FishDesign SchoolFish()
{
    FishDesign d;
    d.extent = &kSpeciesMeshExtents[4];
    d.meshName = "SchoolFish";
    d.skinFile = "fisho.tga";
    d.body = {{-45, -2, 0, 0},     {-44, -2, 5, 2.5f},  {-38, -1, 12, 4.5f}, {-26, 0, 19, 6.5f},
              {-10, 0, 20, 7},     {6, 0, 15, 5.5f},    {18, 0, 7, 3},       {26, 0, 3.5f, 1.6f},
              {30, 0, 2.5f, 1.2f}, {31, 0, 0, 0}};
    d.fins = {
        {Outline({-26, 18, -18, 27, -4, 28, 10, 22, 20, 8, 10, 10, -6, 19}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f,
         false},
        {Outline({-2, -18, 8, -26, 16, -22, 20, -7, 10, -10}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, false},
        {Outline({28, 2, 38, 12, 45, 15, 43, 0, 45, -15, 38, -12, 28, -2}), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f,
         false},
        {Outline({0, 0, 4, 0, 10, 5, 8, 6, 1, 3}), {-26, -4, 5.5f}, {1, -0.1f, 0}, {0, -0.3f, 0.95f}, 0.8f, true},
    };
    d.eye = {{-34, 4, 3.6f}, 3.0f};
    d.palette = {0xFFB020, 0xFFE27A, 0x2F6FD0, 0x1A3C9A, 0};
    d.pattern = 4;
    return d;
}

// The jelly has no FishDesign, but follows the same order as BuildFish: geometry, fit, texture
// coordinates, mesh, skin. Both of its materials use the one image, where the rim's height decides
// between bell paint and arm paint.
void BuildJelly(AssetSink& sink)
{
    MeshBuilder mesh;
    int bell = mesh.AddMaterial(MakeMaterial("Bell", 0xFFFFFF, 1.0f, "jelly.tga"));
    int arms = mesh.AddMaterial(MakeMaterial("Arms", 0xFFE4F4, 0.95f, "jelly.tga"));
    // Outer dome down to the rim, then the inner dome back up to the axis.
    std::vector<float> profile = {0, 30, 8, 29.3f, 15, 27, 20, 23, 23.5f, 17, 25, 10, 24.6f, 6.5f, 23.5f, 5,
                                  21.5f, 5.5f, 20, 9, 16, 14.5f, 9, 18.5f, 0, 19.5f};
    // The cosine gives the bell eight shallow ribs, 3.5 per cent out and in. It repeats after a
    // full turn, so the seam closes.
    mesh.AddRevolution(profile, {0, 0, 0}, 32, [](float a) { return 1.0f + 0.035f * std::cos(8.0f * a); }, bell);
    for (int k = 0; k < 8; ++k) {
        // The half step puts the eight tentacles at 22.5 degrees, 67.5 degrees and so on, in the
        // grooves between the ribs, where cos(8a) is -1.
        float a = 2.0f * kPi * (k + 0.5f) / 8.0f;
        std::vector<Vec3> points;
        std::vector<float> radii;
        for (int i = 0; i <= 12; ++i) {
            float t = i / 12.0f;
            // From near the rim at radius 21.5 and height 6, each tentacle hangs to radius 17.5
            // and height -38. Adding k to the sway's phase makes each one bend differently; the
            // sway acts partly outward and partly around the bell.
            float r = 21.5f - 4.0f * t;
            float sway = 3.0f * std::sin(t * 5.0f + k);
            points.push_back({(r + sway * 0.3f) * std::cos(a) - sway * std::sin(a) * 0.5f, 6.0f - 44.0f * t,
                              (r + sway * 0.3f) * std::sin(a) + sway * std::cos(a) * 0.5f});
            radii.push_back(0.9f - 0.6f * t);
        }
        mesh.AddTube(points, radii, 6, arms);
    }
    // Four frilled mouth arms hanging from the middle.
    for (int k = 0; k < 4; ++k) {
        // Turned by 0.4 so that the arms do not line up with the x and z axes. They start at
        // height 18, just under the inner dome, and spread from radius 4 to 9 on the way down.
        float a = 2.0f * kPi * k / 4.0f + 0.4f;
        std::vector<Vec3> points;
        std::vector<float> radii;
        for (int i = 0; i <= 14; ++i) {
            float t = i / 14.0f;
            float r = 4.0f + 5.0f * t;
            float wiggle = 2.0f * std::sin(t * 9.0f + k * 1.7f);
            points.push_back({r * std::cos(a) + wiggle * std::sin(a), 18.0f - 48.0f * t, r * std::sin(a) - wiggle * std::cos(a)});
            // The radius shrinks from 2.6 to 0.8, and the ripple of a quarter either way, about
            // four waves long, makes the frills.
            radii.push_back((2.6f - 1.8f * t) * (1.0f + 0.25f * std::sin(t * 25.0f)));
        }
        mesh.AddTube(points, radii, 8, arms);
    }
    if (getenv("VEY_ASSETGEN_DESIGN")) {
        Vec3 lo, hi;
        mesh.Bounds(lo, hi);
        printf("jelly design extents %.2f %.2f %.2f\n", hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    }
    MeshBuilder::Fit fit = mesh.FitToExtents(kJellyMeshExtent.x, kJellyMeshExtent.y, kJellyMeshExtent.z);
    float ex = kJellyMeshExtent.x, ey = kJellyMeshExtent.y;
    // The same side projection as for the fish, and the painting loop below inverts it.
    mesh.SetTexCoords([&](const Vec3& p, int) {
        return std::array<float, 2>{Clamp01(p.x / ex + 0.5f), Clamp01(0.5f - p.y / ey)};
    });
    sink.Write(kJellyMeshExtent.file, mesh.ToX("Jelly"));

    // Skin: a glowing pink bell with darker meridians and a bright rim, paler arms below.
    const int w = 128, h = 128;
    Image skin(w, h);
    // The profile's lowest rim height, 5, taken through the fit. It must change together with the
    // profile. The rest of this skin is painted directly in fitted units.
    float bellBottom = (5.0f - fit.centre.y) * fit.scale.y;  // rim height in mesh units
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            float u = (px + 0.5f) / w, v = (py + 0.5f) / h;
            float y = (0.5f - v) * ey;
            float x = (u - 0.5f) * ex;
            Color c;
            if (y > bellBottom) {
                float top = ey * 0.5f;
                // 0 at the crown and 1 at the rim.
                float k = Clamp01((top - y) / (top - bellBottom));
                c = Mix(Color::Hex(0xFFB8E8), Color::Hex(0xC050D0), k);
                // asin turns the distance from the middle into an angle around the bell, so the
                // meridians crowd towards the sides as on a round surface. Clamping keeps its
                // argument in range. The dark lines fall every 22.5 degrees, starting at the
                // centre.
                float meridian = std::fabs(std::sin(std::asin(Clamp01(std::fabs(x) / (ex * 0.5f))) * 8.0f));
                c = c.Scaled(0.85f + 0.15f * meridian);
                c = Mix(c, Color::Hex(0xFFF0FF), 0.6f * SmoothStep(0.8f, 1.0f, k));
                // A soft highlight near the crown, centred a tenth of the width towards -x.
                c = Mix(c, Color::Hex(0xFFFFFF), 0.35f * SmoothStep(0.35f, 0.0f, k) * SmoothStep(ex * 0.3f, 0.0f, std::fabs(x + ex * 0.1f)));
            } else {
                // The divisor is the distance from the rim to the bottom of the mesh, so the blend
                // covers the arms' whole length below the bell.
                c = Mix(Color::Hex(0xF8C8F0), Color::Hex(0xE090E8), Clamp01((bellBottom - y) / (bellBottom + ey * 0.5f)));
            }
            c.a = 1.0f;
            skin.At(px, py) = c;
        }
    sink.Write("jelly.tga", EncodeTga(skin));
}

} // namespace

// Writes twelve files, a mesh and a skin for each of the five fish and the jelly. Each design
// picks its own extent, so the order of this list affects only the order of writing.
void MakeMeshes(AssetSink& sink)
{
    for (const FishDesign& d : {Shark(), Tuna(), Barracuda(), Swordfish(), SchoolFish()}) {
        BuildFish(sink, d);
    }
    BuildJelly(sink);
}

} // namespace AssetGen
