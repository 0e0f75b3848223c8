/*
 * Scales a part's face range to index positions, three per face, to find its smallest index and to
 * draw it.
 */
#include "vey/graphics/veyMeshPart.h"

#include "vey/core/veyBuilders.h"

namespace VEY {

void veyMeshPart::ComputeMinIndex(const WORD* indices)
{
    // faceStart 2 and faceCount 4 give the bounds 6 and 18.
    minIndex = FindMinIndex(indices, 3 * faceStart, 3 * (faceStart + faceCount));
}

DWORD veyMeshPart::Draw(IDirect3DDevice9* device) const
{
    if (!device)
        return 0;
    HRESULT result = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (INT)vertexStart, minIndex, vertexCount,
                                                  3 * faceStart, faceCount);
    return SUCCEEDED(result) ? vertexCount : 0;
}

} // namespace VEY
