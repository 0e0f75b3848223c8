// The D3DX mesh object on the recording device: loading, adjacency, normals, sorting,
// cloning, drawing, primitives, skins and hierarchies.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3dx/d3dx9.h"
#include "tests/support/veyXFileForms.h"
#include "tests/support/veyXFileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh device that records calls and draws nothing. The meshes, buffers and
// skins that a test obtains are its own to release before TearDown lets go of the device.
class D3DXMesh : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                    &device),
                  D3D_OK);
        // Drawing belongs inside a scene, so one is open for any test that calls DrawSubset.
        device->BeginScene();
    }
    void TearDown() override
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }

    // The length is passed explicitly, so binary forms with zero bytes inside load as well as
    // text. A failure is only an EXPECT, because ASSERT cannot be used in a function that returns
    // a value; the caller must check for null. The mesh, and the materials buffer if asked for,
    // belong to the caller.
    ID3DXMesh* Load(const std::string& text, DWORD* materialCount = nullptr, ID3DXBuffer** materials = nullptr)
    {
        ID3DXMesh* mesh = nullptr;
        DWORD count = 0;
        EXPECT_EQ(D3DXLoadMeshFromXInMemory(text.data(), (DWORD)text.size(), D3DXMESH_MANAGED, device, nullptr,
                                            materials, nullptr, &count, &mesh),
                  S_OK);
        if (materialCount)
            *materialCount = count;
        return mesh;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// Steps by the mesh's own vertex size and copies the first 12 bytes, so it works for any format
// that begins with an XYZ position. A failed lock gives an empty vector.
std::vector<D3DXVECTOR3> Positions(ID3DXBaseMesh* mesh)
{
    std::vector<D3DXVECTOR3> out;
    void* data = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
        return out;
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        D3DXVECTOR3 p;
        std::memcpy(&p.x, static_cast<BYTE*>(data) + (size_t)i * mesh->GetNumBytesPerVertex(), 12);
        out.push_back(p);
    }
    mesh->UnlockVertexBuffer();
    return out;
}

// Reads two bytes an index, so it fits only meshes made without D3DXMESH_32BIT. Bytes handles both
// widths.
std::vector<WORD> Indices(ID3DXBaseMesh* mesh)
{
    std::vector<WORD> out(mesh->GetNumFaces() * 3);
    void* data = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)))
        return {};
    std::memcpy(out.data(), data, out.size() * 2);
    mesh->UnlockIndexBuffer();
    return out;
}

// Takes the 12 bytes after the position, so the format must be XYZ directly followed by NORMAL.
// The vertex number is not checked against the mesh.
D3DXVECTOR3 Normal(ID3DXBaseMesh* mesh, DWORD vertex)
{
    D3DXVECTOR3 n;
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    std::memcpy(&n.x, static_cast<BYTE*>(data) + (size_t)vertex * mesh->GetNumBytesPerVertex() + 12, 12);
    mesh->UnlockVertexBuffer();
    return n;
}

TEST_F(D3DXMesh, LoadsAQuadWithItsMaterials)
{
    DWORD count = 0;
    ID3DXBuffer* materials = nullptr;
    ID3DXMesh* mesh = Load(VEY::Test::QuadMeshText("skin.bmp"), &count, &materials);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    EXPECT_EQ(mesh->GetFVF(), (DWORD)(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    // 12 bytes of position, 12 of normal and 8 of one texture coordinate pair.
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(Indices(mesh), (std::vector<WORD>{0, 2, 1, 0, 3, 2}));
    ASSERT_EQ(count, 2u);
    ASSERT_NE(materials, nullptr);
    const D3DXMATERIAL* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    EXPECT_STREQ(m[0].pTextureFilename, "skin.bmp");
    // A material without a texture has a null name, not an empty string.
    EXPECT_EQ(m[1].pTextureFilename, nullptr);
    EXPECT_FLOAT_EQ(m[0].MatD3D.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m[1].MatD3D.Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(m[0].MatD3D.Power, 8.0f);
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), S_OK);
    // The attribute of a face is its index in the material list, so the two faces use the two
    // materials in turn.
    EXPECT_EQ(attributes[0], 0u);
    EXPECT_EQ(attributes[1], 1u);
    mesh->UnlockAttributeBuffer();
    materials->Release();
    mesh->Release();
}

TEST_F(D3DXMesh, FramesPlaceTheirMeshesAndAllMeshesJoin)
{
    const std::string text = std::string(VEY::Test::kXHeader) +
                             "Mesh A { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n"
                             "Frame F { FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 10,0,0,1;; }\n"
                             " Frame G { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1;; }\n"
                             "  Mesh B { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; } } }\n";
    DWORD count = 0;
    ID3DXMesh* mesh = Load(text, &count);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    // Neither mesh lists a material, yet the count is 2: each mesh brings one of its own into the
    // joined list.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(mesh->GetFVF(), (DWORD)D3DFVF_XYZ);
    auto p = Positions(mesh);
    ASSERT_EQ(p.size(), 6u);
    // G's placement, then F's: (0, 5, 0) scaled by 2 and moved by 10 along x.
    EXPECT_EQ(p[3], D3DXVECTOR3(10, 10, 0));
    // Row vectors take the inner frame first: (1, 0, 0) moves to (1, 5, 0) by G, then F doubles it
    // to (2, 10, 0) and adds 10 along x. In the opposite order y would be 5.
    EXPECT_EQ(p[4], D3DXVECTOR3(12, 10, 0));
    EXPECT_EQ(p[5], D3DXVECTOR3(10, 12, 0));
    // B's triangle 0, 2, 1 is raised by A's three vertices to 3, 5, 4, so the joined mesh needs
    // only one index buffer.
    EXPECT_EQ(Indices(mesh), (std::vector<WORD>{0, 2, 1, 3, 5, 4}));
    mesh->Release();
}

TEST_F(D3DXMesh, AFrameThatNamesATopLevelMeshPlacesIt)
{
    const std::string text = std::string(VEY::Test::kXHeader) +
                             "Mesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n"
                             "Frame F { FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 10,0,0,1;; } { Tri } }\n";
    ID3DXMesh* mesh = Load(text);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumFaces(), 1u);
    // Three positions, not six: the mesh appears once, where the reference places it, and not a
    // second time at the top level. (0, 1, 0) becomes (0, 2, 0) and then (10, 2, 0).
    EXPECT_EQ(Positions(mesh), (std::vector<D3DXVECTOR3>{{10, 0, 0}, {12, 0, 0}, {10, 2, 0}}));
    mesh->Release();
}

