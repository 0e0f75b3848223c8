/*
 * Builds, draws and saves an indexed triangle mesh held in two Direct3D 9 managed buffers. File
 * data goes from Load through LoadFromMemory, which parses and checks everything before Fill
 * creates the buffers; Create checks the caller's arrays and ends in the same Fill. Fill sets the
 * version last, and Render and Save take a zero version to mean there is nothing to work on. Both
 * parsing and Create rely on PartsFit, so drawing can use the material numbers without testing
 * them again.
 */
#include "vey/graphics/veyStaticMesh.h"

#include "vey/core/veyEngine.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyEffect.h"
#include "vey/graphics/veyMeshFiles.h"
#include "vey/graphics/veyTextureManager.h"

#include <cstring>
#include <utility>

namespace VEY {

namespace {

// Size of a part in the file, six 32-bit values or 24 bytes, so a count of 10 needs 240 bytes
// still unread. It is kept apart from sizeof(veyMeshPart), which describes memory and not the
// file.
constexpr uint64_t kPartRecordBytes = 6 * 4;

// Stops at the first part that does not fit. An empty part list passes, which gives a mesh that is
// valid but draws nothing.
bool PartsFit(const std::vector<veyMeshPart>& parts, const WORD* indices, DWORD indexCount, DWORD vertexCount,
              DWORD materialCount)
{
    // Built once over the whole index array and shared by the checks of all the parts.
    const veyIndexMaximum maxima(indices, indexCount);
    for (const veyMeshPart& part : parts) {
        if (!RangeFits(part.material, part.faceCount, part.faceStart, part.vertexStart, maxima, indexCount,
                       vertexCount, materialCount))
            return false;
    }
    return true;
}

} // namespace

veyStaticMesh::veyStaticMesh(veyEngine* owner) : engine(owner) {}

veyStaticMesh::~veyStaticMesh()
{
    Clear();
}

// Null for a mesh without an engine. Fill and Render test for it before they touch the device.
IDirect3DDevice9* veyStaticMesh::Device() const
{
    return engine ? engine->GetDevice() : nullptr;
}

// Can be called repeatedly: the pointers are nulled after Release, so a second call releases
// nothing. That matters because Load clears and then LoadFromMemory clears again.
void veyStaticMesh::Clear()
{
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    if (indexBuffer) {
        indexBuffer->Release();
        indexBuffer = nullptr;
    }
    materials.clear();
    parts.clear();
    vertexCount = 0;
    indexCount = 0;
    version = 0;
    orientedBox = veyOrientedBox();
    boundingBox = veyBoundingBox();
    boundingSphere = veyBoundingSphere();
}

// Reads as many vertices as the vertexCount member says, so that member must be set before the
// call.
void veyStaticMesh::ComputeBounds(const veyMeshVertex* vertices)
{
    ComputeMeshBounds(vertices, vertexCount, boundingBox.maximum, boundingBox.minimum, boundingSphere.center,
                      boundingSphere.radius, orientedBox.center, orientedBox.halfExtents);
}

// Expects a cleared mesh, because the new buffers are written straight over the two pointers.
// Failure at any step goes through Clear, so a vertex buffer already made is released when the
// index buffer cannot be created.
bool veyStaticMesh::Fill(const std::vector<veyMeshVertex>& vertices, const std::vector<WORD>& indices,
                         std::vector<veyMaterial> meshMaterials, std::vector<veyMeshPart> meshParts,
                         const char** failedStep)
{
    const char* failed = nullptr;
    IDirect3DDevice9* device = Device();
    void* data = nullptr;
    // Computed in 64 bits because the create calls take a 32-bit size. 3,000,000,000 indices would
    // need 6,000,000,000 bytes, which is refused below instead of wrapping to a smaller buffer.
    const uint64_t vertexBytes = vertices.size() * (uint64_t)sizeof(veyMeshVertex);
    const uint64_t indexBytes = indices.size() * (uint64_t)sizeof(WORD);
    if (!device || vertices.empty() || vertexBytes > 0xFFFFFFFFu ||
        FAILED(device->CreateVertexBuffer((UINT)vertexBytes, D3DUSAGE_WRITEONLY, veyMeshVertex::FVF,
                                          D3DPOOL_MANAGED, &vertexBuffer, nullptr)))
        failed = "Failed creating the vertex buffer";
    else if (FAILED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK)))
        failed = "Failed locking the vertex buffer";
    // The vertices are copied and unlocked before the index buffer is locked, since both locks
    // return their address in the same variable.
    if (!failed) {
        std::memcpy(data, vertices.data(), (size_t)vertexBytes);
        vertexBuffer->Unlock();
        if (indices.empty() || indexBytes > 0xFFFFFFFFu ||
            FAILED(device->CreateIndexBuffer((UINT)indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             &indexBuffer, nullptr)))
            failed = "Failed creating the index buffer";
        else if (FAILED(indexBuffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK)))
            failed = "Failed locking the index buffer";
    }
    if (failed) {
        Clear();
        if (failedStep)
            *failedStep = failed;
        return false;
    }
    // By now data holds the address from the index buffer's lock, not the vertex buffer's.
    std::memcpy(data, indices.data(), (size_t)indexBytes);
    indexBuffer->Unlock();
    vertexCount = (DWORD)vertices.size();
    indexCount = (DWORD)indices.size();
    // Must follow the assignment of vertexCount, which sets how far the bounds calculation reads.
    ComputeBounds(vertices.data());
    materials = std::move(meshMaterials);
    parts = std::move(meshParts);
    // Set only after buffers, counts, bounds and lists are in place, as a nonzero version is what
    // lets Render and Save use them.
    version = kVersion;
    return true;
}

