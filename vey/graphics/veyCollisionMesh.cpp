/*
 * Builds a system-memory triangle list from raw arrays, a D3DX mesh or a static mesh, and answers
 * sphere and nearest-edge queries on it. Both mesh builders lock the index buffer, then the vertex
 * buffer, and hand the pointers to FromArrays, which checks and copies, so nothing refers to the
 * source after the unlock. Because FromArrays refuses an index outside the vertices, the queries
 * look up positions without checking again.
 */
#include "vey/graphics/veyCollisionMesh.h"

#include "vey/graphics/veyGeometry.h"
#include "vey/graphics/veyMesh.h"
#include "vey/graphics/veyVertexFormats.h"

#if __has_include("vey/graphics/veyStaticMesh.h")
#include "vey/graphics/veyStaticMesh.h"
#define VEY_COLLISION_HAS_STATIC_MESH 1
#endif

#include <cstring>

namespace VEY {

void veyCollisionMesh::Release()
{
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<D3DXVECTOR3>().swap(positions);
    std::vector<WORD>().swap(indices);
}

bool veyCollisionMesh::FromArrays(const void* vertices, DWORD count, DWORD stride, const WORD* given, DWORD givenCount)
{
    Release();
    vertexCount = 0;
    indexCount = 0;
    // Null pointers pass only with a count of zero. A stride under 12 bytes would make the last
    // copy read past the end of the data.
    if ((count && (!vertices || stride < sizeof(float) * 3)) || (givenCount && !given))
        return false;
    // Checked before anything is copied, so a refusal leaves the mesh empty. With 4 vertices,
    // index 3 passes and 4 fails.
    for (DWORD i = 0; i < givenCount; ++i)
        if (given[i] >= count)
            return false;
    positions.resize(count);
    const BYTE* bytes = static_cast<const BYTE*>(vertices);
    for (DWORD i = 0; i < count; ++i)
        std::memcpy(&positions[i].x, bytes + (size_t)i * stride, sizeof(float) * 3);
    indices.assign(given, given + givenCount);
    vertexCount = count;
    indexCount = givenCount;
    return true;
}

bool veyCollisionMesh::FromMesh(veyMesh& mesh)
{
    ID3DXMesh* source = mesh.GetD3DXMesh();
    // Indices are kept as WORD, so a mesh with 32-bit indices is refused rather than misread.
    if (!source || (source->GetOptions() & D3DXMESH_32BIT)) {
        Release();
        vertexCount = indexCount = 0;
        return false;
    }
    const DWORD faces = source->GetNumFaces();
    const DWORD vertices = source->GetNumVertices();
    const WORD* indexData = static_cast<const WORD*>(mesh.LockIndexBuffer(D3DLOCK_READONLY));
    const void* vertexData = indexData ? mesh.LockVertexBuffer(0) : nullptr;
    bool ok = indexData && vertexData &&
              FromArrays(vertexData, vertices, source->GetNumBytesPerVertex(), indexData, faces * 3);
    if (vertexData)
        mesh.UnlockVertexBuffer();
    if (indexData)
        mesh.UnlockIndexBuffer();
    // A failed lock never reaches FromArrays, so without this an earlier build would survive.
    if (!ok) {
        Release();
        vertexCount = indexCount = 0;
    }
    return ok;
}

bool veyCollisionMesh::FromStaticMesh(veyStaticMesh& mesh)
{
#ifdef VEY_COLLISION_HAS_STATIC_MESH
    const WORD* indexData = static_cast<const WORD*>(mesh.LockIndexBuffer(0));
    const void* vertexData = indexData ? mesh.LockVertexBuffer(0) : nullptr;
    bool ok = indexData && vertexData &&
              FromArrays(vertexData, mesh.GetVertexCount(), sizeof(veyMeshVertex), indexData, mesh.GetIndexCount());
    if (vertexData)
        mesh.UnlockVertexBuffer();
    if (indexData)
        mesh.UnlockIndexBuffer();
    if (!ok) {
        Release();
        vertexCount = indexCount = 0;
    }
    return ok;
#else
    (void)mesh;
    Release();
    vertexCount = indexCount = 0;
    return false;
#endif
}

// Stops at the first triangle hit. One or two indices left over at the end form no triangle: with
// 7 indices, only 0-2 and 3-5 are tested.
bool veyCollisionMesh::IntersectsSphere(veyBoundingSphere sphere) const
{
    // The arrays, not the counts, bound the walk: after Release they are empty.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        if (sphere.IntersectsTriangle(positions[indices[i]], positions[indices[i + 1]], positions[indices[i + 2]]))
            return true;
    return false;
}

bool veyCollisionMesh::ClosestEdgePoint(D3DXVECTOR3& out, DWORD triangle, const D3DXVECTOR3& point) const
{
    const size_t first = (size_t)triangle * 3;
    // Triangle 2 starts at index 6, so it needs at least 9 indices.
    if (first + 2 >= indices.size())
        return false;
    const D3DXVECTOR3& p0 = positions[indices[first]];
    const D3DXVECTOR3& p1 = positions[indices[first + 1]];
    const D3DXVECTOR3& p2 = positions[indices[first + 2]];
    D3DXVECTOR3 candidates[3];
    ClosestPointOnSegment(candidates[0], p0, p1, point);
    ClosestPointOnSegment(candidates[1], p1, p2, point);
    ClosestPointOnSegment(candidates[2], p2, p0, point);
    D3DXVECTOR3 best = candidates[0];
    D3DXVECTOR3 d = best - point;
    float bestDistance = D3DXVec3LengthSq(&d);
    for (int k = 1; k < 3; ++k) {
        d = candidates[k] - point;
        const float distance = D3DXVec3LengthSq(&d);
        if (distance < bestDistance) {
            best = candidates[k];
            bestDistance = distance;
        }
    }
    // Written last, so out may be the same object as point.
    out = best;
    return true;
}

} // namespace VEY
