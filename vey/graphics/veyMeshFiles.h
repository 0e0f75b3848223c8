#pragma once
// What the engine's two mesh files share: bounded little-endian reading and writing, the
// material record with its texture layers, and the checks a triangle range must pass
// before the device is asked to draw it. Mesh files may come from the network, so every
// count is checked against the bytes that are left before anything is allocated.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "vey/graphics/veyMaterial.h"
#include "vey/graphics/veyMeshPart.h"
#include "vey/graphics/veyVertexFormats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VEY {

class veyEngine;
class veyTextureManager;

// Reads from a byte array. A read that does not fit what is left reads nothing, returns
// false and leaves the reader failed, so a parser can check once at the end.
class veyByteReader {
public:
    veyByteReader(const BYTE* data, size_t size) : data(data), size(size) {}

    bool ReadU8(BYTE& out);
    bool ReadU16(WORD& out);
    bool ReadU32(DWORD& out);
    bool ReadF32(float& out);
    bool ReadVector(D3DXVECTOR3& out);
    bool ReadBytes(void* out, size_t count);
    bool Skip(size_t count);
    // Bytes up to a zero byte, which is consumed; fails when none is left.
    bool ReadTerminated(std::string& out);

    // True when count records of recordSize bytes each can still be read.
    bool Holds(uint64_t count, uint64_t recordSize) const;
    size_t Remaining() const { return failed ? 0 : size - position; }
    size_t Position() const { return position; }
    bool Failed() const { return failed; }
    bool AtEnd() const { return position == size; }

private:
    bool Take(size_t count, const BYTE*& out);

    const BYTE* data;
    size_t size;
    size_t position = 0;
    bool failed = false;
};

class veyByteWriter {
public:
    void PutU16(WORD value);
    void PutU32(DWORD value);
    void PutF32(float value);
    void PutVector(const D3DXVECTOR3& value);
    void PutBytes(const void* bytes, size_t count);

    std::vector<BYTE> bytes;
};

// A material record as the files hold it, before its textures are loaded.
struct veyMaterialRecord {
    D3DMATERIAL9 material{};
    // Layer i's stored name; an empty name leaves the slot unused.
    std::vector<std::string> layers;
};

// Texture names in the files are plain file names; longer ones are refused as damage.
constexpr DWORD kMaxTextureNameLength = 1024;
// The fixed part of a material record: four colours, the power and the layer count.
constexpr uint64_t kMaterialRecordBytes = 4 * 16 + 4 + 4;

bool ReadMaterialRecord(veyByteReader& reader, veyMaterialRecord& out);
void WriteMaterialRecord(veyByteWriter& writer, const veyMaterial& material, const veyTextureManager& textures);

// The name a layer is stored under: the file name of a texture loaded from a file, without
// its folder and quotes. False for a texture the file cannot name (one made from a
// resource, a render target, a deleted or unknown index): the stored layers stop there.
bool StoredTextureName(const veyTextureManager& textures, int texture, std::string& name);

// A texture name read from a file without any folders it names: a file may only name a
// texture of the directory its reader is given.
std::string PlainFileName(const std::string& name);

// Loads the layers of a record into a material: textureDirectory + the plain file name of
// each layer.
// failedLabel, when given, is logged with the path of a texture that does not load.
void LoadMaterialRecord(veyEngine* engine, const veyMaterialRecord& record, const char* textureDirectory,
                        const char* failedLabel, veyMaterial& out);

// Vertices and 16-bit indices as the files store them.
bool ReadVertices(veyByteReader& reader, DWORD count, std::vector<veyMeshVertex>& out);
void WriteVertices(veyByteWriter& writer, const veyMeshVertex* vertices, DWORD count);
bool ReadIndices(veyByteReader& reader, DWORD count, std::vector<WORD>& out);

// The largest index of any run of a mesh's indices, found without walking the run, so that
// checking many overlapping parts of a large file stays cheap.
class veyIndexMaximum {
public:
    veyIndexMaximum(const WORD* indices, size_t count);
    // The largest of indices [first, end); 0 for an empty run.
    WORD Max(size_t first, size_t end) const;

private:
    static constexpr size_t kBlock = 64;
    WORD Walk(size_t first, size_t end) const;

    const WORD* indices;
    size_t count;
    // levels[k][b]: the largest index of blocks b to b + 2^k - 1.
    std::vector<std::vector<WORD>> levels;
};

// A triangle range that the device can draw from these buffers: its triangles inside the
// index buffer, every index plus the vertex start inside the vertex buffer, the vertex
// start a valid base vertex, and the material 0xFFFFFFFF or one of materialCount.
bool RangeFits(DWORD material, DWORD faceCount, DWORD faceStart, DWORD vertexStart, const veyIndexMaximum& maxima,
               DWORD indexCount, DWORD vertexCount, DWORD materialCount);

// The parts of a D3DX mesh with 16-bit indices: one per attribute range, or, before the
// mesh has an attribute table, one per run of faces with one attribute id. D3DX draws a
// range with base vertex 0 and its indices as they are, so the parts do the same: their
// vertex start is 0 and the range's first vertex only bounds the indices.
bool PartsFromAttributes(ID3DXMesh* mesh, const WORD* indices, std::vector<veyMeshPart>& out);

// Bounds of 32-byte mesh vertices as every mesh builder fills them: the box (maximum
// first), the sphere, and the oriented box's local centre and half extents.
void ComputeMeshBounds(const veyMeshVertex* vertices, DWORD count, D3DXVECTOR3& maximum, D3DXVECTOR3& minimum,
                       D3DXVECTOR3& sphereCenter, float& radius, D3DXVECTOR3& boxCenter, D3DXVECTOR3& halfExtents);

} // namespace VEY
