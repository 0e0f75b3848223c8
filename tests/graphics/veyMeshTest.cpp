// veyMesh on the recording device: .x files with their textures, primitives, bounds,
// drawing and the generated game meshes.
#include "vey/graphics/veyMesh.h"

#include "vey/graphics/veyEffect.h"

#include "tests/graphics/veyRecordingEngine.h"
#include "tests/support/veyTestSupport.h"
#include "tests/support/veyXFileText.h"
#include "vey/graphics/veyVertexFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace VEY {
namespace {

// These tests load, build, measure and draw meshes on a device that records its calls, then check
// the mesh's fields, its vertex data and the recorded draws. The fixture writes a small texture
// and two quad files, one textured and one plain, before a test body runs. Tests that look at
// drawing clear the recording after loading, so that only the calls made by Render are counted.
// The last test stands outside the fixture and puts the build's own generated meshes through load,
// bounds and draw, skipping itself when that folder is absent.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist before the writes below can put files in it.
        std::filesystem::create_directories("base");
        VEY::Test::WriteBmp("base/scales.tga", 4, 4);
        ASSERT_TRUE(VEY::Test::WriteText("base/fish.x", VEY::Test::QuadMeshText("scales.tga")));
        ASSERT_TRUE(VEY::Test::WriteText("base/plain.x", VEY::Test::QuadMeshText()));
    }

    // Members are built in this order and destroyed in reverse: the folder outlives the engine,
    // and engine can point into recording because recording already exists.
    VEY::Test::ScopedTempDir folder;
    VEY::Test::RecordingEngine recording;
    veyEngine* engine = &recording.engine;
};

TEST_F(MeshTest, LoadsAnXFileWithTexturesFromTheDirectory)
{
    veyMesh fish(engine);
    // The file names its texture as bare "scales.tga"; the second argument supplies the folder to
    // look in.
    ASSERT_TRUE(fish.LoadFromX("./base/fish.x", "./base/"));
    EXPECT_EQ(fish.GetKind(), (DWORD)veyMesh::KindFile);
    EXPECT_EQ(fish.GetNumVertices(), 4u);
    EXPECT_EQ(fish.GetNumFaces(), 2u);
    EXPECT_EQ(fish.GetD3DXMesh()->GetFVF(), veyMeshVertex::FVF);
    // D3DXMESH_MANAGED joins a vertex buffer bit and an index buffer bit. Comparing the masked
    // value with the whole constant demands both, where a non-zero test would pass with one.
    EXPECT_EQ(fish.GetD3DXMesh()->GetOptions() & D3DXMESH_MANAGED, D3DXMESH_MANAGED);
    ASSERT_EQ(fish.GetMaterialCount(), 2u);
    const veyMaterial* materials = fish.GetMaterials();
    // A texture is held as an index into the engine's texture manager: 0 and up is a real one, -1
    // means the layer is empty.
    EXPECT_GE(materials[0].textures[0], 0);
    EXPECT_EQ(materials[1].textures[0], -1);
    for (int layer = 1; layer < veyMaterial::kLayers; ++layer)
        EXPECT_EQ(materials[0].textures[layer], -1);
    // An .x material carries no ambient colour, so the loader has to fill it from the diffuse. All
    // four channels are compared, alpha included.
    for (DWORD i = 0; i < 2; ++i) {
        const D3DCOLORVALUE& a = materials[i].material.Ambient;
        const D3DCOLORVALUE& d = materials[i].material.Diffuse;
        EXPECT_TRUE(a.r == d.r && a.g == d.g && a.b == d.b && a.a == d.a) << i;
    }
    EXPECT_FLOAT_EQ(materials[0].material.Diffuse.r, 1.0f);
    EXPECT_EQ(engine->GetTextures().GetFailureCount(), 0u);

    // A second mesh naming the same picture gets the same index, so the texture is shared and not
    // loaded twice.
    veyMesh again(engine);
    ASSERT_TRUE(again.LoadFromX("./base/fish.x", "./base/"));
    EXPECT_EQ(again.GetMaterials()[0].textures[0], materials[0].textures[0]);

    // Normals come from the faces: the quad faces -z.
    const veyMeshVertex* v = static_cast<const veyMeshVertex*>(fish.LockVertexBuffer(D3DLOCK_READONLY));
    // The asserts guard later pointer use: a failed one leaves the test at once, while an EXPECT
    // would carry on into a null read.
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v[2].nz, -1.0f, 1e-6);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    fish.UnlockVertexBuffer();
}

