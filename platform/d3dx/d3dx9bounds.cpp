// Bounding volumes of vertex arrays and the ray probe.
#include "platform/d3dx/d3dx9math.h"

#include <cmath>
#include <cstdio>

namespace {

// The same value as D3DERR_INVALIDCALL: 2156 is 0x86C, which gives 0x8876086C.
const HRESULT kInvalidCall = MAKE_HRESULT(1, 0x876, 2156);

const D3DXVECTOR3& PositionAt(const D3DXVECTOR3* first, DWORD stride, DWORD i)
{
    // The stride is in bytes, so the address is computed over bytes and positions may sit inside
    // larger vertices; i is widened first so that a 64-bit build does not wrap the offset at 32
    // bits.
    return *reinterpret_cast<const D3DXVECTOR3*>(reinterpret_cast<const BYTE*>(first) + (size_t)i * stride);
}

} // namespace

HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                               D3DXVECTOR3* min, D3DXVECTOR3* max)
{
    if (!firstPosition || !min || !max || numVertices == 0) {
        std::fprintf(stderr, "D3DXComputeBoundingBox: no vertices or no output\n");
        return kInvalidCall;
    }
    // Starting from the first vertex, not from zero, keeps the origin out of a box that does not
    // contain it.
    D3DXVECTOR3 low = PositionAt(firstPosition, stride, 0);
    D3DXVECTOR3 high = low;
    for (DWORD i = 1; i < numVertices; ++i) {
        const D3DXVECTOR3& p = PositionAt(firstPosition, stride, i);
        D3DXVec3Minimize(&low, &low, &p);
        D3DXVec3Maximize(&high, &high, &p);
    }
    *min = low;
    *max = high;
    return S_OK;
}

// The centre is the mean of the vertices and the radius reaches the farthest one, so this need not
// be the smallest sphere: x values 0, 0 and 3 give centre 1 and radius 2, not 1.5 and 1.5.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* center, FLOAT* radius)
{
    if (!firstPosition || !center || !radius || numVertices == 0) {
        std::fprintf(stderr, "D3DXComputeBoundingSphere: no vertices or no output\n");
        return kInvalidCall;
    }
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3& p = PositionAt(firstPosition, stride, i);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    const D3DXVECTOR3 mean((FLOAT)(sx / numVertices), (FLOAT)(sy / numVertices), (FLOAT)(sz / numVertices));
    FLOAT largestSq = 0.0f;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3 d = PositionAt(firstPosition, stride, i) - mean;
        const FLOAT lengthSq = D3DXVec3LengthSq(&d);
        if (lengthSq > largestSq)
            largestSq = lengthSq;
    }
    *center = mean;
    *radius = std::sqrt(largestSq);
    return S_OK;
}

// Narrows the ray's parameter interval slab by slab; a hit needs a common stretch left over all
// three axes. The pointers must not be null, and the direction need not have unit length.
BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* rayPosition,
                       const D3DXVECTOR3* rayDirection)
{
    const FLOAT* low = *min;
    const FLOAT* high = *max;
    const FLOAT* origin = *rayPosition;
    const FLOAT* direction = *rayDirection;
    // Starting at 0 leaves out boxes behind the origin; an origin inside the box counts as a hit.
    FLOAT tNear = 0.0f;
    FLOAT tFar = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        if (direction[axis] == 0.0f) {
            // Parallel to this slab: inside it everywhere or nowhere.
            if (origin[axis] < low[axis] || origin[axis] > high[axis])
                return FALSE;
            continue;
        }
        FLOAT t1 = (low[axis] - origin[axis]) / direction[axis];
        FLOAT t2 = (high[axis] - origin[axis]) / direction[axis];
        // A negative direction meets the high face first.
        if (t1 > t2) {
            const FLOAT swap = t1;
            t1 = t2;
            t2 = swap;
        }
        if (t1 > tNear)
            tNear = t1;
        if (t2 < tFar)
            tFar = t2;
        if (tNear > tFar)
            return FALSE;
    }
    return TRUE;
}