// A rippled grid of side x side quads with normals, coordinates and two materials: more than
// one compressed block, so blocks refer back to the ones before.
std::string GridText(int side)
{
    std::string text = std::string(VEY::Test::kXHeader) + VEY::Test::kXTemplateHeader + "Frame Grid {\n"
                       " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.5,0.0,0.25,1.0;; }\n"
                       " Mesh Surface {\n";
    // A row of side quads has side + 1 points, so side 40 gives 41 x 41 = 1681 vertices.
    const int n = side + 1;
    char line[160];
    std::snprintf(line, sizeof line, "  %d;\n", n * n);
    text += line;
    // The sine makes the heights vary, so mixed-up vertices cannot pass for each other. In each
    // list the last item ends with an extra semicolon and the others with a comma, as the text
    // form requires.
    for (int i = 0; i < n * n; ++i) {
        std::snprintf(line, sizeof line, "  %.6f;%.6f;%.6f;%s\n", (i % n) * 0.25, std::sin(i * 0.37) * 0.5,
                      (i / n) * 0.25, i + 1 == n * n ? ";" : ",");
        text += line;
    }
    std::snprintf(line, sizeof line, "  %d;\n", side * side);
    text += line;
    for (int q = 0; q < side * side; ++q) {
        // The quad's first corner. Rows of points are one longer than rows of quads, so q = 41
        // with side 40 is row 1, column 1, and gives 1 * 41 + 1 = 42.
        const int a = (q / side) * n + q % side;
        std::snprintf(line, sizeof line, "  4;%d,%d,%d,%d;%s\n", a, a + n, a + n + 1, a + 1,
                      q + 1 == side * side ? ";" : ",");
        text += line;
    }
    // Quads take the two normals alternately, so a point between two quads of a row carries both.
    // The loader has to give such a point more than one vertex.
    text += "  MeshNormals {\n   2; 0.0;1.0;0.0;, 0.0;0.6;0.8;;\n";
    std::snprintf(line, sizeof line, "   %d;\n", side * side);
    text += line;
    for (int q = 0; q < side * side; ++q) {
        std::snprintf(line, sizeof line, "   4;%d,%d,%d,%d;%s\n", q % 2, q % 2, q % 2, q % 2,
                      q + 1 == side * side ? ";" : ",");
        text += line;
    }
    text += "  }\n  MeshTextureCoords {\n";
    std::snprintf(line, sizeof line, "   %d;\n", n * n);
    text += line;
    for (int i = 0; i < n * n; ++i) {
        // The cast makes the division a floating one. Without it every coordinate but those on the
        // far edges would be 0.
        std::snprintf(line, sizeof line, "   %.5f;%.5f;%s\n", (i % n) / (double)side, (i / n) / (double)side,
                      i + 1 == n * n ? ";" : ",");
        text += line;
    }
    text += "  }\n  MeshMaterialList {\n   2;\n";
    std::snprintf(line, sizeof line, "   %d;\n", side * side);
    text += line;
    for (int q = 0; q < side * side; ++q) {
        // The material changes every three quads, 0 0 0 1 1 1, so both attributes are spread over
        // the whole mesh and a shifted face would show.
        std::snprintf(line, sizeof line, "   %d%s\n", (q / 3) % 2, q + 1 == side * side ? ";" : ",");
        text += line;
    }
    text += "   Material { 1.0;0.5;0.25;1.0;; 4.0; 0.1;0.2;0.3;; 0.0;0.0;0.0;; TextureFilename { \"sand.png\"; } }\n"
            "   Material { 0.0;1.0;0.0;0.5;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n  }\n"
            "  VertexDuplicationIndices { 1; 1; 0; }\n }\n}\n";
    return text;
}