TEST_F(MeshTest, AMissingTextureOrFileLeavesWhatTheRulesSay)
{
    veyMesh mesh(engine);
    ASSERT_TRUE(VEY::Test::WriteText("base/lost.x", VEY::Test::QuadMeshText("nothere.tga")));
    // A texture that can't be found does not fail the load. The layer stays at -1 and the
    // manager's failure count goes up by one.
    ASSERT_TRUE(mesh.LoadFromX("./base/lost.x", "./base/"));
    EXPECT_EQ(mesh.GetMaterials()[0].textures[0], -1);
    EXPECT_EQ(engine->GetTextures().GetFailureCount(), 1u);

    // The first 120 characters of a good file give one that exists but stops part way.
    ASSERT_TRUE(VEY::Test::WriteText("base/broken.x", VEY::Test::QuadMeshText().substr(0, 120)));
    // On the first pass the mesh still holds lost.x, so the checks show that a failed load empties
    // what was there before. On the second pass it starts empty and has to stay so.
    for (const char* file : {"./base/none.x", "./base/broken.x"}) {
        EXPECT_FALSE(mesh.LoadFromX(file, nullptr)) << file;
        EXPECT_EQ(mesh.GetD3DXMesh(), nullptr);
        EXPECT_EQ(mesh.GetMaterialCount(), 0u);
        EXPECT_EQ(mesh.GetNumVertices(), 0u);
        EXPECT_EQ(mesh.GetNumFaces(), 0u);
        EXPECT_EQ(mesh.GetDirectory(), "");
        recording.Clear();
        // With no mesh held, Render returns 0 and touches nothing, and ComputeBounds reports
        // false. Neither needs a check by the caller.
        EXPECT_EQ(mesh.Render(), 0);
        EXPECT_TRUE(recording.Calls("DrawIndexedPrimitive").empty());
        veyBoundingBox box;
        veyOrientedBox oriented;
        EXPECT_FALSE(mesh.ComputeBounds(box, oriented, nullptr));
    }
}

TEST_F(MeshTest, RenderDrawsEverySubsetOncePerEffectPassAndNothingForAFailedEffect)
{
    // Three passes, two of them empty, so the draw count depends on the number of passes and not
    // on the states they set.
    VEY::Test::WriteFileText("three.fx", "technique T { pass A { ZEnable = false; } pass B { } pass C { } }\n");
    veyMesh mesh(engine);
    ASSERT_TRUE(mesh.LoadFromX("./base/fish.x", "./base/"));
    veyEffect three(engine);
    ASSERT_EQ(three.Load("three.fx"), S_OK);
    recording.Clear();
    // The return value is the face count, 2, whatever the number of passes. The draws are 2
    // subsets times 3 passes, which makes 6.
    EXPECT_EQ(mesh.Render(&three), 2);
    EXPECT_EQ(recording.Calls("DrawIndexedPrimitive").size(), 6u);
    veyEffect failed(engine);
    // The effect object exists but holds nothing usable. Handing it to Render must suppress
    // drawing, not fall back to drawing without an effect.
    EXPECT_EQ(failed.Load("absent.fx"), E_FAIL);
    recording.Clear();
    EXPECT_EQ(mesh.Render(&failed), 2) << "the face count, with nothing drawn";
    EXPECT_TRUE(recording.Calls("DrawIndexedPrimitive").empty());
}

