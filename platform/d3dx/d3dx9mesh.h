#pragma once
// Our stand-in for the D3DX mesh object, its helpers, the mesh primitives, skin information
// and the .x mesh loader. A mesh keeps its vertices and indices in device buffers (readable
// from memory on this layer) and one attribute id per face.
//
// Only text .x files are read; binary and compressed ones are refused with a message.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9core.h"
#include "platform/d3dx/d3dx9math.h"

// Mesh options.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
constexpr DWORD D3DXMESH_POINTS = 0x004;
constexpr DWORD D3DXMESH_RTPATCHES = 0x008;
constexpr DWORD D3DXMESH_NPATCHES = 0x4000;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
constexpr DWORD D3DXMESH_VB_SHARE = 0x1000;
constexpr DWORD D3DXMESH_USEHWONLY = 0x2000;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_MANAGED = 0x220;
constexpr DWORD D3DXMESH_WRITEONLY = 0x440;
constexpr DWORD D3DXMESH_DYNAMIC = 0x880;
constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = 0x18000;

// OptimizeInplace flags.
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;
constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000;

// A face refers to no neighbour across an edge.
constexpr DWORD D3DX_UNUSED_ADJACENCY = 0xFFFFFFFF;
constexpr DWORD UNUSED32 = 0xFFFFFFFF;

#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)
#endif
#define D3DXERR_INVALIDMESH MAKE_D3DHRESULT(2904)
#define D3DXERR_SKINNINGNOTSUPPORTED MAKE_D3DHRESULT(2903)

// Vertex declarations, for the meshes whose blend indices are re-typed.
enum D3DDECLTYPE : BYTE {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : BYTE { D3DDECLMETHOD_DEFAULT = 0 };

enum D3DDECLUSAGE : BYTE {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
};

struct D3DVERTEXELEMENT9 {
    WORD Stream;
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
};
constexpr int MAX_FVF_DECL_SIZE = 65;
#define D3DDECL_END() {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}

// The bytes of one vertex of the format; 0 for a format this layer cannot lay out.
UINT D3DXGetFVFVertexSize(DWORD fvf);
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]);

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

// One material of a loaded mesh; the texture name points into the same buffer.
struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
};

// Effect instances are never made by this loader; the type is only passed as null.
struct D3DXEFFECTINSTANCE;

// One group of faces of a blended mesh and the bones (palette entries) it is drawn with;
// UINT_MAX marks an unused entry.
struct D3DXBONECOMBINATION {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId;
};

struct ID3DXMesh;

struct ID3DXBaseMesh {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Draws the faces of one attribute: through the attribute table when there is one,
    // else every run of faces with that id.
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Components both formats have are copied, the others are zero.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // With a null table only the size is written.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // Three entries per face: the face across each edge (UNUSED32 for none). Positions
    // within epsilon of each other on every axis count as one point.
    virtual HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) = 0;
    // The declaration must describe the same vertex size; only the element types change.
    virtual HRESULT UpdateSemantics(const D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) = 0;

protected:
    virtual ~ID3DXBaseMesh() = default;
};

struct ID3DXMesh : ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // ATTRSORT (and the stronger flags, which imply it here) sorts the faces by attribute
    // id, keeping their order within one id, and builds the attribute table; vertices keep
    // their places. COMPACT also drops unused vertices. Remaps give, per new face (vertex),
    // the old one.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                    ID3DXBuffer** vertexRemap) = 0;
    virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) = 0;

protected:
    ~ID3DXMesh() override = default;
};
typedef ID3DXMesh* LPD3DXMESH;

// An empty mesh (zero vertices, indices and attributes) of the given format.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh);
// Vertex normals as the angle-weighted sum of the face normals around each vertex; with
// adjacency, vertices that the adjacency joins into one point share their normal.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);

// Primitives in the format XYZ | NORMAL, managed, centred on the origin. Adjacency may be null.
HRESULT D3DXCreateBox(IDirect3DDevice9* device, FLOAT width, FLOAT height, FLOAT depth, ID3DXMesh** mesh,
                      ID3DXBuffer** adjacency);
HRESULT D3DXCreateSphere(IDirect3DDevice9* device, FLOAT radius, UINT slices, UINT stacks, ID3DXMesh** mesh,
                         ID3DXBuffer** adjacency);
// A teapot-like solid of revolution (body, lid, knob) with a spout and a handle, about
// 3 units wide and 1.6 high, standing on y = -0.75.
HRESULT D3DXCreateTeapot(IDirect3DDevice9* device, ID3DXMesh** mesh, ID3DXBuffer** adjacency);

// Every mesh of the file, frames' transformations applied, joined into one mesh of the
// file's format (positions, normals when given, one texture coordinate set when given).
// The materials buffer holds numMaterials D3DXMATERIALs (at least one); effect instances
// are not made (null is written).
HRESULT D3DXLoadMeshFromXA(LPCSTR file, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                           ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                           ID3DXMesh** mesh);
HRESULT D3DXLoadMeshFromXInMemory(LPCVOID data, DWORD size, DWORD options, IDirect3DDevice9* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials, ID3DXBuffer** effectInstances,
                                  DWORD* numMaterials, ID3DXMesh** mesh);
#define D3DXLoadMeshFromX D3DXLoadMeshFromXA

// The bones of a skinned mesh: names, offset matrices and the weighted vertices of each.
struct ID3DXSkinInfo {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual DWORD GetNumBones() = 0;
    virtual LPCSTR GetBoneName(DWORD bone) = 0;
    virtual HRESULT SetBoneName(DWORD bone, LPCSTR name) = 0;
    virtual HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* offset) = 0;
    // Vertices must lie below the skin's vertex count.
    virtual HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                                     const FLOAT* weights) = 0;
    virtual D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) = 0;
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) = 0;
    // The most bones any one face's three vertices are weighted to.
    virtual HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* indices, DWORD numFaces, DWORD* maxFaceInfluences) = 0;
    virtual DWORD GetFVF() = 0;
    // For a mesh whose format changed after the skin was made (normals added, say).
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    // Skins on the CPU: each destination vertex is the weighted sum of the source vertex
    // (position as a point, normal as a direction) transformed by its bones' matrices;
    // vertices that no bone weights keep the source values. Other components are copied.
    // Both buffers have the skin's vertex format and count.
    virtual HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInvTransposeTransforms,
                                      LPCVOID source, LPVOID destination) = 0;
    // Faces split into groups by attribute so that each group's vertices are weighted to at
    // most maxFaceInfluences bones (blended) or paletteSize bones (indexed); vertices are
    // copied per group. The result carries XYZB weights (and UBYTE4 indices when indexed).
    virtual HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                         DWORD* maxFaceInfluences, DWORD* numBoneCombinations,
                                         ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh) = 0;
    virtual HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                                const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                                ID3DXBuffer** vertexRemap, DWORD* maxVertexInfluences,
                                                DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                                                ID3DXMesh** blendedMesh) = 0;

protected:
    virtual ~ID3DXSkinInfo() = default;
};
typedef ID3DXSkinInfo* LPD3DXSKININFO;

// A skin of numBones bones without influences, for vertices of the given count and format.
HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones, ID3DXSkinInfo** skinInfo);