// Copies a whole buffer for comparison, taking 4 or 2 bytes an index as the mesh's options say.
// The copy is made before the unlock, after which the locked pointer is no longer valid. A failed
// lock gives an empty vector.
std::vector<BYTE> Bytes(ID3DXMesh* mesh, bool indices)
{
    void* data = nullptr;
    const size_t size = indices ? mesh->GetNumFaces() * 3 * (mesh->GetOptions() & D3DXMESH_32BIT ? 4 : 2)
                                : mesh->GetNumVertices() * mesh->GetNumBytesPerVertex();
    if (FAILED(indices ? mesh->LockIndexBuffer(D3DLOCK_READONLY, &data) : mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
        return {};
    std::vector<BYTE> out(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
    indices ? mesh->UnlockIndexBuffer() : mesh->UnlockVertexBuffer();
    return out;
}

TEST_F(D3DXMesh, TextBinaryAndCompressedFormsLoadToOneMesh)
{
    const std::string text = GridText(40);
    const std::string binary = VEY::Test::XFileTextToBinary(text);
    const std::string forms[] = {binary, VEY::Test::XFileCompress(text), VEY::Test::XFileCompress(binary)};
    // Compressed forms are cut into blocks of 32768 bytes. More than three of them here means that
    // the reader must carry its history from block to block.
    ASSERT_GT(text.size(), 3u * 32768);
    DWORD count = 0;
    ID3DXBuffer* materials = nullptr;
    // The plain text form is the reference that the three others are held to.
    ID3DXMesh* expected = Load(text, &count, &materials);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(count, 2u);
    // An independent reading: 40 x 40 quads, two triangles each, placed by the frame.
    EXPECT_EQ(expected->GetNumFaces(), 3200u);
    D3DXVECTOR3 low, high;
    void* data = nullptr;
    ASSERT_EQ(expected->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
    // The cast reads only the position at the start of each vertex; the stride carries it over the
    // normal and the coordinates.
    D3DXComputeBoundingBox(static_cast<const D3DXVECTOR3*>(data), expected->GetNumVertices(),
                           expected->GetNumBytesPerVertex(), &low, &high);
    expected->UnlockVertexBuffer();
    // Points run from 0 to 40 * 0.25 = 10 along x and z, and the frame adds 0.5 and 0.25.
    EXPECT_NEAR(low.x, 0.5f, 1e-6);
    EXPECT_NEAR(high.x, 10.5f, 1e-6);
    EXPECT_NEAR(low.z, 0.25f, 1e-6);
    EXPECT_NEAR(high.z, 10.25f, 1e-6);
    for (const std::string& form : forms) {
        DWORD formCount = 0;
        ID3DXBuffer* formMaterials = nullptr;
        ID3DXMesh* mesh = Load(form, &formCount, &formMaterials);
        ASSERT_NE(mesh, nullptr) << form.substr(0, 16);
        // The format tag is at byte 8 of the header, after "xof 0303". Plain binary need only be
        // smaller than the text, while the compressed forms must fall below a third of it. This
        // guards the test's own writers: a form that was not really packed would prove little.
        EXPECT_LT(form.size(), form.compare(8, 3, "bin") == 0 ? text.size() : text.size() / 3);
        EXPECT_EQ(mesh->GetFVF(), expected->GetFVF());
        // Whole buffers are compared, so the order of the vertices and the way they were split
        // must match too, not just the shape.
        EXPECT_EQ(Bytes(mesh, false), Bytes(expected, false)) << form.substr(0, 16);
        EXPECT_EQ(Bytes(mesh, true), Bytes(expected, true)) << form.substr(0, 16);
        DWORD* a = nullptr;
        DWORD* b = nullptr;
        ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &a), S_OK);
        ASSERT_EQ(expected->LockAttributeBuffer(D3DLOCK_READONLY, &b), S_OK);
        EXPECT_TRUE(std::equal(a, a + mesh->GetNumFaces(), b));
        mesh->UnlockAttributeBuffer();
        expected->UnlockAttributeBuffer();
        ASSERT_EQ(formCount, count);
        const D3DXMATERIAL* m = static_cast<const D3DXMATERIAL*>(formMaterials->GetBufferPointer());
        const D3DXMATERIAL* e = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        EXPECT_STREQ(m[0].pTextureFilename, e[0].pTextureFilename);
        // The material is all floats, so comparing memory asks for identical bits. The file name
        // above is compared as a string, because each buffer has its own copy.
        EXPECT_EQ(std::memcmp(&m[1].MatD3D, &e[1].MatD3D, sizeof(D3DMATERIAL9)), 0);
        formMaterials->Release();
        mesh->Release();
    }
    materials->Release();
    expected->Release();
}

TEST_F(D3DXMesh, LoadFailuresLeaveNothing)
{
    // In turn: nothing at all, a binary header with no body, a frame holding no mesh, and a face
    // that names vertex 9 of three.
    const std::string texts[] = {"", "xof 0303bin 0032 binary", std::string(VEY::Test::kXHeader) + "Frame F { }",
                                 std::string(VEY::Test::kXHeader) + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; }"};
    for (const std::string& text : texts) {
        // The outputs start as markers that are never dereferenced. Null and 0 afterwards show
        // that the loader cleared them on failure, so a caller who releases whatever is non-null
        // does no harm.
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
        ID3DXBuffer* materials = reinterpret_cast<ID3DXBuffer*>(1);
        DWORD count = 99;
        EXPECT_TRUE(FAILED(D3DXLoadMeshFromXInMemory(text.data(), (DWORD)text.size(), D3DXMESH_MANAGED, device,
                                                     nullptr, &materials, nullptr, &count, &mesh)))
            << text;
        EXPECT_EQ(mesh, nullptr);
        EXPECT_EQ(materials, nullptr);
        EXPECT_EQ(count, 0u);
    }
    ID3DXMesh* mesh = nullptr;
    EXPECT_TRUE(FAILED(D3DXLoadMeshFromXA("no/such/file.x", D3DXMESH_MANAGED, device, nullptr, nullptr, nullptr,
                                          nullptr, &mesh)));
    EXPECT_EQ(mesh, nullptr);
}

TEST_F(D3DXMesh, MoreVerticesThanSixteenBitIndicesReachNeedThirtyTwo)
{
    ID3DXMesh* mesh = nullptr;
    // 70000 vertices are more than the 65536 that a 16-bit index can tell apart. The vertex count
    // alone decides, since no index has been written yet.
    EXPECT_TRUE(FAILED(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED, D3DFVF_XYZ, device, &mesh)));
    EXPECT_EQ(mesh, nullptr);
    ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DFVF_XYZ, device, &mesh), S_OK);
    ID3DXMesh* narrow = nullptr;
    // The same limit holds for cloning: leaving out D3DXMESH_32BIT asks for 16-bit indices, which
    // the 70000 vertices do not allow.
    EXPECT_TRUE(FAILED(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ, device, &narrow)));
    EXPECT_EQ(narrow, nullptr);
    mesh->Release();
}

