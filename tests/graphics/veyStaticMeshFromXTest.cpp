/*
 * Loads one .x text through two mesh classes and checks that both draw the same triangles. Each
 * mesh is rendered on the recording engine, its indexed draws are captured, and DrawnPositions
 * turns them into vertex positions with the help of the locked buffers. Positions are compared,
 * not indices, so each class may arrange its buffers as it likes. The text goes through a direct
 * import, with and without optimizing, and through an export that is read back.
 */
#include "vey/graphics/veyMesh.h"
#include "vey/graphics/veyStaticMesh.h"

#include "tests/support/veyTestSupport.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

using namespace VEY;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

// Two squares far apart, one material each: the second material's faces use vertices 4 to 7.
const char* kTwoSquares = "xof 0303txt 0032\n"
                          "Mesh {\n"
                          " 8;\n"
                          " 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;1.0;0.0;,\n"
                          " 5.0;0.0;0.0;, 6.0;0.0;0.0;, 5.0;1.0;0.0;, 6.0;1.0;0.0;;\n"
                          " 4;\n"
                          " 3;0,1,2;, 3;2,1,3;, 3;4,5,6;, 3;6,5,7;;\n"
                          " MeshMaterialList {\n"
                          "  2; 4; 0,0,1,1;;\n"
                          "  Material { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
                          "  Material { 0.0;1.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
                          " }\n"
                          "}\n";

// The positions each recorded indexed draw reads: vertex (base + index) for every index.
std::vector<D3DXVECTOR3> DrawnPositions(const std::vector<D3D9RecordedCall>& draws, const veyMeshVertex* vertices,
                                        const WORD* indices)
{
    // The result follows draw order and repeats shared vertices, so two meshes match only if they
    // draw the same triangles in the same order with the same winding.
    std::vector<D3DXVECTOR3> out;
    for (const D3D9RecordedCall& draw : draws) {
        // In DrawIndexedPrimitive, argument 1 is the base vertex, 4 the first index and 5 the
        // triangle count. The base is signed, hence the cast through DWORD to INT.
        const INT base = (INT)(DWORD)draw.args[1];
        const UINT start = (UINT)draw.args[4];
        const UINT count = (UINT)draw.args[5];
        // A triangle list uses three indices per primitive: start 6 and count 2 read indices 6 to
        // 11.
        for (UINT i = start; i < start + 3 * count; ++i) {
            const veyMeshVertex& v = vertices[base + indices[i]];
            out.emplace_back(v.x, v.y, v.z);
        }
    }
    return out;
}

// Holds the engine that both mesh classes draw on, plus one helper for each class, so their
// recorded draws can be compared.
class StaticMeshFromXTest : public ::testing::Test {
protected:
    std::vector<D3DXVECTOR3> DrawnByXMesh(veyMesh& mesh)
    {
        r.Clear();
        mesh.Render(nullptr);
        auto draws = r.Calls("DrawIndexedPrimitive");
        const veyMeshVertex* vertices = (const veyMeshVertex*)mesh.LockVertexBuffer(D3DLOCK_READONLY);
        const WORD* indices = (const WORD*)mesh.LockIndexBuffer(D3DLOCK_READONLY);
        // The positions are copied out while both buffers are locked, because the pointers are no
        // longer valid after the unlocks.
        auto out = DrawnPositions(draws, vertices, indices);
        mesh.UnlockIndexBuffer();
        mesh.UnlockVertexBuffer();
        return out;
    }

    std::vector<D3DXVECTOR3> DrawnByStaticMesh(veyStaticMesh& mesh)
    {
        r.Clear();
        mesh.Render(nullptr);
        auto draws = r.Calls("DrawIndexedPrimitive");
        const veyMeshVertex* vertices = (const veyMeshVertex*)mesh.LockVertexBuffer(D3DLOCK_READONLY);
        const WORD* indices = (const WORD*)mesh.LockIndexBuffer(D3DLOCK_READONLY);
        auto out = DrawnPositions(draws, vertices, indices);
        mesh.UnlockIndexBuffer();
        mesh.UnlockVertexBuffer();
        return out;
    }

    // Declared before the engine, so it is destroyed after it.
    ScopedTempDir folder;
    RecordingEngine r;
};

} // namespace

TEST_F(StaticMeshFromXTest, ConvertedMeshDrawsTheSameVertices)
{
    WriteFileText("squares.x", kTwoSquares);
    veyMesh xMesh(&r.engine);
    ASSERT_TRUE(xMesh.LoadFromX("squares.x", ""));
    const std::vector<D3DXVECTOR3> expected = DrawnByXMesh(xMesh);
    // Four faces of three corners. This also keeps the comparisons below from passing on two empty
    // lists.
    ASSERT_EQ(expected.size(), 12u);

    for (bool optimize : {true, false}) {
        veyStaticMesh mesh(&r.engine);
        ASSERT_TRUE(mesh.ImportFromX("squares.x", "", optimize)) << optimize;
        ASSERT_EQ(mesh.GetPartCount(), 2u) << optimize;
        EXPECT_EQ(mesh.GetParts()[1].material, 1u);
        // The second square uses vertices 4 to 7, so its part must start at 4 and not at 0.
        EXPECT_EQ(mesh.GetParts()[1].minIndex, 4u);
        EXPECT_EQ(DrawnByStaticMesh(mesh), expected) << optimize;
        // Ambient is taken from diffuse.
        EXPECT_EQ(mesh.GetMaterials()[1].material.Ambient.g, 1.0f);
        veyBoundingBox box;
        mesh.GetBoundingBox(box);
        EXPECT_EQ(box.maximum, D3DXVECTOR3(6, 1, 0));
    }

    // The export writes parts that draw the same vertices once read back.
    ASSERT_TRUE(xMesh.ExportStatic("squares.vsm"));
    veyStaticMesh exported(&r.engine);
    ASSERT_TRUE(exported.Load("squares.vsm", ""));
    EXPECT_EQ(DrawnByStaticMesh(exported), expected);
    veyBoundingSphere sphere;
    exported.GetBoundingSphere(sphere);
    // The centre is the middle of the bounds: x runs from 0 to 6 and y from 0 to 1, which gives
    // (3, 0.5, 0).
    EXPECT_EQ(sphere.center, D3DXVECTOR3(3, 0.5f, 0));

    veyStaticMesh missing(&r.engine);
    EXPECT_FALSE(missing.ImportFromX("missing.x", "", true));
    EXPECT_TRUE(missing.IsEmpty());
    // A mesh that was never loaded has nothing to write, so the export must report failure.
    veyMesh empty(&r.engine);
    EXPECT_FALSE(empty.ExportStatic("empty.vsm"));
}
