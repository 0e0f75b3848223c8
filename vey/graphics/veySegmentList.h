#pragma once
#include "platform/d3dx/d3dx9math.h"
#include "vey/core/veyList.h"
#include "vey/graphics/veySegment.h"

#include <cstdint>

namespace VEY {

// A list of segments: the outline of a mesh cut by a plane, and the near test between two
// outlines.
class veySegmentList : public veyList<veySegment> {
public:
    // Appends the cut of each indexed triangle by the plane z = d (the plane (0, 0, -1, d)).
    // Vertices are 32-byte mesh vertices with the position first; a triangle with an index
    // at or beyond vertexCount is skipped. A trailing partial triangle is not read.
    void SliceMesh(const void* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                   float d);
    // Clears out, then appends every segment with both ends transformed as points.
    void Transform(veySegmentList& out, const D3DXMATRIX& matrix) const;
    // True when a segment of this list comes strictly nearer than tolerance to one of other.
    bool IsNear(const veySegmentList& other, float tolerance) const;
};

} // namespace VEY
