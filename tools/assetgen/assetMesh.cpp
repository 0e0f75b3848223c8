/*
 * Builds triangle meshes from closed pieces and prints them as .x text. Each shape method appends
 * its vertices and faces between BeginPiece and EndPiece, directly or through AddLoft, and
 * EndPiece then settles which way that piece faces. Positions, vertex materials and texture
 * coordinates grow in step, as do faces and their materials, and faces hold plain vertex indices,
 * so vertices are only appended. Callers add materials and pieces first, then fit, then map
 * texture coordinates, and call ToX last, because the fit measures the whole mesh and the mapping
 * reads whatever positions are current.
 */
#include "tools/assetgen/assetMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace AssetGen {

namespace {
const float kPi = 3.14159265358979f;
}

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(const Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
// Right-handed: x cross y gives z. The winding test in EndPiece and the normals in ToX both rely
// on this order of operands.
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector has no direction, so it becomes straight up rather than a division by zero. ToX
// relies on this for a vertex whose face normals cancel out.
Vec3 Normalized(const Vec3& a)
{
    float len = std::sqrt(Dot(a, a));
    return len > 0 ? a * (1.0f / len) : Vec3{0, 1, 0};
}

// The returned index is the position in the material list that ToX writes, so it stays valid as
// long as materials are only appended.
int MeshBuilder::AddMaterial(const MeshMaterial& material)
{
    materials.push_back(material);
    return static_cast<int>(materials.size()) - 1;
}

// The three per-vertex vectors must stay equally long, since SetTexCoords and ToX walk them by the
// same index. The coordinate is a placeholder until SetTexCoords runs.
int MeshBuilder::AddVertex(const Vec3& p, int material)
{
    positions.push_back(p);
    vertexMaterial.push_back(material);
    uvs.push_back({0, 0});
    return static_cast<int>(positions.size()) - 1;
}

void MeshBuilder::AddFace(int a, int b, int c, int material)
{
    faces.push_back({a, b, c});
    faceMaterial.push_back(material);
}

// Pieces do not nest: there is one start mark, and the next BeginPiece overwrites it.
void MeshBuilder::BeginPiece()
{
    pieceFirstFace = faces.size();
}

void MeshBuilder::EndPiece()
{
    // Each triangle and the origin span a tetrahedron, and a·(b×c) is six times its signed volume.
    // Over a closed surface the sum does not depend on where the origin lies, so its sign alone
    // tells whether the faces point outward. That needs one consistent winding within the piece,
    // because the swap below turns all its faces or none.
    double volume = 0.0;
    for (size_t f = pieceFirstFace; f < faces.size(); ++f) {
        const Vec3& a = positions[faces[f][0]];
        const Vec3& b = positions[faces[f][1]];
        const Vec3& c = positions[faces[f][2]];
        volume += Dot(a, Cross(b, c));
    }
    if (volume < 0)
        for (size_t f = pieceFirstFace; f < faces.size(); ++f)
            std::swap(faces[f][1], faces[f][2]);
}

void MeshBuilder::AddLoft(const std::vector<LoftRing>& rings, int sides, float exponent, int material)
{
    // At least three rings are needed: the first and last give only their x and cy for the end
    // points, and the ones between become vertex rings. With m inner rings the piece has m * sides
    // + 2 vertices and 2 * m * sides faces.
    BeginPiece();
    auto ringPoint = [&](const LoftRing& r, int j) {
        // Angle 0 lies on the +z side and a quarter turn is the top. At 45 degrees with exponent 4
        // the cosine 0.707 becomes 0.707^0.5 = 0.841, which pushes the corner outward; copysign
        // restores the sign that fabs removed.
        float angle = 2.0f * kPi * j / sides;
        float c = std::cos(angle);
        float s = std::sin(angle);
        // Superellipse: |c|^(2/e) keeps the ellipse at e = 2 and squares it off above.
        float pc = std::copysign(std::pow(std::fabs(c), 2.0f / exponent), c);
        float ps = std::copysign(std::pow(std::fabs(s), 2.0f / exponent), s);
        return Vec3{r.x, r.cy + r.hh * ps, r.hw * pc};
    };
    const LoftRing& first = rings.front();
    const LoftRing& last = rings.back();
    int head = AddVertex({first.x, first.cy, 0}, material);
    std::vector<int> base;
    for (size_t i = 1; i + 1 < rings.size(); ++i) {
        // base holds the first vertex index of each inner ring, so ring i, side j is base[i] + j.
        base.push_back(static_cast<int>(positions.size()));
        for (int j = 0; j < sides; ++j)
            AddVertex(ringPoint(rings[i], j), material);
    }
    int tail = AddVertex({last.x, last.cy, 0}, material);
    int n = static_cast<int>(base.size());
    for (int j = 0; j < sides; ++j) {
        // The last side wraps to vertex 0, so the seam shares its vertices and the surface stays
        // closed.
        int k = (j + 1) % sides;
        AddFace(head, base[0] + j, base[0] + k, material);
        for (int i = 0; i + 1 < n; ++i) {
            AddFace(base[i] + j, base[i + 1] + j, base[i + 1] + k, material);
            AddFace(base[i] + j, base[i + 1] + k, base[i] + k, material);
        }
        // The tail fan runs k before j, the reverse of the head fan, to keep the winding the same
        // across the whole piece.
        AddFace(tail, base[n - 1] + k, base[n - 1] + j, material);
    }
    EndPiece();
}

void MeshBuilder::AddFin(const std::vector<float>& given, const Vec3& origin, const Vec3& u, const Vec3& v,
                         float thickness, int material)
{
    // Counter-clockwise outlines only, so that the rim runs against the faces' edges.
    std::vector<float> outline = given;
    // Shoelace sum, twice the signed area; only its sign matters. It is negative for a clockwise
    // outline, whose pairs are then reversed in place, each x staying with its y.
    double area = 0;
    for (size_t i = 0, j = outline.size() / 2 - 1; i < outline.size() / 2; j = i++)
        area += static_cast<double>(outline[2 * j]) * outline[2 * i + 1] -
                static_cast<double>(outline[2 * i]) * outline[2 * j + 1];
    if (area < 0)
        for (size_t i = 0, j = outline.size() / 2 - 1; i < j; ++i, --j) {
            std::swap(outline[2 * i], outline[2 * j]);
            std::swap(outline[2 * i + 1], outline[2 * j + 1]);
        }
    BeginPiece();
    // Half the thickness goes to each side of the plane, so a thickness of 1.6 puts the faces 0.8
    // away from it. Only the normal is made unit length; u and v are used as given, and their
    // lengths stretch the outline.
    Vec3 normal = Normalized(Cross(u, v)) * (thickness * 0.5f);
    size_t n = outline.size() / 2;
    auto point = [&](size_t i) { return origin + u * outline[2 * i] + v * outline[2 * i + 1]; };
    int front = static_cast<int>(positions.size());
    for (size_t i = 0; i < n; ++i)
        AddVertex(point(i) + normal, material);
    int back = static_cast<int>(positions.size());
    for (size_t i = 0; i < n; ++i)
        AddVertex(point(i) - normal, material);
    // The triangles come back counter-clockwise, which faces along +normal. The back side uses the
    // same triangles with two corners exchanged, so it faces the other way.
    for (const auto& t : TriangulatePolygon(outline)) {
        AddFace(front + t[0], front + t[1], front + t[2], material);
        AddFace(back + t[0], back + t[2], back + t[1], material);
    }
    // The rim gets vertices of its own so its faces stay flat-shaded.
    for (size_t i = 0; i < n; ++i) {
        // The front face runs along this edge from i to k, so the rim triangles run from k to i.
        // Neighbouring faces must cross a shared edge in opposite directions for EndPiece to judge
        // the piece as a whole. An outline of n points ends up with 6n vertices and 4n - 4 faces.
        size_t k = (i + 1) % n;
        int a = AddVertex(point(i) + normal, material);
        int b = AddVertex(point(k) + normal, material);
        int c = AddVertex(point(k) - normal, material);
        int d = AddVertex(point(i) - normal, material);
        AddFace(b, a, d, material);
        AddFace(b, d, c, material);
    }
    EndPiece();
}

void MeshBuilder::AddEllipsoid(const Vec3& centre, const Vec3& radii, int rings, int sides, int material)
{
    // Rings at equal steps of angle from pole to pole, so they crowd together near the ends where
    // the surface curves away. With rings = 8 there are nine loft rings, seven of them with
    // vertices. The tiny sine left over at the far pole does no harm, as AddLoft reads only x and
    // cy there.
    std::vector<LoftRing> loft;
    for (int i = 0; i <= rings; ++i) {
        float a = kPi * i / rings;
        loft.push_back({centre.x - radii.x * std::cos(a), centre.y, radii.y * std::sin(a), radii.z * std::sin(a)});
    }
    // A loft along x carries no z offset; shift the new vertices afterwards.
    size_t firstVertex = positions.size();
    AddLoft(loft, sides, 2.0f, material);
    for (size_t i = firstVertex; i < positions.size(); ++i)
        positions[i].z += centre.z;
}

void MeshBuilder::AddTube(const std::vector<Vec3>& points, const std::vector<float>& radii, int sides, int material)
{
    // Needs at least two points and a radius for each of them.
    BeginPiece();
    size_t n = points.size();
    std::vector<int> base;
    Vec3 reference{0, 0, 1};
    for (size_t i = 0; i < n; ++i) {
        // The end points have one neighbour in the line, so they take the direction of their
        // single segment; points between take the direction from the previous point to the next,
        // which bends the tube evenly.
        Vec3 dir = Normalized(i + 1 < n ? points[i + 1] - points[i] : points[i] - points[i - 1]);
        if (i > 0 && i + 1 < n)
            dir = Normalized(points[i + 1] - points[i - 1]);
        // The cross product below vanishes when dir and reference are parallel. Within about 26
        // degrees of the reference (cosine above 0.9) the x axis takes over, and it stays in use
        // for the points that follow.
        if (std::fabs(Dot(dir, reference)) > 0.9f)
            reference = {1, 0, 0};
        Vec3 side = Normalized(Cross(dir, reference));
        Vec3 up = Normalized(Cross(side, dir));
        base.push_back(static_cast<int>(positions.size()));
        for (int j = 0; j < sides; ++j) {
            float a = 2.0f * kPi * j / sides;
            AddVertex(points[i] + side * (radii[i] * std::cos(a)) + up * (radii[i] * std::sin(a)), material);
        }
    }
    // The caps are flat fans around the first and last points themselves, with the end rings as
    // their edges.
    int start = AddVertex(points.front(), material);
    int end = AddVertex(points.back(), material);
    for (int j = 0; j < sides; ++j) {
        int k = (j + 1) % sides;
        AddFace(start, base[0] + j, base[0] + k, material);
        for (size_t i = 0; i + 1 < n; ++i) {
            AddFace(base[i] + j, base[i + 1] + j, base[i + 1] + k, material);
            AddFace(base[i] + j, base[i + 1] + k, base[i] + k, material);
        }
        AddFace(end, base[n - 1] + k, base[n - 1] + j, material);
    }
    EndPiece();
}

void MeshBuilder::AddRevolution(const std::vector<float>& profile, const Vec3& centre, int sides,
                                const std::function<float(float)>& radiusScale, int material)
{
    // The first and last pairs give only their heights, for the two points on the axis; the pairs
    // between become rings, so the profile needs at least three pairs.
    BeginPiece();
    size_t n = profile.size() / 2;
    int top = AddVertex(centre + Vec3{0, profile[1], 0}, material);
    int bottom = AddVertex(centre + Vec3{0, profile[2 * (n - 1) + 1], 0}, material);
    std::vector<int> base;
    for (size_t i = 1; i + 1 < n; ++i) {
        base.push_back(static_cast<int>(positions.size()));
        for (int j = 0; j < sides; ++j) {
            float a = 2.0f * kPi * j / sides;
            // The scale is asked for at each vertex with the angle in radians, from 0 to just
            // under a full turn, so it should come back to its starting value for a smooth seam.
            float r = profile[2 * i] * radiusScale(a);
            AddVertex(centre + Vec3{r * std::cos(a), profile[2 * i + 1], r * std::sin(a)}, material);
        }
    }
    int m = static_cast<int>(base.size());
    for (int j = 0; j < sides; ++j) {
        int k = (j + 1) % sides;
        AddFace(top, base[0] + j, base[0] + k, material);
        for (int i = 0; i + 1 < m; ++i) {
            AddFace(base[i] + j, base[i + 1] + j, base[i + 1] + k, material);
            AddFace(base[i] + j, base[i + 1] + k, base[i] + k, material);
        }
        AddFace(bottom, base[m - 1] + k, base[m - 1] + j, material);
    }
    EndPiece();
}

void MeshBuilder::Bounds(Vec3& lo, Vec3& hi) const
{
    // Starting from a real vertex keeps 0 out of the box when the mesh does not reach it. An empty
    // mesh gives a zero box.
    lo = hi = positions.empty() ? Vec3{} : positions.front();
    for (const Vec3& p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
}

MeshBuilder::Fit MeshBuilder::FitToExtents(float ex, float ey, float ez)
{
    // The mesh needs some size along each axis, since the target is divided by it. If x runs from
    // -60 to 40 and ex is 2, the centre is -10 and the scale 0.02, so 40 lands on 1.
    Vec3 lo, hi;
    Bounds(lo, hi);
    Vec3 centre = (lo + hi) * 0.5f;
    float sx = ex / (hi.x - lo.x);
    float sy = ey / (hi.y - lo.y);
    float sz = ez / (hi.z - lo.z);
    for (Vec3& p : positions)
        p = {(p.x - centre.x) * sx, (p.y - centre.y) * sy, (p.z - centre.z) * sz};
    // Pin the extremes so the extents are exact whatever the rounding above did.
    Vec3 l2, h2;
    // The box is measured again after scaling because its corners are copies of actual
    // coordinates, which makes the exact == comparisons below find the outermost vertices.
    Bounds(l2, h2);
    for (Vec3& p : positions) {
        if (p.x == l2.x) p.x = -ex * 0.5f;
        if (p.x == h2.x) p.x = ex * 0.5f;
        if (p.y == l2.y) p.y = -ey * 0.5f;
        if (p.y == h2.y) p.y = ey * 0.5f;
        if (p.z == l2.z) p.z = -ez * 0.5f;
        if (p.z == h2.z) p.z = ez * 0.5f;
    }
    // The values returned are those from before the pinning, enough to take a fitted point back to
    // design units.
    return {centre, {sx, sy, sz}};
}

void MeshBuilder::SetTexCoords(const std::function<std::array<float, 2>(const Vec3&, int)>& map)
{
    // Overwrites every coordinate. A map that divides by the final extents has to run after
    // FitToExtents.
    for (size_t i = 0; i < positions.size(); ++i)
        uvs[i] = map(positions[i], vertexMaterial[i]);
}

namespace {

void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Appendf(std::string& out, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, which can exceed the buffer. The
    // append is therefore limited to the 511 characters that were stored.
    if (n > 0)
        out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Avoids "-0.000000", which reads the same but differs between equal meshes.
float Tidy(float v)
{
    // The limit is half a unit in the sixth decimal, the last one printed: -0.0000004 would round
    // to zero and keep its minus sign.
    return std::fabs(v) < 0.0000005f ? 0.0f : v;
}

} // namespace

std::string MeshBuilder::ToX(const std::string& meshName) const
{
    // The cross products are summed unnormalised. Their length is twice the triangle's area, so
    // large faces weigh more in a shared vertex's normal, while vertices that belong to one flat
    // side keep that side's direction.
    std::vector<Vec3> normals(positions.size());
    for (const auto& f : faces) {
        Vec3 n = Cross(positions[f[1]] - positions[f[0]], positions[f[2]] - positions[f[0]]);
        for (int k = 0; k < 3; ++k)
            normals[f[k]] = normals[f[k]] + n;
    }
    for (Vec3& n : normals)
        n = Normalized(n);

    std::string out = "xof 0303txt 0032\n\n";
    // In the lists of vectors and faces each entry closes with its own semicolon, followed by a
    // comma between entries or a second semicolon after the last.
    Appendf(out, "Mesh %s {\n %zu;\n", meshName.c_str(), positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        Appendf(out, " %.6f;%.6f;%.6f;%s\n", Tidy(positions[i].x), Tidy(positions[i].y), Tidy(positions[i].z),
                i + 1 < positions.size() ? "," : ";");
    Appendf(out, " %zu;\n", faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        Appendf(out, " 3;%d,%d,%d;%s\n", faces[i][0], faces[i][1], faces[i][2], i + 1 < faces.size() ? "," : ";");

    Appendf(out, "\n MeshNormals {\n  %zu;\n", normals.size());
    for (size_t i = 0; i < normals.size(); ++i)
        Appendf(out, "  %.6f;%.6f;%.6f;%s\n", Tidy(normals[i].x), Tidy(normals[i].y), Tidy(normals[i].z),
                i + 1 < normals.size() ? "," : ";");
    // There is one normal per vertex, so the normal indices repeat the face list exactly.
    Appendf(out, "  %zu;\n", faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        Appendf(out, "  3;%d,%d,%d;%s\n", faces[i][0], faces[i][1], faces[i][2], i + 1 < faces.size() ? "," : ";");
    out += " }\n";

    Appendf(out, "\n MeshTextureCoords {\n  %zu;\n", uvs.size());
    for (size_t i = 0; i < uvs.size(); ++i)
        Appendf(out, "  %.6f;%.6f;%s\n", Tidy(uvs[i][0]), Tidy(uvs[i][1]), i + 1 < uvs.size() ? "," : ";");
    out += " }\n";

    // One material index per face, in face order, followed by the materials in the order
    // AddMaterial numbered them.
    Appendf(out, "\n MeshMaterialList {\n  %zu;\n  %zu;\n", materials.size(), faces.size());
    for (size_t i = 0; i < faceMaterial.size(); ++i)
        Appendf(out, "  %d%s\n", faceMaterial[i], i + 1 < faceMaterial.size() ? "," : ";");
    for (const MeshMaterial& m : materials) {
        Appendf(out, "\n  Material %s {\n", m.name.c_str());
        Appendf(out, "   %.6f;%.6f;%.6f;%.6f;;\n", m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]);
        Appendf(out, "   %.6f;\n", m.power);
        Appendf(out, "   %.6f;%.6f;%.6f;;\n", m.specular[0], m.specular[1], m.specular[2]);
        Appendf(out, "   %.6f;%.6f;%.6f;;\n", m.emissive[0], m.emissive[1], m.emissive[2]);
        if (!m.texture.empty())
            Appendf(out, "\n   TextureFilename {\n    \"%s\";\n   }\n", m.texture.c_str());
        out += "  }\n";
    }
    out += " }\n}\n";
    return out;
}

std::vector<std::array<int, 3>> TriangulatePolygon(const std::vector<float>& xy)
{
    int n = static_cast<int>(xy.size() / 2);
    // Corners not yet cut off, in outline order. The values index xy, so triangles still name the
    // original points after others are removed.
    std::vector<int> index(n);
    for (int i = 0; i < n; ++i)
        index[i] = i;
    double area = 0;
    for (int i = 0, j = n - 1; i < n; j = i++)
        area += static_cast<double>(xy[2 * j]) * xy[2 * i + 1] - static_cast<double>(xy[2 * i]) * xy[2 * j + 1];
    // Multiplying by the sign makes a convex corner positive for either winding, so the tests
    // below need only one form.
    float sign = area > 0 ? 1.0f : -1.0f;
    auto cross = [&](int a, int b, int c) {
        return ((xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * a + 1]) -
                (xy[2 * b + 1] - xy[2 * a + 1]) * (xy[2 * c] - xy[2 * a])) * sign;
    };
    // Points on an edge count as inside, so a corner touching the candidate triangle also blocks
    // it.
    auto inside = [&](int p, int a, int b, int c) {
        return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
    };
    std::vector<std::array<int, 3>> out;
    int guard = 0;
    // Each pass adds one triangle and drops one corner, giving n - 2 triangles in total. For the
    // unit square 0,0 1,0 1,1 0,1 the first ear is {3, 0, 1}, and corners 1, 2, 3 remain as the
    // last one.
    while (index.size() > 3 && guard < 10000) {
        ++guard;
        int m = static_cast<int>(index.size());
        bool clipped = false;
        for (int i = 0; i < m; ++i) {
            int a = index[(i + m - 1) % m], b = index[i], c = index[(i + 1) % m];
            if (cross(a, b, c) <= 0)
                continue;
            bool empty = true;
            for (int p : index)
                if (p != a && p != b && p != c && inside(p, a, b, c)) {
                    empty = false;
                    break;
                }
            if (!empty)
                continue;
            // For a clockwise outline two corners change places, so ears come out
            // counter-clockwise either way.
            out.push_back(sign > 0 ? std::array<int, 3>{a, b, c} : std::array<int, 3>{a, c, b});
            index.erase(index.begin() + i);
            clipped = true;
            break;
        }
        if (!clipped) {
            // A degenerate outline: take the first corner as it is rather than loop for ever.
            out.push_back({index[0], index[1], index[2]});
            // The middle corner of the triangle just emitted goes, so this pass also shortens the
            // list.
            index.erase(index.begin() + 1);
        }
    }
    if (index.size() == 3)
        out.push_back(sign > 0 ? std::array<int, 3>{index[0], index[1], index[2]}
                               : std::array<int, 3>{index[0], index[2], index[1]});
    return out;
}

} // namespace AssetGen
