/*
 * Reads and writes the pieces of mesh files: little-endian numbers, material records, vertices and
 * indices, and it checks part ranges. Reads go through veyByteReader, whose failed flag stays set
 * after the first read past the end, so a caller can chain reads and test the result once. The
 * material, vertex and index functions come in an order of fields that reader and writer must
 * share. Other helpers turn texture references into plain file names, compute bounds and split a
 * D3DX mesh into parts.
 */
#include "vey/graphics/veyMeshFiles.h"

#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyTextureManager.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace VEY {

// Bounds check behind the fixed-size reads, ReadBytes and Skip. Comparing count with the bytes
// left, instead of adding it to position, cannot overflow. With size 10 and position 8, two bytes
// succeed; three fail, leave position at 8 and make later reads fail too.
bool veyByteReader::Take(size_t count, const BYTE*& out)
{
    if (failed || count > size - position) {
        failed = true;
        return false;
    }
    out = data + position;
    position += count;
    return true;
}

bool veyByteReader::ReadU8(BYTE& out)
{
    const BYTE* p;
    if (!Take(1, p))
        return false;
    out = p[0];
    return true;
}

bool veyByteReader::ReadU16(WORD& out)
{
    const BYTE* p;
    if (!Take(2, p))
        return false;
    // The low byte comes first: 34 12 in the file gives 0x1234, whatever the machine's byte order.
    out = (WORD)(p[0] | (p[1] << 8));
    return true;
}

