#pragma once
// Frame hierarchies of .x files, the allocator interface through which the loader builds
// them, and the animation controller of the file's animation sets.
#include "platform/d3dx/d3dx9mesh.h"

struct D3DXFRAME;

enum D3DXMESHDATATYPE : DWORD {
    D3DXMESHTYPE_MESH = 1,
    D3DXMESHTYPE_PMESH = 2,
    D3DXMESHTYPE_PATCHMESH = 3,
};

struct D3DXMESHDATA {
    D3DXMESHDATATYPE Type;
    ID3DXMesh* pMesh;
};

struct D3DXMESHCONTAINER {
    LPSTR Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};

struct D3DXFRAME {
    LPSTR Name;
    D3DXMATRIX TransformationMatrix;
    D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};

// The application's allocator: the loader asks it for every frame and mesh container and
// hands them back through the Destroy calls, also when a load fails half way.
struct ID3DXAllocateHierarchy {
    virtual HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) = 0;
    virtual HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                        const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                        D3DXMESHCONTAINER** newMeshContainer) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* frame) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainer) = 0;

protected:
    ~ID3DXAllocateHierarchy() = default;
};

struct ID3DXLoadUserData;

struct ID3DXAnimationCallbackHandler {
    virtual HRESULT HandleCallback(UINT track, LPVOID callbackData) = 0;

protected:
    ~ID3DXAnimationCallbackHandler() = default;
};

// Plays the file's first animation set on track 0, looping. Each animated frame's
// transformation is rebuilt from its keys at the current time: scale, then rotation, then
// translation, or a matrix key when the animation has one.
struct ID3DXAnimationController {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // The handler is called for no key (the file format carries no callback keys).
    virtual HRESULT AdvanceTime(double seconds, ID3DXAnimationCallbackHandler* handler) = 0;
    virtual HRESULT ResetTime() = 0;
    virtual double GetTime() = 0;
    virtual UINT GetNumAnimationSets() = 0;
    // The length of the current set in seconds (0 without animations).
    virtual double GetPeriod() = 0;

protected:
    virtual ~ID3DXAnimationController() = default;
};
typedef ID3DXAnimationController* LPD3DXANIMATIONCONTROLLER;

// Frames, meshes (with their skins) and animations of a text .x file. The root is a frame
// of the allocator's with the file's top-level frames as children, or the one top-level
// frame itself. Without animations no controller is made (null is written). On failure
// everything made so far goes back to the allocator and nothing is written.
HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR file, DWORD options, IDirect3DDevice9* device,
                                    ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData* userDataLoader,
                                    D3DXFRAME** frameRoot, ID3DXAnimationController** animationController);
HRESULT D3DXLoadMeshHierarchyFromXInMemory(LPCVOID data, DWORD size, DWORD options, IDirect3DDevice9* device,
                                           ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData* userDataLoader,
                                           D3DXFRAME** frameRoot, ID3DXAnimationController** animationController);
#define D3DXLoadMeshHierarchyFromX D3DXLoadMeshHierarchyFromXA

HRESULT D3DXFrameDestroy(D3DXFRAME* frameRoot, ID3DXAllocateHierarchy* allocator);
// Depth first from root, siblings included; null when no frame has the name.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* root, LPCSTR name);
// The sphere around the bounding spheres of every mesh, each placed by its frame's
// transformation chain; a hierarchy without meshes gives centre 0 and radius 0.
HRESULT D3DXFrameCalculateBoundingSphere(const D3DXFRAME* root, D3DXVECTOR3* center, FLOAT* radius);