TEST_F(D3DXMesh, AdjacencyNormalsAndAttributeSort)
{
    // Two triangles of the quad share the edge 0-2; a copy of the quad's corner 2 lies
    // 0.005 away, which epsilon 0.01 joins to it.
    const std::string text = std::string(VEY::Test::kXHeader) +
                             "Mesh { 5; -1;-1;0;, 1;-1;0;, 1;1;0;, -1;1;0;, 1.005;1;0;;\n"
                             " 3; 3;0,2,1;, 3;0,3,2;, 3;1,4,0;;\n"
                             " MeshNormals { 1; 0;0;1;; 3; 3;0,0,0;, 3;0,0,0;, 3;0,0,0;; }\n"
                             " MeshMaterialList { 2; 3; 1, 0, 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                             "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }\n";
    ID3DXMesh* mesh = Load(text);
    ASSERT_NE(mesh, nullptr);
    // Three entries a face: entry 3 * f + e is the face across edge e of face f, or UNUSED32 where
    // there is none.
    std::vector<DWORD> adjacency(9);
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), S_OK);
    // Face 0 (0,2,1) runs 0-2, 2-1, 1-0: 0-2 meets face 1's 2-0, 1-0 meets face 2's 0-1.
    const DWORD U = UNUSED32;
    // Vertex 4 is not yet joined to corner 2, so face 2 (1,4,0) touches only face 0, through its
    // last edge 0-1, and that is the last entry. Two faces are neighbours when they run along the
    // edge in opposite directions.
    EXPECT_EQ(adjacency, (std::vector<DWORD>{1, U, 2, U, U, 0, U, U, 0}));
    ASSERT_EQ(mesh->GenerateAdjacency(0.01f, adjacency.data()), S_OK);
    // Vertex 4 is now corner 2: face 2's 1-4 meets face 0's 2-1; its 4-0 runs the way
    // face 1's 2-0 does, and face 0's 0-2 is taken.
    EXPECT_EQ(adjacency, (std::vector<DWORD>{1, 2, 2, U, U, 0, 0, U, 0}));

    ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), S_OK);
    // Whatever the file said: faces 0 and 1 wind clockwise seen from -z and face -z,
    // face 2 winds the other way.
    EXPECT_NEAR(Normal(mesh, 2).z, -1.0f, 1e-6);
    // Vertices 3 and 4 belong to one face each, 1 and 2, so their normals are those of the faces.
    // For face 2 the edges (0.005, 2) and (-2, 0) give a cross product with z = 4, which is
    // positive.
    EXPECT_NEAR(Normal(mesh, 3).z, -1.0f, 1e-6);
    EXPECT_NEAR(Normal(mesh, 4).z, 1.0f, 1e-6);

    std::vector<DWORD> sortedAdjacency(9);
    std::vector<DWORD> faceRemap(3);
    // The faces have attributes 1, 0, 1, so old face 1 moves to the front and the other two keep
    // their order. Adjacency is moved and renumbered at once: old face 1's row U, U, 0 becomes the
    // first row as U, U, 1, since old face 0 is now 1.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), sortedAdjacency.data(), faceRemap.data(),
                                    nullptr),
              S_OK);
    EXPECT_EQ(faceRemap, (std::vector<DWORD>{1, 0, 2}));
    EXPECT_EQ(Indices(mesh), (std::vector<WORD>{0, 3, 2, 0, 2, 1, 1, 4, 0}));
    // Each face's neighbours follow it to its new number.
    EXPECT_EQ(sortedAdjacency, (std::vector<DWORD>{U, U, 1, 0, 2, 2, 1, U, 1}));
    DWORD ranges = 0;
    // Asked with a null table, the call only reports how many ranges there are. The ASSERT that
    // follows keeps the second call inside the two entries provided.
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &ranges), S_OK);
    ASSERT_EQ(ranges, 2u);
    D3DXATTRIBUTERANGE table[2];
    mesh->GetAttributeTable(table, &ranges);
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[0].FaceStart, 0u);
    EXPECT_EQ(table[0].FaceCount, 1u);
    EXPECT_EQ(table[0].VertexStart, 0u);
    // The vertex range runs from the lowest index to the highest, used or not. The face 0, 3, 2
    // spans vertices 0 to 3, which counts 4 although vertex 1 is not in it.
    EXPECT_EQ(table[0].VertexCount, 4u);
    EXPECT_EQ(table[1].AttribId, 1u);
    EXPECT_EQ(table[1].FaceStart, 1u);
    EXPECT_EQ(table[1].FaceCount, 2u);
    EXPECT_EQ(table[1].VertexStart, 0u);
    EXPECT_EQ(table[1].VertexCount, 5u);

    D3D9ClearRecordedCalls(device);
    EXPECT_EQ(mesh->DrawSubset(1), S_OK);
    // An attribute that no face has succeeds without drawing, so the log holds one draw for the
    // two calls.
    EXPECT_EQ(mesh->DrawSubset(7), S_OK);
    auto draws = D3D9GetRecordedCalls(device, "DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // After the primitive type: base vertex 0, lowest index 0, 5 vertices, first index 3 and 2
    // triangles. The first index is FaceStart 1 times three indices a face.
    EXPECT_EQ(draws[0].args, (std::vector<DWORD_PTR>{D3DPT_TRIANGLELIST, 0, 0, 5, 3, 2}));
    mesh->Release();
}

TEST_F(D3DXMesh, NormalsWithAdjacencyAreSharedAcrossCopiesOfAPoint)
{
    // A ridge: two faces meeting at x = 0 with their own copies of the ridge's corners.
    const std::string text = std::string(VEY::Test::kXHeader) +
                             "Mesh { 6; -1;0;1;, 0;1;1;, 0;1;-1;, 0;1;-1;, 0;1;1;, 1;0;1;;\n"
                             " 2; 3;0,1,2;, 3;3,4,5;;\n"
                             " MeshNormals { 1; 0;1;0;; 2; 3;0,0,0;, 3;0,0,0;; } }\n";
    ID3DXMesh* mesh = Load(text);
    ASSERT_NE(mesh, nullptr);
    std::vector<DWORD> adjacency(6);
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), S_OK);
    // Entry 1 is face 0's edge from vertex 1 to 2, and entry 3 is face 1's from 3 to 4, the same
    // ridge run the other way. The copies have equal coordinates, so epsilon 0 is enough to join
    // them.
    EXPECT_EQ(adjacency[1], 1u);
    EXPECT_EQ(adjacency[3], 0u);
    ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), S_OK);
    D3DXVECTOR3 apart = Normal(mesh, 1);
    // Without adjacency each copy keeps its own face's normal. Face 0's is (-1, 1, 0) normalised,
    // whose x is about -0.707.
    EXPECT_GT(std::fabs(apart.x), 0.5f);
    // With adjacency the two face normals, (-0.707, 0.707, 0) and (0.707, 0.707, 0), are added at
    // the ridge. The x parts cancel and y is left.
    ASSERT_EQ(D3DXComputeNormals(mesh, adjacency.data()), S_OK);
    // The ridge vertices of both faces now point straight up between them.
    for (DWORD v : {1u, 2u, 3u, 4u}) {
        D3DXVECTOR3 n = Normal(mesh, v);
        EXPECT_NEAR(n.x, 0.0f, 1e-5) << v;
        EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-5) << v;
    }
    mesh->Release();
}

