#pragma once
// Meshes of the generator: closed pieces (lofts, fins, ellipsoids, tubes) built in
// design units, fitted to exact extents, and written as .x text.
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace AssetGen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& a, float k);
Vec3 Cross(const Vec3& a, const Vec3& b);
float Dot(const Vec3& a, const Vec3& b);
Vec3 Normalized(const Vec3& a);

struct MeshMaterial {
    std::string name;
    std::array<float, 4> diffuse{1, 1, 1, 1};
    float power = 8.0f;
    std::array<float, 3> specular{0.2f, 0.2f, 0.2f};
    std::array<float, 3> emissive{0, 0, 0};
    std::string texture;  // empty: none
};

// One ring of a loft along x: centre height, half height, half width.
struct LoftRing {
    float x, cy, hh, hw;
};

class MeshBuilder {
public:
    int AddMaterial(const MeshMaterial& material);

    // A body whose cross-sections are rounded ellipses (exponent 2 = ellipse, more = boxier),
    // closed by a point at each end.
    void AddLoft(const std::vector<LoftRing>& rings, int sides, float exponent, int material);
    // A flat outline (pairs a, b in the plane origin + a U + b V) given thickness along U x V.
    void AddFin(const std::vector<float>& outline, const Vec3& origin, const Vec3& u, const Vec3& v, float thickness,
                int material);
    void AddEllipsoid(const Vec3& centre, const Vec3& radii, int rings, int sides, int material);
    // A tube through the points with a radius at each point, capped at both ends.
    void AddTube(const std::vector<Vec3>& points, const std::vector<float>& radii, int sides, int material);
    // A closed surface of revolution about the vertical axis through `centre`: the profile
    // (pairs radius, height) runs from the axis back to the axis; radius scale by angle.
    void AddRevolution(const std::vector<float>& profile, const Vec3& centre, int sides,
                       const std::function<float(float angle)>& radiusScale, int material);

    // Scales each axis and moves the box so that the extents are exact and centred on 0;
    // a design point p lands at (p - centre) x scale, per axis.
    struct Fit {
        Vec3 centre;
        Vec3 scale;
    };
    Fit FitToExtents(float ex, float ey, float ez);
    // Box of the design before any fit (min xyz, max xyz).
    void Bounds(Vec3& lo, Vec3& hi) const;

    // Texture coordinates from final positions; normals from the faces.
    void SetTexCoords(const std::function<std::array<float, 2>(const Vec3& p, int material)>& map);
    std::string ToX(const std::string& meshName) const;

    size_t VertexCount() const { return positions.size(); }
    size_t FaceCount() const { return faces.size(); }

private:
    int AddVertex(const Vec3& p, int material);
    void AddFace(int a, int b, int c, int material);
    void BeginPiece();
    // Turns the faces of the piece outward (positive enclosed volume).
    void EndPiece();

    std::vector<Vec3> positions;
    std::vector<int> vertexMaterial;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<int, 3>> faces;
    std::vector<int> faceMaterial;
    std::vector<MeshMaterial> materials;
    size_t pieceFirstFace = 0;
};

// Triangles (index triples) of a simple polygon given as xy pairs, by ear clipping.
std::vector<std::array<int, 3>> TriangulatePolygon(const std::vector<float>& xy);

} // namespace AssetGen
