// The D3DX mesh object: buffers, attributes and their table, drawing, cloning between
// formats, adjacency, normals and the attribute sort.
#include "platform/d3dx/d3dx9meshLocal.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

// A lock held for one operation on a mesh's buffer.
template <class Buffer>
class ScopedLock {
public:
    ScopedLock(Buffer* buffer, DWORD flags) : buffer(buffer)
    {
        // A size of 0 locks the whole buffer. A null buffer or a failed lock leaves data null, so
        // callers must test Bytes() before they touch memory.
        if (buffer && FAILED(buffer->Lock(0, 0, &data, flags)))
            data = nullptr;
    }
    ~ScopedLock()
    {
        // Unlock pairs with a successful Lock alone; after a failed one there is nothing to undo.
        if (data)
            buffer->Unlock();
    }
    BYTE* Bytes() const { return static_cast<BYTE*>(data); }

private:
    Buffer* buffer;
    void* data = nullptr;
};

// The option bits are passed in because a mesh has separate sets for its vertex and index buffers.
// Managed wins when both bits are set, and neither bit means the default pool.
D3DPOOL PoolOf(DWORD options, DWORD managed, DWORD systemMemory)
{
    if (options & managed)
        return D3DPOOL_MANAGED;
    if (options & systemMemory)
        return D3DPOOL_SYSTEMMEM;
    return D3DPOOL_DEFAULT;
}

DWORD UsageOf(DWORD options, DWORD writeOnly, DWORD dynamic, DWORD software)
{
    DWORD usage = 0;
    if (options & writeOnly)
        usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamic)
        usage |= D3DUSAGE_DYNAMIC;
    if (options & software)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    return usage;
}

// Reads index i of a packed 16-bit or 32-bit array. i counts indices, not bytes: corner k of face
// f is f * 3 + k. Copying through memcpy makes no demand on the alignment of the pointer.
DWORD ReadIndex(const BYTE* indices, bool wide, size_t i)
{
    if (wide) {
        DWORD value;
        std::memcpy(&value, indices + i * 4, 4);
        return value;
    }
    WORD value;
    std::memcpy(&value, indices + i * 2, 2);
    return value;
}

void WriteIndex(BYTE* indices, bool wide, size_t i, DWORD value)
{
    if (wide) {
        std::memcpy(indices + i * 4, &value, 4);
    } else {
        // Only the low 16 bits are kept, so the value must fit. Create refuses 16-bit meshes of
        // more than 0xFFFF vertices, which keeps valid vertex numbers in range.
        WORD narrow = (WORD)value;
        std::memcpy(indices + i * 2, &narrow, 2);
    }
}

// Takes the three floats at the start of the vertex, which is where D3DXDecodeVertexLayout puts
// the position in the formats it accepts. A fourth position float, if the format has one, is
// ignored.
D3DXVECTOR3 PositionAt(const BYTE* vertices, UINT stride, DWORD i)
{
    D3DXVECTOR3 p;
    std::memcpy(&p.x, vertices + (size_t)i * stride, sizeof(float) * 3);
    return p;
}

