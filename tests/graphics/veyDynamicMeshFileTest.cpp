/*
 * Checks how an animated mesh is written to and read from its binary file. The same one-bone mesh
 * is described twice, as bytes by OneBoneFile and as objects by ImportOneBone, and the two must be
 * changed together because one test compares them byte for byte. The offsets in Layout let another
 * test damage one field at a time and expect the load to be refused with the mesh left empty.
 * Paths are relative, so the fixture creates the base folder and its bitmap before each test.
 */
#include "vey/graphics/veyDynamicMesh.h"

#include "tests/support/veyTestSupport.h"
#include "veyMeshBytes.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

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
using VEY::Test::WriteFileText;

namespace {

const veyMeshVertex kQuad[4] = {
    {0, 0, 0, 0, 0, -1, 0, 1},
    {1, 0, 0, 0, 0, -1, 1, 1},
    {0, 1, 0, 0, 0, -1, 0, 0},
    {1, 1, 0, 0, 0, -1, 1, 0},
};
const WORD kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// Where the fields of the one-bone file below lie.
struct Layout {
    // Byte offsets from the start of the file, noted while it is built, so they stay right when
    // the length of the name changes.
    size_t boneName = 0, boneMaterial = 0, boneFaceStart = 0, boneVertexStart = 0, childCount = 0;
    size_t animation = 0, layerCount = 0, textureName = 0;
};

// The one-bone file of the quad, written out by hand: keyframe translation x, y and z,
// the animation {from 0, to 0, duration 250, next 0}, one material with the texture a.bmp.
Bytes OneBoneFile(const std::string& name, Layout* layout = nullptr)
{
    Layout at;
    Bytes b;
    // The header takes 22 bytes: the version in 16 bits, then 32-bit counts of vertices, indices,
    // materials, keyframes and animations at offsets 2, 6, 10, 14 and 18.
    b.u16(396).u32(4).u32(6).u32(1).u32(1).u32(1);
    for (const veyMeshVertex& v : kQuad)
        b.f32(v.x).f32(v.y).f32(v.z).f32(v.nx).f32(v.ny).f32(v.nz).f32(v.u).f32(v.v);
    for (WORD i : kQuadIndices)
        b.u16(i);
    b.u32(7);
    at.boneName = b.size();
    b.u32((uint32_t)name.size()).text(name);
    // Six 32-bit fields follow in this order: material, faceCount, faceStart, vertexCount,
    // vertexStart, minIndex.
    at.boneMaterial = b.size();
    b.u32(0).u32(2);
    at.boneFaceStart = b.size();
    b.u32(0).u32(4);
    at.boneVertexStart = b.size();
    b.u32(0).u32(0);
    // Pivot, box centre and half extents, 36 bytes; the keyframe after them is rotation,
    // translation and scale, 32 bytes.
    b.f32(0.5f).f32(0.5f).f32(0).f32(0.5f).f32(0.5f).f32(0).f32(0.5f).f32(0.5f).f32(0);
    b.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.9f).f32(1).f32(2).f32(3).f32(1.5f);
    at.childCount = b.size();
    b.u32(0);
    at.animation = b.size();
    // The order is next, to, from, duration, which differs from the order of Animation's
    // parameters.
    b.u32(0).u32(0).u32(0).u32(250);
    // Colours are stored alpha first: the ambient colour with r, g, b, a of 0.1, 0.2, 0.3, 0.4 is
    // written as 0.4, 0.1, 0.2, 0.3. Diffuse, emissive, specular and power follow.
    b.f32(0.4f).f32(0.1f).f32(0.2f).f32(0.3f);
    b.f32(0.8f).f32(0.5f).f32(0.6f).f32(0.7f);
    b.f32(1.0f).f32(0.0f).f32(0.0f).f32(0.0f);
    b.f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f);
    b.f32(8.0f);
    at.layerCount = b.size();
    b.u32(1);
    at.textureName = b.size();
    // Only the file name is stored, without the folder; the folder is handed to the load instead.
    b.u32(5).text("a.bmp");
    // The bounds of the whole mesh close the file in 13 floats: maximum, minimum, oriented box
    // centre, half extents and sphere radius. The sphere's centre is not stored, because it is the
    // oriented box's centre. The radius is sqrt(0.5 * 0.5 + 0.5 * 0.5), about 0.707.
    b.f32(1).f32(1).f32(0).f32(0).f32(0).f32(0);
    b.f32(0.5f).f32(0.5f).f32(0).f32(0.5f).f32(0.5f).f32(0);
    b.f32(std::sqrt(0.5f));
    if (layout)
        *layout = at;
    return b;
}

