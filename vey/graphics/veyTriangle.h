#pragma once
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veySegment.h"

namespace VEY {

// A triangle of three positions.
class veyTriangle {
public:
    // ClipToPlane codes.
    enum {
        kClipCut = 0,
        kClipParallel = 1,
        kClipNoCrossing = 3,
    };

    veyTriangle() = default;
    veyTriangle(const D3DXVECTOR3& va, const D3DXVECTOR3& vb, const D3DXVECTOR3& vc) : a(va), b(vb), c(vc) {}

    void Set(const D3DXVECTOR3& va, const D3DXVECTOR3& vb, const D3DXVECTOR3& vc);
    void GetCentroid(D3DXVECTOR3& out) const;
    // Unit (a - b) x (a - c).
    void GetNormal(D3DXVECTOR3& out) const;
    // The points where the plane meets the first two of the edge lines a-b, b-c, c-a that
    // are not parallel to it; false when fewer than two meet it.
    bool IntersectPlane(const D3DXPLANE& plane, D3DXVECTOR3& first, D3DXVECTOR3& second) const;
    // The nearest point on the three edges; an earlier edge wins a tie.
    void ClosestEdgePoint(D3DXVECTOR3& out, const D3DXVECTOR3& point) const;
    // The segment along which the plane cuts the triangle (code kClipCut). When no edge
    // has its ends strictly on both sides of the plane: edge a-b and kClipNoCrossing; when
    // all three edge lines are parallel to the plane: edge a-b and kClipParallel.
    veySegment ClipToPlane(const D3DXPLANE& plane, int& code) const;

    D3DXVECTOR3 a;
    D3DXVECTOR3 b;
    D3DXVECTOR3 c;
};

} // namespace VEY
