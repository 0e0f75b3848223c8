// The VDM file (format version 396): reader, writer and the build from memory.
#include "vey/graphics/veyDynamicMesh.h"

#include "vey/core/veyEngine.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyMeshFiles.h"
#include "vey/graphics/veyTextureManager.h"

#include <string>

namespace VEY {

namespace {

// Four rotation floats, three translation floats and one scale, so 32 bytes, in the order
// ReadKeyframe and WriteKeyframe share.
constexpr uint64_t kKeyframeRecordBytes = 8 * 4;
// The four DWORDs next, to, from and duration, 16 bytes.
constexpr uint64_t kAnimationRecordBytes = 4 * 4;
// A bone record without its name and keyframes: id, name length, six range fields,
// pivot, box centre and half extents, child count.
constexpr uint64_t kBoneRecordBytes = 4 + 4 + 6 * 4 + 3 * 12 + 4;
// ReadBone tests a name length against this before it allocates the string, so a damaged length
// cannot ask for gigabytes.
constexpr DWORD kMaxBoneNameLength = 4096;

// The && chain stops at the first value that cannot be read, so after false the keyframe may be
// only partly filled.
bool ReadKeyframe(veyByteReader& reader, veyKeyframe& k)
{
    return reader.ReadF32(k.rotation.x) && reader.ReadF32(k.rotation.y) && reader.ReadF32(k.rotation.z) &&
           reader.ReadF32(k.rotation.w) && reader.ReadVector(k.translation) && reader.ReadF32(k.scale);
}

// The order must stay the same as in ReadKeyframe; the format has no field tags to tell the values
// apart.
void WriteKeyframe(veyByteWriter& writer, const veyKeyframe& k)
{
    writer.PutF32(k.rotation.x);
    writer.PutF32(k.rotation.y);
    writer.PutF32(k.rotation.z);
    writer.PutF32(k.rotation.w);
    writer.PutVector(k.translation);
    writer.PutF32(k.scale);
}

} // namespace

// Reads a bone and, depth first, everything below it. The result is the number of bones in that
// subtree, so a root with two leaves gives 3. Since a bone counts itself, 0 is free to mean
// failure, and it travels up through every level.
DWORD veyDynamicMesh::ReadBone(veyBone* bone, veyByteReader& reader, DWORD depth)
{
    // The nesting comes from the data, so this limit is what bounds the recursion and the stack it
    // uses.
    if (depth >= kMaxBoneDepth)
        return 0;
    DWORD length = 0;
    if (!reader.ReadU32(bone->id) || !reader.ReadU32(length) || length > kMaxBoneNameLength)
        return 0;
    std::string name(length, '\0');
    if (!reader.ReadBytes(&name[0], length))
        return 0;
    // Assigning through c_str ends the name at its first zero byte, so a terminator counted in the
    // length does not become part of the name.
    bone->name = name.c_str();
    // A parent is found before its children.
    boneNames.Add(bone->name, bone);
    // The ranges are only read here. LoadFromMemory checks them with TreeFits once the whole tree
    // is present.
    if (!reader.ReadU32(bone->material) || !reader.ReadU32(bone->faceCount) || !reader.ReadU32(bone->faceStart) ||
        !reader.ReadU32(bone->vertexCount) || !reader.ReadU32(bone->vertexStart) ||
        !reader.ReadU32(bone->minIndex) || !reader.ReadVector(bone->pivot) || !reader.ReadVector(bone->box.center) ||
        !reader.ReadVector(bone->box.halfExtents))
        return 0;
    // The matrices are not stored in the file, so both start as identity.
    D3DXMatrixIdentity(&bone->localMatrix);
    D3DXMatrixIdentity(&bone->combinedMatrix);
    // The count comes from the file header, so it is held against the bytes left before memory is
    // taken for it. 1000 keyframes need 32000 more bytes.
    if (!reader.Holds(keyframeCount, kKeyframeRecordBytes))
        return 0;
    bone->keyframes.assign(keyframeCount, veyKeyframe());
    for (veyKeyframe& keyframe : bone->keyframes) {
        if (!ReadKeyframe(reader, keyframe))
            return 0;
    }
    DWORD children = 0;
    // Each child takes at least its fixed 72 bytes plus its keyframes; with 10 keyframes that is
    // 72 + 320 = 392 bytes. An impossible child count is thus refused before the first child is
    // created.
    if (!reader.ReadU32(children) ||
        !reader.Holds(children, kBoneRecordBytes + kKeyframeRecordBytes * keyframeCount))
        return 0;
    DWORD count = 1;
    for (DWORD i = 0; i < children; ++i) {
        // The child is attached before it is read, so a failure leaves a partial tree under the
        // root, which LoadFromMemory discards with Clear.
        const DWORD read = ReadBone(bone->AddChild(), reader, depth + 1);
        if (read == 0)
            return 0;
        count += read;
    }
    return count;
}

// Clears first, so a file that cannot be opened leaves an empty mesh and not the previous one.
bool veyDynamicMesh::Load(const char* fileName, const char* textureDirectory)
{
    Clear();
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        if (engine)
            engine->GetLog().AddValue("Can't open dynamic mesh: ", fileName ? fileName : "");
        return false;
    }
    return LoadFromMemory(bytes.data(), bytes.size(), textureDirectory, fileName);
}

