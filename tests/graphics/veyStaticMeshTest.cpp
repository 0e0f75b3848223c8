/*
 * Creates a small two-triangle mesh and checks how veyStaticMesh saves, loads and draws it, and
 * how it refuses bad arrays or damaged files. The saved bytes are compared with a file written out
 * by hand, and named offsets into that layout let later tests alter single fields. The fixture
 * supplies bitmaps, a texture manager and an engine that records device calls, so that texture
 * slots and draw arguments can be compared. A last test checks veyIndexMaximum, which answers
 * maximum queries over runs of indices, against a plain search.
 */
#include "vey/graphics/veyStaticMesh.h"

#include "vey/graphics/veyEffect.h"

#include "tests/support/veyTestSupport.h"
#include "vey/graphics/veyMeshFiles.h"
#include "veyMeshBytes.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

using namespace VEY;
using VEY::Test::Bytes;
using VEY::Test::PutU32At;
using VEY::Test::ReadFileBytes;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;
using VEY::Test::U32At;
using VEY::Test::WriteBmp;

namespace {

// Each row is position, normal, then texture coordinates: eight floats, 32 bytes in the file. The
// square spans 0 to 1 in x and y at z = 0, from which the expected bounds follow.
const veyMeshVertex kQuad[4] = {
    {0, 0, 0, 0, 0, -1, 0, 1},
    {1, 0, 0, 0, 0, -1, 1, 1},
    {0, 1, 0, 0, 0, -1, 0, 0},
    {1, 1, 0, 0, 0, -1, 1, 0},
};
// The second triangle has 1 as its smallest index, so its minIndex differs from the first
// triangle's 0.
const WORD kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// Leaves minIndex unset here. The mesh works it out from the indices, as the expected file with
// its values 0 and 1 shows.
veyMeshPart Part(DWORD material, DWORD faceCount, DWORD faceStart, DWORD vertexCount, DWORD vertexStart)
{
    veyMeshPart part;
    part.material = material;
    part.faceCount = faceCount;
    part.faceStart = faceStart;
    part.vertexCount = vertexCount;
    part.vertexStart = vertexStart;
    return part;
}

// Offsets in the file of the two-triangle mesh below.
enum : size_t {
    // The version takes 2 bytes and four 32-bit counts follow, which makes a header of 18 bytes.
    kAtVertexCount = 2,
    kAtIndexCount = 6,
    kAtPartCount = 10,
    kAtMaterialCount = 14,
    // 18 + 128 bytes of vertices + 12 of indices = 158. Two parts of 24 bytes then put the
    // material at 206, and its 64 bytes of colours and 4 of power put the layer count at 274.
    kAtParts = 18 + 4 * 32 + 6 * 2,
    kAtMaterial = kAtParts + 2 * 24,
    kAtLayerCount = kAtMaterial + 64 + 4,
    kAtNameLength = kAtLayerCount + 4,
};

// The file of the two-triangle mesh with one textured material, written out by hand.
Bytes ExpectedQuadFile()
{
    Bytes b;
    b.u16(20).u32(4).u32(6).u32(2).u32(1);
    for (const veyMeshVertex& v : kQuad)
        b.f32(v.x).f32(v.y).f32(v.z).f32(v.nx).f32(v.ny).f32(v.nz).f32(v.u).f32(v.v);
    for (WORD i : kQuadIndices)
        b.u16(i);
    // A part is six words: material, faceCount, faceStart, vertexCount, vertexStart, minIndex. The
    // second part has no material, starts at face 1 and has minIndex 1.
    b.u32(0).u32(1).u32(0).u32(3).u32(0).u32(0);
    b.u32(0xFFFFFFFF).u32(1).u32(1).u32(3).u32(0).u32(1);
    // Colours alpha first.
    b.f32(0.4f).f32(0.1f).f32(0.2f).f32(0.3f);
    // The file's order is ambient, diffuse, emissive, specular, which isn't the member order of
    // D3DMATERIAL9, so the colours can't be written as one block.
    b.f32(0.8f).f32(0.5f).f32(0.6f).f32(0.7f);
    b.f32(1.0f).f32(0.0f).f32(0.0f).f32(0.0f);
    b.f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f);
    // Power, one layer, then the name with its length in front and no terminator. The directory it
    // was loaded from isn't stored.
    b.f32(8.0f).u32(1).u32(5).text("a.bmp");
    // The bounds are 13 floats: box maximum, then minimum, the centre and half extents of the
    // oriented box, and the sphere's radius. The sphere has no centre of its own in the file,
    // since it shares the box's. Its radius reaches from (0.5, 0.5, 0) to a corner: sqrt(0.25 +
    // 0.25).
    b.f32(1).f32(1).f32(0).f32(0).f32(0).f32(0);
    b.f32(0.5f).f32(0.5f).f32(0).f32(0.5f).f32(0.5f).f32(0);
    b.f32(std::sqrt(0.5f));
    return b;
}