// Per vertex, the first vertex within epsilon of it on every axis (itself when none).
std::vector<DWORD> PointRepresentatives(const BYTE* vertices, UINT stride, DWORD count, float epsilon)
{
    // Every entry ends up naming a representative, that is a vertex with rep[r] == r, because only
    // such vertices are entered in the lookup. Matches therefore do not chain: with epsilon 1 and
    // x at 0, 0.9 and 1.8, the second vertex maps to the first, while the third is compared with
    // the first alone and stands for itself.
    std::vector<DWORD> rep(count);
    // Written as a negation so that a NaN epsilon also takes the exact path and does not reach the
    // division by epsilon below.
    if (!(epsilon > 0.0f)) {
        std::unordered_map<uint64_t, std::vector<DWORD>> exact;
        for (DWORD i = 0; i < count; ++i) {
            D3DXVECTOR3 p = PositionAt(vertices, stride, i);
            // -0 and 0 are one point.
            float c[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
            uint32_t bits[3];
            std::memcpy(bits, c, sizeof bits);
            // The key is only a hash, and different points may share one. The comparison of q with
            // p below decides, so a collision costs time but joins nothing.
            uint64_t key = bits[0] * 0x9E3779B97F4A7C15ull ^ bits[1] * 0xC2B2AE3D27D4EB4Full ^ bits[2];
            rep[i] = i;
            for (DWORD other : exact[key]) {
                D3DXVECTOR3 q = PositionAt(vertices, stride, other);
                // A position holding a NaN compares unequal even to itself, so such a vertex
                // remains its own representative.
                if (q == p) {
                    rep[i] = other;
                    break;
                }
            }
            if (rep[i] == i)
                exact[key].push_back(i);
        }
        return rep;
    }
    // Cells of side epsilon in an open-addressed table; each cell lists its representatives
    // in the order they were found, so the first match is the same as in any other layout.
    auto cellOf = [epsilon](float v) -> int64_t {
        double c = std::floor((double)v / epsilon);
        // Converting a huge, infinite or NaN quotient to an integer would be undefined. Those
        // coordinates share cell 0, and the distance test still keeps apart points that merely
        // landed there together.
        if (!(c > -1e15 && c < 1e15))
            return 0;
        return (int64_t)c;
    };
    auto keyOf = [](int64_t x, int64_t y, int64_t z) {
        return (uint64_t)x * 0x9E3779B97F4A7C15ull ^ (uint64_t)y * 0xC2B2AE3D27D4EB4Full ^
               (uint64_t)z * 0x165667B19E3779F9ull;
    };
    constexpr DWORD kNone = UINT32_MAX;
    // The slot count is a power of two so that mask can replace a modulo, and at least twice the
    // vertex count. At most count slots get filled, so probing in slotOf always meets a free one
    // and ends. For 100 vertices the loop stops at 256.
    size_t slots = 16;
    while (slots < (size_t)count * 2)
        slots *= 2;
    const size_t mask = slots - 1;
    std::vector<uint64_t> cellKey(slots);
    std::vector<DWORD> cellFirst(slots, kNone), cellLast(slots, kNone);
    std::vector<DWORD> nextInCell(count, kNone);
    // Returns the slot that holds the key, or the free slot where it would go. Linear probing
    // relies on entries never being removed, since a hole would cut off the keys stored behind it.
    auto slotOf = [&](uint64_t key) {
        size_t slot = (size_t)((key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull >> 20) & mask;
        while (cellFirst[slot] != kNone && cellKey[slot] != key)
            slot = (slot + 1) & mask;
        return slot;
    };
    for (DWORD i = 0; i < count; ++i) {
        D3DXVECTOR3 p = PositionAt(vertices, stride, i);
        int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
        rep[i] = i;
        // Points within epsilon on an axis lie at most one cell apart, so the 27 cells around the
        // vertex cover the candidates. The loop conditions stop the search once a match has
        // replaced rep[i].
        for (int dx = -1; dx <= 1 && rep[i] == i; ++dx)
            for (int dy = -1; dy <= 1 && rep[i] == i; ++dy)
                for (int dz = -1; dz <= 1 && rep[i] == i; ++dz) {
                    const size_t slot = slotOf(keyOf(cx + dx, cy + dy, cz + dz));
                    for (DWORD other = cellFirst[slot]; other != kNone; other = nextInCell[other]) {
                        D3DXVECTOR3 q = PositionAt(vertices, stride, other);
                        if (std::fabs(q.x - p.x) <= epsilon && std::fabs(q.y - p.y) <= epsilon &&
                            std::fabs(q.z - p.z) <= epsilon) {
                            rep[i] = other;
                            break;
                        }
                    }
                }
        // Only an unmatched vertex joins a cell. Appending through cellLast keeps the list in
        // vertex order, which decides the representative that a later vertex in that cell's reach
        // finds first.
        if (rep[i] == i) {
            const uint64_t key = keyOf(cx, cy, cz);
            const size_t slot = slotOf(key);
            if (cellFirst[slot] == kNone) {
                cellKey[slot] = key;
                cellFirst[slot] = i;
            } else {
                nextInCell[cellLast[slot]] = i;
            }
            cellLast[slot] = i;
        }
    }
    return rep;
}

// Finds the smallest member of a merged group. D3DXComputeNormals links the larger root to the
// smaller, so parents never exceed their children and the walk ends. Each step also points the
// entry at its grandparent, which shortens later walks.
DWORD FindRoot(std::vector<DWORD>& parent, DWORD i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

void D3DXLayerFail(const char* call, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters and a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", call, text);
}

// Creates a buffer and fills it from data; with null data the contents are left as
// D3DXCreateBuffer made them. Exceptions are turned into E_OUTOFMEMORY, so callers need only look
// at the result. On success the caller owns the reference.
HRESULT D3DXMakeBuffer(const void* data, DWORD size, ID3DXBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    HRESULT hr;
    try {
        hr = D3DXCreateBuffer(size, buffer);
    } catch (...) {
        *buffer = nullptr;
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        D3DXLayerFail("D3DXCreateBuffer", "no memory for %u bytes", size);
        return hr;
    }
    if (data && size)
        std::memcpy((*buffer)->GetBufferPointer(), data, size);
    return S_OK;
}

// Walks the format bits in the fixed order in which Direct3D lays out the fields, adding up
// offsets. A format with XYZ, a normal and one 2-float texture set gives the normal at 12, the set
// at 24 and a size of 32. When it returns false the layout may be half filled and must not be
// used.
bool D3DXDecodeVertexLayout(DWORD fvf, D3DXVertexLayout& layout)
{
    layout = D3DXVertexLayout{};
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        layout.positionFloats = 4;
        offset = 16;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5: {
        // The XYZB codes are two apart, so the distance from XYZB1 gives the number of 4-byte
        // betas. XYZB3 gives 3 betas and an offset of 24.
        int betas = (int)(((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1);
        offset = 12 + 4 * (UINT)betas;
        layout.weights = betas;
        // With a LASTBETA flag the last beta holds four packed bone indices instead of a weight.
        // XYZB3 then has 2 weights and its indices at 20; XYZB1 has indices and no weight at all.
        if (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) {
            layout.weights = betas - 1;
            layout.blendIndices = (int)(offset - 4);
        }
        break;
    }
    default:
        return false;
    }
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = (int)offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout.pointSize = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = (int)offset;
        offset += 4;
    }
    layout.texCount = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field has room for 15, but a Direct3D vertex format stops at eight sets.
    if (layout.texCount > 8)
        return false;
    for (int t = 0; t < layout.texCount; ++t) {
        // Each set has a two-bit size code starting at bit 16, and the codes do not follow the
        // sizes: 0 means two floats, 1 three, 2 four and 3 one.
        static const int floats[4] = {2, 3, 4, 1};
        layout.tex[t] = (int)offset;
        layout.texFloats[t] = floats[(fvf >> (16 + 2 * t)) & 3];
        offset += 4 * (UINT)layout.texFloats[t];
    }
    layout.size = offset;
    return true;
}

// Returns 0 for a format that cannot be laid out, so the result needs a check before it is used as
// a stride.
UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    D3DXVertexLayout layout;
    return D3DXDecodeVertexLayout(fvf, layout) ? layout.size : 0;
}

// Turns the decoded layout into declaration elements in offset order, all in stream 0, closed by
// the end marker. The decoder marks absent fields with a negative offset, and those produce no
// element.
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    D3DXVertexLayout layout;
    if (!declaration || !D3DXDecodeVertexLayout(fvf, layout))
        return D3DERR_INVALIDCALL;
    int n = 0;
    auto add = [&](int offset, BYTE type, BYTE usage, BYTE index) {
        declaration[n++] = D3DVERTEXELEMENT9{0, (WORD)offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
    };
    bool transformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    add(0, layout.positionFloats == 4 ? D3DDECLTYPE_FLOAT4 : D3DDECLTYPE_FLOAT3,
        transformed ? D3DDECLUSAGE_POSITIONT : D3DDECLUSAGE_POSITION, 0);
    // The FLOAT1 to FLOAT4 type codes are consecutive, so a float count becomes a type by adding
    // it to FLOAT1 and taking one off. Texture sets use the same step below.
    if (layout.weights > 0)
        add(layout.weightOffset, (BYTE)(D3DDECLTYPE_FLOAT1 + layout.weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
    if (layout.blendIndices >= 0)
        add(layout.blendIndices, (fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4,
            D3DDECLUSAGE_BLENDINDICES, 0);
    if (layout.normal >= 0)
        add(layout.normal, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (layout.pointSize >= 0)
        add(layout.pointSize, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (layout.diffuse >= 0)
        add(layout.diffuse, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    // Diffuse and specular share the COLOR usage and are told apart by index 0 and 1.
    if (layout.specular >= 0)
        add(layout.specular, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    for (int t = 0; t < layout.texCount; ++t)
        add(layout.tex[t], (BYTE)(D3DDECLTYPE_FLOAT1 + layout.texFloats[t] - 1), D3DDECLUSAGE_TEXCOORD, (BYTE)t);
    declaration[n] = D3DVERTEXELEMENT9 D3DDECL_END();
    return S_OK;
}

// Checks the arguments, then builds the mesh and hands its reference to the caller through out. On
// failure out stays null. Failures after the allocation go through Release, and the destructor
// skips buffers that were not made.
HRESULT D3DXMeshObject::Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                               IDirect3DDevice9* device, D3DXMeshObject** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    D3DXVertexLayout layout;
    if (!device || numFaces == 0 || numVertices == 0) {
        D3DXLayerFail("D3DXCreateMesh", "a mesh needs a device, faces and vertices");
        return D3DERR_INVALIDCALL;
    }
    if (!D3DXDecodeVertexLayout(fvf, layout)) {
        D3DXLayerFail("D3DXCreateMesh", "vertex format 0x%x cannot be laid out", fvf);
        return D3DERR_INVALIDCALL;
    }
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    // The largest 16-bit mesh has 65535 vertices, whose highest index is 65534; the value 0xFFFF
    // never names a vertex.
    if (!wide && numVertices > 0xFFFF) {
        D3DXLayerFail("D3DXCreateMesh", "%u vertices need 32-bit indices", numVertices);
        return D3DERR_INVALIDCALL;
    }
    // The products are taken in 64 bits so that they cannot wrap before the limit is tested. 200
    // million vertices of 32 bytes are 6.4 billion bytes, which would look small in 32 bits.
    const uint64_t vertexBytes = (uint64_t)numVertices * layout.size;
    const uint64_t indexBytes = (uint64_t)numFaces * 3 * (wide ? 4 : 2);
    if (vertexBytes > 0x7FFFFFFF || indexBytes > 0x7FFFFFFF) {
        D3DXLayerFail("D3DXCreateMesh", "%u faces of %u vertices are too large", numFaces, numVertices);
        return D3DERR_INVALIDCALL;
    }
    D3DXMeshObject* mesh = new D3DXMeshObject();
    mesh->device = device;
    // The mesh holds its own reference to the device, which the destructor gives back. It is taken
    // before the buffers are created so that the failure path below stays balanced.
    device->AddRef();
    mesh->options = options;
    mesh->fvf = fvf;
    mesh->layout = layout;
    mesh->faces = numFaces;
    mesh->vertices = numVertices;
    HRESULT hr = device->CreateVertexBuffer(
        (UINT)vertexBytes,
        UsageOf(options, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC, D3DXMESH_VB_SOFTWAREPROCESSING), fvf,
        PoolOf(options, D3DXMESH_VB_MANAGED, D3DXMESH_VB_SYSTEMMEM), &mesh->vertexBuffer, nullptr);
    if (SUCCEEDED(hr))
        hr = device->CreateIndexBuffer(
            (UINT)indexBytes,
            UsageOf(options, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC, D3DXMESH_IB_SOFTWAREPROCESSING),
            wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, PoolOf(options, D3DXMESH_IB_MANAGED, D3DXMESH_IB_SYSTEMMEM),
            &mesh->indexBuffer, nullptr);
    if (FAILED(hr)) {
        D3DXLayerFail("D3DXCreateMesh", "the device made no buffers (0x%x)", (unsigned)hr);
        mesh->Release();
        return hr;
    }
    try {
        // All faces start in attribute 0 and the table starts empty, so DrawSubset scans the faces
        // until a table is set or rebuilt.
        mesh->attributes.assign(numFaces, 0);
    } catch (...) {
        mesh->Release();
        return E_OUTOFMEMORY;
    }
    *out = mesh;
    return S_OK;
}

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    // made stays null when Create fails, so the caller's pointer is cleared as well.
    D3DXMeshObject* made = nullptr;
    HRESULT hr = D3DXMeshObject::Create(numFaces, numVertices, options, fvf, device, &made);
    *mesh = made;
    return hr;
}

D3DXMeshObject::~D3DXMeshObject()
{
    if (vertexBuffer)
        vertexBuffer->Release();
    if (indexBuffer)
        indexBuffer->Release();
    if (device)
        device->Release();
}

ULONG D3DXMeshObject::AddRef()
{
    return ++refs;
}

ULONG D3DXMeshObject::Release()
{
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

// Draws the faces that carry attribId. An id that no face has draws nothing and still returns
// success. Stream 0, the indices and the vertex format remain set on the device afterwards.
HRESULT D3DXMeshObject::DrawSubset(DWORD attribId)
{
    HRESULT hr = device->SetStreamSource(0, vertexBuffer, 0, layout.size);
    if (SUCCEEDED(hr))
        hr = device->SetIndices(indexBuffer);
    if (SUCCEEDED(hr))
        hr = device->SetFVF(fvf);
    if (FAILED(hr))
        return hr;
    auto draw = [&](DWORD faceStart, DWORD faceCount, DWORD vertexStart, DWORD vertexCount) {
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexStart, vertexCount, faceStart * 3, faceCount);
    };
    // When there is a table it alone decides what is drawn, and attributes is not read. The loop
    // does not stop at the first hit, because an unsorted mesh may have several ranges with one
    // id.
    if (!table.empty()) {
        for (const D3DXATTRIBUTERANGE& range : table) {
            if (range.AttribId != attribId || range.FaceCount == 0)
                continue;
            hr = draw(range.FaceStart, range.FaceCount, range.VertexStart, range.VertexCount);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // No table yet: each run of faces with the id, over the vertices it uses.
    ScopedLock<IDirect3DIndexBuffer9> indices(indexBuffer, D3DLOCK_READONLY);
    if (!indices.Bytes())
        return D3DERR_INVALIDCALL;
    for (DWORD f = 0; f < faces;) {
        if (attributes[f] != attribId) {
            ++f;
            continue;
        }
        DWORD start = f;
        // The range starts inverted so that the first index sets both ends. A run using vertices
        // 5, 9 and 7 gives low 5 and high 9, so the draw call gets start 5 and count 5.
        DWORD low = UINT32_MAX, high = 0;
        for (; f < faces && attributes[f] == attribId; ++f)
            for (int k = 0; k < 3; ++k) {
                DWORD v = ReadIndex(indices.Bytes(), Is32Bit(), (size_t)f * 3 + k);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        hr = draw(start, f - start, low, high - low + 1);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT D3DXMeshObject::GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    if (!declaration)
        return D3DERR_INVALIDCALL;
    // Semantics set through UpdateSemantics take precedence; until then the declaration is derived
    // from the vertex format.
    if (semantics.empty())
        return D3DXDeclaratorFromFVF(fvf, declaration);
    std::copy(semantics.begin(), semantics.end(), declaration);
    return S_OK;
}

// Replaces the declaration that GetDeclaration reports, without touching vertex data or the format
// DrawSubset binds. The new list is gathered aside and moved in at the end, so a refused one
// leaves the old in place.
HRESULT D3DXMeshObject::UpdateSemantics(const D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    if (!declaration)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> given;
    for (int i = 0; i < MAX_FVF_DECL_SIZE; ++i) {
        given.push_back(declaration[i]);
        if (declaration[i].Stream == 0xFF)
            break;
        // Byte sizes indexed by type code: one to four floats, then the packed colour and the four
        // bytes. The test of Type comes before the lookup in the condition below, which keeps the
        // index inside this table. A FLOAT3 at offset 24 would end at 36 and is refused for a
        // 32-byte vertex.
        static const int sizes[] = {4, 8, 12, 16, 4, 4};
        if (declaration[i].Stream != 0 || declaration[i].Type > D3DDECLTYPE_UBYTE4 ||
            declaration[i].Offset + sizes[declaration[i].Type] > (int)layout.size) {
            D3DXLayerFail("ID3DXMesh::UpdateSemantics", "element %d does not fit the %u-byte vertex", i, layout.size);
            return D3DERR_INVALIDCALL;
        }
    }
    // The loop can also end by running through the full array, and a list without its end marker
    // is refused.
    if (given.back().Stream != 0xFF)
        return D3DERR_INVALIDCALL;
    semantics = std::move(given);
    return S_OK;
}

HRESULT D3DXMeshObject::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it. The buffer getters below
    // work the same way.
    device->AddRef();
    *out = device;
    return S_OK;
}

HRESULT D3DXMeshObject::CloneMeshFVF(DWORD cloneOptions, DWORD cloneFvf, IDirect3DDevice9* cloneDevice,
                                     ID3DXMesh** clone)
{
    if (!clone)
        return D3DERR_INVALIDCALL;
    *clone = nullptr;
    D3DXMeshObject* made = nullptr;
    // Face and vertex counts are carried over unchanged, while options, format and device may
    // differ. A null cloneDevice means the clone lives on this mesh's device.
    HRESULT hr = Create(faces, vertices, cloneOptions, cloneFvf, cloneDevice ? cloneDevice : device, &made);
    if (FAILED(hr))
        return hr;
    {
        ScopedLock<IDirect3DVertexBuffer9> from(vertexBuffer, D3DLOCK_READONLY);
        ScopedLock<IDirect3DVertexBuffer9> to(made->vertexBuffer, 0);
        ScopedLock<IDirect3DIndexBuffer9> fromIndices(indexBuffer, D3DLOCK_READONLY);
        ScopedLock<IDirect3DIndexBuffer9> toIndices(made->indexBuffer, 0);
        if (!from.Bytes() || !to.Bytes() || !fromIndices.Bytes() || !toIndices.Bytes()) {
            made->Release();
            return D3DERR_INVALIDCALL;
        }
        const D3DXVertexLayout& a = layout;
        const D3DXVertexLayout& b = made->layout;
        for (DWORD v = 0; v < vertices; ++v) {
            const BYTE* src = from.Bytes() + (size_t)v * a.size;
            BYTE* dst = to.Bytes() + (size_t)v * b.size;
            // Each field is copied at the smaller of its two sizes, so neither vertex is overrun
            // when, say, a four-float position goes to a three-float one.
            std::memcpy(dst, src, sizeof(float) * (size_t)std::min(a.positionFloats, b.positionFloats));
            std::memcpy(dst + b.weightOffset, src + a.weightOffset, 4 * (size_t)std::min(a.weights, b.weights));
            // A negative offset marks a field that the format lacks, so a copy needs the field on
            // both sides.
            auto copy = [&](int at, int bt, size_t bytes) {
                if (at >= 0 && bt >= 0)
                    std::memcpy(dst + bt, src + at, bytes);
            };
            copy(a.blendIndices, b.blendIndices, 4);
            copy(a.normal, b.normal, 12);
            copy(a.pointSize, b.pointSize, 4);
            copy(a.diffuse, b.diffuse, 4);
            copy(a.specular, b.specular, 4);
            for (int t = 0; t < std::min(a.texCount, b.texCount); ++t)
                std::memcpy(dst + b.tex[t], src + a.tex[t], 4 * (size_t)std::min(a.texFloats[t], b.texFloats[t]));
        }
        // The two meshes may have different index widths, so indices are converted one at a time.
        // Narrowing is sound for valid indices, because Create has already checked the vertex
        // count against the clone's width.
        const bool wideFrom = Is32Bit(), wideTo = made->Is32Bit();
        for (size_t i = 0; i < (size_t)faces * 3; ++i)
            WriteIndex(toIndices.Bytes(), wideTo, i, ReadIndex(fromIndices.Bytes(), wideFrom, i));
    }
    // Faces and vertices keep their numbers in the clone, so the attributes and the table's ranges
    // hold there without any change.
    made->attributes = attributes;
    made->table = table;
    *clone = made;
    return S_OK;
}

HRESULT D3DXMeshObject::GetVertexBuffer(IDirect3DVertexBuffer9** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    vertexBuffer->AddRef();
    *buffer = vertexBuffer;
    return S_OK;
}

HRESULT D3DXMeshObject::GetIndexBuffer(IDirect3DIndexBuffer9** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    indexBuffer->AddRef();
    *buffer = indexBuffer;
    return S_OK;
}

HRESULT D3DXMeshObject::LockVertexBuffer(DWORD flags, LPVOID* data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    // Locks the whole buffer. After a compacting OptimizeInplace it still has its first size, and
    // only the leading GetNumVertices() vertices count.
    return vertexBuffer->Lock(0, 0, data, flags);
}

HRESULT D3DXMeshObject::UnlockVertexBuffer()
{
    return vertexBuffer->Unlock();
}

HRESULT D3DXMeshObject::LockIndexBuffer(DWORD flags, LPVOID* data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    return indexBuffer->Lock(0, 0, data, flags);
}

HRESULT D3DXMeshObject::UnlockIndexBuffer()
{
    return indexBuffer->Unlock();
}

// Attributes live in ordinary memory, so the flags are ignored and the caller gets a pointer into
// the live array. OptimizeInplace replaces that array, so the pointer must not be kept across it.
// Writing here does not update the table.
HRESULT D3DXMeshObject::LockAttributeBuffer(DWORD, DWORD** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = attributes.data();
    return S_OK;
}

HRESULT D3DXMeshObject::UnlockAttributeBuffer()
{
    return S_OK;
}

HRESULT D3DXMeshObject::GetAttributeTable(D3DXATTRIBUTERANGE* out, DWORD* size)
{
    if (!size)
        return D3DERR_INVALIDCALL;
    // A null out just asks for the number of ranges. Otherwise out must have room for all of them,
    // since size is written and not read.
    if (out)
        std::copy(table.begin(), table.end(), out);
    *size = (DWORD)table.size();
    return S_OK;
}

// Every range is checked before the old table is replaced, so a refused call changes nothing. A
// size of 0 clears the table and sends DrawSubset back to scanning the faces.
HRESULT D3DXMeshObject::SetAttributeTable(const D3DXATTRIBUTERANGE* given, DWORD size)
{
    if (!given && size)
        return D3DERR_INVALIDCALL;
    for (DWORD i = 0; i < size; ++i) {
        const D3DXATTRIBUTERANGE& r = given[i];
        // The sums are 64-bit, since a start near the top of the 32-bit range could wrap to a
        // small number and pass.
        if ((uint64_t)r.FaceStart + r.FaceCount > faces || (uint64_t)r.VertexStart + r.VertexCount > vertices) {
            D3DXLayerFail("ID3DXMesh::SetAttributeTable", "range %u lies outside the mesh", i);
            return D3DERR_INVALIDCALL;
        }
    }
    table.assign(given, given + size);
    return S_OK;
}

// Makes one range for each run of equal attributes, not for each id: attributes 0, 0, 1, 0 give
// three ranges, two of them for id 0. If the index buffer cannot be locked, the table stays empty.
void D3DXMeshObject::RebuildAttributeTable()
{
    table.clear();
    ScopedLock<IDirect3DIndexBuffer9> indices(indexBuffer, D3DLOCK_READONLY);
    if (!indices.Bytes())
        return;
    for (DWORD f = 0; f < faces;) {
        D3DXATTRIBUTERANGE range{attributes[f], f, 0, 0, 0};
        DWORD low = UINT32_MAX, high = 0;
        for (; f < faces && attributes[f] == range.AttribId; ++f)
            for (int k = 0; k < 3; ++k) {
                DWORD v = ReadIndex(indices.Bytes(), Is32Bit(), (size_t)f * 3 + k);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        range.FaceCount = f - range.FaceStart;
        range.VertexStart = low;
        range.VertexCount = high - low + 1;
        table.push_back(range);
    }
}

// Fills three entries per face, where entry e is the face across the edge from corner e to the
// next corner, or UNUSED32. Vertices at the same place are joined first, so faces can be
// neighbours without sharing indices. An epsilon of 0 joins exactly equal positions.
HRESULT D3DXMeshObject::GenerateAdjacency(FLOAT epsilon, DWORD* adjacency)
{
    if (!adjacency || epsilon < 0.0f)
        return D3DERR_INVALIDCALL;
    ScopedLock<IDirect3DVertexBuffer9> vertexData(vertexBuffer, D3DLOCK_READONLY);
    ScopedLock<IDirect3DIndexBuffer9> indexData(indexBuffer, D3DLOCK_READONLY);
    if (!vertexData.Bytes() || !indexData.Bytes())
        return D3DERR_INVALIDCALL;
    std::vector<DWORD> rep = PointRepresentatives(vertexData.Bytes(), layout.size, vertices, epsilon);
    struct Edge {
        uint64_t key;
        DWORD from;
        DWORD slot;
    };
    std::vector<Edge> edges;
    edges.reserve((size_t)faces * 3);
    for (DWORD f = 0; f < faces; ++f)
        for (DWORD e = 0; e < 3; ++e) {
            // Set before any of the checks below, so that a skipped edge also reads as having no
            // neighbour.
            adjacency[f * 3 + e] = UNUSED32;
            DWORD a = ReadIndex(indexData.Bytes(), Is32Bit(), (size_t)f * 3 + e);
            DWORD b = ReadIndex(indexData.Bytes(), Is32Bit(), (size_t)f * 3 + (e + 1) % 3);
            // Such an index would read past the end of rep. The edge is left without a neighbour
            // and the other edges go on.
            if (a >= vertices || b >= vertices)
                continue;
            DWORD ra = rep[a], rb = rep[b];
            // Both ends fall on one point, so there is no edge to share.
            if (ra == rb)
                continue;
            // The key holds the two representatives with the smaller on top, so both directions of
            // an edge sort together, and from keeps the direction. Faces (0,1,2) and (2,1,3) give
            // 1 to 2 in slot 1 and 2 to 1 in slot 3. They share a key, and dividing the slots by 3
            // gives faces 0 and 1.
            edges.push_back(Edge{((uint64_t)std::min(ra, rb) << 32) | std::max(ra, rb), ra, f * 3 + e});
        }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
        // Ordering by slot within a key makes the pairing independent of how the sort treats ties
        // and lets lower faces choose first.
        return x.key != y.key ? x.key < y.key : x.slot < y.slot;
    });
    // Within one edge, each face pairs with the first unpaired face that runs it the other way.
    for (size_t begin = 0; begin < edges.size();) {
        size_t end = begin;
        while (end < edges.size() && edges[end].key == edges[begin].key)
            ++end;
        for (size_t i = begin; i < end; ++i) {
            if (adjacency[edges[i].slot] != UNUSED32)
                continue;
            for (size_t j = i + 1; j < end; ++j) {
                // An equal start means the same direction, so those faces do not pair. The last
                // test keeps a folded face, which runs one edge both ways, from becoming its own
                // neighbour. When three faces meet at an edge, one is left unpaired.
                if (edges[j].from == edges[i].from || adjacency[edges[j].slot] != UNUSED32 ||
                    edges[j].slot / 3 == edges[i].slot / 3)
                    continue;
                adjacency[edges[i].slot] = edges[j].slot / 3;
                adjacency[edges[j].slot] = edges[i].slot / 3;
                break;
            }
        }
        begin = end;
    }
    return S_OK;
}

// Reorders faces and, on request, drops unused vertices. The remap outputs go from new to old:
// faceRemap[n] is the former number of face n, and vertexRemap does the same for vertices.
// Incoming adjacency uses the old face numbers and outgoing adjacency the new ones.
HRESULT D3DXMeshObject::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                        ID3DXBuffer** vertexRemap)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    std::vector<DWORD> order(faces);
    std::iota(order.begin(), order.end(), 0);
    // Any of the three flags leads to the same attribute sort. It is stable, so faces of one
    // attribute keep their relative order. Attributes 1, 0, 1, 0 give the order 1, 3, 0, 2.
    if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER))
        std::stable_sort(order.begin(), order.end(),
                         [this](DWORD x, DWORD y) { return attributes[x] < attributes[y]; });
    // The inverse of order, needed to translate neighbour numbers. For the order 1, 3, 0, 2 it is
    // 2, 0, 3, 1.
    std::vector<DWORD> newFaceOf(faces);
    for (DWORD n = 0; n < faces; ++n)
        newFaceOf[order[n]] = n;

    std::vector<DWORD> oldVertexOf(vertices);
    std::iota(oldVertexOf.begin(), oldVertexOf.end(), 0);
    {
        ScopedLock<IDirect3DIndexBuffer9> indexData(indexBuffer, 0);
        ScopedLock<IDirect3DVertexBuffer9> vertexData(vertexBuffer, 0);
        if (!indexData.Bytes() || !vertexData.Bytes())
            return D3DERR_INVALIDCALL;
        const bool wide = Is32Bit();
        // Faces are written back into the buffer they came from, so the old indices must be copied
        // first, or a moved face would overwrite one not yet read. The range check runs here,
        // ahead of any write, so a bad index leaves the mesh as it was.
        std::vector<DWORD> oldIndices((size_t)faces * 3);
        for (size_t i = 0; i < oldIndices.size(); ++i) {
            oldIndices[i] = ReadIndex(indexData.Bytes(), wide, i);
            if (oldIndices[i] >= vertices) {
                D3DXLayerFail("ID3DXMesh::OptimizeInplace", "index %zu names vertex %u of %u", i, oldIndices[i],
                              vertices);
                return D3DERR_INVALIDCALL;
            }
        }
        std::vector<DWORD> newVertexOf(vertices);
        std::iota(newVertexOf.begin(), newVertexOf.end(), 0);
        if (flags & D3DXMESHOPT_COMPACT) {
            // Used vertices keep their order; the unused ones are dropped.
            std::vector<char> used(vertices, 0);
            for (DWORD v : oldIndices)
                used[v] = 1;
            oldVertexOf.clear();
            for (DWORD v = 0; v < vertices; ++v)
                if (used[v]) {
                    // With vertices 0, 2 and 4 used out of five, oldVertexOf becomes 0, 2, 4 and
                    // newVertexOf sends 2 to 1 and 4 to 2. Unused vertices keep a stale entry that
                    // no index looks up.
                    newVertexOf[v] = (DWORD)oldVertexOf.size();
                    oldVertexOf.push_back(v);
                }
            if (oldVertexOf.size() != vertices) {
                std::vector<BYTE> moved((size_t)oldVertexOf.size() * layout.size);
                for (size_t n = 0; n < oldVertexOf.size(); ++n)
                    std::memcpy(&moved[n * layout.size], vertexData.Bytes() + (size_t)oldVertexOf[n] * layout.size,
                                layout.size);
                std::memcpy(vertexData.Bytes(), moved.data(), moved.size());
            }
        }
        std::vector<DWORD> newAttributes(faces);
        for (DWORD n = 0; n < faces; ++n) {
            DWORD old = order[n];
            newAttributes[n] = attributes[old];
            // Two remaps meet here: order picks the old face that moves to place n, and
            // newVertexOf renumbers its corners. Corner order is kept, so the winding does not
            // change.
            for (int k = 0; k < 3; ++k)
                WriteIndex(indexData.Bytes(), wide, (size_t)n * 3 + k, newVertexOf[oldIndices[(size_t)old * 3 + k]]);
        }
        attributes = std::move(newAttributes);
    }
    // The vertex buffer keeps its size; a compacted mesh reports fewer vertices.
    vertices = (DWORD)oldVertexOf.size();
    if (adjacencyOut) {
        // The result is built aside, so adjacencyIn and adjacencyOut may be the same array.
        // Without adjacencyIn the output is all UNUSED32.
        std::vector<DWORD> remapped((size_t)faces * 3, UNUSED32);
        if (adjacencyIn)
            for (DWORD n = 0; n < faces; ++n)
                for (int e = 0; e < 3; ++e) {
                    DWORD neighbour = adjacencyIn[(size_t)order[n] * 3 + e];
                    // The comparison also catches UNUSED32, which must not be used as an index
                    // into newFaceOf.
                    remapped[(size_t)n * 3 + e] = neighbour < faces ? newFaceOf[neighbour] : UNUSED32;
                }
        std::copy(remapped.begin(), remapped.end(), adjacencyOut);
    }
    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    if (vertexRemap)
        D3DXMakeBuffer(oldVertexOf.data(), (DWORD)(oldVertexOf.size() * sizeof(DWORD)), vertexRemap);
    // Runs after the block above has released its locks, because it locks the index buffer itself,
    // and after attributes has its new order. With sorted faces it yields one range per attribute.
    RebuildAttributeTable();
    return S_OK;
}

// Overwrites each vertex normal with a sum of face normals weighted by corner angle. Without
// adjacency, smoothing happens only where faces share a vertex index. With it, vertices duplicated
// along a shared edge are grouped and get one common normal.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    D3DXVertexLayout layout;
    if (!D3DXDecodeVertexLayout(mesh->GetFVF(), layout) || layout.normal < 0) {
        D3DXLayerFail("D3DXComputeNormals", "the mesh's format 0x%x has no normals", mesh->GetFVF());
        return D3DERR_INVALIDCALL;
    }
    const DWORD faces = mesh->GetNumFaces();
    const DWORD vertices = mesh->GetNumVertices();
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    void* vertexPointer = nullptr;
    void* indexPointer = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, &vertexPointer)))
        return D3DERR_INVALIDCALL;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexPointer))) {
        // The vertex lock is already held here, so it has to be given back before leaving.
        mesh->UnlockVertexBuffer();
        return D3DERR_INVALIDCALL;
    }
    BYTE* bytes = static_cast<BYTE*>(vertexPointer);
    const BYTE* indices = static_cast<const BYTE*>(indexPointer);

    // A parent array for FindRoot in which each vertex starts as its own group.
    std::vector<DWORD> group(vertices);
    std::iota(group.begin(), group.end(), 0);
    std::vector<DWORD> corner((size_t)faces * 3);
    bool bad = false;
    for (size_t i = 0; i < corner.size(); ++i) {
        corner[i] = ReadIndex(indices, wide, i);
        bad = bad || corner[i] >= vertices;
    }
    // With a bad index the merge is skipped, because FindRoot would read outside group. The error
    // return below then unlocks both buffers.
    if (adjacency && !bad) {
        // Across each shared edge the two faces' corners are one point.
        for (DWORD f = 0; f < faces; ++f)
            for (DWORD e = 0; e < 3; ++e) {
                DWORD g = adjacency[f * 3 + e];
                if (g >= faces)
                    continue;
                for (DWORD k = 0; k < 3; ++k) {
                    // Looks for the edge of g that leads back to f. If there is none, the link is
                    // one-sided and nothing is merged.
                    if (adjacency[g * 3 + k] != f)
                        continue;
                    // Neighbours run a shared edge in opposite directions, so the start on one
                    // side meets the end on the other. For faces (0,1,2) and (3,4,5) joined by
                    // edge 1 of the first and edge 0 of the second, the pairs are 1 with 4 and 2
                    // with 3.
                    DWORD pairs[2][2] = {{corner[f * 3 + e], corner[g * 3 + (k + 1) % 3]},
                                         {corner[f * 3 + (e + 1) % 3], corner[g * 3 + k]}};
                    for (auto& pair : pairs) {
                        DWORD x = FindRoot(group, pair[0]), y = FindRoot(group, pair[1]);
                        // The smaller root becomes the parent, which is the order FindRoot depends
                        // on to finish.
                        if (x != y)
                            group[std::max(x, y)] = std::min(x, y);
                    }
                    break;
                }
            }
    }
    if (bad) {
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
        D3DXLayerFail("D3DXComputeNormals", "an index lies outside the %u vertices", vertices);
        return D3DERR_INVALIDCALL;
    }
    std::vector<D3DXVECTOR3> sum(vertices);
    for (DWORD f = 0; f < faces; ++f) {
        D3DXVECTOR3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = PositionAt(bytes, layout.size, corner[(size_t)f * 3 + k]);
        D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0], n;
        D3DXVec3Cross(&n, &e1, &e2);
        // Unit length takes the triangle's area out of the weight and leaves the corner angle. A
        // flat square corner split into two 45-degree corners then counts the same as one
        // 90-degree corner.
        D3DXVec3Normalize(&n, &n);
        for (int k = 0; k < 3; ++k) {
            D3DXVECTOR3 a = p[(k + 1) % 3] - p[k], b = p[(k + 2) % 3] - p[k];
            D3DXVec3Normalize(&a, &a);
            D3DXVec3Normalize(&b, &b);
            // Rounding can push the dot product of two unit vectors slightly past 1, where acos
            // returns NaN and would spoil the whole group's sum.
            float cosine = std::max(-1.0f, std::min(1.0f, D3DXVec3Dot(&a, &b)));
            // Contributions gather at the group's root, so the sums of the other members are not
            // used.
            sum[FindRoot(group, corner[(size_t)f * 3 + k])] += n * std::acos(cosine);
        }
    }
    for (DWORD v = 0; v < vertices; ++v) {
        // Reading through the root gives every member of a group the same normal, which hides the
        // seam between duplicated vertices.
        D3DXVECTOR3 n = sum[FindRoot(group, v)];
        D3DXVec3Normalize(&n, &n);
        std::memcpy(bytes + (size_t)v * layout.size + layout.normal, &n.x, 12);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return S_OK;
}