// Parses in file order: version, five counts, vertices, indices, bone tree, animations, materials,
// bounds. The parts read into locals reach the mesh only near the end, and a failure after the
// version check goes through one exit that clears the mesh and logs the name.
bool veyDynamicMesh::LoadFromMemory(const BYTE* data, size_t size, const char* textureDirectory,
                                    const char* fileName)
{
    Clear();
    if (!engine)
        return false;
    veyHtmlLog& log = engine->GetLog();
    const char* name = fileName ? fileName : "";
    // Null data becomes a reader over zero bytes, so it fails at the version like any file that is
    // too short.
    veyByteReader reader(data, data ? size : 0);
    WORD fileVersion = 0;
    if (!reader.ReadU16(fileVersion) || fileVersion != kVersion) {
        log.AddValue("Invalid Dynamic Mesh: ", name);
        return false;
    }

    DWORD vertices = 0, indices = 0, materialCount = 0, keyframes = 0, animationCount = 0;
    std::vector<veyMeshVertex> vertexData;
    std::vector<WORD> indexData;
    std::vector<veyMaterialRecord> records;
    veyBoundingBox box;
    D3DXVECTOR3 center, halfExtents;
    float radius = 0.0f;
    // The order of the && operands is the order of the file, so they cannot be rearranged.
    bool read = reader.ReadU32(vertices) && reader.ReadU32(indices) && reader.ReadU32(materialCount) &&
                reader.ReadU32(keyframes) && reader.ReadU32(animationCount) &&
                ReadVertices(reader, vertices, vertexData) && ReadIndices(reader, indices, indexData);
    if (read) {
        // Must be set before ReadBone, which takes this many keyframes for every bone; the bone
        // records carry no count of their own.
        keyframeCount = keyframes;
        root = std::make_unique<veyBone>();
        boneCount = ReadBone(root.get(), reader, 0);
        read = boneCount != 0 && reader.Holds(animationCount, kAnimationRecordBytes);
    }
    if (read) {
        animations.resize(animationCount);
        for (veyAnimation& animation : animations) {
            read = reader.ReadU32(animation.next) && reader.ReadU32(animation.to) && reader.ReadU32(animation.from) &&
                   reader.ReadU32(animation.duration);
            if (!read)
                break;
        }
    }
    // The material count stands in the header but its records come after the animations, so only
    // here can it be compared with the bytes left.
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
    // The maximum comes before the minimum, as Save writes them. One centre is stored and serves
    // both the oriented box and the sphere.
    read = read && reader.ReadVector(box.maximum) && reader.ReadVector(box.minimum) && reader.ReadVector(center) &&
           reader.ReadVector(halfExtents) && reader.ReadF32(radius);
    if (read) {
        // The checks of the ranges need the counts of the arrays they point into.
        vertexCount = vertices;
        indexCount = indices;
        materials.resize(materialCount);
        const veyIndexMaximum maxima(indexData.data(), indexData.size());
        // A mesh without vertices or indices is refused. The && keeps TreeFits from running on
        // empty arrays, and all checks finish before the buffers are filled.
        read = vertices != 0 && indices != 0 && TreeFits(root.get(), maxima) && AnimationsFit();
    }
    if (!read || !FillBuffers(vertexData.data(), vertices, indexData.data(), indices, 0)) {
        Clear();
        log.AddValue("Damaged Dynamic Mesh: ", name);
        return false;
    }
    // Materials are loaded only after the buffers are filled, so a refused file never gets this
    // far. Both arrays were sized with materialCount and share the index.
    for (size_t i = 0; i < records.size(); ++i)
        LoadMaterialRecord(engine, records[i], textureDirectory, nullptr, materials[i]);
    boundingBox = box;
    orientedBox.center = center;
    orientedBox.halfExtents = halfExtents;
    boundingSphere.center = center;
    boundingSphere.radius = radius;
    // Set last, since Save takes a version of 0 to mean that there is no mesh to write.
    version = kVersion;
    return true;
}

