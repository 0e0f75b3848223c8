#pragma once
// A CPU copy of a mesh's triangle positions and 16-bit indices for sphere tests.
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veyBoundingSphere.h"

#include <vector>

namespace VEY {

class veyMesh;
class veyStaticMesh;

class veyCollisionMesh {
public:
    veyCollisionMesh() = default;
    ~veyCollisionMesh() { Release(); }

    // Frees the copies; the counts keep what was built, but queries see an empty mesh.
    void Release();
    // A build replaces what an earlier one made. False, and the mesh empty, when the
    // source has no buffers, they cannot be locked, or an index lies outside the vertices.
    bool FromMesh(veyMesh& mesh);
    bool FromStaticMesh(veyStaticMesh& mesh);
    // Copies positions (the first three floats of each vertex of the stride) and indices.
    bool FromArrays(const void* vertices, DWORD vertexCount, DWORD stride, const WORD* indices, DWORD indexCount);

    bool IntersectsSphere(veyBoundingSphere sphere) const;
    // The nearest point to point on the three edges of triangle t, earlier edges winning
    // ties; false (out untouched) for a triangle the mesh does not have.
    bool ClosestEdgePoint(D3DXVECTOR3& out, DWORD triangle, const D3DXVECTOR3& point) const;

    DWORD GetVertexCount() const { return vertexCount; }
    DWORD GetIndexCount() const { return indexCount; }
    const std::vector<D3DXVECTOR3>& GetPositions() const { return positions; }
    const std::vector<WORD>& GetIndices() const { return indices; }

private:
    DWORD vertexCount = 0;
    DWORD indexCount = 0;
    std::vector<D3DXVECTOR3> positions;
    std::vector<WORD> indices;
};

} // namespace VEY
