// Writes the fuzz targets' seed corpora: one folder per reader under the folder given,
// each holding small valid inputs made by the engine's own writers or spelled out here.
#include "tests/fuzz/veyFuzzEngine.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyDynamicMesh.h"
#include "vey/graphics/veyStaticMesh.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace VEY;

namespace {

// A unit square in the z = 0 plane with its normals along -z. The second texture coordinate is 1
// at y = 0 and 0 at y = 1.
const veyMeshVertex kQuad[4] = {
    {0, 0, 0, 0, 0, -1, 0, 1},
    {1, 0, 0, 0, 0, -1, 1, 1},
    {0, 1, 0, 0, 0, -1, 0, 0},
    {1, 1, 0, 0, 0, -1, 1, 0},
};
// Two triangles over the four vertices. The parts and bones below pick one each: a faceStart of 1
// means 2, 1, 3.
const WORD kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// A 3DS chunk as bytes: a two-byte id, a four-byte length, then the contents. Nesting the
// constructors builds a file from the inside out, as a parent needs its children's finished bytes
// to know its own length.
struct Chunk {
    std::vector<BYTE> bytes;

    // The data goes before the children although it is passed after them; an object's name, for
    // one, must precede its mesh. The length counts the header too: id 0x0011 with three data
    // bytes is 6 + 3 = 9 long, and a parent holding only that chunk is 15.
    Chunk(WORD id, std::initializer_list<Chunk> children = {}, std::vector<BYTE> data = {})
    {
        // Room for the id and length, which are filled in once all the contents are there.
        bytes.resize(6);
        bytes.insert(bytes.end(), data.begin(), data.end());
        for (const Chunk& child : children)
            bytes.insert(bytes.end(), child.bytes.begin(), child.bytes.end());
        const DWORD length = (DWORD)bytes.size();
        bytes[0] = (BYTE)id;
        bytes[1] = (BYTE)(id >> 8);
        for (int i = 0; i < 4; ++i)
            bytes[2 + i] = (BYTE)(length >> (8 * i));
    }
};

// Low byte first, as 3DS stores its words: 258 becomes 2, 1.
std::vector<BYTE> U16s(std::initializer_list<WORD> values)
{
    std::vector<BYTE> out;
    for (WORD v : values) {
        out.push_back((BYTE)v);
        out.push_back((BYTE)(v >> 8));
    }
    return out;
}

// Copies each float's bytes as they lie in memory, so the file has the byte order of the machine
// that runs this.
std::vector<BYTE> Floats(std::initializer_list<float> values)
{
    std::vector<BYTE> out;
    for (float f : values) {
        BYTE b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Keeps the terminating zero, which ends a name inside a chunk: "red" takes four bytes.
std::vector<BYTE> Text(const char* s)
{
    return std::vector<BYTE>(s, s + std::strlen(s) + 1);
}

bool Write(const std::string& path, const std::vector<BYTE>& bytes)
{
    return WriteWholeFile(path.c_str(), bytes.data(), (DWORD)bytes.size());
}

// Saves the square as two parts of one triangle each. The first uses material 0, the second keeps
// the part's default material, so both cases are in the seed.
bool StaticMeshSeeds(veyEngine* engine, const std::string& folder)
{
    veyMaterial material;
    material.textures[0] = engine->GetTextures().LoadTexture((folder + "/skin.bmp").c_str(), 0, 1, 0);
    veyMeshPart parts[2];
    parts[0].material = 0;
    parts[0].faceCount = 1;
    parts[0].vertexCount = 3;
    parts[1].faceCount = 1;
    parts[1].faceStart = 1;
    parts[1].vertexCount = 3;
    veyStaticMesh mesh(engine);
    return mesh.Create(4, kQuad, 6, kQuadIndices, 1, &material, 2, parts) && mesh.Save((folder + "/quad").c_str());
}

// Saves the square as a tree of two bones, one triangle each, with two keyframes per bone and two
// animations. The counts passed on import must match what is built here: the 2 before &root covers
// the root and its child.
bool VdmSeeds(veyEngine* engine, const std::string& folder)
{
    veyBone root;
    root.name = "body";
    root.faceCount = 1;
    root.vertexCount = 3;
    root.keyframes.resize(2);
    root.keyframes[1].translation = D3DXVECTOR3(1, 2, 3);
    // A unit quaternion, as 0.36 + 0.64 = 1: a turn of about 74 degrees around z.
    root.keyframes[1].rotation = D3DXQUATERNION(0, 0, 0.6f, 0.8f);
    veyBone* fin = root.AddChild();
    fin->name = "fin";
    fin->material = 0;
    fin->faceCount = 1;
    fin->faceStart = 1;
    fin->vertexCount = 3;
    fin->pivot = D3DXVECTOR3(1, 0, 0);
    fin->keyframes.resize(2);
    fin->keyframes[0].scale = 2.0f;
    veyMaterial material;
    veyAnimation animations[2];
    animations[0].to = 1;
    animations[0].duration = 100;
    animations[0].next = 1;
    animations[1].from = 1;
    animations[1].duration = 50;
    veyDynamicMesh mesh(engine);
    return mesh.ImportFromMemory(4, kQuad, 6, kQuadIndices, 1, &material, 2, &root, 2, animations) &&
           mesh.Save((folder + "/fish").c_str());
}

// Writes two 3DS files built from nested chunks: a full one with versions, material, texture
// coordinates and one face list, and a leaner one with four faces shared between two materials.
bool ThreeDsSeeds(const std::string& folder)
{
    // The two percentages use different number chunks, 40 as a float and 25 as a word, so the seed
    // holds both forms.
    Chunk material(0xAFFF, {Chunk(0xA000, {}, Text("red")), Chunk(0xA020, {Chunk(0x0011, {}, {255, 128, 0})}),
                            Chunk(0xA040, {Chunk(0x0031, {}, Floats({40.0f}))}),
                            Chunk(0xA050, {Chunk(0x0030, {}, U16s({25}))}),
                            Chunk(0xA200, {Chunk(0xA300, {}, Text("wood.tga"))})});
    // After the count come four words per face, three vertex indices and a flags word. The
    // material's own list then names faces 0 and 1.
    Chunk faces(0x4120, {Chunk(0x4130, {}, Join({Text("red"), U16s({2, 0, 1})}))},
                U16s({2, 0, 1, 2, 0, 2, 1, 3, 0}));
    Chunk mesh(0x4100, {Chunk(0x4110, {}, Join({U16s({4}), Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0})})),
                        faces, Chunk(0x4140, {}, Join({U16s({4}), Floats({0, 0, 1, 0, 0, 1, 1, 1})}))});
    Chunk object(0x4000, {mesh}, Text("square"));
    Chunk file(0x4D4D, {Chunk(0x0002, {}, {3, 0, 0, 0}), Chunk(0x3D3D, {Chunk(0x3D3E, {}, {3, 0, 0, 0}), material,
                                                                       object})});
    // Lists that name faces out of order and leave one face to the default material.
    Chunk blue(0xAFFF, {Chunk(0xA000, {}, Text("blue"))});
    // Of the four faces red takes 2 and 0, blue takes 3, and face 1 is in neither list.
    Chunk strip(0x4120, {Chunk(0x4130, {}, Join({Text("red"), U16s({2, 2, 0})})),
                         Chunk(0x4130, {}, Join({Text("blue"), U16s({1, 3})}))},
                U16s({4, 0, 1, 2, 0, 2, 1, 3, 0, 2, 3, 0, 0, 1, 3, 2, 0}));
    Chunk stripMesh(0x4100, {Chunk(0x4110, {}, Join({U16s({4}), Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0})})), strip});
    Chunk stripFile(0x4D4D, {Chunk(0x3D3D, {material, blue, Chunk(0x4000, {stripMesh}, Text("strip"))})});
    return Write(folder + "/square", file.bytes) && Write(folder + "/interleaved", stripFile.bytes);
}

