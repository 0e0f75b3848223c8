// The 3DS importer: the first triangle mesh of a chunked 3DS file with its materials and
// texture maps.
#include "vey/graphics/veyStaticMesh.h"

#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyGeometry.h"
#include "vey/graphics/veyMeshFiles.h"
#include "vey/graphics/veyTextureManager.h"

#include <string>
#include <vector>

namespace VEY {

namespace {

// Chunk identifiers as stored in the file. Each chunk starts with a six-byte header, a 16-bit
// identifier and a 32-bit length, and the length counts the header itself.
enum ChunkId : WORD {
    kMain = 0x4D4D,
    kFileVersion = 0x0002,
    kEditor = 0x3D3D,
    kMeshVersion = 0x3D3E,
    kNamedObject = 0x4000,
    kTriangleMesh = 0x4100,
    kVertexList = 0x4110,
    kFaceList = 0x4120,
    kFaceMaterials = 0x4130,
    kTextureCoords = 0x4140,
    kMaterialBlock = 0xAFFF,
    kMaterialName = 0xA000,
    kAmbient = 0xA010,
    kDiffuse = 0xA020,
    kSpecular = 0xA030,
    kShininess = 0xA040,
    kTransparency = 0xA050,
    kColor24 = 0x0011,
    kPercentInt = 0x0030,
    kPercentFloat = 0x0031,
    kTextureMap = 0xA200,
    kMapFileName = 0xA300,
};

// Colours and percentages arrive in chunks that do not say what they describe. The chunk before
// them sets one of these targets, and the value chunk uses it up.
enum class ColorTarget { None, Ambient, Diffuse, Specular };
enum class PercentTarget { None, Shininess, Transparency };

// One 255th, so byte 255 becomes about 1.0 and byte 128 about 0.502.
const float kByteToUnit = 0.003921569f;

// Walks the nested chunks as one flat sequence. A container consumes only its header, so its
// children are simply the next chunks, and the members remember which material, colour or
// percentage they belong to. Call Parse once, then MakeParts if it succeeded, then take the four
// public lists.
class Importer3ds {
public:
    // The engine must not be null: its log is bound to a reference here. A null directory becomes
    // an empty prefix.
    Importer3ds(veyEngine* engine, const char* textureDirectory)
        : engine(engine), log(engine->GetLog()), directory(textureDirectory ? textureDirectory : "")
    {
    }

    // False for data the mesh cannot be built from: faces naming vertices that were never
    // read, or material lists naming faces that do not exist.
    bool Parse(const BYTE* data, size_t size);
    // The faces in part order and one part per material list, then one of the default
    // material for the faces no list names: every face is drawn by exactly one part.
    void MakeParts();

    // Stay in file order throughout, so the indices keep their meaning when MakeParts reorders the
    // faces.
    std::vector<veyMeshVertex> vertices;
    // Three per face, in file order until MakeParts groups them by part.
    std::vector<WORD> indices;
    std::vector<veyMaterial> materials;
    std::vector<veyMeshPart> parts;

private:
    // False ends the parse.
    bool Chunk(veyByteReader& reader, WORD id, DWORD length);
    bool FaceList(veyByteReader& reader);
    bool FaceMaterials(veyByteReader& reader);
    void AddPart(DWORD material, DWORD faceStart, DWORD faceCount);

    // A face-material list as read: the material's name and the numbers of its faces.
    struct MaterialList {
        std::string name;
        std::vector<WORD> faces;
    };
    // Kept until the parse is over and matched by name then, so a material may be defined after
    // the list that uses it.
    std::vector<MaterialList> materialLists;
    // Null until the first material block has been met, which lets stray material chunks be read
    // and ignored.
    veyMaterial* Current() { return currentMaterial < materials.size() ? &materials[currentMaterial] : nullptr; }