TEST_F(D3DXMesh, CloneKeepsSharedComponentsAndZeroesNewOnes)
{
    ID3DXMesh* mesh = Load(VEY::Test::QuadMeshText("", false));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFVF(), (DWORD)(D3DFVF_XYZ | D3DFVF_TEX1));
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device, &clone), S_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(Positions(clone), Positions(mesh));
    EXPECT_EQ(Indices(clone), Indices(mesh));
    void* data = nullptr;
    clone->LockVertexBuffer(D3DLOCK_READONLY, &data);
    const float* v = static_cast<const float*>(data);
    // A vertex is 8 floats, so v[8] begins the second one. Its normal starts at float 3 and its
    // coordinates at 6. The new normal is filled with 0, not computed, and a caller who needs real
    // ones has to ask for them.
    EXPECT_EQ(v[8 + 3], 0.0f);
    EXPECT_EQ(v[8 + 6], 1.0f);
    EXPECT_EQ(v[8 + 7], 1.0f);
    clone->UnlockVertexBuffer();
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
    ASSERT_EQ(clone->GetDeclaration(declaration), S_OK);
    EXPECT_EQ(declaration[1].Usage, D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(declaration[1].Offset, 12);
    EXPECT_EQ(declaration[2].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(declaration[2].Offset, 24);
    // Stream 0xFF is the end marker of a declaration, so there are three real elements and nothing
    // after them.
    EXPECT_EQ(declaration[3].Stream, 0xFF);
    clone->Release();
    mesh->Release();
}

TEST_F(D3DXMesh, PrimitivesAreClosedAndFaceOutward)
{
    // What to expect of one primitive. faces of 0 skips the counts, and convex says whether the
    // centre test below applies.
    struct Shape {
        const char* name;
        ID3DXMesh* mesh;
        DWORD faces;
        DWORD vertices;
        bool convex;
    };
    ID3DXMesh* box = nullptr;
    ID3DXMesh* sphere = nullptr;
    ID3DXMesh* teapot = nullptr;
    ASSERT_EQ(D3DXCreateBox(device, 2, 4, 6, &box, nullptr), S_OK);
    ASSERT_EQ(D3DXCreateSphere(device, 2, 8, 4, &sphere, nullptr), S_OK);
    ASSERT_EQ(D3DXCreateTeapot(device, &teapot, nullptr), S_OK);
    // The sphere has 8 slices and 4 stacks: a cap of 8 triangles at each pole and two bands of 8
    // quads between make 48 faces, and 2 poles plus 3 rings of 8 make 26 vertices. The box has
    // four vertices for each of its six sides, as each side needs its own normal.
    const Shape shapes[] = {
        {"box", box, 12, 24, true},
        {"sphere", sphere, 8 + 8 * 2 * 2 + 8, 2 + 8 * 3, true},
        {"teapot", teapot, 0, 0, false},
    };
    for (const Shape& s : shapes) {
        if (s.faces) {
            EXPECT_EQ(s.mesh->GetNumFaces(), s.faces) << s.name;
            EXPECT_EQ(s.mesh->GetNumVertices(), s.vertices) << s.name;
        }
        EXPECT_EQ(s.mesh->GetFVF(), (DWORD)(D3DFVF_XYZ | D3DFVF_NORMAL)) << s.name;
        auto p = Positions(s.mesh);
        auto idx = Indices(s.mesh);
        for (size_t f = 0; f < idx.size() / 3; ++f) {
            D3DXVECTOR3 a = p[idx[f * 3]], b = p[idx[f * 3 + 1]], c = p[idx[f * 3 + 2]], n;
            D3DXVECTOR3 e1 = b - a, e2 = c - a;
            D3DXVec3Cross(&n, &e1, &e2);
            D3DXVECTOR3 given = Normal(s.mesh, idx[f * 3]);
            if (s.convex) {
                D3DXVECTOR3 centre = (a + b + c) / 3.0f;
                // In a convex shape around the origin, a face's centre also points outward, so a
                // positive product means outward winding. The teapot is not convex, so only its
                // stored normals are compared.
                EXPECT_GT(D3DXVec3Dot(&n, &centre), 0.0f) << s.name << " face " << f;
            }
            // The normal worked out from the winding must agree with the stored one. Asking for
            // more than 0 also rejects a triangle without area, whose cross product is zero.
            EXPECT_GT(D3DXVec3Dot(&n, &given), 0.0f) << s.name << " face " << f;
        }
    }
    D3DXVECTOR3 low, high;
    auto p = Positions(box);
    ASSERT_EQ(D3DXComputeBoundingBox(p.data(), (DWORD)p.size(), sizeof(D3DXVECTOR3), &low, &high), S_OK);
    // The sizes are full lengths and the box is centred on the origin, so 2, 4 and 6 reach 1, 2
    // and 3 each way.
    EXPECT_EQ(low, D3DXVECTOR3(-1, -2, -3));
    EXPECT_EQ(high, D3DXVECTOR3(1, 2, 3));
    p = Positions(teapot);
    ASSERT_EQ(D3DXComputeBoundingBox(p.data(), (DWORD)p.size(), sizeof(D3DXVECTOR3), &low, &high), S_OK);
    EXPECT_NEAR(low.y, -0.75f, 1e-5);
    EXPECT_GT(high.x - low.x, 2.5f);
    // Every edge of the closed primitives has a neighbour across it.
    for (ID3DXMesh* closed : {box, sphere}) {
        std::vector<DWORD> adjacency(closed->GetNumFaces() * 3);
        // The box repeats its corners for each side, so edges meet by position, not by vertex
        // number. The small epsilon allows for rounding where points should coincide.
        ASSERT_EQ(closed->GenerateAdjacency(1e-4f, adjacency.data()), S_OK);
        for (DWORD a : adjacency)
            EXPECT_NE(a, UNUSED32);
    }
    ID3DXMesh* bad = nullptr;
    // One slice encloses nothing and a width cannot be negative. Both are refused without touching
    // the output pointer.
    EXPECT_TRUE(FAILED(D3DXCreateSphere(device, 1, 1, 4, &bad, nullptr)));
    EXPECT_TRUE(FAILED(D3DXCreateBox(device, -1, 1, 1, &bad, nullptr)));
    EXPECT_EQ(bad, nullptr);
    box->Release();
    sphere->Release();
    teapot->Release();
}

// Bone A holds vertex 0 fully and vertex 1 by half; bone B holds the other half of vertex 1 and
// all of vertex 2, so each vertex's weights add up to 1. The caller must pass 3 vertices, since
// index 3 is expected to be out of range below, and must release the skin.
ID3DXSkinInfo* TwoBoneSkin(DWORD vertices, DWORD fvf)
{
    ID3DXSkinInfo* skin = nullptr;
    EXPECT_EQ(D3DXCreateSkinInfoFVF(vertices, fvf, 2, &skin), S_OK);
    const DWORD first[] = {0, 1};
    const float firstWeights[] = {1.0f, 0.5f};
    const DWORD second[] = {1, 2};
    const float secondWeights[] = {0.5f, 1.0f};
    // With identity offsets the mesh is already in each bone's own space, so the matrices given
    // for a pose act on the vertices directly.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    skin->SetBoneName(0, "A");
    skin->SetBoneName(1, "B");
    skin->SetBoneOffsetMatrix(0, &identity);
    skin->SetBoneOffsetMatrix(1, &identity);
    EXPECT_EQ(skin->SetBoneInfluence(0, 2, first, firstWeights), S_OK);
    EXPECT_EQ(skin->SetBoneInfluence(1, 2, second, secondWeights), S_OK);
    // One past the last vertex. The refusal must leave bone B's influences as they were, since the
    // skin is used afterwards.
    const DWORD outside[] = {3};
    EXPECT_TRUE(FAILED(skin->SetBoneInfluence(1, 1, outside, secondWeights)));
    return skin;
}

TEST_F(D3DXMesh, SkinningOnTheCpuInTwoPoses)
{
    // Six floats in the order of D3DFVF_XYZ | D3DFVF_NORMAL. The skin works on raw memory, so the
    // struct has to match the format it was created with.
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    const Vertex source[3] = {{0, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 1, 0}};
    ID3DXSkinInfo* skin = TwoBoneSkin(3, D3DFVF_XYZ | D3DFVF_NORMAL);
    DWORD most = 0;
    skin->GetMaxVertexInfluences(&most);
    // Vertex 1 is the only one shared, by both bones.
    EXPECT_EQ(most, 2u);
    struct Pose {
        const char* name;
        D3DXMATRIX a, b;
        Vertex expected[3];
    };
    D3DXMATRIX identity, up, turn;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixTranslation(&up, 0, 3, 0);
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    // In the turned pose B takes (1, 0) to (0, 1), and half of each gives (0.5, 0.5). The shared
    // normal blends to (-0.5, 0.5) in the same way and stays about 0.707 long: skinning does not
    // bring it back to unit length.
    const Pose poses[] = {
        {"rest", identity, identity, {{0, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 1, 0}}},
        // B lifted 3: the shared vertex goes half way. B turned a quarter about z maps
        // (x, y) to (-y, x).
        {"lifted", identity, up, {{0, 0, 0, 0, 1, 0}, {1, 1.5f, 0, 0, 1, 0}, {2, 3, 0, 0, 1, 0}}},
        {"turned", identity, turn, {{0, 0, 0, 0, 1, 0}, {0.5f, 0.5f, 0, -0.5f, 0.5f, 0}, {0, 2, 0, -1, 0, 0}}},
    };
    for (const Pose& pose : poses) {
        const D3DXMATRIX bones[2] = {pose.a, pose.b};
        Vertex out[3] = {};
        ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, source, out), S_OK);
        for (int v = 0; v < 3; ++v) {
            const float* got = &out[v].x;
            const float* want = &pose.expected[v].x;
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-5) << pose.name << " vertex " << v << " component " << k;
        }
    }
    skin->Release();
}

