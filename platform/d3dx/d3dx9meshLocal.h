#pragma once
// Shared inside the D3DX mesh files: the vertex layout of a format, the mesh object's own
// class and the builders from parsed .x records.
#include "platform/d3dx/d3dx9anim.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/d3dx/d3dx9xfile.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

// Byte offsets within one vertex; -1 for a component the format lacks.
struct D3DXVertexLayout {
    UINT size = 0;
    int positionFloats = 3;
    // Blend weights follow the position; the last beta may hold four byte indices instead.
    int weights = 0;
    int weightOffset = 12;
    int blendIndices = -1;
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int tex[8] = {};
    int texFloats[8] = {};
};
bool D3DXDecodeVertexLayout(DWORD fvf, D3DXVertexLayout& layout);

void D3DXLayerFail(const char* call, const char* format, ...);

// Layer calls return results: an exception from inside (memory running out on a large
// file) becomes E_OUTOFMEMORY or E_FAIL and one line.
template <typename Body>
HRESULT D3DXNoThrow(const char* call, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        D3DXLayerFail(call, "out of memory");
        return E_OUTOFMEMORY;
    } catch (...) {
        D3DXLayerFail(call, "unexpected failure");
        return E_FAIL;
    }
}

class D3DXMeshObject final : public ID3DXMesh {
public:
    // Null (and a message) for zero counts, an unknown format or sizes the indices cannot hold.
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          D3DXMeshObject** mesh);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override { return faces; }
    DWORD GetNumVertices() override { return vertices; }
    DWORD GetFVF() override { return fvf; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override;
    DWORD GetNumBytesPerVertex() override { return layout.size; }
    DWORD GetOptions() override { return options; }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) override;
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override;
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override;
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override;
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override;
    HRESULT UpdateSemantics(const D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override;
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) override;

    const D3DXVertexLayout& Layout() const { return layout; }
    bool Is32Bit() const { return (options & D3DXMESH_32BIT) != 0; }
    std::vector<DWORD>& Attributes() { return attributes; }
    // The attribute table from runs of equal ids in face order.
    void RebuildAttributeTable();

private:
    D3DXMeshObject() = default;
    ~D3DXMeshObject() override;

    std::atomic<ULONG> refs{1};
    IDirect3DDevice9* device = nullptr;
    DWORD options = 0;
    DWORD fvf = 0;
    D3DXVertexLayout layout;
    DWORD faces = 0;
    DWORD vertices = 0;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::vector<DWORD> attributes;
    std::vector<D3DXATTRIBUTERANGE> table;
    std::vector<D3DVERTEXELEMENT9> semantics;
};

HRESULT D3DXMakeBuffer(const void* data, DWORD size, ID3DXBuffer** buffer);

// One mesh of the file as a mesh object of the format its data asks for (positions,
// normals when given, texture coordinates when given); world places the vertices.
HRESULT D3DXMeshFromRecord(const XFileMesh& record, const D3DXMATRIX& world, DWORD options, IDirect3DDevice9* device,
                           ID3DXMesh** mesh);
// The file's materials as a D3DXMATERIAL buffer with the names after the records.
HRESULT D3DXMaterialBuffer(const std::vector<XFileMaterial>& materials, ID3DXBuffer** buffer);
// The skin of a mesh record; null when the record has none.
HRESULT D3DXSkinFromRecord(const XFileMesh& record, DWORD fvf, ID3DXSkinInfo** skinInfo);
bool D3DXReadWholeFile(LPCSTR file, std::vector<char>& bytes);