veyKeyframe Key(D3DXQUATERNION rotation, D3DXVECTOR3 translation, float scale)
{
    veyKeyframe k;
    k.rotation = rotation;
    k.translation = translation;
    k.scale = scale;
    return k;
}

veyAnimation Animation(DWORD from, DWORD to, DWORD duration, DWORD next)
{
    veyAnimation a;
    a.from = from;
    a.to = to;
    a.duration = duration;
    a.next = next;
    return a;
}

class DynamicMeshFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir("base", 0755);
        WriteBmp("base/a.bmp", 4, 4);
    }

    veyEngine* Engine() { return &r.engine; }
    std::string Log() { return r.engine.GetLog().GetBody(); }

    veyMaterial QuadMaterial()
    {
        veyMaterial m;
        m.material.Ambient = D3DCOLORVALUE{0.1f, 0.2f, 0.3f, 0.4f};
        m.material.Diffuse = D3DCOLORVALUE{0.5f, 0.6f, 0.7f, 0.8f};
        m.material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        m.material.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        m.material.Power = 8.0f;
        m.textures[0] = r.engine.textures.LoadTexture("./base/a.bmp", 0, 9, 0);
        return m;
    }

    void ImportOneBone(veyDynamicMesh& mesh)
    {
        veyBone root;
        root.id = 7;
        root.name = "body";
        // faceStart, vertexStart and minIndex keep their defaults, which the byte comparison
        // expects to be written as 0.
        root.material = 0;
        root.faceCount = 2;
        root.vertexCount = 4;
        root.pivot = D3DXVECTOR3(0.5f, 0.5f, 0);
        root.box.center = D3DXVECTOR3(0.5f, 0.5f, 0);
        root.box.halfExtents = D3DXVECTOR3(0.5f, 0.5f, 0);
        root.keyframes = {Key({0.1f, 0.2f, 0.3f, 0.9f}, {1, 2, 3}, 1.5f)};
        veyMaterial material = QuadMaterial();
        veyAnimation animation = Animation(0, 0, 250, 0);
        ASSERT_TRUE(mesh.ImportFromMemory(4, kQuad, 6, kQuadIndices, 1, &material, 1, &root, 1, &animation));
    }

    void ExpectEmpty(const veyDynamicMesh& mesh, const std::string& what)
    {
        // A refused load must leave nothing of the file behind, so each part is asked for
        // separately.
        EXPECT_TRUE(mesh.IsEmpty()) << what;
        EXPECT_EQ(mesh.GetRoot(), nullptr) << what;
        EXPECT_EQ(mesh.FindBone("body"), nullptr) << what;
        EXPECT_EQ(mesh.GetMaterialCount(), 0u) << what;
        EXPECT_EQ(mesh.GetAnimationCount(), 0u) << what;
        EXPECT_EQ(mesh.GetVertexCount(), 0u) << what;
    }

    ScopedTempDir folder;
    RecordingEngine r;
};

