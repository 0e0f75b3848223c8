/*
 * Tests a sphere against points, spheres, planes, segments and triangles by comparing a distance
 * with the radius. A touch counts as a hit except for the plane and for the inside and edges of a
 * triangle. The triangle test runs from cheap to costly: the vertices, then the plane, then the
 * exact squared distance from the helper.
 */
#include "vey/graphics/veyBoundingSphere.h"

#include "vey/graphics/veyGeometry.h"

#include <algorithm>
#include <cmath>

namespace VEY {

namespace {

// The squared distance from p to the triangle a, b, c (face, edges or vertices), by the
// parameters s, t of the closest point a + s (b - a) + t (c - a) in the seven regions
// around the triangle.
float SquaredDistanceToTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                const D3DXVECTOR3& c)
{
    const D3DXVECTOR3 e0 = b - a;
    const D3DXVECTOR3 e1 = c - a;
    const D3DXVECTOR3 diff = a - p;
    const float q00 = D3DXVec3Dot(&e0, &e0);
    const float q01 = D3DXVec3Dot(&e0, &e1);
    const float q11 = D3DXVec3Dot(&e1, &e1);
    const float p0 = D3DXVec3Dot(&e0, &diff);
    const float p1 = D3DXVec3Dot(&e1, &diff);
    const float f = D3DXVec3Dot(&diff, &diff);
    // The squared length of the cross product of both edges, zero when the corners lie on one
    // line; the division by it further down would then fail.
    const float det = std::fabs(q00 * q11 - q01 * q01);

    if (det == 0.0f) {
        // No face: the nearest point lies on one of the edges.
        D3DXVECTOR3 onEdge;
        ClosestPointOnSegment(onEdge, a, b, p);
        float best = DistanceSquared(onEdge, p);
        ClosestPointOnSegment(onEdge, b, c, p);
        best = std::min(best, DistanceSquared(onEdge, p));
        ClosestPointOnSegment(onEdge, c, a, p);
        return std::min(best, DistanceSquared(onEdge, p));
    }

    // Both are still multiplied by det. Their signs and the comparison of s + t with det already
    // pick the region, so only a point above the face pays for the division.
    float s = q01 * p1 - q11 * p0;
    float t = q01 * p0 - q00 * p1;
    // Clamping onto the edge t = 0 or s = 0.
    auto alongE0 = [&]() { t = 0.0f; s = p0 >= 0.0f ? 0.0f : (-p0 >= q00 ? 1.0f : -p0 / q00); };
    auto alongE1 = [&]() { s = 0.0f; t = p1 >= 0.0f ? 0.0f : (-p1 >= q11 ? 1.0f : -p1 / q11); };

    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f) {
                // Beyond corner a: a negative p0 means that moving along e0 gets closer to p.
                // Otherwise e1 is tried, and its clamp stays at a when that does not help either.
                if (p0 < 0.0f)
                    alongE0();
                else
                    alongE1();
            } else {
                alongE1();
            }
        } else if (t < 0.0f) {
            alongE0();
        } else {
            s /= det;
            t /= det;
        }
    } else if (s < 0.0f) {
        const float tmp0 = q01 + p0;
        const float tmp1 = q11 + p1;
        // Beyond corner c: the closest point lies on the edge from b to c when tmp1 is larger,
        // otherwise on the edge from a to c.
        if (tmp1 > tmp0) {
            const float numerator = tmp1 - tmp0;
            const float denominator = q00 - 2.0f * q01 + q11;
            s = numerator >= denominator ? 1.0f : numerator / denominator;
            t = 1.0f - s;
        } else {
            s = 0.0f;
            t = tmp1 <= 0.0f ? 1.0f : (p1 >= 0.0f ? 0.0f : -p1 / q11);
        }
    } else if (t < 0.0f) {
        const float tmp0 = q01 + p1;
        const float tmp1 = q00 + p0;
        // The same choice beyond corner b, with s and t in exchanged roles.
        if (tmp1 > tmp0) {
            const float numerator = tmp1 - tmp0;
            const float denominator = q00 - 2.0f * q01 + q11;
            t = numerator >= denominator ? 1.0f : numerator / denominator;
            s = 1.0f - t;
        } else {
            t = 0.0f;
            s = tmp1 <= 0.0f ? 1.0f : (p0 >= 0.0f ? 0.0f : -p0 / q00);
        }
    } else {
        // Beyond the edge from b to c, where s + t = 1. The numerator over that edge's squared
        // length is the way from c towards b, held within 0..1.
        const float numerator = q11 + p1 - q01 - p0;
        if (numerator <= 0.0f) {
            s = 0.0f;
        } else {
            const float denominator = q00 - 2.0f * q01 + q11;
            s = numerator >= denominator ? 1.0f : numerator / denominator;
        }
        t = 1.0f - s;
    }
    // The squared distance written out in s and t. For corners (0,0,0), (1,0,0), (0,1,0) and p =
    // (0.25, 0.25, 2), s = t = 0.25 and f = 4.125; the two products give -0.125, leaving 4.
    return s * (q00 * s + q01 * t + 2.0f * p0) + t * (q01 * s + q11 * t + 2.0f * p1) + f;
}

} // namespace

void veyBoundingSphere::Set(float x, float y, float z, float sphereRadius)
{
    center = D3DXVECTOR3(x, y, z);
    radius = sphereRadius;
}

bool veyBoundingSphere::Contains(const D3DXVECTOR3& point) const { return Distance(center, point) <= radius; }

bool veyBoundingSphere::Intersects(const veyBoundingSphere& other) const
{
    return Distance(center, other.center) <= radius + other.radius;
}

bool veyBoundingSphere::IntersectsPlane(const D3DXPLANE& plane) const
{
    return std::fabs(D3DXPlaneDotCoord(&plane, &center)) < radius;
}

bool veyBoundingSphere::IntersectsSegment(const veySegment& segment) const
{
    D3DXVECTOR3 nearest;
    segment.ClosestPoint(nearest, center);
    return Distance(center, nearest) <= radius;
}

bool veyBoundingSphere::IntersectsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) const
{
    const float radiusSq = radius * radius;
    if (DistanceSquared(center, a) <= radiusSq || DistanceSquared(center, b) <= radiusSq ||
        DistanceSquared(center, c) <= radiusSq)
        return true;
    D3DXPLANE plane;
    // D3DX returns this plane with a unit normal, as IntersectsPlane requires.
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    // The triangle lies in its plane, so a sphere that does not cut the plane cannot cut the
    // triangle.
    if (!IntersectsPlane(plane))
        return false;
    // Rounding can push a distance near zero slightly below it, hence the absolute value.
    return std::fabs(SquaredDistanceToTriangle(center, a, b, c)) < radiusSq;
}

} // namespace VEY