    veyEngine* engine;
    veyHtmlLog& log;
    std::string directory;
    bool inTriangleMesh = false;
    // Tells unusable data from a parse that merely ended early; only the former makes Parse return
    // false.
    bool damaged = false;
    ColorTarget colorTarget = ColorTarget::None;
    PercentTarget percentTarget = PercentTarget::None;
    size_t currentMaterial = 0;
    // Layer that the next map file name fills, chosen when its texture map chunk opens.
    int textureSlot = 0;
};

// Running out of data is the normal way to finish. A short header or a Chunk result of false also
// ends the walk, but what was read so far is still used unless damaged was set.
bool Importer3ds::Parse(const BYTE* data, size_t size)
{
    veyByteReader reader(data, size);
    for (;;) {
        WORD id = 0;
        DWORD length = 0;
        if (!reader.ReadU16(id) || !reader.ReadU32(length))
            break;
        // A chunk shorter than its own header would make the walk stand still or go back.
        if (length < 6) {
            log.AddLine("Abnormal termination");
            break;
        }
        if (!Chunk(reader, id, length))
            break;
    }
    return !damaged;
}

// Entered with the reader just past the six-byte header. Each case must consume exactly its own
// payload, or nothing for a container, because the next header is read from wherever the reader
// stops.
bool Importer3ds::Chunk(veyByteReader& reader, WORD id, DWORD length)
{
    switch (id) {
    case kMain:
        log.AddByteSize("File Length: ", length);
        return true;
    case kFileVersion:
    case kMeshVersion: {
        DWORD value = 0;
        if (!reader.ReadU32(value))
            return false;
        log.AddValue(id == kFileVersion ? "File Version: " : "Mesh Version: ", (unsigned)value);
        return true;
    }
    case kEditor:
        log.AddLine("Object Mesh");
        return true;
    // The name is this chunk's own data; its children follow directly after the terminator.
    case kNamedObject: {
        std::string name;
        if (!reader.ReadTerminated(name))
            return false;
        log.AddValue("Object Name: ", name);
        return true;
    }
    case kTriangleMesh:
        // Only the first mesh of a file is imported.
        if (inTriangleMesh)
            return false;
        // A second mesh ends the parse without setting damaged, so the first one is still
        // imported.
        inTriangleMesh = true;
        log.AddLine("Triangle Mesh");
        return true;
    case kVertexList: {
        WORD count = 0;
        if (!reader.ReadU16(count))
            return false;
        log.AddValue("Vertices Chunk: ", (unsigned)count);
        for (WORD i = 0; i < count; ++i) {
            D3DXVECTOR3 p;
            if (!reader.ReadVector(p))
                return false;
            veyMeshVertex v;
            // Normals and texture coordinates start at zero and are filled in later by the face
            // list and the coordinate chunk.
            MakeMeshVertex(&v, p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            vertices.push_back(v);
        }
        return true;
    }
    case kFaceList:
        return FaceList(reader);
    case kFaceMaterials:
        return FaceMaterials(reader);
    case kTextureCoords: {
        WORD count = 0;
        if (!reader.ReadU16(count))
            return false;
        log.AddValue("Texture Coords: ", (unsigned)count);
        for (WORD i = 0; i < count; ++i) {
            float u, v;
            if (!reader.ReadF32(u) || !reader.ReadF32(v))
                return false;
            // Pairs beyond the vertex list are still read, to keep the reader in step, but
            // dropped. Coordinates that come before the vertices are lost for the same reason.
            if (i < vertices.size()) {
                vertices[i].u = u;
                vertices[i].v = v;
            }
        }
        return true;
    }
    // Following names, colours, percentages and maps go to this new material until another block
    // starts.
    case kMaterialBlock:
        log.AddLine("Materials Chunk");
        materials.emplace_back();
        currentMaterial = materials.size() - 1;
        return true;
    case kMaterialName: {
        std::string name;
        if (!reader.ReadTerminated(name))
            return false;
        if (veyMaterial* material = Current())
            material->name = name;
        log.AddValue("Material Name: ", name);
        return true;
    }
    case kAmbient:
        colorTarget = ColorTarget::Ambient;
        return true;
    case kDiffuse:
        colorTarget = ColorTarget::Diffuse;
        return true;
    case kSpecular:
        colorTarget = ColorTarget::Specular;
        return true;
    case kShininess:
        percentTarget = PercentTarget::Shininess;
        return true;
    case kTransparency:
        percentTarget = PercentTarget::Transparency;
        return true;
    case kColor24: {
        BYTE rgb[3];
        if (!reader.ReadBytes(rgb, 3))
            return false;
        D3DCOLORVALUE color{rgb[0] * kByteToUnit, rgb[1] * kByteToUnit, rgb[2] * kByteToUnit, 1.0f};
        veyMaterial* material = Current();
        const char* format = nullptr;
        D3DCOLORVALUE* target = nullptr;
        if (material && colorTarget == ColorTarget::Ambient) {
            target = &material->material.Ambient;
            format = "Ambient: %.1f, %.1f, %.1f, %.1f";
        } else if (material && colorTarget == ColorTarget::Diffuse) {
            target = &material->material.Diffuse;
            format = "Diffuse: %.1f, %.1f, %.1f, %.1f";
        } else if (material && colorTarget == ColorTarget::Specular) {
            target = &material->material.Specular;
            format = "Specular: %.1f, %.1f, %.1f, %.1f";
        }
        if (target) {
            *target = color;
            log.Printf(format, color.a, color.r, color.g, color.b);
        }
        // Reset even when nothing was stored, so a second colour inside the same parent chunk
        // cannot replace the first.
        colorTarget = ColorTarget::None;
        return true;
    }
    case kPercentInt:
    case kPercentFloat: {
        float value = 0.0f;
        if (id == kPercentInt) {
            WORD percent = 0;
            if (!reader.ReadU16(percent))
                return false;
            // Whole percentages become fractions: 25 gives 0.25.
            value = percent * 0.01f;
        } else {
            float percent = 0.0f;
            if (!reader.ReadF32(percent))
                return false;
            value = percent * 0.01f;
        }
        veyMaterial* material = Current();
        if (material && percentTarget == PercentTarget::Shininess) {
            material->shininess = value;
            log.Printf("Shininess: %.1f", value);
        } else if (material && percentTarget == PercentTarget::Transparency) {
            // Transparency is turned into opacity, so 25 percent gives a diffuse alpha of 0.75. A
            // diffuse colour read afterwards sets alpha back to 1.
            material->material.Diffuse.a = 1.0f - value;
            log.Printf("Transparency: %.1f", material->material.Diffuse.a);
        }
        percentTarget = PercentTarget::None;
        return true;
    }
    case kTextureMap:
        // Taken from the material's present layer count: with one layer in use the coming file
        // name goes to textures[1].
        if (veyMaterial* material = Current())
            textureSlot = material->GetLayerCount();
        return true;
    case kMapFileName: {
        std::string name;
        if (!reader.ReadTerminated(name))
            return false;
        const std::string plain = PlainFileName(name);
        // No separator is added, so the directory must end with one, as in "./base/".
        const std::string path = directory + plain;
        log.AddValue("Texture Filename: ", path);
        veyMaterial* material = Current();
        // A map past the eighth layer has no slot to go to.
        if (material && textureSlot < veyMaterial::kLayers && !plain.empty())
            material->textures[textureSlot] = engine->GetTextures().LoadTexture(path.c_str(), 0, 9, 0);
        return true;
    }
    default:
        // Steps over an unknown chunk with all its children. Parse has already refused lengths
        // below 6, so the subtraction cannot wrap; a length of 10 skips 4 bytes.
        if (!reader.Skip(length - 6))
            return false;
        // Identifier zero is treated as the end of meaningful data, and what came before is kept.
        if (id == 0) {
            log.AddLine("Abnormal termination");
            return false;
        }
        return true;
    }
}

// Needs the vertex list to have been read already, since corners are checked against it and
// normals are written into it.
bool Importer3ds::FaceList(veyByteReader& reader)
{
    WORD count = 0;
    if (!reader.ReadU16(count))
        return false;
    log.AddValue("Faces Chunk: ", (unsigned)count);
    for (WORD i = 0; i < count; ++i) {
        // Each face record has four words. The fourth is not used but has to be read to reach the
        // next face.
        WORD corner[4];
        if (!reader.ReadU16(corner[0]) || !reader.ReadU16(corner[1]) || !reader.ReadU16(corner[2]) ||
            !reader.ReadU16(corner[3]))
            return false;
        // Checked before any corner is used to index the vertices. Import3dsFromMemory does not
        // run PartsFit, so this is the test that keeps indices inside the vertex buffer.
        if (corner[0] >= vertices.size() || corner[1] >= vertices.size() || corner[2] >= vertices.size()) {
            log.AddValue("Face names a vertex that was not read: ", (unsigned)i);
            damaged = true;
            return false;
        }
        D3DXVECTOR3 p[3];
        for (int k = 0; k < 3; ++k) {
            indices.push_back(corner[k]);
            p[k] = D3DXVECTOR3(vertices[corner[k]].x, vertices[corner[k]].y, vertices[corner[k]].z);
        }
        D3DXVECTOR3 normal;
        TriangleNormal(normal, p[0], p[1], p[2]);
        // Flat face normals are written to the shared vertices, so a vertex used by several faces
        // keeps the normal of the last one.
        for (int k = 0; k < 3; ++k) {
            vertices[corner[k]].nx = normal.x;
            vertices[corner[k]].ny = normal.y;
            vertices[corner[k]].nz = normal.z;
        }
    }
    return true;
}

// The faces must come before this list. One cut short by the end of the data is dropped whole, and
// its faces fall to the default material.
bool Importer3ds::FaceMaterials(veyByteReader& reader)
{
    MaterialList list;
    WORD count = 0;
    if (!reader.ReadTerminated(list.name) || !reader.ReadU16(count))
        return false;
    // The list holds face numbers, in any order, not a run of faces.
    list.faces.resize(count);
    for (WORD& face : list.faces) {
        if (!reader.ReadU16(face))
            return false;
        // With 36 indices there are 12 faces, so 0 to 11 are accepted. MakeParts depends on this,
        // using the numbers as indices without a further check.
        if (face >= indices.size() / 3) {
            log.AddValue("Material list names faces that do not exist: ", list.name);
            damaged = true;
            return false;
        }
    }
    materialLists.push_back(std::move(list));
    return true;
}

void Importer3ds::AddPart(DWORD material, DWORD faceStart, DWORD faceCount)
{
    veyMeshPart part;
    part.material = material;
    part.faceCount = faceCount;
    part.faceStart = faceStart;
    // Counts three vertices per face, shared or not: 12 faces give 36.
    part.vertexCount = 3u * faceCount;
    // The indices number vertices from the start of the whole list, so no offset is needed.
    part.vertexStart = 0;
    // Holds zero only until Import3dsFromMemory calls ComputeMinIndex.
    part.minIndex = 0;
    log.BeginSection("Renderable Part");
    log.AddValue("Attribute ID: ", (unsigned)part.material);
    log.AddValue("Face Start: ", (unsigned)part.faceStart);
    log.AddValue("Face Count: ", (unsigned)part.faceCount);
    log.AddValue("Vertex Start: ", (unsigned)part.vertexStart);
    log.AddValue("Vertex Count: ", (unsigned)part.vertexCount);
    log.EndSection();
    parts.push_back(part);
}

// Copies faces into a new order so that each part is one unbroken run. With four faces and lists
// naming {2, 0} and {0, 3}, the order becomes 2, 0, 3, 1, and the parts start at faces 0, 2 and 3
// with 2, 1 and 1 faces.
void Importer3ds::MakeParts()
{
    const size_t faceCount = indices.size() / 3;
    // A face that several lists name goes with the first of them.
    std::vector<bool> taken(faceCount, false);
    std::vector<WORD> ordered;
    ordered.reserve(indices.size());
    for (const MaterialList& list : materialLists) {
        const DWORD start = (DWORD)(ordered.size() / 3);
        for (WORD face : list.faces) {
            // Also drops a face number repeated within one list.
            if (taken[face])
                continue;
            taken[face] = true;
            ordered.insert(ordered.end(), indices.begin() + 3 * face, indices.begin() + 3 * face + 3);
        }
        const DWORD count = (DWORD)(ordered.size() / 3) - start;
        // A list whose faces were all claimed earlier adds no part.
        if (count == 0)
            continue;
        // Stays the default material when no material has the list's name. If several share it,
        // the first is used.
        DWORD material = 0xFFFFFFFF;
        for (size_t i = 0; i < materials.size(); ++i) {
            if (materials[i].name == list.name) {
                material = (DWORD)i;
                break;
            }
        }
        AddPart(material, start, count);
    }
    const DWORD start = (DWORD)(ordered.size() / 3);
    // Collects the faces that no list claimed, in file order.
    for (size_t face = 0; face < faceCount; ++face)
        if (!taken[face])
            ordered.insert(ordered.end(), indices.begin() + 3 * face, indices.begin() + 3 * face + 3);
    if (ordered.size() / 3 > start)
        AddPart(0xFFFFFFFF, start, (DWORD)(ordered.size() / 3) - start);
    // The face starts in the parts refer to the new order, so the old indices must not be used
    // with them.
    indices = std::move(ordered);
}

} // namespace

bool veyStaticMesh::Import3ds(const char* fileName, const char* textureDirectory)
{
    Clear();
    if (!engine)
        return false;
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        engine->GetLog().AddValue("Failed opening .3DS file: ", fileName ? fileName : "");
        return false;
    }
    return Import3dsFromMemory(bytes.data(), bytes.size(), textureDirectory);
}

// Opens a log section at once, so each return from here on must close what is open: one section
// before the copying starts, two after.
bool veyStaticMesh::Import3dsFromMemory(const BYTE* data, size_t size, const char* textureDirectory)
{
    Clear();
    if (!engine)
        return false;
    veyHtmlLog& log = engine->GetLog();
    log.BeginSection("3DS Model Import");
    Importer3ds importer(engine, textureDirectory);
    if (!importer.Parse(data, data ? size : 0)) {
        log.EndSection();
        return false;
    }
    if (importer.indices.empty()) {
        log.AddLine("The file holds no faces");
        log.EndSection();
        return false;
    }
    importer.MakeParts();
    log.BeginSection("Copying");
    // Has to follow MakeParts, which reorders the indices, and precede Fill, which takes the parts
    // away.
    for (veyMeshPart& part : importer.parts)
        part.ComputeMinIndex(importer.indices.data());
    // Both counts are noted here because the lists are moved out in the Fill call, before the log
    // lines below need them.
    const DWORD partCount = (DWORD)importer.parts.size();
    const DWORD materialCount = (DWORD)importer.materials.size();
    bool filled = Fill(importer.vertices, importer.indices, std::move(importer.materials), std::move(importer.parts));
    if (filled) {
        log.AddValue("Successfully copied verts: ", (unsigned)vertexCount);
        log.AddValue("Successfully copied indices: ", (unsigned)indexCount);
        log.AddValue("Successfully copied materials: ", (unsigned)materialCount);
        log.AddValue("Successfully copied parts: ", (unsigned)partCount);
    }
    log.EndSection();
    log.EndSection();
    return filled;
}

} // namespace VEY
