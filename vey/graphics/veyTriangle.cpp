/*
 * Computes a triangle's centroid, normal, nearest outline point and cuts with a plane. The edges
 * are taken in the order ab, bc, ca throughout, which decides the order of the points returned.
 */
#include "vey/graphics/veyTriangle.h"

#include "vey/graphics/veyGeometry.h"

namespace VEY {

void veyTriangle::Set(const D3DXVECTOR3& va, const D3DXVECTOR3& vb, const D3DXVECTOR3& vc)
{
    a = va;
    b = vb;
    c = vc;
}

void veyTriangle::GetCentroid(D3DXVECTOR3& out) const { out = (a + b + c) / 3.0f; }

void veyTriangle::GetNormal(D3DXVECTOR3& out) const
{
    // The vertex order sets the side: a (0,0,0), b (1,0,0), c (0,1,0) gives (0,0,1), and swapping
    // b and c flips it.
    const D3DXVECTOR3 e1 = a - b;
    const D3DXVECTOR3 e2 = a - c;
    D3DXVec3Cross(&out, &e1, &e2);
    D3DXVec3Normalize(&out, &out);
}

bool veyTriangle::IntersectPlane(const D3DXPLANE& plane, D3DXVECTOR3& first, D3DXVECTOR3& second) const
{
    const D3DXVECTOR3* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    int found = 0;
    for (const auto& edge : edges) {
        D3DXVECTOR3 point;
        if (!D3DXPlaneIntersectLine(&point, &plane, edge[0], edge[1]))
            continue;
        if (found == 0) {
            first = point;
            found = 1;
        } else {
            second = point;
            return true;
        }
    }
    return false;
}

void veyTriangle::ClosestEdgePoint(D3DXVECTOR3& out, const D3DXVECTOR3& point) const
{
    const veySegment edges[3] = {veySegment(a, b), veySegment(b, c), veySegment(c, a)};
    // The first edge seeds the result, and the strict comparison below keeps the earlier edge on a
    // tie. The answer lies on the outline even for a point over the interior.
    edges[0].ClosestPoint(out, point);
    float best = DistanceSquared(out, point);
    for (int i = 1; i < 3; ++i) {
        D3DXVECTOR3 candidate;
        edges[i].ClosestPoint(candidate, point);
        const float d = DistanceSquared(candidate, point);
        if (d < best) {
            best = d;
            out = candidate;
        }
    }
}

veySegment veyTriangle::ClipToPlane(const D3DXPLANE& plane, int& code) const
{
    const D3DXVECTOR3* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    bool crosses = false;
    for (const auto& edge : ends) {
        const float d1 = D3DXPlaneDotCoord(&plane, edge[0]);
        const float d2 = D3DXPlaneDotCoord(&plane, edge[1]);
        // Both signs must be strict: a plane that only touches a vertex, with distances such as 0,
        // 2 and 3, is no crossing.
        if ((d1 < 0.0f && d2 > 0.0f) || (d1 > 0.0f && d2 < 0.0f))
            crosses = true;
    }
    if (!crosses) {
        // The segment returned here only fills the result, so callers must check code first.
        code = kClipNoCrossing;
        return veySegment(a, b);
    }

    // The crossings that lie on their own edges, in edge order.
    D3DXVECTOR3 points[3];
    // With plane distances a = 1, b = 0, c = -1, edges ab and bc both give b and ca gives its
    // midpoint; the final loop skips the second b and returns b to the midpoint.
    int onEdge = 0;
    int lines = 0;
    for (const auto& edge : ends) {
        D3DXVECTOR3 point;
        if (!D3DXPlaneIntersectLine(&point, &plane, edge[0], edge[1]))
            continue;
        ++lines;
        // D3DXPlaneIntersectLine works on the endless line through both ends, so hits beyond the
        // edge have to be dropped.
        if (veySegment(*edge[0], *edge[1]).ContainsCollinearPoint(point))
            points[onEdge++] = point;
    }
    if (lines == 0) {
        code = kClipParallel;
        return veySegment(a, b);
    }
    code = kClipCut;
    if (onEdge == 0)
        return veySegment(a, b);
    // A vertex on the plane is found by both of its edges; the cut runs from the first
    // crossing to the first one that differs from it.
    for (int i = 1; i < onEdge; ++i)
        if (points[i] != points[0])
            return veySegment(points[0], points[i]);
    // All crossings coincide, so the cut has zero length.
    return veySegment(points[0], points[0]);
}

} // namespace VEY