// Writes two OBJ texts. The first has a four-cornered face and a triangle under different
// materials. In the second, negative indices count back from the latest vertex: with five vertices
// read, -5 is the first and -1 the fifth.
bool ObjSeeds(const std::string& folder)
{
    const char* text = "# a square\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 1\nvt 1 1\nvt 0 0\nvt 1 0\n"
                       "vn 0 0 -1\nvn 0 0 -1\nvn 0 0 -1\nvn 0 0 -1\nusemtl red\nf 1/1/1 2/2/2 3/3/3 4/4/4\n"
                       "usemtl blue\nf 3/3/3 2/2/2 1/1/1\n";
    // Every face form, indices counted back from the end, and a pentagon.
    const char* forms = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 0.5 0\nvt 0 0\nvn 0 0 1\n"
                        "f 1 2 3\nf 1/1 3/1 4/1\nf 1//1 2//1 3//1\nf -5/1/1 -4/1/1 -3/1/1 -2/1/1 -1/1/1\n";
    return Write(folder + "/square", std::vector<BYTE>(text, text + std::strlen(text))) &&
           Write(folder + "/forms", std::vector<BYTE>(forms, forms + std::strlen(forms)));
}

} // namespace

// Returns 0 when all seeds were written, 1 when one failed and 2 for a wrong argument count.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: veyFuzzSeeds <corpus folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    ::mkdir(root.c_str(), 0755);
    // The root has to exist before these are made. Results of mkdir are ignored, so a folder left
    // from an earlier run is fine, and one that could not be made shows up when a seed is written.
    for (const char* reader : {"StaticMesh", "Vdm", "3ds", "Obj"})
        ::mkdir((root + "/" + reader).c_str(), 0755);
    auto engine = Fuzz::MakeFuzzEngine();
    // Stops at the first group that fails; files written before it stay.
    const bool written = StaticMeshSeeds(engine.get(), root + "/StaticMesh") &&
                         VdmSeeds(engine.get(), root + "/Vdm") && ThreeDsSeeds(root + "/3ds") &&
                         ObjSeeds(root + "/Obj");
    if (!written) {
        std::fprintf(stderr, "veyFuzzSeeds: could not write the seeds under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
