// Meshes and materials from parsed .x records: D3DXLoadMeshFromX and the pieces the
// hierarchy loader shares.
#include "platform/d3dx/d3dx9meshLocal.h"
#include "platform/win32/winFiles.h"

#include <cstring>

namespace {

// Larger files are refused rather than read into memory.
constexpr long kMaxFileBytes = 512L * 1024 * 1024;

// A mesh record with the transformation that places it. The pointer refers into the parsed
// document, so that document must outlive the list and keep its mesh vectors unchanged.
struct Placed {
    const XFileMesh* record;
    D3DXMATRIX world;
};

D3DXMATRIX MatrixOf(const float* m)
{
    return D3DXMATRIX(m);
}

// Walks the frame tree depth first, adding a frame's own meshes before those of its children. The
// frame's matrix stands left of the parent's because D3DX transforms row vectors: a child moved by
// (1,0,0) under a parent moved by (0,2,0) ends at (1,2,0).
void CollectFrame(const XFileFrame& frame, const D3DXMATRIX& parent, std::vector<Placed>& out)
{
    D3DXMATRIX world = MatrixOf(frame.matrix) * parent;
    for (const XFileMesh& mesh : frame.meshes)
        out.push_back(Placed{&mesh, world});
    for (const XFileFrame& child : frame.children)
        CollectFrame(child, world, out);
}

XFileMaterial DefaultMaterial()
{
    return XFileMaterial{};
}

// Parses the data, flattens the frame tree into one joined record and builds the mesh, materials
// and adjacency from that. The caller receives objects only at the end, after each step has
// succeeded. May throw when memory runs out, so the public entry points wrap it in D3DXNoThrow.
HRESULT Load(const void* data, size_t size, const char* what, DWORD options, IDirect3DDevice9* device,
             ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
             ID3DXMesh** mesh)
{
    // Outputs are cleared before the argument check, so a caller finds null or zero in those it
    // passed even when the call is refused.
    if (adjacency)
        *adjacency = nullptr;
    if (materials)
        *materials = nullptr;
    if (effectInstances)
        *effectInstances = nullptr;
    if (numMaterials)
        *numMaterials = 0;
    if (!mesh || !device)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;

    XFileDocument document;
    std::string error;
    if (!XFileParse(data, size, document, error)) {
        D3DXLayerFail("D3DXLoadMeshFromX", "%s: %s", what, error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    std::vector<Placed> placed;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Meshes outside frames come first, then the frames' meshes. This order fixes the vertex, face
    // and material numbering of the result.
    for (const XFileMesh& record : document.meshes)
        placed.push_back(Placed{&record, identity});
    for (const XFileFrame& frame : document.frames)
        CollectFrame(frame, identity, placed);

    // One mesh of everything, each record's materials after the ones before it.
    XFileMesh joined;
    for (const Placed& piece : placed) {
        const XFileMesh& record = *piece.record;
        // A record without faces is dropped whole: its vertices and materials do not enter the
        // result or the material count.
        if (record.indices.empty())
            continue;
        const DWORD vertexBase = (DWORD)joined.vertices.size();
        const DWORD materialBase = (DWORD)joined.materials.size();
        // Summed in 64 bits, since a 32-bit sum would wrap around and pass the test.
        if ((uint64_t)vertexBase + record.vertices.size() > 0xFFFFFFFFull) {
            D3DXLayerFail("D3DXLoadMeshFromX", "%s: too many vertices", what);
            return D3DXERR_INVALIDDATA;
        }
        // Normals need the inverse transpose to stay perpendicular under uneven scaling: with a
        // scale of (2,1,1), the direction (1,1,0) becomes (0.5,1,0) before normalizing. A matrix
        // that cannot be inverted, such as one with a zero scale, falls back to the world matrix
        // itself.
        D3DXMATRIX normalMatrix, inverse;
        if (D3DXMatrixInverse(&inverse, nullptr, &piece.world))
            D3DXMatrixTranspose(&normalMatrix, &inverse);
        else
            normalMatrix = piece.world;
        // One record with normals or texture coordinates is enough to give the whole joined mesh
        // that component.
        joined.hasNormals = joined.hasNormals || record.hasNormals;
        joined.hasTexCoords = joined.hasTexCoords || record.hasTexCoords;
        for (const XFileVertex& given : record.vertices) {
            XFileVertex v = given;
            D3DXVECTOR3 p(v.position), n(v.normal);
            D3DXVec3TransformCoord(&p, &p, &piece.world);
            D3DXVec3TransformNormal(&n, &n, &normalMatrix);
            D3DXVec3Normalize(&n, &n);
            std::memcpy(v.position, &p.x, 12);
            std::memcpy(v.normal, &n.x, 12);
            joined.vertices.push_back(v);
        }
        // Indices count from the record's own first vertex, so they are shifted: after a record of
        // 8 vertices, index 3 of the next becomes 11.
        for (DWORD index : record.indices)
            joined.indices.push_back(vertexBase + index);
        // A record without materials gets one default entry of its own, so its faces do not pick
        // up a neighbour's material.
        if (record.materials.empty()) {
            joined.materials.push_back(DefaultMaterial());
            joined.faceMaterials.insert(joined.faceMaterials.end(), record.faceMaterials.size(), materialBase);
        } else {
            joined.materials.insert(joined.materials.end(), record.materials.begin(), record.materials.end());
            // Material numbers shift like the indices: with 2 materials already joined, the
            // record's material 1 becomes 3.
            for (DWORD m : record.faceMaterials)
                joined.faceMaterials.push_back(materialBase + m);
        }
    }
    if (joined.indices.empty()) {
        D3DXLayerFail("D3DXLoadMeshFromX", "%s: the file holds no mesh with faces", what);
        return D3DXERR_INVALIDDATA;
    }
    ID3DXMesh* made = nullptr;
    // The vertices are already in world space, hence the identity; passing a frame's matrix here
    // would apply it twice.
    HRESULT hr = D3DXMeshFromRecord(joined, identity, options, device, &made);
    if (FAILED(hr))
        return hr;
    ID3DXBuffer* materialBuffer = nullptr;
    ID3DXBuffer* adjacencyBuffer = nullptr;
    if (materials && FAILED(hr = D3DXMaterialBuffer(joined.materials, &materialBuffer))) {
        made->Release();
        return hr;
    }
    if (adjacency) {
        hr = D3DXCreateBuffer(made->GetNumFaces() * 3 * sizeof(DWORD), &adjacencyBuffer);
        // Epsilon zero joins only corners at equal positions. Faces still become neighbours across
        // vertices that were duplicated for different normals or texture coordinates.
        if (SUCCEEDED(hr))
            hr = made->GenerateAdjacency(0.0f, static_cast<DWORD*>(adjacencyBuffer->GetBufferPointer()));
        if (FAILED(hr)) {
            if (adjacencyBuffer)
                adjacencyBuffer->Release();
            if (materialBuffer)
                materialBuffer->Release();
            made->Release();
            return hr;
        }
    }
    *mesh = made;
    if (materials)
        *materials = materialBuffer;
    if (adjacency)
        *adjacency = adjacencyBuffer;
    if (numMaterials)
        *numMaterials = (DWORD)joined.materials.size();
    return S_OK;
}

} // namespace

// Returns the file's bytes, or false with an empty vector. An empty file counts as a success, so
// an empty vector alone does not signal failure.
bool D3DXReadWholeFile(LPCSTR file, std::vector<char>& bytes)
{
    bytes.clear();
    FILE* f = file ? OpenFile(file, "rb") : nullptr;
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    // The size is checked before the resize, so a failed ftell (-1) or an oversized file never
    // reaches the allocation.
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize((size_t)size);
        ok = size == 0 || std::fread(bytes.data(), 1, (size_t)size, f) == (size_t)size;
    }
    std::fclose(f);
    if (!ok)
        bytes.clear();
    return ok;
}

// Writes the record into a new mesh object, whose single reference passes to the caller. The
// record's material numbers become attribute ids, so DrawSubset(i) draws the faces of material i.
HRESULT D3DXMeshFromRecord(const XFileMesh& record, const D3DXMATRIX& world, DWORD options, IDirect3DDevice9* device,
                           ID3DXMesh** mesh)
{
    *mesh = nullptr;
    const DWORD fvf = D3DFVF_XYZ | (record.hasNormals ? D3DFVF_NORMAL : 0) | (record.hasTexCoords ? D3DFVF_TEX1 : 0);
    const size_t faces = record.indices.size() / 3;
    if (faces == 0 || record.vertices.empty() || faces > 0x3FFFFFFF) {
        D3DXLayerFail("D3DXLoadMeshFromX", "mesh \"%s\" has no faces or too many", record.name.c_str());
        return D3DXERR_INVALIDDATA;
    }
    D3DXMeshObject* made = nullptr;
    HRESULT hr = D3DXMeshObject::Create((DWORD)faces, (DWORD)record.vertices.size(), options, fvf, device, &made);
    if (FAILED(hr))
        return hr;
    const D3DXVertexLayout& layout = made->Layout();
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (FAILED(made->LockVertexBuffer(0, &vertexData))) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    // With an identity matrix positions and normals are copied bit for bit; normals are not
    // normalized again.
    bool identity = D3DXMatrixIsIdentity(&world) != FALSE;
    BYTE* out = static_cast<BYTE*>(vertexData);
    for (const XFileVertex& v : record.vertices) {
        D3DXVECTOR3 p(v.position);
        if (!identity)
            D3DXVec3TransformCoord(&p, &p, &world);
        std::memcpy(out, &p.x, 12);
        if (layout.normal >= 0) {
            D3DXVECTOR3 n(v.normal);
            if (!identity) {
                D3DXVec3TransformNormal(&n, &n, &world);
                D3DXVec3Normalize(&n, &n);
            }
            std::memcpy(out + layout.normal, &n.x, 12);
        }
        // Offsets come from the layout because they depend on the format: texture coordinates
        // start at byte 24 after a normal, at byte 12 without one.
        if (layout.texCount > 0)
            std::memcpy(out + layout.tex[0], v.uv, 8);
        out += layout.size;
    }
    made->UnlockVertexBuffer();
    if (FAILED(made->LockIndexBuffer(0, &indexData))) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    if (made->Is32Bit()) {
        std::memcpy(indexData, record.indices.data(), record.indices.size() * 4);
    } else {
        // The cast keeps the low 16 bits, so this branch relies on Create refusing vertex counts
        // that such indices cannot hold.
        WORD* narrow = static_cast<WORD*>(indexData);
        for (size_t i = 0; i < record.indices.size(); ++i)
            narrow[i] = (WORD)record.indices[i];
    }
    made->UnlockIndexBuffer();
    // Faces beyond the end of the material list get attribute 0.
    for (size_t f = 0; f < faces; ++f)
        made->Attributes()[f] = f < record.faceMaterials.size() ? record.faceMaterials[f] : 0;
    // Runs of faces in file order; a sort comes with OptimizeInplace.
    made->RebuildAttributeTable();
    *mesh = made;
    return S_OK;
}

// Packs records and texture names into a single allocation, sizing it in a first pass and filling
// it in a second. The name pointers refer into the buffer itself and die with its last reference.
HRESULT D3DXMaterialBuffer(const std::vector<XFileMaterial>& materials, ID3DXBuffer** buffer)
{
    *buffer = nullptr;
    size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
    // Each name takes its length plus a terminator: "a.bmp" adds 6 bytes. Materials without a
    // texture add nothing and keep a null name.
    for (const XFileMaterial& m : materials)
        if (!m.texture.empty())
            bytes += m.texture.size() + 1;
    if (bytes > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    ID3DXBuffer* made = nullptr;
    HRESULT hr = D3DXCreateBuffer((DWORD)bytes, &made);
    if (FAILED(hr))
        return hr;
    BYTE* base = static_cast<BYTE*>(made->GetBufferPointer());
    D3DXMATERIAL* records = reinterpret_cast<D3DXMATERIAL*>(base);
    char* names = reinterpret_cast<char*>(base + materials.size() * sizeof(D3DXMATERIAL));
    for (size_t i = 0; i < materials.size(); ++i) {
        const XFileMaterial& m = materials[i];
        D3DMATERIAL9& d = records[i].MatD3D;
        // Clearing the whole struct leaves Ambient at zero, as nothing below sets it.
        d = D3DMATERIAL9{};
        d.Diffuse = D3DCOLORVALUE{m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
        d.Specular = D3DCOLORVALUE{m.specular[0], m.specular[1], m.specular[2], 1.0f};
        d.Emissive = D3DCOLORVALUE{m.emissive[0], m.emissive[1], m.emissive[2], 1.0f};
        d.Power = m.power;
        records[i].pTextureFilename = nullptr;
        if (!m.texture.empty()) {
            std::memcpy(names, m.texture.c_str(), m.texture.size() + 1);
            records[i].pTextureFilename = names;
            names += m.texture.size() + 1;
        }
    }
    *buffer = made;
    return S_OK;
}

HRESULT D3DXLoadMeshFromXInMemory(LPCVOID data, DWORD size, DWORD options, IDirect3DDevice9* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                                  DWORD* numMaterials, ID3DXMesh** mesh)
{
    return D3DXNoThrow("D3DXLoadMeshFromXInMemory", [&] {
        return Load(data, size, "memory", options, device, adjacency, materials, effectInstances, numMaterials, mesh);
    });
}

HRESULT D3DXLoadMeshFromXA(LPCSTR file, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                           ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                           ID3DXMesh** mesh)
{
    return D3DXNoThrow("D3DXLoadMeshFromX", [&]() -> HRESULT {
        std::vector<char> bytes;
        if (!D3DXReadWholeFile(file, bytes)) {
            if (mesh)
                *mesh = nullptr;
            if (numMaterials)
                *numMaterials = 0;
            D3DXLayerFail("D3DXLoadMeshFromX", "cannot read \"%s\"", file ? file : "(null)");
            return D3DXERR_INVALIDDATA;
        }
        // The file name can be used directly here: a null one has already failed in
        // D3DXReadWholeFile.
        return Load(bytes.data(), bytes.size(), file, options, device, adjacency, materials, effectInstances,
                    numMaterials, mesh);
    });
}
