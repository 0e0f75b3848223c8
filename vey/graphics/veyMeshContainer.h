#pragma once
// One mesh of a skinned mesh's hierarchy with what drawing it skinned needs.
#include "platform/d3dx/d3dx9.h"
#include "vey/graphics/veyMaterial.h"

#include <vector>

namespace VEY {

struct veyMeshContainer : D3DXMESHCONTAINER {
    veyMeshContainer() : D3DXMESHCONTAINER{} {}

    // At least one.
    std::vector<veyMaterial> materials;
    // The mesh as loaded, with normals: the source of every rebuild. Owned (one reference).
    ID3DXMesh* sourceMesh = nullptr;
    // Software skinning only.
    std::vector<D3DXATTRIBUTERANGE> attributeTable;
    DWORD attributeGroupCount = 0;
    DWORD influenceCount = 0;
    // D3DXBONECOMBINATION records from the conversion. Owned.
    ID3DXBuffer* boneCombinationTable = nullptr;
    // Per bone: the combined matrix of the frame of that name (borrowed).
    std::vector<D3DXMATRIX*> boneMatrixPointers;
    std::vector<D3DXMATRIXA16> boneOffsetMatrices;
    DWORD paletteEntries = 0;
    bool softwareVertexProcessing = false;
    DWORD firstSoftwareGroup = 0;
};

} // namespace VEY
