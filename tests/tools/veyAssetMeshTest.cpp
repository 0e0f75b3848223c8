// Meshes: each .x file read by a small reader of the text form of its own, checked for
// consistent counts, the extents the game's mesh check expects, a body that crosses the
// plane z = 0, outward faces in Direct3D's clockwise order, and strong emissive materials.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "chompa/ChompaMeshExtents.h"
#include "tests/support/veyTestSupport.h"
#include "tests/tools/assetTestFiles.h"

using namespace AssetTest;

namespace {

// The parts of a material the tests look at; ReadMaterial reads past the power and the specular
// colour. The texture is a file name without its quotes, empty when the material names none.
struct XMaterial {
    std::array<float, 4> diffuse{};
    std::array<float, 3> emissive{};
    std::string texture;
};

// One mesh as ReadX fills it. The faces index positions, normalFaces index normals, and
// faceMaterials holds an index into materials for each face. Reading does not check that these
// agree; CountsAgree does.
struct XMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::vector<int>> faces;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::vector<int>> normalFaces;
    std::vector<std::array<float, 2>> uvs;
    std::vector<int> faceMaterials;
    std::vector<XMaterial> materials;
};

// Tokens of the text form: words, numbers, strings and braces; ';' and ',' only separate.
class Tokens {
public:
    // Splits the whole text up front. "3;0,2,1;," becomes the four tokens 3, 0, 2 and 1: a run of
    // separators adds nothing because flush drops empty words.
    explicit Tokens(const std::string& text)
    {
        std::string current;
        auto flush = [&] {
            if (!current.empty())
                list.push_back(current);
            current.clear();
        };
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') {
                flush();
                size_t end = text.find('"', i + 1);
                // The string stays one token with its quotes on, so a blank, comma or brace inside
                // it is not taken for structure. ReadMaterial strips the quotes.
                list.push_back(text.substr(i, end - i + 1));
                i = end;
            } else if (c == '{' || c == '}') {
                // A brace ends the word before it even without a blank, as in "Mesh{".
                flush();
                list.push_back(std::string(1, c));
            } else if (std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == ',') {
                flush();
            } else {
                current += c;
            }
        }
        flush();
    }

    bool Done() const { return at >= list.size(); }
    // Must not be called at the end of the list; callers test Done first. Next may be, and gives
    // an empty string there.
    const std::string& Peek() const { return list[at]; }
    std::string Next() { return at < list.size() ? list[at++] : std::string(); }
    bool Expect(const char* word) { return Next() == word; }
    // A token that is no number, or the end of the list, reads as 0, so a missing count is refused
    // by the callers that need a positive one.
    int Int() { return std::atoi(Next().c_str()); }
    float Float() { return static_cast<float>(std::atof(Next().c_str())); }
    // Skips "Name {" or "{" after a template word.
    bool Open()
    {
        if (!Done() && Peek() != "{")
            Next();
        return Expect("{");
    }
    // Call it after the opening brace has been taken, hence the depth of 1. For "a { b } c }" the
    // depth goes 1, 2, 1, 0 and the reading position ends up after the last brace.
    void SkipBlock()
    {
        int depth = 1;
        while (!Done() && depth > 0) {
            std::string t = Next();
            depth += t == "{" ? 1 : (t == "}" ? -1 : 0);
        }
    }

private:
    std::vector<std::string> list;
    size_t at = 0;
};

// Each face starts with its own corner count: "2; 3;0,2,1;, 3;0,3,2;;" gives {0,2,1} and {0,3,2}.
// An empty list or a face of fewer than three corners is refused; whether the indices are in range
// is left to CountsAgree.
bool ReadFaces(Tokens& t, std::vector<std::vector<int>>& faces)
{
    int count = t.Int();
    if (count <= 0)
        return false;
    faces.resize(count);
    for (auto& f : faces) {
        int n = t.Int();
        if (n < 3)
            return false;
        for (int k = 0; k < n; ++k)
            f.push_back(t.Int());
    }
    return true;
}

