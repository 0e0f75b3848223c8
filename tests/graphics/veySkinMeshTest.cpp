// veySkinMesh on the recording device: a two-bone strip skinned in two poses, bone binding,
// the skin methods' choices, and the failures that must not leave a mesh behind.
#include "vey/graphics/veySkinMesh.h"

#include "tests/graphics/veyRecordingEngine.h"
#include "tests/support/veyTestSupport.h"
#include "tests/support/veyXFileText.h"
#include "vey/graphics/veyAllocateHierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace VEY {
namespace {

// The framework builds a new fixture for each test, so folder, engine and strip.x are fresh every
// time. There is no picture to compare: tests read skinned positions back from the mesh and look
// for draws among the recorded calls.
class SkinMeshTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(VEY::Test::WriteText("strip.x", VEY::Test::SkinnedStripText())); }

    // The positions the last draw skinned, read from the container's mesh.
    static std::vector<D3DXVECTOR3> Skinned(veySkinMesh& skin)
    {
        std::vector<D3DXVECTOR3> out;
        // The skin must be loaded, because the frame root and its container are used without a
        // check. The positions are current only after a Render with the software method.
        veyMeshContainer* container = static_cast<veyMeshContainer*>(skin.GetFrameRoot()->pMeshContainer);
        ID3DXMesh* mesh = container->MeshData.pMesh;
        void* data = nullptr;
        // A failed lock gives an empty vector, which the size check in the two-pose test turns
        // into a failure.
        if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
            return out;
        for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
            D3DXVECTOR3 p;
            // The step is the mesh's own vertex size, since normals and other data may follow the
            // position. Only the first 12 bytes, three floats, are taken.
            std::memcpy(&p.x, static_cast<BYTE*>(data) + (size_t)i * mesh->GetNumBytesPerVertex(), 12);
            out.push_back(p);
        }
        mesh->UnlockVertexBuffer();
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the folder outlives the engine
    // and whatever it loaded from there.
    VEY::Test::ScopedTempDir folder;
    VEY::Test::RecordingEngine recording;
    // Points into the member above, so it has to be declared after it.
    veyEngine* engine = &recording.engine;
};

void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5) << what;
}