TEST_F(D3DXMesh, BlendedConversionsGroupFacesByTheirBones)
{
    // Three triangles: one on bone A only, one on A and B, one on B only.
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(3, 5, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL, device, &mesh), S_OK);
    float* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    for (int i = 0; i < 5; ++i)
        v[i * 6] = (float)i;
    mesh->UnlockVertexBuffer();
    WORD* idx = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&idx));
    // Only the bones of a face matter here, so two of the triangles repeat a vertex and have no
    // area. By the lists below, 0 and 3 are on A, 2 and 4 on B, and the middle face takes 1 and 3
    // from A and 2 from B.
    const WORD faces[9] = {0, 3, 0, 1, 3, 2, 2, 4, 2};
    std::memcpy(idx, faces, sizeof faces);
    mesh->UnlockIndexBuffer();
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(5, mesh->GetFVF(), 2, &skin), S_OK);
    const DWORD onA[] = {0, 1, 3}, onB[] = {2, 4};
    const float ones[] = {1, 1, 1};
    skin->SetBoneInfluence(0, 3, onA, ones);
    skin->SetBoneInfluence(1, 2, onB, ones);
    IDirect3DIndexBuffer9* indices = nullptr;
    // The call hands out a reference of its own, which is released once the skin has read the
    // indices.
    mesh->GetIndexBuffer(&indices);
    DWORD faceMost = 0;
    ASSERT_EQ(skin->GetMaxFaceInfluences(indices, 3, &faceMost), S_OK);
    indices->Release();
    EXPECT_EQ(faceMost, 2u);

    struct Case {
        const char* name;
        bool indexed;
        DWORD palette;
        DWORD groups;
        DWORD fvf;
    };
    // Blending two bones without indices stores one weight, as the second is what remains to 1.
    // With LASTBETA_UBYTE4 the single beta holds packed bone indices instead, which is enough here
    // because each vertex follows only one bone.
    const Case cases[] = {
        {"blended", false, 0, 1, D3DFVF_XYZB1 | D3DFVF_NORMAL},
        {"indexed, palette 2", true, 2, 1, D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL},
    };
    for (const Case& c : cases) {
        DWORD influences = 0, groups = 0;
        ID3DXBuffer* table = nullptr;
        ID3DXMesh* blended = nullptr;
        HRESULT hr = c.indexed ? skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED | D3DXMESHOPT_VERTEXCACHE,
                                                                   c.palette, nullptr, nullptr, nullptr, nullptr,
                                                                   &influences, &groups, &table, &blended)
                               : skin->ConvertToBlendedMesh(mesh, D3DXMESH_MANAGED, nullptr, nullptr, nullptr, nullptr,
                                                            &influences, &groups, &table, &blended);
        ASSERT_EQ(hr, S_OK) << c.name;
        EXPECT_EQ(groups, c.groups) << c.name;
        EXPECT_EQ(blended->GetFVF(), c.fvf) << c.name;
        EXPECT_EQ(blended->GetNumFaces(), 3u) << c.name;
        const D3DXBONECOMBINATION* combination = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
        // A palette of two bones covers all three faces at once, so the first and only group holds
        // them all, with A and B in its slots 0 and 1.
        EXPECT_EQ(combination[0].FaceCount, 3u) << c.name;
        EXPECT_EQ(combination[0].BoneId[0], 0u) << c.name;
        EXPECT_EQ(combination[0].BoneId[1], 1u) << c.name;
        table->Release();
        blended->Release();
    }
    // A palette of one bone splits the faces, and a face on two bones no longer fits.
    DWORD influences = 0, groups = 0;
    ID3DXBuffer* table = nullptr;
    ID3DXMesh* blended = nullptr;
    // The middle face needs both bones in a single palette, so with room for one it cannot be
    // placed in any group. The whole conversion fails and neither output is set.
    EXPECT_TRUE(FAILED(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED, 1, nullptr, nullptr, nullptr, nullptr,
                                                         &influences, &groups, &table, &blended)));
    EXPECT_EQ(blended, nullptr);
    EXPECT_EQ(table, nullptr);
    skin->Release();
    mesh->Release();
}