// Compares two trees bone by bone, going down the children of both in step. Floats are compared
// exactly, since the file stores them as raw 32-bit values. The ASSERTs on the counts come before
// the loops that index by them.
void ExpectSameBones(const veyBone& a, const veyBone& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(std::make_tuple(a.material, a.faceCount, a.faceStart, a.vertexCount, a.vertexStart, a.minIndex),
              std::make_tuple(b.material, b.faceCount, b.faceStart, b.vertexCount, b.vertexStart, b.minIndex));
    EXPECT_EQ(a.pivot, b.pivot);
    EXPECT_EQ(a.box.center, b.box.center);
    EXPECT_EQ(a.box.halfExtents, b.box.halfExtents);
    ASSERT_EQ(a.keyframes.size(), b.keyframes.size());
    for (size_t k = 0; k < a.keyframes.size(); ++k) {
        EXPECT_EQ(a.keyframes[k].rotation, b.keyframes[k].rotation) << a.name << k;
        EXPECT_EQ(a.keyframes[k].translation, b.keyframes[k].translation) << a.name << k;
        EXPECT_EQ(a.keyframes[k].scale, b.keyframes[k].scale) << a.name << k;
    }
    ASSERT_EQ(a.GetChildCount(), b.GetChildCount());
    for (DWORD i = 0; i < a.GetChildCount(); ++i)
        ExpectSameBones(*a.children[i], *b.children[i]);
}

} // namespace

TEST_F(DynamicMeshFileTest, SavedFileIsByteForByteTheFormat)
{
    veyDynamicMesh mesh(Engine());
    ImportOneBone(mesh);
    ASSERT_TRUE(mesh.Save("body.vdm"));
    // The bounds were not passed to the import, so their 13 floats have to be worked out from the
    // mesh with exactly the expected bits.
    EXPECT_EQ(ReadFileBytes("body.vdm"), OneBoneFile("body").data);
}