// The numbers come in a fixed order without names, so those not kept must still be read for the
// emissive colour to line up.
bool ReadMaterial(Tokens& t, XMaterial& m)
{
    if (!t.Open())
        return false;
    for (float& v : m.diffuse)
        v = t.Float();
    t.Float();  // power
    for (int k = 0; k < 3; ++k)
        t.Float();  // specular
    for (float& v : m.emissive)
        v = t.Float();
    while (!t.Done() && t.Peek() != "}") {
        if (t.Next() == "TextureFilename" && t.Open()) {
            std::string name = t.Next();
            m.texture = name.size() >= 2 ? name.substr(1, name.size() - 2) : name;
            // Takes the brace that closes TextureFilename; left in place, it would end the loop as
            // if the material were over.
            t.Expect("}");
        }
    }
    return t.Expect("}");
}

// Reads the first mesh of the file and ignores what follows it. Positions and faces come first in
// a fixed order, then the inner blocks in whatever order the file has them. False means the text
// did not have the expected form, and the mesh may then be partly filled.
bool ReadX(const std::string& path, XMesh& mesh)
{
    Tokens t(VEY::Test::ReadFileText(path));
    if (!t.Expect("xof") || t.Next().substr(0, 4) != "0303")
        return false;
    t.Next();  // float size
    // Whole tokens are compared, so a word such as MeshNormals does not stop the search.
    while (!t.Done() && t.Peek() != "Mesh")
        t.Next();
    if (t.Done() || !t.Expect("Mesh") || !t.Open())
        return false;
    int count = t.Int();
    if (count <= 0)
        return false;
    mesh.positions.resize(count);
    for (auto& p : mesh.positions)
        for (float& v : p)
            v = t.Float();
    if (!ReadFaces(t, mesh.faces))
        return false;
    while (!t.Done() && t.Peek() != "}") {
        std::string block = t.Next();
        if (!t.Open())
            return false;
        if (block == "MeshNormals") {
            mesh.normals.resize(t.Int());
            for (auto& n : mesh.normals)
                for (float& v : n)
                    v = t.Float();
            if (!ReadFaces(t, mesh.normalFaces))
                return false;
            t.Expect("}");
        } else if (block == "MeshTextureCoords") {
            mesh.uvs.resize(t.Int());
            for (auto& uv : mesh.uvs)
                for (float& v : uv)
                    v = t.Float();
            t.Expect("}");
        } else if (block == "MeshMaterialList") {
            // The list gives the number of materials, the number of face entries, one material
            // index for each entry and then the materials themselves.
            int materials = t.Int();
            mesh.faceMaterials.resize(t.Int());
            for (int& m : mesh.faceMaterials)
                m = t.Int();
            mesh.materials.resize(materials);
            for (XMaterial& m : mesh.materials)
                if (!t.Expect("Material") || !ReadMaterial(t, m))
                    return false;
            t.Expect("}");
        } else {
            // A block of another kind, such as skin weights, is skipped as a whole; otherwise its
            // closing brace would end the loop.
            t.SkipBlock();
        }
    }
    // The last brace closes the mesh, so a file that breaks off inside it fails.
    return t.Expect("}");
}

// Widens to double before subtracting, so the products and sums in FacesPointOutward are not
// rounded to float.
std::array<double, 3> Sub(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {static_cast<double>(a[0]) - b[0], static_cast<double>(a[1]) - b[1], static_cast<double>(a[2]) - b[2]};
}

std::array<double, 3> Cross(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct MeshCase {
    MeshExtent expected;
};

// The species meshes and the jelly. FishFaceTowardsMinusX goes over the species table alone, as
// its rule is about fish.
std::vector<MeshCase> AllMeshes()
{
    std::vector<MeshCase> cases;
    for (const MeshExtent& e : kSpeciesMeshExtents)
        cases.push_back({e});
    cases.push_back({kJellyMeshExtent});
    return cases;
}

} // namespace

