#pragma once
// Builds a skinned mesh's frames and mesh containers for the D3DX hierarchy loader.
#include "platform/d3dx/d3dx9.h"

namespace VEY {

class veyEngine;
class veySkinMesh;

class veyAllocateHierarchy : public ID3DXAllocateHierarchy {
public:
    veyAllocateHierarchy(veySkinMesh* skinMesh, veyEngine* engine) : skinMesh(skinMesh), engine(engine) {}
    virtual ~veyAllocateHierarchy() = default;

    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) override;
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                D3DXMESHCONTAINER** newMeshContainer) override;
    HRESULT DestroyFrame(D3DXFRAME* frame) override;
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainer) override;

    // A heap copy including the terminator; null for a null name.
    static HRESULT CopyName(LPCSTR name, LPSTR* copy);

private:
    veySkinMesh* skinMesh;
    veyEngine* engine;
};

} // namespace VEY