// Supplies the quad as a mesh and as file bytes. The folder is declared before the engine, so
// files in it outlast the texture manager.
class StaticMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir("base", 0755);
        WriteBmp("base/a.bmp", 4, 4);
        WriteBmp("base/b.bmp", 4, 4);
        WriteBmp("base/c.bmp", 4, 4);
    }

    veyTextureManager& Textures() { return r.engine.textures; }
    veyEngine* Engine() { return &r.engine; }
    std::string Log() { return r.engine.GetLog().GetBody(); }

    // Ambient and diffuse have a different value in every channel, so a swapped channel or colour
    // shows up in the saved bytes.
    veyMaterial QuadMaterial()
    {
        veyMaterial m;
        m.material.Ambient = D3DCOLORVALUE{0.1f, 0.2f, 0.3f, 0.4f};
        m.material.Diffuse = D3DCOLORVALUE{0.5f, 0.6f, 0.7f, 0.8f};
        m.material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        m.material.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        m.material.Power = 8.0f;
        m.textures[0] = Textures().LoadTexture("./base/a.bmp", 0, 9, 0);
        return m;
    }

    // ASSERT needs a function returning void, and a failure here leaves only this helper, not the
    // calling test.
    void CreateQuad(veyStaticMesh& mesh)
    {
        veyMaterial material = QuadMaterial();
        // One triangle for each part: the first uses the material, and the second, starting at
        // face 1, has none.
        veyMeshPart parts[2] = {Part(0, 1, 0, 3, 0), Part(0xFFFFFFFF, 1, 1, 3, 0)};
        ASSERT_TRUE(mesh.Create(4, kQuad, 6, kQuadIndices, 1, &material, 2, parts));
    }

    std::vector<unsigned char> QuadFile()
    {
        veyStaticMesh mesh(Engine());
        CreateQuad(mesh);
        // This function returns a value, so the check can't be an ASSERT; after a failure it
        // carries on and reads whatever is there.
        EXPECT_TRUE(mesh.Save("quad.vsm"));
        return ReadFileBytes("quad.vsm");
    }

    void ExpectEmpty(const veyStaticMesh& mesh)
    {
        EXPECT_TRUE(mesh.IsEmpty());
        EXPECT_EQ(mesh.GetVertexBuffer(), nullptr);
        EXPECT_EQ(mesh.GetIndexBuffer(), nullptr);
        EXPECT_EQ(mesh.GetPartCount(), 0u);
        EXPECT_EQ(mesh.GetMaterialCount(), 0u);
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
    }

    ScopedTempDir folder;
    RecordingEngine r;
};

} // namespace

TEST_F(StaticMeshTest, SavedFileIsByteForByteTheFormat)
{
    EXPECT_EQ(QuadFile(), ExpectedQuadFile().data);
}

