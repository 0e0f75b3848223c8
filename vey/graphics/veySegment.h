#pragma once
#include "platform/d3dx/d3dx9math.h"

namespace VEY {

// A line segment from start to end.
class veySegment {
public:
    // ClassifyPlane results.
    enum {
        kBehind = 1,
        kSpanning = 2,
        kInFront = 3,
        kInPlane = 8,
    };

    veySegment() = default;
    veySegment(const D3DXVECTOR3& segmentStart, const D3DXVECTOR3& segmentEnd) : start(segmentStart), end(segmentEnd) {}

    void Set(const D3DXVECTOR3& segmentStart, const D3DXVECTOR3& segmentEnd);
    void GetDirection(D3DXVECTOR3& out) const;
    void GetMidpoint(D3DXVECTOR3& out) const;
    // The point of the segment nearest to point.
    void ClosestPoint(D3DXVECTOR3& out, const D3DXVECTOR3& point) const;
    float DistanceToPoint(const D3DXVECTOR3& point) const;
    // The foot of point on the segment's infinite line; start for a segment of no length.
    void ProjectPoint(D3DXVECTOR3& out, const D3DXVECTOR3& point) const;
    // For a point on the segment's line: true when it lies between the ends, inclusive.
    bool ContainsCollinearPoint(const D3DXVECTOR3& point) const;
    // kBehind, kInFront, kInPlane (both ends within 1e-10 of the plane) or kSpanning.
    int ClassifyPlane(const D3DXPLANE& plane) const;
    // Where the segment's infinite line meets the plane; start when they are parallel.
    void IntersectPlane(D3DXVECTOR3& out, const D3DXPLANE& plane) const;
    // Where the two lines cross in the xy-plane. A vertical line of this segment takes the
    // slope 90000, one of the other segment 1e10. False, and x and y untouched, for lines of
    // equal slope.
    bool LineIntersection2D(const veySegment& other, float& x, float& y) const;
    // True when the xy crossing of the two lines lies on this segment.
    bool Intersects2D(const veySegment& other) const;
    // The point of other nearest to this segment's infinite line.
    void ClosestPointOnOther(D3DXVECTOR3& out, const veySegment& other) const;

    D3DXVECTOR3 start;
    D3DXVECTOR3 end;
};

} // namespace VEY