// Counts what the loader asks for and gives back; builds plain frames and containers.
struct CountingAllocator : ID3DXAllocateHierarchy {
    int frames = 0;
    int containers = 0;
    // Number of the container request to refuse, counted from 0. made never reaches -1, so by
    // default none is refused.
    int failContainerAt = -1;
    int made = 0;

    // The braces zero the child, sibling and container links, so the loader finds an empty frame
    // to fill in. The name is copied because the frame has to outlive the loader's own text, and
    // an unnamed frame keeps null, which delete[] accepts.
    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** out) override
    {
        D3DXFRAME* frame = new D3DXFRAME{};
        if (name) {
            frame->Name = new char[std::strlen(name) + 1];
            std::strcpy(frame->Name, name);
        }
        D3DXMatrixIdentity(&frame->TransformationMatrix);
        ++frames;
        *out = frame;
        return S_OK;
    }
    // Takes its own references on the mesh and the skin, which DestroyMeshContainer gives back, so
    // the container stays valid after the loader lets go of its own. Materials are only counted,
    // not copied.
    HRESULT CreateMeshContainer(LPCSTR, const D3DXMESHDATA* data, const D3DXMATERIAL*, const D3DXEFFECTINSTANCE*,
                                DWORD numMaterials, const DWORD*, ID3DXSkinInfo* skin, D3DXMESHCONTAINER** out) override
    {
        *out = nullptr;
        // Counts requests, not successes, and compares before adding: failContainerAt = 1 lets the
        // first container through and refuses the second. Nothing has been allocated or referenced
        // at this point, so there is nothing to undo.
        if (made++ == failContainerAt)
            return E_OUTOFMEMORY;
        D3DXMESHCONTAINER* c = new D3DXMESHCONTAINER{};
        c->MeshData = *data;
        data->pMesh->AddRef();
        c->NumMaterials = numMaterials;
        c->pSkinInfo = skin;
        if (skin)
            skin->AddRef();
        ++containers;
        *out = c;
        return S_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* frame) override
    {
        delete[] frame->Name;
        delete frame;
        --frames;
        return S_OK;
    }
    // Undoes exactly what creation took: a reference on the mesh, one on the skin if there is one,
    // and the container itself.
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* c) override
    {
        c->MeshData.pMesh->Release();
        if (c->pSkinInfo)
            c->pSkinInfo->Release();
        delete c;
        --containers;
        return S_OK;
    }
};

TEST_F(D3DXMesh, HierarchyFramesSkinsAndAnimation)
{
    std::string text = VEY::Test::SkinnedStripText();
    // Key type 2 is a position. Tip goes from (1, 0, 0) at tick 0 to (1, 4, 0) at tick 20, with
    // ten ticks to a second.
    text += "AnimTicksPerSecond { 10; }\n"
            "AnimationSet { Animation { { Tip } AnimationKey { 2; 2; 0;3;1,0,0;;, 20;3;1,4,0;;; } } }\n";
    CountingAllocator allocator;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(D3DXLoadMeshHierarchyFromXInMemory(text.data(), (DWORD)text.size(), D3DXMESH_MANAGED, device,
                                                 &allocator, nullptr, &root, &controller),
              S_OK);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name, "Root");
    ASSERT_NE(root->pFrameFirstChild, nullptr);
    EXPECT_STREQ(root->pFrameFirstChild->Name, "Tip");
    EXPECT_EQ(D3DXFrameFind(root, "Tip"), root->pFrameFirstChild);
    EXPECT_EQ(D3DXFrameFind(root, "None"), nullptr);
    ASSERT_NE(root->pMeshContainer, nullptr);
    ID3DXSkinInfo* skin = root->pMeshContainer->pSkinInfo;
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetNumBones(), 2u);
    EXPECT_STREQ(skin->GetBoneName(1), "Tip");
    EXPECT_FLOAT_EQ(skin->GetBoneOffsetMatrix(1)->_41, -1.0f);
    EXPECT_EQ(root->pMeshContainer->NumMaterials, 1u);

    D3DXVECTOR3 centre;
    float radius = 0;
    ASSERT_EQ(D3DXFrameCalculateBoundingSphere(root, &centre, &radius), S_OK);
    EXPECT_NEAR(centre.x, 1.0f, 1e-5);
    EXPECT_NEAR(centre.y, 0.25f, 1e-5);
    // The sphere is centred at (1, 0.25), and its farthest corner lies 1 across and 0.25 up: the
    // square root of 1 + 0.0625 is about 1.031.
    EXPECT_NEAR(radius, std::sqrt(1.0f + 0.0625f), 1e-5);

    // Two seconds is 20 ticks, the set's length: half way at one second, wrapped after two.
    ASSERT_NE(controller, nullptr);
    EXPECT_DOUBLE_EQ(controller->GetPeriod(), 2.0);
    controller->AdvanceTime(1.0, nullptr);
    EXPECT_FLOAT_EQ(root->pFrameFirstChild->TransformationMatrix._41, 1.0f);
    EXPECT_FLOAT_EQ(root->pFrameFirstChild->TransformationMatrix._42, 2.0f);
    // Time adds up: 1.0 + 1.5 = 2.5 seconds wraps to 0.5, which is tick 5, a quarter of the way to
    // 4.
    controller->AdvanceTime(1.5, nullptr);
    EXPECT_FLOAT_EQ(root->pFrameFirstChild->TransformationMatrix._42, 1.0f);
    // The controller writes into the frames' matrices, so it goes before the frames do.
    controller->Release();
    // Destroys the tree through the same allocator that built it, so both counts return to 0 only
    // if every frame and container is reached.
    D3DXFrameDestroy(root, &allocator);
    EXPECT_EQ(allocator.frames, 0);
    EXPECT_EQ(allocator.containers, 0);
}

