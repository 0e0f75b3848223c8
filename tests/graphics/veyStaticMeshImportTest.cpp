/*
 * Builds small 3DS and OBJ inputs, imports them through veyStaticMesh, and compares the resulting
 * indices, vertices, parts, materials and log text with worked-out answers. 3DS input is assembled
 * from the inside out: leaf chunks go into objects and materials, those into an editor chunk, and
 * that into a file. Input reaches the importers either through files in a temporary folder or
 * straight from memory. Within a test the cases share one engine, so its log gathers the messages
 * of all of them. Refused input has to leave the mesh empty, while accepted input has to be
 * drawable in full.
 */
#include "vey/graphics/veyStaticMesh.h"

#include "tests/support/veyTestSupport.h"
#include "veyMeshBytes.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <sys/stat.h>

using namespace VEY;
using VEY::Test::Bytes;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteBmp;
using VEY::Test::WriteFileText;

namespace {

// A 3DS chunk: id, the length of the whole chunk, then its data and sub-chunks.
Bytes Chunk(unsigned id, const Bytes& body)
{
    Bytes b;
    // The length counts the 6 header bytes (2 for the id, 4 for the length) as well as the body,
    // so a colour of 3 bytes gets length 9.
    b.u16(id).u32((uint32_t)(6 + body.size())).add(body);
    return b;
}

// The count takes 16 bits and each point 12 bytes: the four points of kSquare make a body of 50
// bytes and a chunk of 56.
Bytes VertexChunk(const std::vector<D3DXVECTOR3>& points)
{
    Bytes b;
    b.u16((unsigned)points.size());
    for (const D3DXVECTOR3& p : points)
        b.f32(p.x).f32(p.y).f32(p.z);
    return Chunk(0x4110, b);
}

// A face list with its sub-chunks after the faces.
Bytes Faces(const std::vector<std::array<unsigned, 3>>& faces, const Bytes& subChunks = Bytes())
{
    Bytes b;
    b.u16((unsigned)faces.size());
    // Each face takes four words, but only the first three are corners. The index checks expect
    // exactly three values a face, so a 7 that slipped into the index buffer would fail them.
    for (const auto& f : faces)
        b.u16(f[0]).u16(f[1]).u16(f[2]).u16(7);
    // The sub-chunks are added before wrapping, so the length of the face list covers them and the
    // material lists belong to these faces.
    return Chunk(0x4120, b.add(subChunks));
}

// The numbers in the list are positions in the enclosing face list, not vertex numbers. The
// material is referred to by name.
Bytes FaceMaterial(const std::string& name, const std::vector<unsigned>& faces)
{
    Bytes b;
    b.cstr(name).u16((unsigned)faces.size());
    for (unsigned f : faces)
        b.u16(f);
    return Chunk(0x4130, b);
}

// The name stands directly in the object's body, ahead of the mesh chunk, so a reader has to get
// past the string before it meets the next chunk header.
Bytes Object(const std::string& name, const Bytes& meshChunks)
{
    return Chunk(0x4000, Bytes().cstr(name).add(Chunk(0x4100, meshChunks)));
}

// Channels are bytes from 0 to 255. With target 0xA020 the values come back as the diffuse colour,
// divided by 255.
Bytes Color(unsigned target, unsigned r, unsigned g, unsigned b)
{
    return Chunk(target, Chunk(0x0011, Bytes().u8(r).u8(g).u8(b)));
}

// The value is a whole percentage. Under target 0xA050 it is transparency, so 25 leaves a diffuse
// alpha of 0.75.
Bytes PercentInt(unsigned target, unsigned value)
{
    return Chunk(target, Chunk(0x0030, Bytes().u16(value)));
}

Bytes TextureMap(const std::string& file)
{
    return Chunk(0xA200, Chunk(0xA300, Bytes().cstr(file)));
}

// A small chunk stands before the editor chunk, so the importer must step over or through a
// sibling before it reaches any mesh data.
Bytes File(const Bytes& editor)
{
    return Chunk(0x4D4D, Chunk(0x0002, Bytes().u32(3)).add(Chunk(0x3D3D, editor)));
}

// The last point is raised to z = 1, which tilts the second triangle out of the plane of the first
// and gives the two faces different normals.
const std::vector<D3DXVECTOR3> kSquare = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};

