#include "vey/graphics/veySegment.h"

#include "vey/graphics/veyGeometry.h"

#include <cmath>

namespace VEY {

namespace {

// The engine's near-zero band; kept local so that geometry needs nothing of the utilities.
bool NearZero(float value) { return value > -1e-10f && value < 1e-10f; }

} // namespace

void veySegment::Set(const D3DXVECTOR3& segmentStart, const D3DXVECTOR3& segmentEnd)
{
    start = segmentStart;
    end = segmentEnd;
}

void veySegment::GetDirection(D3DXVECTOR3& out) const { out = end - start; }

void veySegment::GetMidpoint(D3DXVECTOR3& out) const { out = (start + end) * 0.5f; }

void veySegment::ClosestPoint(D3DXVECTOR3& out, const D3DXVECTOR3& point) const
{
    const D3DXVECTOR3 v = end - start;
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &v);
    const D3DXVECTOR3 toPoint = point - start;
    const float t = D3DXVec3Dot(&direction, &toPoint);
    if (t <= 0.0f)
        out = start;
    else if (D3DXVec3Length(&v) <= t)
        out = end;
    else
        out = start + direction * t;
}

float veySegment::DistanceToPoint(const D3DXVECTOR3& point) const
{
    const D3DXVECTOR3 v = end - start;
    const D3DXVECTOR3 toPoint = point - start;
    const float k = D3DXVec3Dot(&toPoint, &v);
    if (k <= 0.0f)
        return D3DXVec3Length(&toPoint);
    const float lengthSq = D3DXVec3Dot(&v, &v);
    if (lengthSq <= k)
        return Distance(point, end);
    return Distance(start + v * (k / lengthSq), point);
}

void veySegment::ProjectPoint(D3DXVECTOR3& out, const D3DXVECTOR3& point) const
{
    const D3DXVECTOR3 v = end - start;
    const float lengthSq = D3DXVec3Dot(&v, &v);
    if (lengthSq == 0.0f) {
        out = start;
        return;
    }
    const D3DXVECTOR3 toPoint = point - start;
    out = start + v * (D3DXVec3Dot(&toPoint, &v) / lengthSq);
}

bool veySegment::ContainsCollinearPoint(const D3DXVECTOR3& point) const
{
    D3DXVECTOR3 middle;
    GetMidpoint(middle);
    return DistanceSquared(middle, point) <= DistanceSquared(middle, start);
}

int veySegment::ClassifyPlane(const D3DXPLANE& plane) const
{
    const float d1 = D3DXPlaneDotCoord(&plane, &start);
    const float d2 = D3DXPlaneDotCoord(&plane, &end);
    if (NearZero(d1) && NearZero(d2))
        return kInPlane;
    if (d1 > 0.0f && d2 > 0.0f)
        return kInFront;
    if (d1 < 0.0f && d2 < 0.0f)
        return kBehind;
    return kSpanning;
}

void veySegment::IntersectPlane(D3DXVECTOR3& out, const D3DXPLANE& plane) const
{
    const D3DXVECTOR3 normal(plane.a, plane.b, plane.c);
    LinePlaneIntersection(out, normal, *this, plane.d);
}

bool veySegment::LineIntersection2D(const veySegment& other, float& x, float& y) const
{
    const float dx1 = end.x - start.x;
    const float dx2 = other.end.x - other.start.x;
    // Different stand-ins, so that two vertical lines still get an answer.
    const float m1 = dx1 == 0.0f ? 90000.0f : (end.y - start.y) / dx1;
    const float m2 = dx2 == 0.0f ? 1e10f : (other.end.y - other.start.y) / dx2;
    if (m2 == m1)
        return false;
    const float b1 = start.y - m1 * start.x;
    const float b2 = other.start.y - m2 * other.start.x;
    x = (b1 - b2) / (m2 - m1);
    y = (b1 * m2 - b2 * m1) / (m2 - m1);
    return true;
}

bool veySegment::Intersects2D(const veySegment& other) const
{
    float x = 0.0f, y = 0.0f;
    if (!LineIntersection2D(other, x, y))
        return false;
    // The crossing is found in xy only; at the midpoint's height the test is the xy one.
    D3DXVECTOR3 middle;
    GetMidpoint(middle);
    return ContainsCollinearPoint(D3DXVECTOR3(x, y, middle.z));
}

void veySegment::ClosestPointOnOther(D3DXVECTOR3& out, const veySegment& other) const
{
    // Seen along this line, the line is the single point p0 and the other segment runs
    // from its start to q; the nearest point of that 2D segment to p0 has the same
    // parameter as the nearest point of the other segment to the line.
    D3DXVECTOR3 p0, p1;
    ProjectPoint(p0, other.start);
    ProjectPoint(p1, other.end);
    const float r1 = Distance(p1, other.end);
    const float r0 = Distance(p0, other.start);
    D3DXVECTOR3 direction = end - start;
    D3DXVec3Normalize(&direction, &direction);
    D3DXPLANE plane;
    D3DXPlaneFromPointNormal(&plane, &p0, &direction);
    D3DXVECTOR3 q;
    ProjectPointOnPlane(q, other.end, plane);
    const float l2 = DistanceSquared(q, other.start);
    const float numerator = r0 * r0 - r1 * r1 + l2;
    if (l2 == 0.0f) {
        // The other segment runs along this line: every point is as near.
        out = numerator < 0.0f ? other.start : other.end;
        return;
    }
    const float t = numerator / (2.0f * l2);
    if (t > 0.0f && t < 1.0f)
        out = other.start + (other.end - other.start) * t;
    else if (t <= 0.0f)
        out = other.start;
    else
        out = other.end;
}

} // namespace VEY