TEST_F(SkinMeshTest, TheStripFollowsItsBonesInTwoPoses)
{
    veySkinMesh skin(engine);
    EXPECT_FALSE(skin.IsLoaded());
    // Nothing is loaded yet and no world matrix is given; the call must simply do nothing harmful.
    skin.Render(nullptr);
    ASSERT_EQ(skin.Load("strip.x", "./"), S_OK);
    ASSERT_TRUE(skin.IsLoaded());
    EXPECT_EQ(skin.GetSkinningMethod(), (DWORD)veySkinMesh::SkinSoftware);
    EXPECT_EQ(skin.GetBox().maximum, D3DXVECTOR3(2, 1, 0));
    EXPECT_EQ(skin.GetBox().minimum, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(skin.GetOrientedBox().center, D3DXVECTOR3(1, 0.5f, 0));
    // The radius fits a sphere about the mean of the four vertices, (1, 0.25, 0), with (0, 0, 0)
    // the farthest at sqrt(1 + 0.25 * 0.25). About the box centre it would be sqrt(1.25).
    EXPECT_NEAR(skin.GetSphereRadius(), std::sqrt(1.0f + 0.0625f), 1e-5);

    D3DXMATRIX world, turn;
    D3DXMatrixTranslation(&world, 0, 0, 5);
    D3DXFRAME* tip = D3DXFrameFind(skin.GetFrameRoot(), "Tip");
    ASSERT_NE(tip, nullptr);
    // Expected positions are in world space, hence z = 5 throughout. Vertex 2 starts at (2, 0),
    // which is x = 1, y = 0 from the joint, and turns to (1, 1). Vertex 3 stays put in both poses
    // because it does not follow the tip.
    struct Pose {
        const char* name;
        bool turned;
        D3DXVECTOR3 expected[4];
    };
    // Turned: the tip bone a quarter turn about z at its joint (1, 0, 0), mapping
    // (1 + x, y) to (1 - y, x); the shared vertex sits on the joint.
    const Pose poses[] = {
        {"rest", false, {D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(1, 0, 5), D3DXVECTOR3(2, 0, 5), D3DXVECTOR3(1, 1, 5)}},
        {"turned", true, {D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(1, 0, 5), D3DXVECTOR3(1, 1, 5), D3DXVECTOR3(1, 1, 5)}},
    };
    for (const Pose& pose : poses) {
        D3DXMatrixIdentity(&turn);
        if (pose.turned)
            D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
        D3DXMATRIX place;
        D3DXMatrixTranslation(&place, 1, 0, 0);
        // Matrices apply from left to right to row vectors: the bone turns about its own origin
        // and is then moved to the joint. In the other order the joint itself would swing from (1,
        // 0, 0) to (0, 1, 0).
        tip->TransformationMatrix = turn * place;
        // Drops the calls of loading and of the earlier pose, so the counts below belong to this
        // Render alone.
        recording.Clear();
        skin.Render(&world);
        auto p = Skinned(skin);
        ASSERT_EQ(p.size(), 4u);
        for (int v = 0; v < 4; ++v)
            ExpectNear(p[v], pose.expected[v], std::string(pose.name) + " vertex " + std::to_string(v));
        // Skinned on the CPU, drawn with an identity world: one draw for the one material.
        auto draws = recording.Calls("DrawIndexedPrimitive");
        ASSERT_EQ(draws.size(), 1u) << pose.name;
        // Argument 5 of DrawIndexedPrimitive is the primitive count: the strip's two triangles.
        EXPECT_EQ(draws[0].args[5], 2u);
        // The skinned vertices already contain the world matrix, as their z = 5 shows. The last
        // transform set has to be the identity, or the 5 would be added a second time on drawing.
        auto world0 = recording.Calls("SetTransform");
        ASSERT_FALSE(world0.empty());
        D3DXMATRIX set;
        std::memcpy(&set, world0.back().data.data(), sizeof set);
        EXPECT_TRUE(D3DXMatrixIsIdentity(&set)) << pose.name;
    }
    // The source keeps the rest pose: a rebuild starts from it.
    veyMeshContainer* container = static_cast<veyMeshContainer*>(skin.GetFrameRoot()->pMeshContainer);
    void* source = nullptr;
    ASSERT_EQ(container->sourceMesh->LockVertexBuffer(D3DLOCK_READONLY, &source), S_OK);
    // This is y of vertex 2, with the vertex size turned from bytes into floats: at 32 bytes the
    // index would be 2 * 8 + 1 = 17. The turned pose put that vertex at y = 1 in the drawn mesh,
    // so 0 shows that skinning did not write into its source.
    EXPECT_EQ(static_cast<float*>(source)[2 * container->sourceMesh->GetNumBytesPerVertex() / 4 + 1], 0.0f);
    container->sourceMesh->UnlockVertexBuffer();
    EXPECT_EQ(container->materials.size(), 1u);
    EXPECT_EQ(container->materials[0].textures[0], -1);
    // Emissive takes the diffuse colour.
    EXPECT_FLOAT_EQ(container->materials[0].material.Emissive.r, 1.0f);
}

TEST_F(SkinMeshTest, AnimationMovesTheBonesByTheTimerStep)
{
    std::string text = VEY::Test::SkinnedStripText();
    // The position keys take Tip from (1, 0, 0) at tick 0 to (1, 2, 0) at tick 4. At 4 ticks a
    // second that is one second of movement.
    text += "AnimTicksPerSecond { 4; }\n"
            "AnimationSet { Animation { { Tip } AnimationKey { 2; 2; 0;3;1,0,0;;, 4;3;1,2,0;;; } } }\n";
    ASSERT_TRUE(VEY::Test::WriteText("moving.x", text));
    veySkinMesh skin(engine);
    ASSERT_EQ(skin.Load("moving.x", ""), S_OK);
    ASSERT_NE(skin.GetAnimationController(), nullptr);
    // Half a second is 2 ticks, the middle of the movement. The step must be set before Animate,
    // which takes its time from the timer, and the vertices follow only in the Render after it.
    engine->GetTimer().SetStep(0.5);
    skin.Animate();
    skin.Render(nullptr);
    auto p = Skinned(skin);
    // Half way the tip bone is lifted by 1: the tip vertex by 1, the shared one by half.
    ExpectNear(p[2], D3DXVECTOR3(2, 1, 0), "tip");
    // The vertex is weighted half to the tip and half to a bone that stays still, so it rises by
    // 0.5 * 1.
    ExpectNear(p[1], D3DXVECTOR3(1, 0.5f, 0), "shared");
    EXPECT_EQ(skin.HandleCallback(0, nullptr), S_OK);
}

TEST_F(SkinMeshTest, AMissingBoneOrABadFileLeavesNothingLoaded)
{
    // The argument makes the skin name a bone that no frame in the file carries.
    ASSERT_TRUE(VEY::Test::WriteText("lost.x", VEY::Test::SkinnedStripText("Nowhere")));
    ASSERT_TRUE(VEY::Test::WriteText("cut.x", VEY::Test::SkinnedStripText().substr(0, 200)));
    // The missing bone is pinned to E_FAIL. For a cut or absent file any failure code will do, so
    // the test does not depend on which one the loader reports.
    struct Case {
        const char* file;
        bool anyFailure;
    };
    const Case cases[] = {{"lost.x", false}, {"cut.x", true}, {"none.x", true}};
    for (const Case& c : cases) {
        veySkinMesh skin(engine);
        // A good mesh is loaded first, so the failing Load must also drop what was there before
        // rather than leave the old strip in place.
        ASSERT_EQ(skin.Load("strip.x", ""), S_OK);
        const HRESULT hr = skin.Load(c.file, "");
        if (c.anyFailure)
            EXPECT_TRUE(FAILED(hr)) << c.file;
        else
            EXPECT_EQ(hr, E_FAIL) << c.file;
        EXPECT_FALSE(skin.IsLoaded()) << c.file;
        EXPECT_EQ(skin.GetAnimationController(), nullptr);
        // After the failure both calls must still be harmless, and no draw may come from the strip
        // that was loaded before.
        recording.Clear();
        skin.Render(nullptr);
        skin.Animate();
        EXPECT_TRUE(recording.Calls("DrawIndexedPrimitive").empty()) << c.file;
    }
}

// A mesh that forwards everything to a real one but cannot lock its vertices.
struct UnlockableMesh : ID3DXMesh {
    // The real mesh is borrowed: this object neither adds a reference to it nor releases it.
    explicit UnlockableMesh(ID3DXMesh* real) : real(real) {}
    ID3DXMesh* real;
    // Fixed counts, because the object lives on the test's stack and must not be deleted by a
    // Release. They also leave the real mesh's count alone.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT DrawSubset(DWORD a) override { return real->DrawSubset(a); }
    DWORD GetNumFaces() override { return real->GetNumFaces(); }
    DWORD GetNumVertices() override { return real->GetNumVertices(); }
    DWORD GetFVF() override { return real->GetFVF(); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 d[MAX_FVF_DECL_SIZE]) override { return real->GetDeclaration(d); }
    DWORD GetNumBytesPerVertex() override { return real->GetNumBytesPerVertex(); }
    DWORD GetOptions() override { return real->GetOptions(); }
    HRESULT GetDevice(IDirect3DDevice9** d) override { return real->GetDevice(d); }
    // A clone comes from the real mesh and can be locked as usual, so the failure is met only by
    // code that locks this object itself.
    HRESULT CloneMeshFVF(DWORD o, DWORD f, IDirect3DDevice9* d, ID3DXMesh** c) override
    {
        return real->CloneMeshFVF(o, f, d, c);
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** b) override { return real->GetVertexBuffer(b); }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** b) override { return real->GetIndexBuffer(b); }
    // Only the vertex lock is refused. Index and attribute locks still work, which ties the
    // failure to reading the positions.
    HRESULT LockVertexBuffer(DWORD, LPVOID*) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockVertexBuffer() override { return D3DERR_INVALIDCALL; }
    HRESULT LockIndexBuffer(DWORD f, LPVOID* d) override { return real->LockIndexBuffer(f, d); }
    HRESULT UnlockIndexBuffer() override { return real->UnlockIndexBuffer(); }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* t, DWORD* s) override { return real->GetAttributeTable(t, s); }
    HRESULT GenerateAdjacency(FLOAT e, DWORD* a) override { return real->GenerateAdjacency(e, a); }
    HRESULT UpdateSemantics(const D3DVERTEXELEMENT9 d[MAX_FVF_DECL_SIZE]) override { return real->UpdateSemantics(d); }
    HRESULT LockAttributeBuffer(DWORD f, DWORD** d) override { return real->LockAttributeBuffer(f, d); }
    HRESULT UnlockAttributeBuffer() override { return real->UnlockAttributeBuffer(); }
    HRESULT OptimizeInplace(DWORD f, const DWORD* a, DWORD* b, DWORD* c, ID3DXBuffer** d) override
    {
        return real->OptimizeInplace(f, a, b, c, d);
    }
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* t, DWORD s) override { return real->SetAttributeTable(t, s); }
};