// A material "red" and one object of two faces that use it.
Bytes SquareFile(const Bytes& extraMaterial = Bytes())
{
    Bytes material = Chunk(0xA000, Bytes().cstr("red"));
    material.add(Color(0xA020, 255, 128, 0)).add(PercentInt(0xA050, 25)).add(TextureMap("wood.bmp"));
    // Extra chunks go inside the material, after its own colour, transparency and map, and are
    // counted in its length.
    material.add(extraMaterial);
    Bytes editor = Chunk(0xAFFF, material);
    editor.add(Object("square", VertexChunk(kSquare).add(Faces({{0, 1, 2}, {2, 1, 3}}, FaceMaterial("red", {0, 1})))));
    return File(editor);
}

// Copies by range rather than as a C string, because the bytes contain zeros that would otherwise
// end the text early.
std::string ToText(const Bytes& b)
{
    return std::string(b.data.begin(), b.data.end());
}

// Gives each test its own folder and engine. The folder is declared before the engine, so it is
// made first and destroyed last, and SetUp runs when both exist.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir("tex", 0755);
        // This is the only bitmap in tex/, so a slot holding a texture other than -1 can be traced
        // to this file.
        WriteBmp("tex/wood.bmp", 4, 4);
    }

    veyEngine* Engine() { return &r.engine; }
    std::string Log() { return r.engine.GetLog().GetBody(); }
    // The search resumes one character after each hit, so overlapping matches count too. The total
    // covers everything logged since the test began.
    size_t Occurrences(const std::string& text)
    {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    // Copies the indices out while the buffer is locked, so callers can compare them after the
    // unlock. If the lock yields null the result is empty, and a comparison fails instead of
    // reading through a null pointer.
    std::vector<WORD> Indices(veyStaticMesh& mesh)
    {
        const WORD* data = (const WORD*)mesh.LockIndexBuffer(D3DLOCK_READONLY);
        std::vector<WORD> out;
        if (data)
            out.assign(data, data + mesh.GetIndexCount());
        mesh.UnlockIndexBuffer();
        return out;
    }

    std::vector<veyMeshVertex> Vertices(veyStaticMesh& mesh)
    {
        return VEY::Test::ReadVertices<veyMeshVertex>(mesh.GetVertexBuffer());
    }

    // Runs the in-memory importer with the same texture directory as the test that goes through a
    // file on disk.
    bool Import3ds(veyStaticMesh& mesh, const Bytes& file)
    {
        return mesh.Import3dsFromMemory(file.data.data(), file.size(), "./tex/");
    }

    ScopedTempDir folder;
    RecordingEngine r;
};

D3DXVECTOR3 NormalOf(const veyMeshVertex& v)
{
    return D3DXVECTOR3(v.nx, v.ny, v.nz);
}

} // namespace