TEST_F(MeshTest, RenderDrawsEverySubsetWithItsMaterial)
{
    veyMesh mesh(engine);
    ASSERT_TRUE(mesh.LoadFromX("./base/fish.x", "./base/"));
    // Drops the calls made while loading, so the sequences below belong to Render alone.
    recording.Clear();
    EXPECT_EQ(mesh.Render(), 2);
    auto draws = recording.Calls("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    // Subset 0 is face 0, subset 1 face 1, each over the vertices it uses.
    EXPECT_EQ(draws[0].args, (std::vector<DWORD_PTR>{D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1}));
    // The arguments are type, base vertex, lowest vertex, vertex count, first index and triangle
    // count. The count spans the lowest to the highest vertex used, so a triangle touching
    // vertices 0 and 3 reports 4 although it names three. Its indices start at 3, after those of
    // face 0.
    EXPECT_EQ(draws[1].args, (std::vector<DWORD_PTR>{D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1}));
    auto fvf = recording.Calls("SetFVF");
    ASSERT_FALSE(fvf.empty());
    EXPECT_EQ(fvf[0].args[0], (DWORD_PTR)veyMeshVertex::FVF);
    auto materials = recording.Calls("SetMaterial");
    ASSERT_EQ(materials.size(), 2u);
    D3DMATERIAL9 second{};
    // The recorded bytes are checked for size before the copy, so the memcpy can't read past them.
    ASSERT_EQ(materials[1].data.size(), sizeof second);
    std::memcpy(&second, materials[1].data.data(), sizeof second);
    EXPECT_FLOAT_EQ(second.Diffuse.g, 1.0f);
    // The textured subset binds its texture, the other leaves stage 0 empty.
    auto textures = recording.Calls("SetTexture");
    // Collects the texture pointers set on stage 0, in call order. In a SetTexture record args[0]
    // is the stage and args[1] the texture, with 0 for none.
    std::vector<DWORD_PTR> stageZero;
    for (const auto& call : textures)
        if (call.args[0] == 0)
            stageZero.push_back(call.args[1]);
    // Binding first clears the stage: subset 0 clears and binds, subset 1 only clears.
    ASSERT_EQ(stageZero.size(), 3u);
    EXPECT_EQ(stageZero[0], 0u);
    EXPECT_NE(stageZero[1], 0u);
    EXPECT_EQ(stageZero[2], 0u);
    EXPECT_EQ(recording.BoundTexture(0), nullptr);
}

TEST_F(MeshTest, BoxBoundsAndPrimitiveTextureCoordinates)
{
    veyMesh box(engine);
    // The sizes are full lengths, so 2, 4, 6 gives corners at plus and minus 1, 2, 3. The texture
    // index 5 is stored as given, though no such texture was loaded.
    ASSERT_TRUE(box.CreateBox(2, 4, 6, 5));
    veyBoundingBox bounds;
    veyOrientedBox oriented;
    // Position and yaw are set beforehand to show that ComputeBounds fills the centre, extents and
    // rotation but leaves these two alone.
    oriented.position = D3DXVECTOR3(7, 8, 9);
    oriented.yaw = 0.5f;
    float radius = 0;
    ASSERT_TRUE(box.ComputeBounds(bounds, oriented, &radius));
    EXPECT_EQ(bounds.maximum, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(bounds.minimum, D3DXVECTOR3(-1, -2, -3));
    EXPECT_EQ(oriented.center, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(oriented.halfExtents, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(oriented.position, D3DXVECTOR3(7, 8, 9));
    EXPECT_EQ(oriented.yaw, 0.5f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&oriented.rotation));
    // The radius reaches a corner: the root of 1 + 4 + 9, about 3.742.
    EXPECT_NEAR(radius, std::sqrt(14.0f), 1e-5);
    ASSERT_EQ(box.GetMaterialCount(), 1u);
    EXPECT_EQ(box.GetMaterials()[0].textures[0], 5);

    struct Case {
        const char* name;
        bool sphere;
        bool arcsine;
    };
    const Case cases[] = {{"box", false, false}, {"sphere, arcsine", true, true}, {"sphere, linear", true, false}};
    for (const Case& c : cases) {
        veyMesh mesh(engine);
        ASSERT_TRUE(c.sphere ? mesh.CreateSphere(1.0f, 16, 8, -1, c.arcsine) : mesh.CreateBox(1, 1, 1, -1)) << c.name;
        const veyMeshVertex* v = static_cast<const veyMeshVertex*>(mesh.LockVertexBuffer(D3DLOCK_READONLY));
        ASSERT_NE(v, nullptr);
        bool sawCentre = false;
        for (DWORD i = 0; i < mesh.GetNumVertices(); ++i) {
            // Coordinates are worked out from the normal. For nx = 0.5 the arcsine form gives 1/6
            // + 0.5, about 0.667, and the linear form 0.75, so a mix-up of the two shows. Both
            // agree at -1, 0 and 1.
            const float u = c.arcsine ? std::asin(v[i].nx) / 3.14159265f + 0.5f : v[i].nx * 0.5f + 0.5f;
            const float w = c.arcsine ? std::asin(v[i].ny) / 3.14159265f + 0.5f : v[i].ny * 0.5f + 0.5f;
            EXPECT_NEAR(v[i].u, u, 1e-5) << c.name << " " << i;
            EXPECT_NEAR(v[i].v, w, 1e-5) << c.name << " " << i;
            if (std::fabs(v[i].nx) < 1e-6f) {
                EXPECT_NEAR(v[i].u, 0.5f, 1e-5);
                // Records that a vertex with nx near 0 turned up; without it the centre check
                // could pass by never running.
                sawCentre = true;
            }
            // The arcsine is steep near 1: nx = 0.999999 already lies about 0.00045 short of u =
            // 1, hence the wider tolerance.
            if (c.arcsine && v[i].nx > 0.999999f) {
                EXPECT_NEAR(v[i].u, 1.0f, 2e-3);
            }
        }
        EXPECT_TRUE(sawCentre) << c.name;
        mesh.UnlockVertexBuffer();
    }
}

TEST_F(MeshTest, RestoreReMakesByKind)
{
    veyMesh mesh(engine);
    // A mesh that was never made has no kind to make again, so Restore fails.
    EXPECT_FALSE(mesh.Restore());
    ASSERT_TRUE(mesh.CreateSphere(2.0f, 10, 5, 3, true));
    const DWORD faces = mesh.GetNumFaces();
    // Release drops the mesh and its materials but keeps what Restore needs: the kind and the
    // arguments, down to texture 3.
    mesh.Release();
    EXPECT_EQ(mesh.GetNumFaces(), 0u);
    EXPECT_EQ(mesh.GetMaterials(), nullptr);
    ASSERT_TRUE(mesh.Restore());
    EXPECT_EQ(mesh.GetNumFaces(), faces);
    EXPECT_EQ(mesh.GetMaterials()[0].textures[0], 3);
    // Loading over the sphere must replace the remembered kind. Restore then gives the quad's 2
    // faces and not the sphere's many.
    ASSERT_TRUE(mesh.LoadFromX("./base/plain.x", "./base/"));
    mesh.Release();
    ASSERT_TRUE(mesh.Restore());
    EXPECT_EQ(mesh.GetNumFaces(), 2u);
    EXPECT_EQ(mesh.GetFileName(), "./base/plain.x");
    ASSERT_TRUE(mesh.CreateTeapot(-1, false));
    EXPECT_GT(mesh.GetNumFaces(), 100u);
    EXPECT_EQ(mesh.Render(), (int)mesh.GetNumFaces());
}

TEST_F(MeshTest, TransformMovesPositionsOnly)
{
    veyMesh mesh(engine);
    ASSERT_TRUE(mesh.CreateBox(2, 2, 2, -1));
    D3DXMATRIX move, turn;
    D3DXMatrixTranslation(&move, 10, 0, 0);
    // The box ran from -1 to 1 in x; moved by 10 it runs from 9 to 11.
    mesh.Transform(move);
    veyBoundingBox box;
    veyOrientedBox oriented;
    ASSERT_TRUE(mesh.ComputeBounds(box, oriented, nullptr));
    EXPECT_EQ(box.maximum, D3DXVECTOR3(11, 1, 1));
    EXPECT_EQ(oriented.center, D3DXVECTOR3(10, 0, 0));
    D3DXMatrixRotationY(&turn, D3DX_PI);
    // Vertex 0 is copied out by value, since the pointer must not be used after the unlock.
    const veyMeshVertex before = static_cast<veyMeshVertex*>(mesh.LockVertexBuffer(0))[0];
    mesh.UnlockVertexBuffer();
    mesh.Transform(turn);
    const veyMeshVertex after = static_cast<veyMeshVertex*>(mesh.LockVertexBuffer(0))[0];
    mesh.UnlockVertexBuffer();
    // Half a turn about y takes x to -x. The tolerance is there because the sine of a float pi is
    // not quite 0. The normals are compared exactly, as they must not have been touched at all.
    EXPECT_NEAR(after.x, -before.x, 1e-4);
    EXPECT_EQ(after.nx, before.nx);
    EXPECT_EQ(after.nz, before.nz);
}

TEST_F(MeshTest, MaterialTexturesAreSetAndDeletedInRange)
{
    veyMesh mesh(engine);
    // The arguments are the texture, then the material. With nothing loaded there are no
    // materials, and both calls must simply return.
    mesh.SetMaterialTexture(4, 0);
    mesh.DeleteMaterialTexture(0);
    ASSERT_TRUE(mesh.LoadFromX("./base/fish.x", "./base/"));
    const int texture = mesh.GetMaterials()[0].textures[0];
    mesh.SetMaterialTexture(texture, 1);
    EXPECT_EQ(mesh.GetMaterials()[1].textures[0], texture);
    // fish.x has materials 0 and 1, so 2 is the first index past the end, and 7 is well beyond it.
    mesh.SetMaterialTexture(9, 2);
    mesh.DeleteMaterialTexture(7);
    mesh.DeleteMaterialTexture(0);
    // Deleting removes the texture from the engine's manager, so the index that was also given to
    // material 1 no longer names a valid one.
    EXPECT_FALSE(engine->GetTextures().IsValid(texture));
}

// The installation folder of this build, when it has been made.
std::string GeneratedAssets()
{
    // The overloads taking an error code report trouble through it and don't throw, so a missing
    // folder ends in the empty string.
    std::error_code error;
    std::filesystem::path base = std::filesystem::absolute("../../dist/base", error);
    // fish.x stands for the whole folder. The result ends in a slash because callers append bare
    // file names.
    return std::filesystem::exists(base / "fish.x", error) ? base.string() + "/" : "";
}

TEST(GeneratedMeshes, LoadWithBoundsAndTextures)
{
    const std::string base = GeneratedAssets();
    if (base.empty())
        GTEST_SKIP() << "the build's dist/base holds no meshes";
    VEY::Test::RecordingEngine recording;
    for (const char* name : {"fish.x", "fisho.x", "cuda.x", "marlin.x", "chompie.x", "jelly.x"}) {
        const std::string file = base + name;
        // Files other than fish.x may be absent one by one; those are passed over and the rest
        // still tested.
        if (!std::filesystem::exists(file))
            continue;
        veyMesh mesh(&recording.engine);
        ASSERT_TRUE(mesh.LoadFromX(file.c_str(), base.c_str())) << name;
        EXPECT_GT(mesh.GetNumFaces(), 100u) << name;
        EXPECT_GE(mesh.GetMaterialCount(), 1u) << name;
        veyBoundingBox box;
        veyOrientedBox oriented;
        float radius = 0;
        ASSERT_TRUE(mesh.ComputeBounds(box, oriented, &radius)) << name;
        for (int axis = 0; axis < 3; ++axis) {
            const float extent = ((const float*)box.maximum)[axis] - ((const float*)box.minimum)[axis];
            // Catches a mesh that is flat along an axis, and bounds that came out as infinity or
            // NaN.
            EXPECT_TRUE(std::isfinite(extent) && extent > 0.0f) << name << " axis " << axis;
        }
        EXPECT_GT(radius, 0.0f);
        DWORD ranges = 0;
        // With a null table the call only reports how many attribute ranges there are.
        mesh.GetD3DXMesh()->GetAttributeTable(nullptr, &ranges);
        EXPECT_GE(ranges, 1u) << name;
        // Every index names a vertex.
        const WORD* indices = static_cast<const WORD*>(mesh.LockIndexBuffer(D3DLOCK_READONLY));
        for (DWORD i = 0; i < mesh.GetNumFaces() * 3; ++i)
            ASSERT_LT(indices[i], mesh.GetNumVertices()) << name;
        mesh.UnlockIndexBuffer();
        recording.Clear();
        EXPECT_EQ(mesh.Render(), (int)mesh.GetNumFaces());
        // One draw for each attribute range, since no effect is given to multiply them.
        EXPECT_EQ(recording.Calls("DrawIndexedPrimitive").size(), ranges) << name;
    }
    // The engine is shared by the whole loop, so this one count covers the textures of all the
    // files loaded.
    EXPECT_EQ(recording.engine.GetTextures().GetFailureCount(), 0u);
}

} // namespace
} // namespace VEY