bool veyStaticMesh::Load(const char* fileName, const char* textureDirectory)
{
    Clear();
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        if (engine)
            engine->GetLog().AddValue("Error Opening Static Mesh: ", fileName ? fileName : "");
        return false;
    }
    return LoadFromMemory(bytes.data(), bytes.size(), textureDirectory, fileName);
}

// Parses into local arrays, so a damaged file is rejected before any buffer is created or texture
// loaded. The caller's bytes are not needed after the return.
bool veyStaticMesh::LoadFromMemory(const BYTE* data, size_t size, const char* textureDirectory,
                                   const char* fileName)
{
    Clear();
    if (!engine)
        return false;
    veyHtmlLog& log = engine->GetLog();
    const char* name = fileName ? fileName : "";
    // Null data is given size zero, so the first read fails and the file is reported as invalid.
    veyByteReader reader(data, data ? size : 0);
    WORD fileVersion = 0;
    if (!reader.ReadU16(fileVersion) || fileVersion != kVersion) {
        log.AddValue("Invalid Static Mesh File: ", name);
        return false;
    }

    DWORD vertices = 0, indices = 0, partCount = 0, materialCount = 0;
    std::vector<veyMeshVertex> vertexData;
    std::vector<WORD> indexData;
    std::vector<veyMeshPart> partData;
    std::vector<veyMaterialRecord> records;
    veyBoundingBox box;
    D3DXVECTOR3 center, halfExtents;
    float radius = 0.0f;
    // The reads follow the file order and stop at the first failure. Holds compares the part count
    // with the bytes left before the list is resized, so a wrong count cannot ask for a huge
    // allocation.
    bool read = reader.ReadU32(vertices) && reader.ReadU32(indices) && reader.ReadU32(partCount) &&
                reader.ReadU32(materialCount) && ReadVertices(reader, vertices, vertexData) &&
                ReadIndices(reader, indices, indexData) && reader.Holds(partCount, kPartRecordBytes);
    if (read) {
        partData.resize(partCount);
        for (veyMeshPart& part : partData) {
            read = reader.ReadU32(part.material) && reader.ReadU32(part.faceCount) &&
                   reader.ReadU32(part.faceStart) && reader.ReadU32(part.vertexCount) &&
                   reader.ReadU32(part.vertexStart) && reader.ReadU32(part.minIndex);
            if (!read)
                break;
        }
    }
    if (read && reader.Holds(materialCount, kMaterialRecordBytes)) {
        records.resize(materialCount);
        for (veyMaterialRecord& record : records) {
            read = ReadMaterialRecord(reader, record);
            if (!read)
                break;
        }
    } else {
        read = false;
    }
    read = read && reader.ReadVector(box.maximum) && reader.ReadVector(box.minimum) && reader.ReadVector(center) &&
           reader.ReadVector(halfExtents) && reader.ReadF32(radius);
    // PartsFit comes last because it needs the complete index array and the final counts.
    if (!read || vertices == 0 || indices == 0 ||
        !PartsFit(partData, indexData.data(), indices, vertices, materialCount)) {
        log.AddValue("Damaged Static Mesh File: ", name);
        return false;
    }

    std::vector<veyMaterial> meshMaterials(records.size());
    // Filled with no materials at first; the textures are loaded only once the buffers exist.
    if (!Fill(vertexData, indexData, std::vector<veyMaterial>(), std::move(partData)))
        return false;
    // Record i becomes material i, which keeps the material numbers in the parts valid.
    for (size_t i = 0; i < records.size(); ++i)
        LoadMaterialRecord(engine, records[i], textureDirectory, "Failed opening texture: ", meshMaterials[i]);
    materials = std::move(meshMaterials);
    // The file's volumes stand; the sphere's centre is not stored.
    boundingBox = box;
    // These assignments have to come after Fill, which computes bounds from the vertices and would
    // overwrite them. The stored box centre serves the sphere too.
    orientedBox.center = center;
    orientedBox.halfExtents = halfExtents;
    boundingSphere.center = center;
    boundingSphere.radius = radius;
    return true;
}