// Mirrors ReadBone field by field; a change to one needs the same change in the other. Returns the
// number of bones written, this one included.
DWORD veyDynamicMesh::WriteBone(const veyBone* bone, veyByteWriter& writer) const
{
    writer.PutU32(bone->id);
    writer.PutU32((DWORD)bone->name.size());
    writer.PutBytes(bone->name.data(), bone->name.size());
    writer.PutU32(bone->material);
    writer.PutU32(bone->faceCount);
    writer.PutU32(bone->faceStart);
    writer.PutU32(bone->vertexCount);
    writer.PutU32(bone->vertexStart);
    writer.PutU32(bone->minIndex);
    writer.PutVector(bone->pivot);
    writer.PutVector(bone->box.center);
    writer.PutVector(bone->box.halfExtents);
    // The reader expects exactly keyframeCount records for each bone, so a short list is padded
    // with default keyframes and a long one is cut. With a count of 5, a bone holding 3 gets 2
    // defaults.
    for (DWORD k = 0; k < keyframeCount; ++k)
        WriteKeyframe(writer, k < bone->keyframes.size() ? bone->keyframes[k] : veyKeyframe());
    // The reader recurses this many times, so the number must match the children written in the
    // loop below.
    writer.PutU32(bone->GetChildCount());
    DWORD count = 1;
    for (const auto& child : bone->children)
        count += WriteBone(child.get(), writer);
    return count;
}

// Reads the geometry back from the device buffers, builds the whole file in memory and writes it
// in one call. It needs a completed load or import, because it tests version and root first.
bool veyDynamicMesh::Save(const char* fileName)
{
    if (version == 0 || !engine || !root)
        return false;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &vertices, D3DLOCK_READONLY)))
        return false;
    if (FAILED(indexBuffer->Lock(0, 0, &indices, D3DLOCK_READONLY))) {
        // The vertex buffer is already locked here and would stay locked without this.
        vertexBuffer->Unlock();
        return false;
    }
    veyByteWriter writer;
    writer.PutU16(kVersion);
    writer.PutU32(vertexCount);
    writer.PutU32(indexCount);
    writer.PutU32((DWORD)materials.size());
    writer.PutU32(keyframeCount);
    writer.PutU32((DWORD)animations.size());
    WriteVertices(writer, (const veyMeshVertex*)vertices, vertexCount);
    for (DWORD i = 0; i < indexCount; ++i)
        writer.PutU16(((const WORD*)indices)[i]);
    // Both buffers are copied by now, so they are unlocked before the tree walk and the file
    // output.
    indexBuffer->Unlock();
    vertexBuffer->Unlock();
    // The stored count is refreshed from the tree as it is actually written.
    boneCount = WriteBone(root.get(), writer);
    for (const veyAnimation& animation : animations) {
        writer.PutU32(animation.next);
        writer.PutU32(animation.to);
        writer.PutU32(animation.from);
        writer.PutU32(animation.duration);
    }
    for (const veyMaterial& material : materials)
        WriteMaterialRecord(writer, material, engine->GetTextures());
    writer.PutVector(boundingBox.maximum);
    writer.PutVector(boundingBox.minimum);
    writer.PutVector(orientedBox.center);
    writer.PutVector(orientedBox.halfExtents);
    writer.PutF32(boundingSphere.radius);
    if (!fileName || !WriteWholeFile(fileName, writer.bytes.data(), (DWORD)writer.bytes.size())) {
        engine->GetLog().AddValue("Can't open file for mesh output: ", fileName ? fileName : "");
        return false;
    }
    return true;
}