TEST_F(D3DXMesh, RotationKeysReproduceTheirFrameMatricesAndTurnBetweenKeys)
{
    // An arm a quarter turn about z and two units along x; its keys turn it from 90 to 30
    // degrees, written as exporters write them (w, x, y, z of the file's own convention).
    const double pi = 3.14159265358979;
    auto key = [&](int tick, double degrees) {
        char text[96];
        // A quaternion holds half the angle, so dividing by 360 instead of 180 halves it and turns
        // it into radians. For 90 degrees, w is cos 45 = 0.7071 and z is written as -0.7071, the
        // sign the file's convention takes for this turn.
        const double half = degrees * pi / 360.0;
        std::snprintf(text, sizeof text, "%d;4;%.9f,0.0,0.0,%.9f;;", tick, std::cos(half), -std::sin(half));
        return std::string(text);
    };
    // Key type 0 is rotation and type 2 position. The position keys stay at 2 along x throughout,
    // so only the turn changes between the two times.
    const std::string text = std::string(VEY::Test::kXHeader) +
                             "Frame Root {\n Frame Arm {\n"
                             "  FrameTransformMatrix { 0.0,1.0,0.0,0.0, -1.0,0.0,0.0,0.0, 0.0,0.0,1.0,0.0, 2.0,0.0,0.0,1.0;; }\n"
                             "  Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n }\n}\n"
                             "AnimTicksPerSecond { 10; }\n"
                             "AnimationSet { Animation { { Arm } AnimationKey { 0; 2; " + key(0, 90) + ", " + key(20, 30) +
                             "; } AnimationKey { 2; 2; 0;3;2.0,0.0,0.0;;, 20;3;2.0,0.0,0.0;;; } } }\n";
    CountingAllocator allocator;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(D3DXLoadMeshHierarchyFromXInMemory(text.data(), (DWORD)text.size(), D3DXMESH_MANAGED, device,
                                                 &allocator, nullptr, &root, &controller),
              S_OK);
    ASSERT_NE(controller, nullptr);
    D3DXFRAME* arm = D3DXFrameFind(root, "Arm");
    ASSERT_NE(arm, nullptr);
    // A copy, not a reference: AdvanceTime overwrites the frame's matrix, and the first check
    // needs the one loaded from the file.
    const D3DXMATRIX rest = arm->TransformationMatrix;
    // Row-vector turn by a degrees about z, then the move along x.
    auto turned = [&](double degrees) {
        // For 90 degrees this gives the rows (0, 1, 0) and (-1, 0, 0), the same as the
        // FrameTransformMatrix in the text.
        const float c = (float)std::cos(degrees * pi / 180.0), s = (float)std::sin(degrees * pi / 180.0);
        return D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1);
    };
    auto expectNear = [](const D3DXMATRIX& got, const D3DXMATRIX& want, const char* when) {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got.m[i / 4][i % 4], want.m[i / 4][i % 4], 1e-6) << when << ", element " << i;
    };
    // Advancing by nothing still applies the first key. Its 90 degrees must give the frame's own
    // matrix again; with the quaternion's sign read the other way, the arm would turn to -90.
    controller->AdvanceTime(0.0, nullptr);
    expectNear(arm->TransformationMatrix, rest, "first key");
    // Tick 10 of 20: half way from 90 to 30 degrees is 60.
    controller->AdvanceTime(1.0, nullptr);
    expectNear(arm->TransformationMatrix, turned(60), "half way");
    // 1.5 seconds in all, tick 15: 90 - 0.75 * 60 = 45. A second point between the keys shows that
    // the angle changes evenly.
    controller->AdvanceTime(0.5, nullptr);
    expectNear(arm->TransformationMatrix, turned(45), "three quarters");
    controller->Release();
    D3DXFrameDestroy(root, &allocator);
}

TEST_F(D3DXMesh, AFailedHierarchyGivesEverythingBack)
{
    // Two meshes in two frames; the second container cannot be made.
    const std::string text = std::string(VEY::Test::kXHeader) +
                             "Frame A { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n"
                             " Frame B { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; } } }\n";
    CountingAllocator allocator;
    // The first container, in frame A, is made and the one in frame B is refused, so the loader
    // fails with frames and a container already in hand.
    allocator.failContainerAt = 1;
    // Non-null markers that are never dereferenced, so the null checks below show that the loader
    // cleared both outputs.
    D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(1);
    ID3DXAnimationController* controller = reinterpret_cast<ID3DXAnimationController*>(1);
    // The allocator's own error code comes back unchanged, not a general failure.
    EXPECT_EQ(D3DXLoadMeshHierarchyFromXInMemory(text.data(), (DWORD)text.size(), D3DXMESH_MANAGED, device, &allocator,
                                                 nullptr, &root, &controller),
              E_OUTOFMEMORY);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(controller, nullptr);
    // The test gets no root to destroy, so the counts can be 0 only if the loader itself handed
    // everything back through the allocator.
    EXPECT_EQ(allocator.frames, 0);
    EXPECT_EQ(allocator.containers, 0);
}

} // namespace