TEST(AssetMeshes, CountsAgree)
{
    for (const MeshCase& c : AllMeshes()) {
        SCOPED_TRACE(c.expected.file);
        XMesh m;
        ASSERT_TRUE(ReadX(AssetPath(c.expected.file), m));
        size_t v = m.positions.size();
        EXPECT_LT(v, 65536u);  // the engine's meshes use 16-bit indices
        for (const auto& f : m.faces)
            for (int i : f)
                EXPECT_TRUE(i >= 0 && static_cast<size_t>(i) < v);
        EXPECT_EQ(m.normals.size(), v);
        // Equal index lists mean that a corner finds its normal under the same index as its
        // position. FacesPointOutward relies on this when it looks up normals with the indices of
        // a face.
        EXPECT_EQ(m.normalFaces, m.faces);
        EXPECT_EQ(m.uvs.size(), v);
        for (const auto& uv : m.uvs)
            EXPECT_TRUE(uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1);
        EXPECT_EQ(m.faceMaterials.size(), m.faces.size());
        ASSERT_FALSE(m.materials.empty());
        for (int i : m.faceMaterials)
            EXPECT_TRUE(i >= 0 && static_cast<size_t>(i) < m.materials.size());
    }
}

TEST(AssetMeshes, ExtentsAreTheOnesTheGameChecks)
{
    for (const MeshCase& c : AllMeshes()) {
        SCOPED_TRACE(c.expected.file);
        XMesh m;
        ASSERT_TRUE(ReadX(AssetPath(c.expected.file), m));
        // Starting from the first vertex needs at least one, which ReadX ensures by refusing a
        // count of 0.
        std::array<float, 3> lo = m.positions[0], hi = m.positions[0];
        for (const auto& p : m.positions)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        EXPECT_TRUE(ExtentsMatch(c.expected, hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]))
            << hi[0] - lo[0] << " " << hi[1] - lo[1] << " " << hi[2] - lo[2];
        // In a centred mesh the two ends cancel: -60 and 60.005 add up to 0.005 and pass, -60 and
        // 60.02 do not.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(lo[k] + hi[k], 0.0f, 0.01f) << "centred on axis " << k;
        // The game cuts the mesh at z = 0 for its outline: triangles must cross it.
        size_t crossing = 0;
        for (const auto& f : m.faces) {
            bool below = false, above = false;
            for (int i : f) {
                // Both comparisons are strict, so a corner on the plane counts for neither side
                // and a triangle that only touches z = 0 is not a crossing.
                below |= m.positions[i][2] < 0;
                above |= m.positions[i][2] > 0;
            }
            crossing += below && above;
        }
        EXPECT_GT(crossing, 20u);
    }
}

// Faces are clockwise seen from outside (Direct3D's front faces): the cross product of
// the first two edges points out, so the enclosed volume comes out positive, and the
// stored normals point the same way as the faces.
TEST(AssetMeshes, FacesPointOutward)
{
    for (const MeshCase& c : AllMeshes()) {
        SCOPED_TRACE(c.expected.file);
        XMesh m;
        ASSERT_TRUE(ReadX(AssetPath(c.expected.file), m));
        double volume = 0;
        size_t agreeing = 0;
        for (const auto& f : m.faces) {
            const auto& a = m.positions[f[0]];
            const auto& b = m.positions[f[1]];
            const auto& p = m.positions[f[2]];
            std::array<double, 3> n = Cross(Sub(b, a), Sub(p, a));
            std::array<double, 3> bp = Cross({b[0], b[1], b[2]}, {p[0], p[1], p[2]});
            // a . (b x p) is six times the signed volume of the tetrahedron from the origin to the
            // triangle. Over a closed surface the parts outside the body cancel, leaving six times
            // its volume; the factor is kept because only the sign matters.
            volume += a[0] * bp[0] + a[1] * bp[1] + a[2] * bp[2];
            double dot = 0;
            for (int i : f)
                dot += n[0] * m.normals[i][0] + n[1] * m.normals[i][1] + n[2] * m.normals[i][2];
            // The dot products of all corners are added first, so a face agrees when its normals
            // do so on the whole, even if one of them leans away.
            agreeing += dot > 0;
        }
        EXPECT_GT(volume, 0.0);
        // Of 200 faces more than 190 must agree.
        EXPECT_GT(agreeing, m.faces.size() * 95 / 100);
    }
}