// Copies a source bone and its subtree, with the same result as ReadBone: the bones copied, or 0
// when the tree is too deep or holds a null child.
DWORD veyDynamicMesh::ImportBone(veyBone* bone, const veyBone* source, DWORD depth)
{
    if (depth >= kMaxBoneDepth)
        return 0;
    bone->id = source->id;
    bone->name = source->name;
    bone->material = source->material;
    bone->faceCount = source->faceCount;
    bone->faceStart = source->faceStart;
    bone->vertexCount = source->vertexCount;
    bone->vertexStart = source->vertexStart;
    bone->minIndex = source->minIndex;
    bone->pivot = source->pivot;
    bone->box = source->box;
    boneNames.Add(bone->name, bone);
    D3DXMatrixIdentity(&bone->localMatrix);
    D3DXMatrixIdentity(&bone->combinedMatrix);

    veyHtmlLog& log = engine->GetLog();
    log.BeginSection("ImportBone: " + veyHtmlLog::Escape(bone->name));
    log.AddValue("BoneID: ", (unsigned)bone->id);
    log.AddValue("FaceCount: ", (unsigned)bone->faceCount);
    log.AddValue("FaceStart: ", (unsigned)bone->faceStart);
    log.AddValue("VertexCount: ", (unsigned)bone->vertexCount);
    log.AddValue("VertexStart: ", (unsigned)bone->vertexStart);
    // Every bone ends up with exactly keyframeCount keyframes: missing ones keep the default,
    // surplus source ones are ignored.
    bone->keyframes.assign(keyframeCount, veyKeyframe());
    for (DWORD k = 0; k < keyframeCount && k < source->keyframes.size(); ++k)
        bone->keyframes[k] = source->keyframes[k];
    DWORD count = 1;
    for (const auto& child : source->children) {
        const DWORD imported = child ? ImportBone(bone->AddChild(), child.get(), depth + 1) : 0;
        if (imported == 0) {
            // Leaves the loop and does not return, so the log section opened above is still
            // closed.
            count = 0;
            break;
        }
        count += imported;
    }
    log.EndSection();
    return count;
}

// Builds the mesh from the caller's arrays and bone tree, then applies the same range checks as a
// file load. Clear runs before the sources are read, so they must not belong to this mesh.
bool veyDynamicMesh::ImportFromMemory(DWORD vertices, const veyMeshVertex* vertexData, DWORD indices,
                                      const WORD* indexData, DWORD materialCount, const veyMaterial* materialData,
                                      DWORD keyframes, const veyBone* sourceRoot, DWORD animationCount,
                                      const veyAnimation* animationData)
{
    Clear();
    // A null array is accepted only when its count is 0.
    if (!engine || !sourceRoot || (vertices && !vertexData) || (indices && !indexData) ||
        (materialCount && !materialData) || (animationCount && !animationData))
        return false;
    // ImportBone sizes each keyframe list from this member, so it has to be set first.
    keyframeCount = keyframes;
    veyHtmlLog& log = engine->GetLog();
    log.BeginSection("Import from Memory (VDM)");
    log.AddValue("FileVersion: ", (int)kVersion);
    log.AddValue("NumVerts: ", (unsigned)vertices);
    log.AddValue("NumIndices: ", (unsigned)indices);
    log.AddValue("NumMaterials: ", (unsigned)materialCount);
    log.AddValue("NumKeyframes: ", (unsigned)keyframes);
    log.AddValue("NumAnimations: ", (unsigned)animationCount);
    bool built = FillBuffers(vertexData, vertices, indexData, indices, D3DLOCK_NOSYSLOCK);
    if (built) {
        materials.assign(materialData, materialData + materialCount);
        root = std::make_unique<veyBone>();
        boneCount = ImportBone(root.get(), sourceRoot, 0);
        animations.assign(animationData, animationData + animationCount);
        built = boneCount != 0 && TreeFits(root.get(), veyIndexMaximum(indexData, indices)) && AnimationsFit();
    }
    if (!built) {
        // The section is closed on the failure path as well, so later log entries do not land
        // inside it.
        log.EndSection();
        Clear();
        return false;
    }
    version = kVersion;
    log.AddValue("NumBones: ", (unsigned)boneCount);
    log.EndSection();
    return true;
}

} // namespace VEY