TEST_F(SkinMeshTest, ContainersMeasureAtTheRealStrideAndFailOnALockThatFails)
{
    // Positions only: 12 bytes a vertex, so a 32-byte walk would read past the buffer.
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ, recording.Device(), &mesh), S_OK);
    float* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    // A corner and two ends at x = 4 and y = 3, so the box below is known exactly. A wrong step
    // would mix up the coordinates.
    const float positions[9] = {0, 0, 0, 4, 0, 0, 0, 3, 0};
    std::memcpy(v, positions, sizeof positions);
    mesh->UnlockVertexBuffer();
    WORD* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    indices[0] = 0;
    indices[1] = 2;
    indices[2] = 1;
    mesh->UnlockIndexBuffer();

    veySkinMesh skin(engine);
    veyAllocateHierarchy allocator(&skin, engine);
    D3DXMESHDATA data{D3DXMESHTYPE_MESH, mesh};
    D3DXMESHCONTAINER* made = nullptr;
    // Materials, effects, adjacency and skin information are all absent, which is the barest input
    // the allocator has to accept.
    ASSERT_EQ(allocator.CreateMeshContainer("m", &data, nullptr, nullptr, 0, nullptr, nullptr, &made), S_OK);
    ASSERT_NE(made, nullptr);
    // The box is read from the skin, not the container: the allocator records its measurements in
    // the mesh it was made for.
    EXPECT_EQ(skin.GetBox().maximum, D3DXVECTOR3(4, 3, 0));
    EXPECT_EQ(skin.GetBox().minimum, D3DXVECTOR3(0, 0, 0));
    // Normals were added; no materials given gives one grey one.
    EXPECT_EQ(made->MeshData.pMesh->GetFVF() & D3DFVF_NORMAL, D3DFVF_NORMAL);
    veyMeshContainer* container = static_cast<veyMeshContainer*>(made);
    ASSERT_EQ(container->materials.size(), 1u);
    EXPECT_FLOAT_EQ(container->materials[0].material.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(container->materials[0].material.Specular.g, 0.5f);
    EXPECT_STREQ(made->Name, "m");
    // The container has to go before made is reused below, where its pointer would be lost.
    allocator.DestroyMeshContainer(made);

    UnlockableMesh locked(mesh);
    data.pMesh = &locked;
    // A non-null value that is never followed. Finding null afterwards proves that the failing
    // call cleared the output itself.
    made = reinterpret_cast<D3DXMESHCONTAINER*>(1);
    EXPECT_TRUE(FAILED(allocator.CreateMeshContainer("m", &data, nullptr, nullptr, 0, nullptr, nullptr, &made)));
    EXPECT_EQ(made, nullptr);
    // The same good mesh under another type: the type alone must be enough for a refusal.
    D3DXMESHDATA patch{D3DXMESHTYPE_PATCHMESH, mesh};
    EXPECT_EQ(allocator.CreateMeshContainer("m", &patch, nullptr, nullptr, 0, nullptr, nullptr, &made), E_FAIL);
    // Drops the test's own reference, and does so last because locked and patch both still point
    // at the mesh until here.
    mesh->Release();
}