// The game's light is weak: the body glows by its own emissive colour, and every texture
// a material names is in base/.
TEST(AssetMeshes, MaterialsGlowAndTheirTexturesExist)
{
    for (const MeshCase& c : AllMeshes()) {
        SCOPED_TRACE(c.expected.file);
        XMesh m;
        ASSERT_TRUE(ReadX(AssetPath(c.expected.file), m));
        // The material of most faces is the body.
        std::vector<size_t> uses(m.materials.size());
        for (int i : m.faceMaterials)
            ++uses[i];
        // With 300 faces on material 0 and 12 on material 1 the body is 0; on a tie the lower
        // index wins. The counting above needs material indices in range, which CountsAgree
        // checks.
        size_t body = std::max_element(uses.begin(), uses.end()) - uses.begin();
        const XMaterial& skin = m.materials[body];
        // It is enough that the strongest of the three colour channels reaches 0.6, so a body of
        // one strong colour passes.
        EXPECT_GE(std::max({skin.emissive[0], skin.emissive[1], skin.emissive[2]}), 0.6f);
        EXPECT_FALSE(skin.texture.empty());
        for (const XMaterial& mat : m.materials) {
            if (!mat.texture.empty()) {
                EXPECT_TRUE(std::filesystem::exists(AssetPath(mat.texture))) << mat.texture;
            }
        }
    }
}

// Head towards -x: the eyes are well ahead of the middle (a swordfish's bill reaches further).
TEST(AssetMeshes, FishFaceTowardsMinusX)
{
    for (const MeshExtent& e : kSpeciesMeshExtents) {
        SCOPED_TRACE(e.file);
        XMesh m;
        ASSERT_TRUE(ReadX(AssetPath(e.file), m));
        // The eye parts are the small materials that are not the body's.
        std::vector<size_t> uses(m.materials.size());
        for (int i : m.faceMaterials)
            ++uses[i];
        size_t body = std::max_element(uses.begin(), uses.end()) - uses.begin();
        double sum = 0;
        size_t count = 0;
        for (size_t f = 0; f < m.faces.size(); ++f)
            if (static_cast<size_t>(m.faceMaterials[f]) != body)
                for (int i : m.faces[f]) {
                    // A vertex shared by several faces is added once for each of them, and count
                    // grows with it, so the mean is taken over face corners.
                    sum += m.positions[i][0];
                    ++count;
                }
        // A mesh with a single material in use has no such corners; stopping here keeps the
        // division below from 0 / 0.
        ASSERT_GT(count, 0u);
        // A mesh 120 long needs a mean x below -12, that is, a tenth of its length ahead of the
        // middle.
        EXPECT_LT(sum / count, -e.x / 10.0);
    }
}

// The tolerance of the mesh check includes its end: off by exactly 0.01 passes.
TEST(AssetMeshes, ExtentToleranceIncludesItsEnd)
{
    struct Case {
        float expected;
        float measured;
        bool passes;
    };
    // As a float, 120.01 lies about 0.010002 above 120, so the comparison has to leave room for
    // rounding to pass it. That room must stay under 0.001, since 29.011 against 29 has to fail.
    const Case cases[] = {
        {120.0f, 120.0f, true},   {120.0f, 120.01f, true}, {120.0f, 119.99f, true},
        {120.0f, 120.02f, false}, {52.0f, 51.98f, false},  {29.0f, 29.011f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtentMatches(c.expected, c.measured), c.passes) << c.expected << " " << c.measured;
}