TEST_F(DynamicMeshFileTest, SaveThenLoadKeepsTheTreeKeyframesAndAnimations)
{
    veyBone root;
    root.id = 1;
    root.name = "root";
    root.faceCount = 1;
    root.vertexCount = 3;
    root.pivot = D3DXVECTOR3(1, 2, 3);
    // Each of the three bones holds 2 keyframes, the count given to the import below.
    root.keyframes = {Key({0, 0, 0, 1}, {1, 2, 3}, 1.0f), Key({0, 0.6f, 0, 0.8f}, {-4, 5, -6}, 2.0f)};
    veyBone* a = root.AddChild();
    a->id = 2;
    a->name = "A";
    // A draws the second triangle, indices 2, 1, 3: it starts at face 1, its lowest vertex is 1
    // and it spans 3 vertices.
    a->material = 0;
    a->faceCount = 1;
    a->faceStart = 1;
    a->vertexCount = 3;
    a->minIndex = 1;
    a->box.center = D3DXVECTOR3(0.25f, 0.5f, 0.75f);
    a->box.halfExtents = D3DXVECTOR3(1, 1, 2);
    a->keyframes = {Key({0.5f, 0.5f, 0.5f, 0.5f}, {7, 8, 9}, 0.5f), veyKeyframe()};
    veyBone* b = a->AddChild();
    b->id = 3;
    b->name = "B";
    b->keyframes = {veyKeyframe(), Key({0, 0, 1, 0}, {0, 0, 1}, 3.0f)};
    veyMaterial material = QuadMaterial();
    const veyAnimation animations[2] = {Animation(0, 1, 1000, 1), Animation(1, 0, 500, 0)};
    veyDynamicMesh original(Engine());
    ASSERT_TRUE(original.ImportFromMemory(4, kQuad, 6, kQuadIndices, 1, &material, 2, &root, 2, animations));
    ASSERT_TRUE(original.Save("tree.vdm"));
    EXPECT_EQ(original.GetBoneCount(), 3u);

    // Records in depth-first order with child counts 1, 1, 0.
    const std::vector<unsigned char> file = ReadFileBytes("tree.vdm");
    // The bones start after the header, four vertices of 32 bytes and six indices of 2 bytes: 22 +
    // 128 + 12 = 162.
    const size_t rootRecord = 22 + 4 * 32 + 6 * 2;
    // A record without its name: id, name length, ranges, three vectors, two keyframes, child count.
    const size_t boneBytes = 4 + 4 + 24 + 36 + 2 * 32 + 4;
    // A record is 136 bytes plus its name, so root ends at 302, A at 439 and B at 576. A first
    // child's record begins where its parent's ends, and the child count is the last 4 bytes of
    // each record.
    const size_t rootEnd = rootRecord + boneBytes + 4;
    const size_t aEnd = rootEnd + boneBytes + 1;
    const size_t bEnd = aEnd + boneBytes + 1;
    EXPECT_EQ(U32At(file, rootRecord), 1u);
    EXPECT_EQ(U32At(file, rootEnd), 2u);
    EXPECT_EQ(U32At(file, aEnd), 3u);
    EXPECT_EQ(U32At(file, rootEnd - 4), 1u);
    EXPECT_EQ(U32At(file, aEnd - 4), 1u);
    EXPECT_EQ(U32At(file, bEnd - 4), 0u);
    // B's last keyframe holds the translation's x, y and z.
    EXPECT_EQ(VEY::Test::F32At(file, bEnd - 4 - 16), 0.0f);
    // Going back from the child count come 4 bytes of scale and 12 of translation, so x lies 16
    // bytes before the count, y 12 and z 8.
    EXPECT_EQ(VEY::Test::F32At(file, bEnd - 4 - 12), 0.0f);
    EXPECT_EQ(VEY::Test::F32At(file, bEnd - 4 - 8), 1.0f);

    veyDynamicMesh loaded(Engine());
    ASSERT_TRUE(loaded.Load("tree.vdm", "./base/"));
    EXPECT_EQ(loaded.GetVersion(), 396);
    EXPECT_EQ(loaded.GetBoneCount(), 3u);
    EXPECT_EQ(loaded.GetKeyframeCount(), 2u);
    ExpectSameBones(*original.GetRoot(), *loaded.GetRoot());
    for (const char* name : {"root", "A", "B"})
        ASSERT_NE(loaded.FindBone(name), nullptr) << name;
    EXPECT_EQ(loaded.FindBone("B")->keyframes[1].translation, D3DXVECTOR3(0, 0, 1));

    const veyMeshVertex* stored = (const veyMeshVertex*)loaded.LockVertexBuffer(D3DLOCK_READONLY);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::memcmp(stored, kQuad, sizeof(kQuad)), 0);
    loaded.UnlockVertexBuffer();
    const WORD* indices = (const WORD*)loaded.LockIndexBuffer(D3DLOCK_READONLY);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(std::memcmp(indices, kQuadIndices, sizeof(kQuadIndices)), 0);
    loaded.UnlockIndexBuffer();

    ASSERT_EQ(loaded.GetAnimationCount(), 2u);
    for (int i = 0; i < 2; ++i) {
        const veyAnimation& x = loaded.GetAnimations()[i];
        EXPECT_EQ(std::make_tuple(x.from, x.to, x.duration, x.next),
                  std::make_tuple(animations[i].from, animations[i].to, animations[i].duration, animations[i].next));
    }
    ASSERT_EQ(loaded.GetMaterialCount(), 1u);
    // The colours must be back in r, g, b, a order in memory, although the file holds alpha first.
    EXPECT_EQ(std::memcmp(&loaded.GetMaterials()[0].material, &material.material, sizeof(D3DMATERIAL9)), 0);
    EXPECT_EQ(loaded.GetMaterials()[0].textures[0], material.textures[0]);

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

TEST_F(DynamicMeshFileTest, AnimationRecordsAreStoredNextToFromDuration)
{
    veyBone root;
    root.name = "r";
    // Four keyframes, because the first animation runs to keyframe 3.
    root.keyframes.resize(4);
    // The four values of the first animation all differ, so two swapped fields would show.
    const veyAnimation animations[2] = {Animation(2, 3, 250, 1), Animation(0, 1, 10, 0)};
    veyDynamicMesh mesh(Engine());
    ASSERT_TRUE(mesh.ImportFromMemory(4, kQuad, 6, kQuadIndices, 0, nullptr, 4, &root, 2, animations));
    ASSERT_TRUE(mesh.Save("anim.vdm"));
    const std::vector<unsigned char> file = ReadFileBytes("anim.vdm");
    // With no materials and a single bone, the first animation starts right after a bone record of
    // 201 bytes: 162 + 201 = 363.
    const size_t at = 22 + 4 * 32 + 6 * 2 + (4 + 4 + 1 + 24 + 36 + 4 * 32 + 4);
    EXPECT_EQ(U32At(file, at), 1u);
    EXPECT_EQ(U32At(file, at + 4), 3u);
    EXPECT_EQ(U32At(file, at + 8), 2u);
    EXPECT_EQ(U32At(file, at + 12), 250u);
}