// Writes the fields in exactly the order LoadFromMemory reads them; a change on one side needs the
// same change on the other and a new version number.
std::vector<BYTE> EncodeStaticMesh(const veyStaticMeshContents& c, const veyTextureManager& textures)
{
    veyByteWriter writer;
    writer.PutU16(veyStaticMesh::kVersion);
    writer.PutU32(c.vertexCount);
    writer.PutU32(c.indexCount);
    writer.PutU32(c.partCount);
    writer.PutU32(c.materialCount);
    WriteVertices(writer, c.vertices, c.vertexCount);
    for (DWORD i = 0; i < c.indexCount; ++i)
        writer.PutU16(c.indices[i]);
    for (DWORD i = 0; i < c.partCount; ++i) {
        const veyMeshPart& part = c.parts[i];
        writer.PutU32(part.material);
        writer.PutU32(part.faceCount);
        writer.PutU32(part.faceStart);
        writer.PutU32(part.vertexCount);
        writer.PutU32(part.vertexStart);
        writer.PutU32(part.minIndex);
    }
    for (DWORD i = 0; i < c.materialCount; ++i)
        WriteMaterialRecord(writer, c.materials[i], textures);
    writer.PutVector(c.box.maximum);
    writer.PutVector(c.box.minimum);
    writer.PutVector(c.boxCenter);
    writer.PutVector(c.halfExtents);
    writer.PutF32(c.radius);
    // The bytes are a member of the writer, not a local variable, so without the move the return
    // would copy them.
    return std::move(writer.bytes);
}