TEST_F(ImportTest, ThreeDsMeshMaterialAndTexture)
{
    // Written to disk so that the path-based import is exercised as well; most 3DS cases here
    // start from memory.
    WriteFileText("square.3ds", ToText(SquareFile()));
    veyStaticMesh mesh(Engine());
    ASSERT_TRUE(mesh.Import3ds("square.3ds", "./tex/"));
    EXPECT_EQ(mesh.GetVersion(), 20);
    EXPECT_EQ(Indices(mesh), (std::vector<WORD>{0, 1, 2, 2, 1, 3}));

    auto vertices = Vertices(mesh);
    ASSERT_EQ(vertices.size(), 4u);
    // normalise((b - a) x (c - a)) of each face; the second face overwrites shared vertices.
    EXPECT_EQ(NormalOf(vertices[0]), D3DXVECTOR3(0, 0, 1));
    // The second face is 2, 1, 3: b - a = (1, -1, 0) and c - a = (1, 0, 1), whose cross product is
    // (-1, -1, 1) with length sqrt(3). Vertices 1 and 2 belong to both faces and keep this later
    // normal, while vertex 0 keeps (0, 0, 1).
    const float s = 1.0f / std::sqrt(3.0f);
    const D3DXVECTOR3 second(-s, -s, s);
    for (int i : {1, 2, 3}) {
        EXPECT_NEAR(vertices[i].nx, second.x, 1e-6f) << i;
        EXPECT_NEAR(vertices[i].ny, second.y, 1e-6f) << i;
        EXPECT_NEAR(vertices[i].nz, second.z, 1e-6f) << i;
    }

    ASSERT_EQ(mesh.GetMaterialCount(), 1u);
    const veyMaterial& m = mesh.GetMaterials()[0];
    EXPECT_EQ(m.name, "red");
    EXPECT_FLOAT_EQ(m.material.Diffuse.r, 1.0f);
    // 128 / 255 = 0.50196.
    EXPECT_NEAR(m.material.Diffuse.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(m.material.Diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(m.material.Diffuse.a, 0.75f);
    // Loading the same path with the same arguments is expected to return the index already given
    // out, so equality shows that the material refers to this file. The next check rules out both
    // being -1.
    EXPECT_EQ(m.textures[0], r.engine.textures.LoadTexture("./tex/wood.bmp", 0, 9, 0));
    EXPECT_NE(m.textures[0], -1);
    // The last three values are red, green and blue, rounded to one decimal. The transparency line
    // shows 0.75 rounded to 0.8.
    EXPECT_NE(Log().find("Diffuse: 1.0, 1.0, 0.5, 0.0"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Transparency: 0.8"), std::string::npos);
    EXPECT_NE(Log().find("Texture Filename: \"./tex/wood.bmp\""), std::string::npos);

    ASSERT_EQ(mesh.GetPartCount(), 1u);
    const veyMeshPart& part = mesh.GetParts()[0];
    EXPECT_EQ(part.material, 0u);
    EXPECT_EQ(part.faceCount, 2u);
    EXPECT_EQ(part.faceStart, 0u);
    // A 3DS part counts three vertices a face, shared or not: 2 faces give 6, although the mesh
    // has only 4 vertices. Render returns the same 6.
    EXPECT_EQ(part.vertexCount, 6u);
    EXPECT_EQ(part.minIndex, 0u);
    EXPECT_EQ(mesh.Render(nullptr), 6u);
}

TEST_F(ImportTest, ThreeDsTakesTheFirstObjectOnly)
{
    Bytes editor = Object("one", VertexChunk(kSquare).add(Faces({{0, 1, 2}})));
    // The second object names different corners, so its faces would show up in the indices whether
    // they replaced the first object's or were added to them.
    editor.add(Object("two", VertexChunk(kSquare).add(Faces({{1, 2, 3}}))));
    veyStaticMesh mesh(Engine());
    ASSERT_TRUE(Import3ds(mesh, File(editor)));
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_EQ(Indices(mesh), (std::vector<WORD>{0, 1, 2}));
    EXPECT_EQ(Occurrences("Triangle Mesh"), 1u);
    // No material list: the face is drawn with the default material.
    ASSERT_EQ(mesh.GetPartCount(), 1u);
    EXPECT_EQ(mesh.GetParts()[0].material, 0xFFFFFFFFu);
    EXPECT_EQ(mesh.GetParts()[0].faceCount, 1u);
}

TEST_F(ImportTest, ThreeDsChunkShorterThanItsHeaderEndsTheImport)
{
    // A chunk length includes its own 6-byte header, so 0 to 5 can't be real. A reader that
    // stepped ahead by a length of 0 would stay at the same chunk for ever.
    for (uint32_t length = 0; length < 6; ++length) {
        Bytes mesh = VertexChunk(kSquare).add(Faces({{0, 1, 2}}));
        // An unknown chunk of this length, then more faces that are never reached.
        mesh.u16(0x1234).u32(length).add(Faces({{1, 2, 3}}));
        veyStaticMesh imported(Engine());
        // The import still succeeds: the vertices and the face read before the bad chunk are kept,
        // and only what follows it is lost.
        ASSERT_TRUE(Import3ds(imported, File(Object("o", mesh)))) << length;
        EXPECT_EQ(Indices(imported), (std::vector<WORD>{0, 1, 2})) << length;
    }
    EXPECT_NE(Log().find("Abnormal termination"), std::string::npos);
}

TEST_F(ImportTest, ThreeDsOddButHarmlessInput)
{
    // Each input has something to ignore next to one good face, so every case must import and
    // yield exactly 3 indices.
    struct Case {
        const char* what;
        Bytes editor;
        size_t indices;
    } cases[] = {
        {"colour and map before any material",
         Color(0xA020, 1, 2, 3).add(TextureMap("wood.bmp")).add(Object("o", VertexChunk(kSquare).add(Faces({{0, 1, 2}})))),
         3},
        {"a ninth texture map",
         Chunk(0xAFFF, TextureMap("wood.bmp").add(TextureMap("wood.bmp")).add(TextureMap("wood.bmp"))
                           .add(TextureMap("wood.bmp")).add(TextureMap("wood.bmp")).add(TextureMap("wood.bmp"))
                           .add(TextureMap("wood.bmp")).add(TextureMap("wood.bmp")).add(TextureMap("wood.bmp")))
             .add(Object("o", VertexChunk(kSquare).add(Faces({{0, 1, 2}})))),
         3},
        {"more texture coordinates than vertices",
         Object("o", VertexChunk(kSquare).add(Faces({{0, 1, 2}})).add(Chunk(0x4140, [] {
             Bytes b;
             // Six coordinate pairs are given for the four vertices of kSquare, so the last two
             // have no vertex to go to.
             b.u16(6);
             for (int i = 0; i < 6; ++i)
                 b.f32(0.5f).f32(0.25f);
             return b;
         }()))),
         3},
        {"a chunk of id 0", Object("o", VertexChunk(kSquare).add(Faces({{0, 1, 2}})).add(Chunk(0, Bytes().u32(9)))), 3},
        {"map names with folders",
         Chunk(0xAFFF, TextureMap("C:\\maps\\wood.bmp").add(TextureMap("../../wood.bmp")).add(TextureMap("maps/")))
             .add(Object("o", VertexChunk(kSquare).add(Faces({{0, 1, 2}})))),
         3},
        {"material list of an unknown material",
         Object("o", VertexChunk(kSquare).add(Faces({{0, 1, 2}}, FaceMaterial("blue", {0})))), 3},
    };
    for (Case& c : cases) {
        veyStaticMesh mesh(Engine());
        ASSERT_TRUE(Import3ds(mesh, File(c.editor))) << c.what;
        EXPECT_EQ(mesh.GetIndexCount(), c.indices) << c.what;
        // No case ties its face to a material that the file defines, so each part keeps the value
        // for no material.
        for (DWORD p = 0; p < mesh.GetPartCount(); ++p)
            EXPECT_EQ(mesh.GetParts()[p].material, 0xFFFFFFFFu) << c.what;
        // Maps load from the texture directory only, whatever folders their names give.
        const int wood = r.engine.textures.LoadTexture("./tex/wood.bmp", 0, 9, 0);
        for (DWORD m = 0; m < mesh.GetMaterialCount(); ++m) {
            for (int slot = 0; slot < veyMaterial::kLayers; ++slot) {
                const int texture = mesh.GetMaterials()[m].textures[slot];
                // -1 is allowed because slots may stay unfilled and a name such as "maps/" has no
                // file part. The check is about where a map came from, not whether it loaded.
                EXPECT_TRUE(texture == -1 || texture == wood) << c.what;
            }
        }
        // Render reports the sum of the vertex counts of the parts it drew, so a part left out
        // would make the two totals differ.
        DWORD expected = 0;
        for (DWORD p = 0; p < mesh.GetPartCount(); ++p)
            expected += mesh.GetParts()[p].vertexCount;
        EXPECT_EQ(mesh.Render(nullptr), expected) << c.what;
    }
}

TEST_F(ImportTest, ThreeDsEveryFaceIsDrawnByExactlyOnePart)
{
    using Face = std::array<unsigned, 3>;
    const std::vector<D3DXVECTOR3> strip = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
    const std::vector<Face> faces = {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}};
    // One material list as written into the file, in file order.
    struct List {
        const char* material;
        std::vector<unsigned> faces;
    };
    // One part expected from the import. The parts are compared by position, so their order
    // matters.
    struct Part {
        DWORD material;
        std::vector<unsigned> faces;
    };
    // Parts follow the order of the lists, a face goes to the first list that names it, and faces
    // in no list form a last part without material. In the final case blue takes face 1, red names
    // 1 and 0 but gets only 0, and faces 2 and 3 are left over.
    struct Case {
        const char* what;
        std::vector<List> lists;
        std::vector<Part> parts;
    } cases[] = {
        {"no list", {}, {{0xFFFFFFFF, {0, 1, 2, 3}}}},
        {"one list", {{"red", {0, 1, 2, 3}}}, {{0, {0, 1, 2, 3}}}},
        {"interleaved lists", {{"red", {0, 2}}, {"blue", {1, 3}}}, {{0, {0, 2}}, {1, {1, 3}}}},
        {"a list of some faces", {{"blue", {3, 1}}}, {{1, {1, 3}}, {0xFFFFFFFF, {0, 2}}}},
        {"a face in two lists", {{"blue", {1}}, {"red", {1, 0}}}, {{1, {1}}, {0, {0}}, {0xFFFFFFFF, {2, 3}}}},
    };
    for (const Case& c : cases) {
        Bytes lists;
        for (const List& list : c.lists)
            lists.add(FaceMaterial(list.material, list.faces));
        // Red is defined first and becomes material 0, blue becomes 1. The part tables above use
        // these numbers.
        Bytes editor = Chunk(0xAFFF, Chunk(0xA000, Bytes().cstr("red")));
        editor.add(Chunk(0xAFFF, Chunk(0xA000, Bytes().cstr("blue"))));
        editor.add(Object("strip", VertexChunk(strip).add(Faces(faces, lists))));
        veyStaticMesh mesh(Engine());
        ASSERT_TRUE(Import3ds(mesh, File(editor))) << c.what;
        const std::vector<WORD> indices = Indices(mesh);
        // The importer may move whole faces so that each part is one unbroken run, as with
        // interleaved lists where faces 0 and 2 must sit side by side. Only the total is fixed
        // here: 4 faces, 12 indices.
        ASSERT_EQ(indices.size(), 3 * faces.size()) << c.what;
        ASSERT_EQ(mesh.GetPartCount(), c.parts.size()) << c.what;
        for (size_t p = 0; p < c.parts.size(); ++p) {
            const veyMeshPart& part = mesh.GetParts()[p];
            EXPECT_EQ(part.material, c.parts[p].material) << c.what << ", part " << p;
            // A multiset leaves the order of faces within a part free but still notices a face
            // drawn twice. The order of corners inside a face has to match.
            std::multiset<Face> drawn, wanted;
            // faceStart counts faces, not indices, hence the factor of 3. The bound on the indices
            // keeps a wrong part range from reading past the copied vector, so it ends as a failed
            // comparison.
            for (DWORD f = part.faceStart; f < part.faceStart + part.faceCount && 3 * f + 2 < indices.size(); ++f)
                drawn.insert(Face{indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]});
            for (unsigned f : c.parts[p].faces)
                wanted.insert(faces[f]);
            EXPECT_EQ(drawn, wanted) << c.what << ", part " << p;
        }
        veyBoundingBox box;
        mesh.GetBoundingBox(box);
        EXPECT_EQ(box.minimum, D3DXVECTOR3(0, 0, 0)) << c.what;
        EXPECT_EQ(box.maximum, D3DXVECTOR3(1, 2, 0)) << c.what;
        // However the faces are divided among parts, the total stays at 4 faces times 3 vertices.
        EXPECT_EQ(mesh.Render(nullptr), 3 * faces.size()) << c.what;
    }
}

TEST_F(ImportTest, ThreeDsRefusesFacesOutsideWhatWasRead)
{
    // Each mesh breaks one rule: corners must name vertices already read (0 to 3 in kSquare),
    // material lists must stay within the faces read, and there must be at least one face.
    struct Case {
        const char* what;
        Bytes mesh;
    } cases[] = {
        {"face naming a vertex never read", VertexChunk(kSquare).add(Faces({{0, 1, 4}}))},
        {"faces before the vertices", Faces({{0, 1, 2}}).add(VertexChunk(kSquare))},
        {"material list past the faces", VertexChunk(kSquare).add(Faces({{0, 1, 2}}, FaceMaterial("", {0, 1})))},
        {"material list starting past the faces", VertexChunk(kSquare).add(Faces({{0, 1, 2}}, FaceMaterial("", {5})))},
        {"no faces at all", VertexChunk(kSquare)},
    };
    for (Case& c : cases) {
        veyStaticMesh mesh(Engine());
        EXPECT_FALSE(Import3ds(mesh, File(Object("o", c.mesh)))) << c.what;
        EXPECT_TRUE(mesh.IsEmpty()) << c.what;
        EXPECT_EQ(mesh.GetVertexBuffer(), nullptr) << c.what;
    }
    // The log covers all five cases, so a count of one means that only the mesh without faces
    // gives this reason.
    EXPECT_EQ(Occurrences("The file holds no faces"), 1u);
}

TEST_F(ImportTest, ThreeDsCutAtEveryLength)
{
    const Bytes file = SquareFile();
    // The uncut file is included as the last step. Either outcome is accepted for a cut, but the
    // mesh must then be wholly usable or wholly empty.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        veyStaticMesh mesh(Engine());
        // The shortened input gets a vector of its own, so the bytes after the cut aren't sitting
        // behind the buffer that is passed in.
        if (Import3ds(mesh, Bytes{std::vector<unsigned char>(file.data.begin(), file.data.begin() + cut)})) {
            EXPECT_EQ(mesh.GetVersion(), 20) << cut;
            EXPECT_EQ(mesh.GetIndexCount() % 3, 0u) << cut;
            // Every part it kept draws.
            DWORD expected = 0;
            for (DWORD p = 0; p < mesh.GetPartCount(); ++p)
                expected += mesh.GetParts()[p].vertexCount;
            EXPECT_EQ(mesh.Render(nullptr), expected) << cut;
        } else {
            EXPECT_TRUE(mesh.IsEmpty()) << cut;
        }
    }
    veyStaticMesh mesh(Engine());
    EXPECT_FALSE(mesh.Import3ds("missing.3ds", "./tex/"));
    EXPECT_NE(Log().find("Failed opening .3DS file: \"missing.3ds\""), std::string::npos);
}

TEST_F(ImportTest, ObjQuadsTrianglesAndCoordinates)
{
    // There are four positions and coordinates but only two normals, which leaves the third and
    // fourth vertices without one.
    const std::string four = "# a square\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                             "vt 0 1\nvt 1 1\nvt 0 0\nvt 1 0\nvn 0 0 -1\nvn 0 0 -1\n";
    // Faces are split as a fan around their first corner: 1 2 4 3 becomes 0, 1, 3 and 0, 3, 2. A
    // line with only two corners gives no triangle, and a carriage return before the line end does
    // no harm.
    struct Case {
        std::string faces;
        std::vector<WORD> indices;
    } cases[] = {
        {"f 1/1/1 2/2/2 4/4/4 3/3/3\n", {0, 1, 3, 0, 3, 2}},
        {"f 1/1/1 2/2/2 3/3/3\n", {0, 1, 2}},
        // Reading stops at the first word that does not start with a number.
        {"f 1/1/1 2/2/2 3/3/3 x 4//4\n", {0, 1, 2}},
        {"f 1/1/1 2/2/2\nf 4/4/4 3/3/3 2/2/2\n", {3, 2, 1}},
        {"f 1/1/1 2/2/2 3/3/3\r\nf 2/2/2 3/3/3 4/4/4\r\n", {0, 1, 2, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        WriteFileText("quad.obj", four + c.faces);
        veyStaticMesh mesh(Engine());
        ASSERT_TRUE(mesh.ImportObj("quad.obj", nullptr)) << c.faces;
        EXPECT_EQ(Indices(mesh), c.indices) << c.faces;
        ASSERT_EQ(mesh.GetPartCount(), 1u);
        EXPECT_EQ(mesh.GetParts()[0].faceCount, c.indices.size() / 3);
        // An OBJ part counts the mesh's vertices rather than three a face, so this stays 4 for one
        // triangle as well as for two.
        EXPECT_EQ(mesh.GetParts()[0].vertexCount, 4u);
        EXPECT_EQ(mesh.GetParts()[0].material, 0xFFFFFFFFu);
        auto vertices = Vertices(mesh);
        ASSERT_EQ(vertices.size(), 4u);
        // Some cases never name vertex 4 in a face, yet it still has the fourth coordinate pair.
        // Coordinates therefore follow the order of the vertices in the file.
        EXPECT_EQ(vertices[3].u, 1.0f);
        EXPECT_EQ(vertices[3].v, 0.0f);
        EXPECT_EQ(vertices[0].v, 1.0f);
        EXPECT_EQ(NormalOf(vertices[1]), D3DXVECTOR3(0, 0, -1));
        // The file has no third normal, so the vertex keeps zeros.
        EXPECT_EQ(NormalOf(vertices[2]), D3DXVECTOR3(0, 0, 0));
    }
    EXPECT_NE(Log().find("No materials to copy."), std::string::npos);
}

TEST_F(ImportTest, ObjFacesInEveryFormAndWithAnyNumberOfCorners)
{
    // A unit square and a pentagon beside it at x = 2..4; faces name the square's corners
    // around it, in the four forms, and the pentagon's counted back from the last vertex.
    const std::string vertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                 "v 2 0 0\nv 4 0 0\nv 4 1 0\nv 3 2 0\nv 2 1 0\nvt 0 0\nvn 0 0 1\n";
    const std::vector<WORD> square = {0, 1, 2, 0, 2, 3};
    // With nine vertices read, -5 means 9 - 5 = 4 counting from zero, the first corner of the
    // pentagon. The fan then runs from 4 through 8.
    const std::vector<WORD> pentagon = {4, 5, 6, 4, 6, 7, 4, 7, 8};
    struct Case {
        const char* what;
        std::string faces;
        std::vector<WORD> indices;
    } cases[] = {
        {"positions only", "f 1 2 3 4\n", square},
        {"positions and coordinates", "f 1/1 2/1 3/1 4/1\n", square},
        {"positions and normals", "f 1//1 2//1 3//1 4//1\n", square},
        {"all three", "f 1/1/1 2/1/1 3/1/1 4/1/1\n", square},
        {"counted back", "f -5 -4 -3 -2 -1\n", pentagon},
        {"a pentagon and a triangle", "f 5/1 6/1 7/1 8/1 9/1\nf 1//1 2//1 3//1\n",
         {4, 5, 6, 4, 6, 7, 4, 7, 8, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        const std::string text = vertices + c.faces;
        veyStaticMesh mesh(Engine());
        ASSERT_TRUE(mesh.ImportObjFromMemory(text.data(), text.size())) << c.what;
        EXPECT_EQ(Indices(mesh), c.indices) << c.what;
        ASSERT_EQ(mesh.GetPartCount(), 1u) << c.what;
        EXPECT_EQ(mesh.GetParts()[0].faceCount, c.indices.size() / 3) << c.what;
        // The single part covers all nine vertices, including those of the shape that the face
        // lines leave out.
        EXPECT_EQ(mesh.Render(nullptr), 9u) << c.what;
    }
    // Negative numbers count back from the vertices read so far, not from the file's end.
    const std::string early = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 5 5 5\n";
    veyStaticMesh mesh(Engine());
    ASSERT_TRUE(mesh.ImportObjFromMemory(early.data(), early.size()));
    // Three vertices are known at the face line, so -3 is vertex 0. Counted from all four in the
    // file, the result would be 1, 2, 3.
    EXPECT_EQ(Indices(mesh), (std::vector<WORD>{0, 1, 2}));
}

TEST_F(ImportTest, ObjMaterialsByName)
{
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1/1/1 2/2/2 3/3/3\nusemtl red\n"
                             "usemtl green\nf 3/1/1 2/2/2 1/3/3\n";
    veyStaticMesh mesh(Engine());
    ASSERT_TRUE(mesh.ImportObjFromMemory(text.data(), text.size()));
    ASSERT_EQ(mesh.GetMaterialCount(), 2u);
    EXPECT_EQ(mesh.GetMaterials()[0].name, "red");
    EXPECT_EQ(mesh.GetMaterials()[1].name, "green");
    // The name occurs on two usemtl lines, but the second finds the material already there.
    EXPECT_EQ(Occurrences("Creating material: \"red\""), 1u);
    EXPECT_EQ(mesh.GetParts()[0].material, 0u);
    // The first part holds both faces with material 0, although the second face comes after usemtl
    // green.
    EXPECT_EQ(mesh.GetParts()[0].faceCount, 2u);
}

TEST_F(ImportTest, ObjLongLinesContinueAsFurtherLines)
{
    // The comment fills the 254 characters of one read; what follows is a line of its own.
    const std::string text = "#" + std::string(253, 'x') + "v 5 6 7\nv 1 0 0\nv 0 1 0\nf 1/1/1 2/2/2 3/3/3\n";
    veyStaticMesh mesh(Engine());
    ASSERT_TRUE(mesh.ImportObjFromMemory(text.data(), text.size()));
    auto vertices = Vertices(mesh);
    // Had the comment swallowed the rest of its line, only two vertices would remain and the face
    // naming the third would be refused.
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[0].x, 5.0f);
    EXPECT_EQ(vertices[0].z, 7.0f);
}

TEST_F(ImportTest, ObjRefusesFacesNamingMissingVertices)
{
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Numbering starts at 1, so 0 names nothing, and 4 and -4 lie just outside three vertices.
    // 65537 would turn into 1 if cut to 16 bits, and the last number is too large for 64 bits.
    const char* faces[] = {
        "f 0/1/1 2/2/2 3/3/3\n",
        "f 1/1/1 2/2/2 4/3/3\n",
        "f 1/1/1 2/2/2 65537/3/3\n",
        "f -4/1/1 2/2/2 3/3/3\n",
        "f 1/1/1 2/2/2 99999999999999999999/3/3\n",
    };
    for (const char* f : faces) {
        const std::string text = three + f;
        veyStaticMesh mesh(Engine());
        EXPECT_FALSE(mesh.ImportObjFromMemory(text.data(), text.size())) << f;
        EXPECT_TRUE(mesh.IsEmpty()) << f;
    }
    EXPECT_NE(Log().find("Face names a vertex that does not exist: "), std::string::npos);

    // Two corners make no triangle, so the file has vertices and a material but nothing to draw.
    const std::string noFaces = three + "usemtl red\nf 1/1/1 2/2/2\n";
    veyStaticMesh mesh(Engine());
    EXPECT_FALSE(mesh.ImportObjFromMemory(noFaces.data(), noFaces.size()));
    EXPECT_NE(Log().find("The file holds no faces"), std::string::npos);
    // The lack of faces has to be noticed before an index buffer is attempted, so the log gives
    // the real reason and not a failed creation.
    EXPECT_EQ(Log().find("Failed creating the index buffer"), std::string::npos);
    EXPECT_FALSE(mesh.ImportObj("missing.obj", nullptr));
    EXPECT_NE(Log().find("Failed opening .OBJ file: \"missing.obj\""), std::string::npos);
}

TEST_F(ImportTest, ObjCutAtEveryLength)
{
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 1\nvt 1 1\nusemtl red\n"
                             "f 1/1/1 2/2/2 3/3/3 4/4/4\nf 3/3/3 2/2/2 1/1/1\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        veyStaticMesh mesh(Engine());
        // The whole text stays in memory behind the cut, so only the size passed in tells the
        // importer where to stop.
        if (mesh.ImportObjFromMemory(text.data(), cut)) {
            ASSERT_EQ(mesh.GetPartCount(), 1u) << cut;
            EXPECT_EQ(mesh.Render(nullptr), mesh.GetParts()[0].vertexCount) << cut;
            // A cut may fall inside a face and still leave enough corners for a triangle, as after
            // "f 1/1/1 2/2/2 3". Whatever is accepted may only name vertices that exist.
            for (WORD index : Indices(mesh))
                EXPECT_LT(index, mesh.GetVertexCount()) << cut;
        } else {
            EXPECT_TRUE(mesh.IsEmpty()) << cut;
        }
    }
}