TEST_F(DynamicMeshFileTest, BoneNameEndsAtItsFirstZeroByte)
{
    // The length is given because a string made from the literal alone would stop at the zero
    // byte.
    const Bytes file = OneBoneFile(std::string("ab\0c", 4));
    veyDynamicMesh mesh(Engine());
    ASSERT_TRUE(mesh.LoadFromMemory(file.data.data(), file.size(), "./base/", "ab.vdm"));
    ASSERT_NE(mesh.FindBone("ab"), nullptr);
    EXPECT_EQ(mesh.GetRoot()->name, "ab");
    // All four bytes were consumed: what follows reads as written.
    EXPECT_EQ(mesh.GetRoot()->vertexCount, 4u);
    EXPECT_EQ(mesh.GetAnimations()[0].duration, 250u);
    EXPECT_EQ(mesh.GetRoot()->keyframes[0].translation, D3DXVECTOR3(1, 2, 3));
}

TEST_F(DynamicMeshFileTest, WrongVersionAndMissingFiles)
{
    Bytes file = OneBoneFile("body");
    // 396 is 0x018C, stored low byte first, so 0x8D makes the version 397.
    file.data[0] = 0x8D;
    veyDynamicMesh mesh(Engine());
    EXPECT_FALSE(mesh.LoadFromMemory(file.data.data(), file.size(), "./base/", "v397.vdm"));
    EXPECT_NE(Log().find("Invalid Dynamic Mesh: \"v397.vdm\""), std::string::npos);
    ExpectEmpty(mesh, "wrong version");
    EXPECT_FALSE(mesh.Load("missing.vdm", "./base/"));
    EXPECT_NE(Log().find("Can't open dynamic mesh: \"missing.vdm\""), std::string::npos);
    // The failed imports left the mesh empty, and saving an empty mesh must fail without leaving a
    // file behind.
    EXPECT_FALSE(mesh.Save("empty.vdm"));
    struct stat info;
    EXPECT_NE(::stat("empty.vdm", &info), 0);

    ImportOneBone(mesh);
    EXPECT_FALSE(mesh.Save("no/such/folder/body.vdm"));
    EXPECT_NE(Log().find("Can't open file for mesh output: \"no/such/folder/body.vdm\""), std::string::npos);
}