bool veyStaticMesh::Save(const char* fileName)
{
    // A nonzero version implies that both buffers exist, so they are locked below without null
    // tests.
    if (version == 0 || !engine || !fileName)
        return false;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &vertices, D3DLOCK_READONLY)))
        return false;
    if (FAILED(indexBuffer->Lock(0, 0, &indices, D3DLOCK_READONLY))) {
        vertexBuffer->Unlock();
        return false;
    }
    veyStaticMeshContents contents;
    contents.vertexCount = vertexCount;
    contents.vertices = (const veyMeshVertex*)vertices;
    contents.indexCount = indexCount;
    contents.indices = (const WORD*)indices;
    contents.partCount = (DWORD)parts.size();
    contents.parts = parts.data();
    contents.materialCount = (DWORD)materials.size();
    contents.materials = materials.data();
    contents.box = boundingBox;
    contents.boxCenter = orientedBox.center;
    contents.halfExtents = orientedBox.halfExtents;
    contents.radius = boundingSphere.radius;
    // The contents point into the locked buffers, so encoding has to finish before the unlocks.
    // The slower file write happens after them.
    std::vector<BYTE> bytes = EncodeStaticMesh(contents, engine->GetTextures());
    indexBuffer->Unlock();
    vertexBuffer->Unlock();
    return WriteWholeFile(fileName, bytes.data(), (DWORD)bytes.size());
}

bool veyStaticMesh::Create(DWORD vertices, const veyMeshVertex* vertexData, DWORD indices, const WORD* indexData,
                           DWORD materialCount, const veyMaterial* materialData, DWORD partCount,
                           const veyMeshPart* partData)
{
    // The mesh is emptied before anything is copied, so the arrays passed in must not be its own
    // lists.
    Clear();
    if ((vertices && !vertexData) || (indices && !indexData) || (materialCount && !materialData) ||
        (partCount && !partData))
        return false;
    std::vector<veyMeshVertex> vertexList(vertexData, vertexData + vertices);
    std::vector<WORD> indexList(indexData, indexData + indices);
    std::vector<veyMeshPart> partList(partData, partData + partCount);
    if (!PartsFit(partList, indexList.data(), indices, vertices, materialCount))
        return false;
    // Any minIndex the caller supplied is replaced, in the copy, by one worked out from the
    // indices.
    for (veyMeshPart& part : partList)
        part.ComputeMinIndex(indexList.data());
    return Fill(vertexList, indexList, std::vector<veyMaterial>(materialData, materialData + materialCount),
                std::move(partList));
}

// Without an effect the parts are drawn once. With one they are all drawn again in each pass: two
// passes over parts of 300 and 600 vertices return 1800 if every draw succeeds.
DWORD veyStaticMesh::Render(veyEffect* effect)
{
    IDirect3DDevice9* device = Device();
    if (version == 0 || !device)
        return 0;
    device->SetFVF(veyMeshVertex::FVF);
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(veyMeshVertex));
    device->SetIndices(indexBuffer);
    UINT passes = 1;
    if (effect)
        passes = effect->Begin(0);
    DWORD drawn = 0;
    for (UINT pass = 0; pass < passes; ++pass) {
        if (effect)
            effect->BeginPass(pass);
        for (const veyMeshPart& part : parts) {
            // This value marks a part with no material of its own. It must be caught here, since
            // it is no index into the list.
            if (part.material == 0xFFFFFFFF) {
                veyMaterial standard;
                standard.Apply(engine);
            } else {
                materials[part.material].Apply(engine);
            }
            drawn += part.Draw(device);
        }
        if (effect)
            effect->EndPass();
    }
    if (effect)
        effect->End();
    return drawn;
}

// Locks the whole buffer. Null means nothing was locked, so UnlockVertexBuffer is due only after a
// non-null result.
void* veyStaticMesh::LockVertexBuffer(DWORD flags)
{
    void* data = nullptr;
    if (!vertexBuffer || FAILED(vertexBuffer->Lock(0, 0, &data, flags)))
        return nullptr;
    return data;
}

void* veyStaticMesh::LockIndexBuffer(DWORD flags)
{
    void* data = nullptr;
    if (!indexBuffer || FAILED(indexBuffer->Lock(0, 0, &data, flags)))
        return nullptr;
    return data;
}

void veyStaticMesh::UnlockVertexBuffer()
{
    if (vertexBuffer)
        vertexBuffer->Unlock();
}

void veyStaticMesh::UnlockIndexBuffer()
{
    if (indexBuffer)
        indexBuffer->Unlock();
}

} // namespace VEY