TEST_F(SkinMeshTest, MethodsChooseTheirPalettesFromTheCaps)
{
    // A highest blend index of 3 allows four matrices, enough for a face with two bones, so the
    // hardware can be used. An index of 0 allows only one, so processing moves to software while
    // the palette still holds both bones. A missing vertex shader version leads to the same
    // fallback.
    struct Case {
        const char* name;
        DWORD method;
        DWORD maxBlendIndex;
        DWORD vertexShader;
        HRESULT result;
        DWORD palette;
        bool software;
    };
    // The strip's faces are weighted to at most 2 bones, of 2.
    const Case cases[] = {
        {"indexed, index 3", veySkinMesh::SkinIndexedBlended, 3, 0, S_OK, 2, false},
        {"indexed, index 0", veySkinMesh::SkinIndexedBlended, 0, 0, S_OK, 2, true},
        {"shader, vs 1.1", veySkinMesh::SkinIndexedShader, 0, D3DVS_VERSION(1, 1), S_OK, 2, false},
        {"shader, none", veySkinMesh::SkinIndexedHighLevelShader, 0, 0, S_OK, 2, true},
        {"unknown", 5, 0, 0, E_INVALIDARG, 0, false},
    };
    for (const Case& c : cases) {
        // The caps belong to the engine shared by all rows, so each row sets both, and does so
        // before the skinning method is chosen from them.
        engine->caps.MaxVertexBlendMatrixIndex = c.maxBlendIndex;
        engine->caps.VertexShaderVersion = c.vertexShader;
        veySkinMesh skin(engine);
        ASSERT_EQ(skin.Load("strip.x", ""), S_OK) << c.name;
        EXPECT_EQ(skin.SetSkinningMethod(c.method), c.result) << c.name;
        // Fetched for the refused method too, so an invalid method must leave the loaded mesh and
        // its frames in place.
        veyMeshContainer* container = static_cast<veyMeshContainer*>(skin.GetFrameRoot()->pMeshContainer);
        if (FAILED(c.result))
            continue;
        EXPECT_EQ(container->paletteEntries, c.palette) << c.name;
        EXPECT_EQ(container->softwareVertexProcessing, c.software) << c.name;
        ASSERT_NE(container->boneCombinationTable, nullptr) << c.name;
        // A palette of two holds every bone of the strip, so the mesh need not be split and one
        // group covers both faces.
        EXPECT_EQ(container->attributeGroupCount, 1u) << c.name;
        EXPECT_EQ(container->influenceCount, 2u) << c.name;
        if (c.method == veySkinMesh::SkinIndexedShader) {
            D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
            container->MeshData.pMesh->GetDeclaration(declaration);
            // Stays false if there is no blend index element at all, so its absence fails the test
            // as well.
            bool retyped = false;
            // The declaration ends with an element whose stream is 0xFF, and the array has no
            // other length to go by.
            for (int i = 0; declaration[i].Stream != 0xFF; ++i)
                if (declaration[i].Usage == D3DDECLUSAGE_BLENDINDICES)
                    retyped = declaration[i].Type == D3DDECLTYPE_D3DCOLOR;
            EXPECT_TRUE(retyped);
        }
        recording.Clear();
        skin.Render(nullptr);
        if (c.method == veySkinMesh::SkinIndexedBlended) {
            // Two influences: one explicit weight, the palette's two world matrices.
            EXPECT_EQ(recording.Calls("DrawIndexedPrimitive").size(), 1u);
            // Blending is off again once Render returns, so later draws are not affected. That it
            // was on during the draw can be seen only in the recorded calls, where 151 is this
            // same state and 167 enables indexed blending.
            EXPECT_EQ(recording.RenderState(D3DRS_VERTEXBLEND), 0u);
            auto blend = recording.Formatted({"SetRenderState"});
            EXPECT_NE(std::find(blend.begin(), blend.end(), "SetRenderState(151, 1)"), blend.end());
            EXPECT_NE(std::find(blend.begin(), blend.end(), "SetRenderState(167, 1)"), blend.end());
        } else {
            // The shader methods prepare the palette and the mesh, but Render issues no draw for
            // them.
            EXPECT_TRUE(recording.Calls("DrawIndexedPrimitive").empty()) << c.name;
        }
    }
    // Back to the CPU: drawn again.
    veySkinMesh skin(engine);
    ASSERT_EQ(skin.Load("strip.x", ""), S_OK);
    // Load already starts with the software method, so this detour makes the next call a real
    // switch back from a blended mesh.
    ASSERT_EQ(skin.SetSkinningMethod(veySkinMesh::SkinBlended), S_OK);
    ASSERT_EQ(skin.SetSkinningMethod(veySkinMesh::SkinSoftware), S_OK);
    recording.Clear();
    skin.Render(nullptr);
    EXPECT_EQ(recording.Calls("DrawIndexedPrimitive").size(), 1u);
}

} // namespace
} // namespace VEY