TEST_F(DynamicMeshFileTest, ImportFromMemoryLogsWhatItBuilt)
{
    veyDynamicMesh mesh(Engine());
    ImportOneBone(mesh);
    const std::string log = Log();
    size_t at = 0;
    for (const char* line : {"Import from Memory (VDM)", "FileVersion: 396", "NumVerts: 4", "NumIndices: 6",
                             "NumMaterials: 1", "NumKeyframes: 1", "NumAnimations: 1", "ImportBone: body",
                             "BoneID: 7", "FaceCount: 2", "FaceStart: 0", "VertexCount: 4", "VertexStart: 0",
                             "NumBones: 1"}) {
        // Each search starts at the previous match, so the lines must also appear in this order,
        // with the bone count after the bone itself.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
}

TEST_F(DynamicMeshFileTest, DamagedFilesAreRefusedWhole)
{
    Layout at;
    const Bytes good = OneBoneFile("body", &at);
    veyDynamicMesh mesh(Engine());
    // Goes through every proper prefix of the file, from 0 bytes up to one byte short of the
    // whole.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(mesh.LoadFromMemory(good.data.data(), cut, "./base/", "cut")) << cut;
        ExpectEmpty(mesh, "cut at " + std::to_string(cut));
    }

    // The wrapping values have a byte size of 0 in 32 bits: 0x08000000 * 32 and 0x80000000 * 2 are
    // both 2^32. Face start 1 with 2 faces needs (1 + 2) * 3 = 9 indices where there are 6. Vertex
    // start 1 moves index 3 to vertex 4, past the last vertex, 3. With a child count of 1, the
    // animation and material bytes stand where the child's record should be and must not pass for
    // one.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"no vertices", 2, 0},
        {"vertex count past the file", 2, 0xFFFFFFFF},
        {"vertex bytes wrapping 32 bits", 2, 0x08000000},
        {"index count past the file", 6, 0xFFFFFFFF},
        {"index bytes wrapping 32 bits", 6, 0x80000000},
        {"material count past the file", 10, 0xFFFFFFFF},
        {"keyframe count past the file", 14, 0xFFFFFFFF},
        {"keyframe bytes wrapping 32 bits", 14, 0x08000000},
        {"animation count past the file", 18, 0xFFFFFFFF},
        {"name length of -1", at.boneName, 0xFFFFFFFF},
        {"name length past the file", at.boneName, 100000},
        {"child count past the file", at.childCount, 0xFFFFFFFF},
        {"a child the file does not hold", at.childCount, 1},
        {"bone material past the array", at.boneMaterial, 1},
        {"bone triangles past the indices", at.boneFaceStart, 1},
        {"bone indices past the vertices", at.boneVertexStart, 1},
        {"bone base vertex negative", at.boneVertexStart, 0x80000000},
        {"animation to a keyframe past the bones'", at.animation + 4, 1},
        {"animation from a keyframe past the bones'", at.animation + 8, 1},
        {"animation followed by one that is not there", at.animation, 1},
        {"nine layers", at.layerCount, 9},
        {"texture name length of -1", at.textureName, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that exactly one field is damaged at a time.
        std::vector<unsigned char> bad = good.data;
        PutU32At(bad, c.at, c.value);
        EXPECT_FALSE(mesh.LoadFromMemory(bad.data(), bad.size(), "./base/", "bad.vdm")) << c.what;
        ExpectEmpty(mesh, c.what);
    }
    EXPECT_NE(Log().find("Damaged Dynamic Mesh: \"bad.vdm\""), std::string::npos);
    // The same mesh object still loads the undamaged file after all the refusals.
    EXPECT_TRUE(mesh.LoadFromMemory(good.data.data(), good.size(), "./base/", "good"));
}

TEST_F(DynamicMeshFileTest, BoneTreesDeeperThanTheLimitAreRefused)
{
    // A chain of bones, each the only child of the one before, with no keyframes.
    auto chain = [](DWORD bones) {
        Bytes b;
        // With no materials, keyframes or animations, only the 13 floats of the bounds follow the
        // bones.
        b.u16(396).u32(4).u32(6).u32(0).u32(0).u32(0);
        for (const veyMeshVertex& v : kQuad)
            b.f32(v.x).f32(v.y).f32(v.z).f32(v.nx).f32(v.ny).f32(v.nz).f32(v.u).f32(v.v);
        for (WORD i : kQuadIndices)
            b.u16(i);
        for (DWORD i = 0; i < bones; ++i) {
            b.u32(i).u32(0);
            // Six range fields and nine floats for pivot, box centre and half extents; zero bits
            // read the same as integer or float.
            for (int f = 0; f < 6 + 9; ++f)
                b.u32(0);
            b.u32(i + 1 < bones ? 1 : 0);
        }
        for (int f = 0; f < 13; ++f)
            b.f32(0);
        return b;
    };
    veyDynamicMesh mesh(Engine());
    // The limit itself is still accepted; the refusals start one level beyond it.
    const Bytes deepest = chain(veyDynamicMesh::kMaxBoneDepth);
    ASSERT_TRUE(mesh.LoadFromMemory(deepest.data.data(), deepest.size(), "./base/", "deep"));
    EXPECT_EQ(mesh.GetBoneCount(), veyDynamicMesh::kMaxBoneDepth);
    // One chain is a single level too deep, and the other is well-formed but nests 100000 levels,
    // one for each bone.
    for (DWORD bones : {veyDynamicMesh::kMaxBoneDepth + 1, 100000u}) {
        const Bytes tooDeep = chain(bones);
        EXPECT_FALSE(mesh.LoadFromMemory(tooDeep.data.data(), tooDeep.size(), "./base/", "deeper")) << bones;
        EXPECT_TRUE(mesh.IsEmpty());
    }
}