TEST_F(StaticMeshTest, SaveThenLoadKeepsEverything)
{
    veyStaticMesh original(Engine());
    CreateQuad(original);
    ASSERT_TRUE(original.Save("quad.vsm"));

    veyStaticMesh loaded(Engine());
    ASSERT_TRUE(loaded.Load("quad.vsm", "./base/"));
    EXPECT_EQ(loaded.GetVersion(), 20);
    auto vertices = VEY::Test::ReadVertices<veyMeshVertex>(loaded.GetVertexBuffer());
    ASSERT_EQ(vertices.size(), 4u);
    // Compared as raw bytes, so the floats must survive saving and loading bit for bit.
    EXPECT_EQ(std::memcmp(vertices.data(), kQuad, sizeof(kQuad)), 0);
    const WORD* indices = (const WORD*)loaded.LockIndexBuffer(D3DLOCK_READONLY);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(std::memcmp(indices, kQuadIndices, sizeof(kQuadIndices)), 0);
    loaded.UnlockIndexBuffer();

    ASSERT_EQ(loaded.GetPartCount(), 2u);
    for (DWORD i = 0; i < 2; ++i) {
        const veyMeshPart& a = original.GetParts()[i];
        const veyMeshPart& b = loaded.GetParts()[i];
        EXPECT_EQ(std::make_tuple(a.material, a.faceCount, a.faceStart, a.vertexCount, a.vertexStart, a.minIndex),
                  std::make_tuple(b.material, b.faceCount, b.faceStart, b.vertexCount, b.vertexStart, b.minIndex));
    }
    EXPECT_EQ(loaded.GetParts()[1].minIndex, 1u);
    ASSERT_EQ(loaded.GetMaterialCount(), 1u);
    const veyMaterial& m = loaded.GetMaterials()[0];
    EXPECT_EQ(std::memcmp(&m.material, &original.GetMaterials()[0].material, sizeof(D3DMATERIAL9)), 0);
    // The file holds only "a.bmp". Joined with "./base/" it gives the path loaded at creation, and
    // so the same texture index.
    for (int i = 0; i < veyMaterial::kLayers; ++i)
        EXPECT_EQ(m.textures[i], original.GetMaterials()[0].textures[i]) << i;

    veyBoundingBox box;
    veyOrientedBox oriented;
    veyBoundingSphere sphere;
    loaded.GetBoundingBox(box);
    loaded.GetOrientedBox(oriented);
    loaded.GetBoundingSphere(sphere);
    EXPECT_EQ(box.maximum, D3DXVECTOR3(1, 1, 0));
    EXPECT_EQ(box.minimum, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(oriented.center, D3DXVECTOR3(0.5f, 0.5f, 0));
    EXPECT_EQ(oriented.halfExtents, D3DXVECTOR3(0.5f, 0.5f, 0));
    EXPECT_EQ(sphere.center, oriented.center);
    EXPECT_FLOAT_EQ(sphere.radius, std::sqrt(0.5f));
}

TEST_F(StaticMeshTest, LayersStoredAreTheLeadingFileTextures)
{
    const int a = Textures().LoadTexture("./base/a.bmp", 0, 9, 0);
    const int b = Textures().LoadTexture("./base/b.bmp", 0, 9, 0);
    const int c = Textures().LoadTexture("./base/c.bmp", 0, 9, 0);
    WriteBmp("gone.bmp", 2, 2);
    const int deleted = Textures().LoadTexture("gone.bmp", 0, 9, 0);
    // The index stays in the variable but no longer stands for a texture, so no name can be found
    // for it when saving.
    ASSERT_TRUE(Textures().DeleteTexture(deleted));
    // Storing stops at the first slot that has no name to write. In {a, b, -1, c} the texture c is
    // therefore lost, and {-1, a} stores no layers at all.
    struct Case {
        std::vector<int> slots;
        std::vector<std::string> names;
    } cases[] = {
        {{a, b, -1, c}, {"a.bmp", "b.bmp"}},
        {{a, b, c, a, b, c, a, b}, {"a.bmp", "b.bmp", "c.bmp", "a.bmp", "b.bmp", "c.bmp", "a.bmp", "b.bmp"}},
        {{-1, a}, {}},
        // A texture the file cannot name back ends the stored layers.
        {{a, deleted, b}, {"a.bmp"}},
    };
    for (const Case& k : cases) {
        veyMaterial material;
        for (size_t i = 0; i < k.slots.size(); ++i)
            material.textures[i] = k.slots[i];
        veyMeshPart part = Part(0, 2, 0, 4, 0);
        veyStaticMesh mesh(Engine());
        ASSERT_TRUE(mesh.Create(4, kQuad, 6, kQuadIndices, 1, &material, 1, &part));
        ASSERT_TRUE(mesh.Save("layers.vsm"));
        std::vector<unsigned char> file = ReadFileBytes("layers.vsm");
        // The named offset assumes two parts. This mesh has one, so everything behind the parts
        // sits 24 bytes earlier, which puts the layer count at 250.
        const size_t layerCountAt = kAtMaterial - 24 + 64 + 4;
        ASSERT_EQ(U32At(file, layerCountAt), k.names.size());
        size_t at = layerCountAt + 4;
        for (const std::string& name : k.names) {
            ASSERT_EQ(U32At(file, at), name.size());
            EXPECT_EQ(std::string(file.begin() + at + 4, file.begin() + at + 4 + name.size()), name);
            // The next record starts right after the name, 4 bytes of length plus its characters,
            // with no terminator or padding.
            at += 4 + name.size();
        }
        // What follows the layers is the bounds: 13 floats.
        EXPECT_EQ(file.size(), at + 13 * 4);

        veyStaticMesh loaded(Engine());
        ASSERT_TRUE(loaded.Load("layers.vsm", "./base/"));
        // Slots beyond the stored layers must read back as -1, including those that held a texture
        // before saving.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(loaded.GetMaterials()[0].textures[i], i < k.names.size() ? k.slots[i] : -1) << i;
    }
}

TEST_F(StaticMeshTest, LongTextureNameReadsBack)
{
    // 74 characters in all, far longer than the other names here.
    const std::string name = std::string(70, 'l') + ".bmp";
    WriteBmp("base/" + name, 2, 2);
    veyMaterial material;
    material.textures[0] = Textures().LoadTexture(("./base/" + name).c_str(), 0, 9, 0);
    // A second layer after the long name shows that the reader carries on at the right byte.
    material.textures[1] = Textures().LoadTexture("./base/b.bmp", 0, 9, 0);
    ASSERT_NE(material.textures[0], -1);
    veyMeshPart part = Part(0, 2, 0, 4, 0);
    veyStaticMesh mesh(Engine());
    ASSERT_TRUE(mesh.Create(4, kQuad, 6, kQuadIndices, 1, &material, 1, &part));
    ASSERT_TRUE(mesh.Save("long.vsm"));

    veyStaticMesh loaded(Engine());
    ASSERT_TRUE(loaded.Load("long.vsm", "./base/"));
    EXPECT_EQ(loaded.GetMaterials()[0].textures[0], material.textures[0]);
    EXPECT_EQ(loaded.GetMaterials()[0].textures[1], material.textures[1]);
}

TEST_F(StaticMeshTest, StoredNamesLoadFromTheCallersDirectory)
{
    std::vector<unsigned char> file = QuadFile();
    // An empty name leaves its slot unused and the record goes on.
    Bytes twoLayers;
    twoLayers.data.assign(file.begin(), file.begin() + kAtLayerCount);
    // Replaces the single layer with two: an empty name, which is just a length of 0, and "b.bmp".
    twoLayers.u32(2).u32(0).u32(5).text("b.bmp");
    // Picks up after the old length field and its 5 characters, so the bounds follow the new
    // layers unchanged.
    twoLayers.data.insert(twoLayers.data.end(), file.begin() + kAtNameLength + 4 + 5, file.end());
    VEY::Test::WriteFileText("two.vsm", std::string(twoLayers.data.begin(), twoLayers.data.end()));

    veyStaticMesh mesh(Engine());
    ASSERT_TRUE(mesh.Load("two.vsm", "./base/"));
    EXPECT_EQ(mesh.GetMaterials()[0].textures[0], -1);
    EXPECT_EQ(mesh.GetMaterials()[0].textures[1], Textures().LoadTexture("./base/b.bmp", 0, 9, 0));

    // A stored name reaches no other folder than the one the caller gives.
    Bytes elsewhere;
    elsewhere.data.assign(file.begin(), file.begin() + kAtNameLength);
    // The name mixes both kinds of slash, 16 characters in all, and only its last component,
    // a.bmp, may be used.
    elsewhere.u32(16).text("..\\../../b/a.bmp");
    elsewhere.data.insert(elsewhere.data.end(), file.begin() + kAtNameLength + 4 + 5, file.end());
    ASSERT_TRUE(mesh.LoadFromMemory(elsewhere.data.data(), elsewhere.size(), "./base/", "elsewhere"));
    EXPECT_EQ(mesh.GetMaterials()[0].textures[0], Textures().LoadTexture("./base/a.bmp", 0, 9, 0));

    // A texture that can't be opened doesn't fail the load: the mesh is usable, the slot is -1 and
    // the log names the path that was tried.
    ASSERT_TRUE(mesh.Load("two.vsm", "./elsewhere/"));
    EXPECT_EQ(mesh.GetMaterials()[0].textures[1], -1);
    EXPECT_NE(Log().find("Failed opening texture: \"./elsewhere/b.bmp\""), std::string::npos) << Log();
}

TEST_F(StaticMeshTest, WrongVersionMissingFileAndEmptySave)
{
    std::vector<unsigned char> file = QuadFile();
    // The version is stored low byte first, so changing the first byte turns 20 into 21.
    file[0] = 21;
    VEY::Test::WriteFileText("v21.vsm", std::string(file.begin(), file.end()));
    veyStaticMesh mesh(Engine());
    EXPECT_FALSE(mesh.Load("v21.vsm", "./base/"));
    EXPECT_NE(Log().find("Invalid Static Mesh File: \"v21.vsm\""), std::string::npos);
    ExpectEmpty(mesh);
    EXPECT_EQ(mesh.Render(nullptr), 0u);

    EXPECT_FALSE(mesh.Load("missing.vsm", "./base/"));
    EXPECT_NE(Log().find("Error Opening Static Mesh: \"missing.vsm\""), std::string::npos);

    // The mesh is empty after the refused loads. Saving it has to fail and must not leave a file
    // behind, which stat confirms.
    EXPECT_FALSE(mesh.Save("empty.vsm"));
    struct stat info;
    EXPECT_NE(::stat("empty.vsm", &info), 0);
}

TEST_F(StaticMeshTest, RenderDrawsEachPartWithItsMaterial)
{
    veyStaticMesh mesh(Engine());
    CreateQuad(mesh);
    // Drops the calls recorded while the mesh was created, so that only drawing is compared.
    r.Clear();
    EXPECT_EQ(mesh.Render(nullptr), 6u);
    // The arguments are the primitive type (4, a triangle list), base vertex, minIndex, vertex
    // count, first index and triangle count. The second part starts at face 1, hence first index
    // 3. The vertex format is set once for both parts; 274 is 0x112, position, normal and one set
    // of texture coordinates.
    EXPECT_EQ(r.Formatted({"SetFVF", "DrawIndexedPrimitive"}),
              (std::vector<std::string>{"SetFVF(274)", "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)",
                                        "DrawIndexedPrimitive(4, 0, 1, 3, 3, 1)"}));
    auto materials = r.Calls("SetMaterial");
    ASSERT_EQ(materials.size(), 2u);
    D3DMATERIAL9 first, second;
    std::memcpy(&first, materials[0].data.data(), sizeof(first));
    std::memcpy(&second, materials[1].data.data(), sizeof(second));
    EXPECT_EQ(first.Power, 8.0f);
    // A part without a material is drawn with the values of a default-constructed veyMaterial, not
    // with those left over from the part before it.
    EXPECT_EQ(second.Diffuse.r, veyMaterial().material.Diffuse.r);
}

TEST_F(StaticMeshTest, RenderDrawsEachPartOncePerEffectPassAndNothingForAFailedEffect)
{
    VEY::Test::WriteFileText("three.fx", "technique T { pass A { ZEnable = false; } pass B { } pass C { } }\n");
    veyStaticMesh mesh(Engine());
    CreateQuad(mesh);
    veyEffect three(Engine());
    ASSERT_EQ(three.Load("three.fx"), S_OK);
    r.Clear();
    // Two parts of 3 vertices, drawn in each of three passes, make 18 vertices and 6 draw calls.
    EXPECT_EQ(mesh.Render(&three), 18u);
    EXPECT_EQ(r.Calls("DrawIndexedPrimitive").size(), 6u);
    veyEffect failed(Engine());
    EXPECT_EQ(failed.Load("absent.fx"), E_FAIL);
    r.Clear();
    // An effect that failed to load draws nothing, unlike a null effect, which draws the mesh
    // without one.
    EXPECT_EQ(mesh.Render(&failed), 0u);
    EXPECT_TRUE(r.Calls("DrawIndexedPrimitive").empty());
}

TEST_F(StaticMeshTest, MinIndexOfParts)
{
    // Faces 0, 1 and 2 have the minima 4, 7 and 1, so a range over all three gives 1. A part with
    // no faces keeps 0xFFFFFFFF, the largest value.
    const WORD indices[9] = {5, 4, 6, 9, 7, 8, 3, 2, 1};
    struct Case {
        DWORD faceStart, faceCount, expected;
    } cases[] = {{0, 1, 4}, {1, 1, 7}, {0, 3, 1}, {2, 0, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        veyMeshPart part = Part(0, c.faceCount, c.faceStart, 0, 0);
        part.ComputeMinIndex(indices);
        EXPECT_EQ(part.minIndex, c.expected) << c.faceStart << "," << c.faceCount;
    }
}

TEST_F(StaticMeshTest, CreateRefusesPartsOutsideItsArrays)
{
    veyMaterial material;
    // There are one material, two triangles and four vertices. A base vertex of 1 moves index 3 to
    // 4, just past the end. The face start 0x55555555 plus one face, times 3, is 2 in 32 bits and
    // would look valid, and 0x80000000 is negative as the signed base vertex of a draw call.
    struct Case {
        const char* what;
        veyMeshPart part;
    } cases[] = {
        {"material past the array", Part(1, 2, 0, 4, 0)},
        {"triangles past the indices", Part(0, 2, 1, 4, 0)},
        {"indices past the vertices", Part(0, 2, 0, 4, 1)},
        {"face range overflowing", Part(0, 1, 0x55555555, 4, 0)},
        {"negative base vertex", Part(0, 2, 0, 4, 0x80000000)},
    };
    for (const Case& c : cases) {
        veyStaticMesh mesh(Engine());
        EXPECT_FALSE(mesh.Create(4, kQuad, 6, kQuadIndices, 1, &material, 1, &c.part)) << c.what;
        ExpectEmpty(mesh);
    }
}

TEST_F(StaticMeshTest, DamagedFilesAreRefusedWhole)
{
    const std::vector<unsigned char> good = QuadFile();
    // Equal sizes show that the file has the hand-written layout, on which the offsets used below
    // depend.
    ASSERT_EQ(good.size(), ExpectedQuadFile().size());
    veyStaticMesh mesh(Engine());
    // Stops one byte short of the full size, so a file lacking only its last byte has to be
    // refused as well.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(mesh.LoadFromMemory(good.data(), cut, "./base/", "cut")) << cut;
        ExpectEmpty(mesh);
    }

    // Some counts only look harmless in 32-bit arithmetic: 0x08000000 vertices of 32 bytes come to
    // 0, 0x80000000 indices of 2 bytes also to 0, and 0x0AAAAAAB parts of 24 bytes to 8. A base
    // vertex of 0xFFFFFFFF would likewise turn indices 2, 1, 3 into 1, 0, 2.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"no vertices", kAtVertexCount, 0},
        {"vertex count past the file", kAtVertexCount, 0xFFFFFFFF},
        {"vertex bytes wrapping 32 bits", kAtVertexCount, 0x08000000},
        {"no indices", kAtIndexCount, 0},
        {"index count past the file", kAtIndexCount, 0xFFFFFFFF},
        {"index bytes wrapping 32 bits", kAtIndexCount, 0x80000000},
        {"part count past the file", kAtPartCount, 0xFFFFFFFF},
        {"part bytes wrapping 32 bits", kAtPartCount, 0x0AAAAAAB},
        {"material count past the file", kAtMaterialCount, 0xFFFFFFFF},
        {"a material more than the file holds", kAtMaterialCount, 2},
        {"part material past the array", kAtParts, 1},
        {"part material just below none", kAtParts, 0xFFFFFFFE},
        {"part triangles past the indices", kAtParts + 24 + 8, 2},
        {"part face start wrapping", kAtParts + 24 + 8, 0x55555555},
        {"part face count past the indices", kAtParts + 4, 3},
        {"part indices past the vertices", kAtParts + 16, 2},
        {"part base vertex negative", kAtParts + 16, 0x80000000},
        {"part base vertex wrapping", kAtParts + 24 + 16, 0xFFFFFFFF},
        {"nine layers", kAtLayerCount, 9},
        {"layer count past everything", kAtLayerCount, 0xFFFFFFFF},
        {"name length of -1", kAtNameLength, 0xFFFFFFFF},
        {"name length past the file", kAtNameLength, 100},
        {"name length past the limit", kAtNameLength, 5000},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so exactly one field is wrong at a time. The mesh is
        // the same throughout and must be empty after every refusal.
        std::vector<unsigned char> bad = good;
        PutU32At(bad, c.at, c.value);
        EXPECT_FALSE(mesh.LoadFromMemory(bad.data(), bad.size(), "./base/", "bad.vsm")) << c.what;
        ExpectEmpty(mesh);
    }
    EXPECT_NE(Log().find("Damaged Static Mesh File: \"bad.vsm\""), std::string::npos);

    // The good file still loads after all that.
    EXPECT_TRUE(mesh.LoadFromMemory(good.data(), good.size(), "./base/", "good"));
}

TEST(IndexMaximumTest, AgreesWithAWalkOverEveryRun)
{
    // Enough indices for several levels of blocks, in an order with no pattern to lean on.
    std::vector<WORD> indices(1000);
    // A fixed seed gives the same indices on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by design, and the upper 16 bits become the index.
    uint32_t state = 12345;
    for (WORD& index : indices) {
        state = state * 1103515245u + 12345u;
        index = (WORD)(state >> 16);
    }
    const veyIndexMaximum maxima(indices.data(), indices.size());
    // Starts 23 apart fall at changing offsets within any blocks whose size is a power of two, and
    // every end is tried for each start: 44 starts and 22286 runs.
    for (size_t first = 0; first <= indices.size(); first += 23) {
        for (size_t end = first; end <= indices.size(); ++end) {
            // The end is exclusive, as in the standard algorithms. An empty run has no largest
            // element, so 0 is expected for it.
            const WORD expected = end > first ? *std::max_element(indices.begin() + first, indices.begin() + end) : 0;
            ASSERT_EQ(maxima.Max(first, end), expected) << first << ".." << end;
        }
    }
}