bool veyByteReader::ReadU32(DWORD& out)
{
    const BYTE* p;
    if (!Take(4, p))
        return false;
    out = (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
    return true;
}

bool veyByteReader::ReadF32(float& out)
{
    DWORD bits;
    if (!ReadU32(bits))
        return false;
    // The bits are copied rather than converted, so the float comes back exactly as PutF32 wrote
    // it.
    std::memcpy(&out, &bits, 4);
    return true;
}

bool veyByteReader::ReadVector(D3DXVECTOR3& out)
{
    return ReadF32(out.x) && ReadF32(out.y) && ReadF32(out.z);
}

bool veyByteReader::ReadBytes(void* out, size_t count)
{
    const BYTE* p;
    if (!Take(count, p))
        return false;
    // An empty read succeeds without calling memcpy, whose pointers must be valid even for zero
    // bytes.
    if (count)
        std::memcpy(out, p, count);
    return true;
}

bool veyByteReader::Skip(size_t count)
{
    const BYTE* p;
    return Take(count, p);
}

bool veyByteReader::ReadTerminated(std::string& out)
{
    if (failed)
        return false;
    // The search stops at the end of the data, so a string without its zero byte fails instead of
    // running on.
    const void* end = std::memchr(data + position, 0, size - position);
    if (!end) {
        failed = true;
        return false;
    }
    size_t length = (size_t)((const BYTE*)end - (data + position));
    out.assign((const char*)data + position, length);
    // One more than the length steps over the zero byte, which is not part of the result.
    position += length + 1;
    return true;
}

// Asked before a list is sized from a count in the file, so a wrong count fails before it causes a
// huge allocation. Dividing the bytes left avoids a product that could wrap: with 100 bytes left
// and records of 32, three fit and four do not.
bool veyByteReader::Holds(uint64_t count, uint64_t recordSize) const
{
    if (failed)
        return false;
    if (recordSize == 0 || count == 0)
        return true;
    return count <= (uint64_t)(size - position) / recordSize;
}

void veyByteWriter::PutU16(WORD value)
{
    bytes.push_back((BYTE)value);
    bytes.push_back((BYTE)(value >> 8));
}

void veyByteWriter::PutU32(DWORD value)
{
    // Low byte first, matching ReadU32: 0x01020304 is stored as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back((BYTE)(value >> shift));
}

void veyByteWriter::PutF32(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    PutU32(bits);
}

void veyByteWriter::PutVector(const D3DXVECTOR3& value)
{
    PutF32(value.x);
    PutF32(value.y);
    PutF32(value.z);
}

void veyByteWriter::PutBytes(const void* data, size_t count)
{
    const BYTE* p = (const BYTE*)data;
    bytes.insert(bytes.end(), p, p + count);
}

namespace {

// Alpha comes first in the file but last in D3DCOLORVALUE, so the fields are read one by one;
// PutColor uses the same order.
bool ReadColor(veyByteReader& reader, D3DCOLORVALUE& color)
{
    return reader.ReadF32(color.a) && reader.ReadF32(color.r) && reader.ReadF32(color.g) && reader.ReadF32(color.b);
}

void PutColor(veyByteWriter& writer, const D3DCOLORVALUE& color)
{
    writer.PutF32(color.a);
    writer.PutF32(color.r);
    writer.PutF32(color.g);
    writer.PutF32(color.b);
}

} // namespace

// The record is four colours, the power, a layer count and then each name as a length and its
// bytes. out is reset first, but after a failure it may be partly filled.
bool ReadMaterialRecord(veyByteReader& reader, veyMaterialRecord& out)
{
    out = veyMaterialRecord();
    D3DMATERIAL9& m = out.material;
    DWORD layerCount = 0;
    if (!ReadColor(reader, m.Ambient) || !ReadColor(reader, m.Diffuse) || !ReadColor(reader, m.Emissive) ||
        !ReadColor(reader, m.Specular) || !reader.ReadF32(m.Power) || !reader.ReadU32(layerCount))
        return false;
    // A material has eight texture slots, so a larger count rejects the record.
    if (layerCount > (DWORD)veyMaterial::kLayers)
        return false;
    out.layers.resize(layerCount);
    for (DWORD i = 0; i < layerCount; ++i) {
        DWORD length = 0;
        // The length is limited before the string is allocated.
        if (!reader.ReadU32(length) || length > kMaxTextureNameLength)
            return false;
        // A name is used up to its first zero byte; an empty one leaves the slot unused.
        std::string bytes(length, '\0');
        if (!reader.ReadBytes(&bytes[0], length))
            return false;
        out.layers[i] = bytes.c_str();
    }
    return true;
}

// Gives the bare file name under which a texture can be stored: a description of "./base/wall.dds"
// in quotes yields wall.dds. name is changed only on success. The length limit matches the one in
// ReadMaterialRecord, so a stored name can be read back.
bool StoredTextureName(const veyTextureManager& textures, int texture, std::string& name)
{
    if (texture < 0)
        return false;
    std::string text;
    textures.Describe(texture, text);
    // Only file textures are described in quotes.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    text = text.substr(1, text.size() - 2);
    size_t slash = text.find_last_of('/');
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    if (text.empty() || text.size() > kMaxTextureNameLength || text.find('\0') != std::string::npos)
        return false;
    name = text;
    return true;
}

void WriteMaterialRecord(veyByteWriter& writer, const veyMaterial& material, const veyTextureManager& textures)
{
    const D3DMATERIAL9& m = material.material;
    PutColor(writer, m.Ambient);
    PutColor(writer, m.Diffuse);
    PutColor(writer, m.Emissive);
    PutColor(writer, m.Specular);
    writer.PutF32(m.Power);
    // The count is written ahead of the names, so they are collected first.
    std::vector<std::string> names;
    for (int i = 0; i < veyMaterial::kLayers; ++i) {
        std::string name;
        // Stops at the first layer that has no storable name, so a file texture after a gap is not
        // written: with names in layers 0 and 2 only, the count is 1.
        if (!StoredTextureName(textures, material.textures[i], name))
            break;
        names.push_back(name);
    }
    writer.PutU32((DWORD)names.size());
    for (const std::string& name : names) {
        writer.PutU32((DWORD)name.size());
        writer.PutBytes(name.data(), name.size());
    }
}

std::string PlainFileName(const std::string& name)
{
    // Both separators count, so a/b\c.dds becomes c.dds, and a name ending in a separator becomes
    // empty.
    const size_t separator = name.find_last_of("/\\");
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

void LoadMaterialRecord(veyEngine* engine, const veyMaterialRecord& record, const char* textureDirectory,
                        const char* failedLabel, veyMaterial& out)
{
    out.material = record.material;
    const std::string directory = textureDirectory ? textureDirectory : "";
    // A layer keeps its slot number even when an earlier one is empty. Directories stored in the
    // record are cut off, so textures are looked for only under textureDirectory, which must end
    // with its separator because the two are simply joined.
    for (size_t i = 0; i < record.layers.size() && i < (size_t)veyMaterial::kLayers; ++i) {
        const std::string name = PlainFileName(record.layers[i]);
        if (name.empty())
            continue;
        const std::string path = directory + name;
        out.textures[i] = engine->GetTextures().LoadTexture(path.c_str(), 0, 9, 0);
        // A texture that fails to load is logged when a label is given; loading goes on with the
        // next layer.
        if (out.textures[i] == -1 && failedLabel)
            engine->GetLog().AddValue(failedLabel, path);
    }
}

bool ReadVertices(veyByteReader& reader, DWORD count, std::vector<veyMeshVertex>& out)
{
    // Checked before resize, so the list never grows beyond what the data can fill.
    if (!reader.Holds(count, sizeof(veyMeshVertex)))
        return false;
    out.resize(count);
    for (veyMeshVertex& v : out) {
        if (!reader.ReadF32(v.x) || !reader.ReadF32(v.y) || !reader.ReadF32(v.z) || !reader.ReadF32(v.nx) ||
            !reader.ReadF32(v.ny) || !reader.ReadF32(v.nz) || !reader.ReadF32(v.u) || !reader.ReadF32(v.v))
            return false;
    }
    return true;
}

void WriteVertices(veyByteWriter& writer, const veyMeshVertex* vertices, DWORD count)
{
    for (DWORD i = 0; i < count; ++i) {
        const veyMeshVertex& v = vertices[i];
        // Position, normal, then u and v: the order ReadVertices expects.
        const float fields[8] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
        for (float f : fields)
            writer.PutF32(f);
    }
}

bool ReadIndices(veyByteReader& reader, DWORD count, std::vector<WORD>& out)
{
    if (!reader.Holds(count, 2))
        return false;
    out.resize(count);
    for (WORD& index : out) {
        if (!reader.ReadU16(index))
            return false;
    }
    return true;
}

// Prepares quick maximum queries over index ranges. Level 0 holds the maximum of each full block
// of kBlock indices, and entry b of level k covers 2^k blocks starting at block b. Indices after
// the last full block are in no table and are walked when needed. The array is not copied, so it
// must outlive this object.
veyIndexMaximum::veyIndexMaximum(const WORD* data, size_t total) : indices(data), count(total)
{
    const size_t blocks = count / kBlock;
    if (blocks == 0)
        return;
    levels.emplace_back(blocks);
    for (size_t b = 0; b < blocks; ++b)
        levels[0][b] = Walk(b * kBlock, (b + 1) * kBlock);
    // Each level doubles the width by joining two entries of the level below. Five blocks give
    // levels of 5, 4 and 2 entries; a width of 8 no longer fits.
    for (size_t width = 2; width <= blocks; width *= 2) {
        const std::vector<WORD>& below = levels.back();
        std::vector<WORD> level(blocks - width + 1);
        for (size_t b = 0; b < level.size(); ++b)
            level[b] = std::max(below[b], below[b + width / 2]);
        // below refers into levels and may dangle after this push, so it is fetched anew in each
        // round.
        levels.push_back(std::move(level));
    }
}

WORD veyIndexMaximum::Walk(size_t first, size_t end) const
{
    WORD largest = 0;
    for (size_t i = first; i < end; ++i)
        largest = std::max(largest, indices[i]);
    return largest;
}

// Largest index in first..end, with end excluded and cut to the array; an empty range gives 0.
WORD veyIndexMaximum::Max(size_t first, size_t end) const
{
    if (end > count)
        end = count;
    if (first >= end)
        return 0;
    // Rounds the start up and the end down to leave only full blocks. If kBlock were 4, the range
    // 3..17 would hold blocks 1 to 3.
    const size_t firstBlock = (first + kBlock - 1) / kBlock;
    const size_t endBlock = end / kBlock;
    // No full block lies inside, so the range is short enough to walk directly.
    if (endBlock <= firstBlock)
        return Walk(first, end);
    size_t level = 0;
    // Finds the largest power of two that is not above the number of blocks; three blocks give
    // level 1, a width of 2.
    while (((size_t)2 << level) <= endBlock - firstBlock)
        ++level;
    const std::vector<WORD>& table = levels[level];
    // Two entries, one from each end, cover all the blocks. For blocks 1 to 3 they cover 1-2 and
    // 2-3; the overlap does not matter for a maximum.
    WORD largest = std::max(table[firstBlock], table[endBlock - ((size_t)1 << level)]);
    // The loose indices before the first full block and after the last one are walked.
    largest = std::max(largest, Walk(first, firstBlock * kBlock));
    return std::max(largest, Walk(endBlock * kBlock, end));
}

bool RangeFits(DWORD material, DWORD faceCount, DWORD faceStart, DWORD vertexStart, const veyIndexMaximum& maxima,
               DWORD indexCount, DWORD vertexCount, DWORD materialCount)
{
    // 0xFFFFFFFF is accepted as a material number without being checked against the count.
    if (material != 0xFFFFFFFF && material >= materialCount)
        return false;
    // In 64 bits the products cannot wrap; in 32 bits a faceStart of 0x60000000 times 3 would.
    const uint64_t first = 3 * (uint64_t)faceStart;
    const uint64_t end = first + 3 * (uint64_t)faceCount;
    if (end > indexCount || vertexStart > (DWORD)INT_MAX)
        return false;
    // Indices are relative to vertexStart, so the largest one decides. With vertexStart 100 and a
    // largest index of 19, vertex 119 is reached and 120 vertices suffice. A part without faces
    // reaches no vertex.
    return faceCount == 0 || (uint64_t)vertexStart + maxima.Max((size_t)first, (size_t)end) < vertexCount;
}

void ComputeMeshBounds(const veyMeshVertex* vertices, DWORD count, D3DXVECTOR3& maximum, D3DXVECTOR3& minimum,
                       D3DXVECTOR3& sphereCenter, float& radius, D3DXVECTOR3& boxCenter, D3DXVECTOR3& halfExtents)
{
    // The position is read as a vector at the start of each vertex, with the vertex size as the
    // step.
    const D3DXVECTOR3* positions = (const D3DXVECTOR3*)&vertices->x;
    D3DXComputeBoundingBox(positions, count, sizeof(veyMeshVertex), &minimum, &maximum);
    D3DXComputeBoundingSphere(positions, count, sizeof(veyMeshVertex), &sphereCenter, &radius);
    // The box centre is the middle of the two corners, separate from the sphere centre that D3DX
    // returns.
    boxCenter = (maximum + minimum) * 0.5f;
    halfExtents = maximum - boxCenter;
}

} // namespace VEY

namespace VEY {

// Makes one part for each entry of the mesh's attribute table, or for each run of equal attributes
// when the table is empty. The indices must be those of this mesh, already locked by the caller.
bool PartsFromAttributes(ID3DXMesh* mesh, const WORD* indices, std::vector<veyMeshPart>& out)
{
    out.clear();
    DWORD size = 0;
    // The first call, without a buffer, only asks for the number of entries.
    if (FAILED(mesh->GetAttributeTable(nullptr, &size)))
        return false;
    std::vector<D3DXATTRIBUTERANGE> table(size);
    if (size && FAILED(mesh->GetAttributeTable(table.data(), &size)))
        return false;
    if (table.empty()) {
        DWORD* attributes = nullptr;
        if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)) || !attributes)
            return false;
        const DWORD faces = mesh->GetNumFaces();
        // Attributes 0 0 1 give one run of two faces from face 0 and one of a single face from
        // face 2. An attribute that returns later starts a new run, so several parts can share a
        // material.
        for (DWORD f = 0; f < faces;) {
            DWORD end = f + 1;
            while (end < faces && attributes[end] == attributes[f])
                ++end;
            const DWORD low = FindMinIndex(indices, 3 * f, 3 * end);
            DWORD high = 0;
            for (DWORD i = 3 * f; i < 3 * end; ++i)
                high = indices[i] > high ? indices[i] : high;
            // The vertex count spans the lowest to the highest index used: 4 to 9 gives 6, even if
            // some between are unused.
            table.push_back(D3DXATTRIBUTERANGE{attributes[f], f, end - f, low, high - low + 1});
            f = end;
        }
        mesh->UnlockAttributeBuffer();
    }
    for (const D3DXATTRIBUTERANGE& range : table) {
        veyMeshPart part;
        part.material = range.AttribId;
        part.faceCount = range.FaceCount;
        part.faceStart = range.FaceStart;
        part.vertexCount = range.VertexCount;
        // The indices already count from the start of the vertex buffer, so no offset is added.
        part.vertexStart = 0;
        part.ComputeMinIndex(indices);
        out.push_back(part);
    }
    return true;
}

} // namespace VEY
