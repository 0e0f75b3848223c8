#pragma once
// One range of a mesh's triangles drawn with one material. The six fields, in this
// order, are also the part record of the static-mesh file.
#include "platform/d3d9/d3d9.h"

namespace VEY {

struct veyMeshPart {
    veyMeshPart() = default;

    // The smallest index of the part's triangles in indices; 0xFFFFFFFF for an empty part.
    void ComputeMinIndex(const WORD* indices);
    // The vertex count when the draw succeeds, else 0. The caller has set the stream
    // source, the vertex format and the indices.
    DWORD Draw(IDirect3DDevice9* device) const;

    // 0xFFFFFFFF: drawn with a default veyMaterial.
    DWORD material = 0xFFFFFFFF;
    DWORD faceCount = 0;
    DWORD faceStart = 0;
    DWORD vertexCount = 0;
    // The device adds it to every index of the part.
    DWORD vertexStart = 0;
    DWORD minIndex = 0;
};

} // namespace VEY
