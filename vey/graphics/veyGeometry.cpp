/*
 * Answers collision questions about points, segments, spheres and polygons with stateless
 * functions. The polygon tests are built in layers: a plane test rejects cheaply and yields a
 * signed distance or offset, that value gives a point on the plane, and an angle sum decides
 * whether the point is inside. The triangle-plane functions work on raw mesh vertices instead and
 * share one plane builder and one edge test. Both families write a plane as n.p + offset = 0 with
 * a unit normal, so offsets and distances are in world units.
 */
#include "vey/graphics/veyGeometry.h"

#include <cmath>
#include <cstring>

namespace VEY {

namespace {

const size_t kMeshVertexStride = 32;

D3DXVECTOR3 MeshVertexPosition(const void* vertices, int index)
{
    // Copying the bytes out puts no alignment demand on the vertex pointer.
    float position[3];
    std::memcpy(position, static_cast<const unsigned char*>(vertices) + index * kMeshVertexStride,
                sizeof(position));
    return D3DXVECTOR3(position);
}

// The plane of three consecutive mesh vertices: n = unit (a0 - a1) x (a0 - a2), n.p + offset = 0.
struct TrianglePlane {
    D3DXVECTOR3 normal;
    float offset;
};

TrianglePlane PlaneOfMeshTriangle(const void* triangle)
{
    const D3DXVECTOR3 a0 = MeshVertexPosition(triangle, 0);
    const D3DXVECTOR3 e1 = a0 - MeshVertexPosition(triangle, 1);
    const D3DXVECTOR3 e2 = a0 - MeshVertexPosition(triangle, 2);
    TrianglePlane plane;
    // Both edges run opposite to those in TriangleNormal; the two sign changes cancel, so the same
    // vertex order gives the same normal.
    D3DXVec3Cross(&plane.normal, &e1, &e2);
    D3DXVec3Normalize(&plane.normal, &plane.normal);
    plane.offset = -D3DXVec3Dot(&plane.normal, &a0);
    return plane;
}

bool EdgesCrossPlane(const TrianglePlane& plane, const void* triangle)
{
    const D3DXVECTOR3 b[3] = {MeshVertexPosition(triangle, 0), MeshVertexPosition(triangle, 1),
                              MeshVertexPosition(triangle, 2)};
    for (int i = 0; i < 3; ++i) {
        // The offset is left out of d1 and d2 because it cancels in their difference; it comes
        // back in the numerator of t. For the plane z = 1 (offset -1) and an edge from z = 3 to z
        // = 0, t = -(-1 + 0) / 3 = 1/3, which is z = 1.
        const float d1 = D3DXVec3Dot(&plane.normal, &b[i]);
        const float d2 = D3DXVec3Dot(&plane.normal, &b[(i + 1) % 3]);
        // An edge parallel to the plane would divide by zero. If it lies in the plane, the
        // neighbouring edges still report it with t at 0 or 1, unless the whole triangle is
        // coplanar.
        if (d1 == d2)
            continue;
        // The crossing lies at second + t (first - second).
        const float t = -(plane.offset + d2) / (d1 - d2);
        if (t >= 0.0f && t <= 1.0f)
            return true;
    }
    return false;
}

} // namespace

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = b - a;
    return D3DXVec3Length(&d);
}

float DistanceSquared(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = b - a;
    return D3DXVec3LengthSq(&d);
}

void DominantAxis(D3DXVECTOR3& out, const D3DXVECTOR3& v)
{
    // Only magnitudes are compared, so the sign is lost: (-3, 1, 2) gives (1, 0, 0).
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    if (y <= x && z <= x)
        out = D3DXVECTOR3(1, 0, 0);
    else if (x <= y && z <= y)
        out = D3DXVECTOR3(0, 1, 0);
    else
        out = D3DXVECTOR3(0, 0, 1);
}

void ProjectPointOnLine(D3DXVECTOR3& out, const D3DXVECTOR3& point, const veySegment& segment)
{
    segment.ProjectPoint(out, point);
}

void ProjectPointOnPlane(D3DXVECTOR3& out, const D3DXVECTOR3& point, const D3DXPLANE& plane)
{
    const D3DXVECTOR3 n(plane.a, plane.b, plane.c);
    const float lengthSq = D3DXVec3Dot(&n, &n);
    // A plane without a normal has no direction to project along.
    if (lengthSq == 0.0f) {
        out = point;
        return;
    }
    // Dividing by the squared length lets the normal have any length. For the plane (0, 0, 2, -4),
    // which is z = 2, and a point at z = 5, the factor is (10 - 4) / 4 = 1.5 and z becomes 5 - 2 *
    // 1.5 = 2.
    out = point - n * ((D3DXVec3Dot(&n, &point) + plane.d) / lengthSq);
}

float PlaneOffset(const D3DXVECTOR3& normal, const D3DXVECTOR3& point) { return -D3DXVec3Dot(&normal, &point); }

D3DXVECTOR3& TriangleNormal(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    const D3DXVECTOR3 e1 = b - a;
    const D3DXVECTOR3 e2 = c - a;
    D3DXVec3Cross(&out, &e1, &e2);
    D3DXVec3Normalize(&out, &out);
    return out;
}

int SphereSideOfPlane(const D3DXVECTOR3& centre, const D3DXVECTOR3& normal, const D3DXVECTOR3& point,
                      float radius, float& distance)
{
    distance = D3DXVec3Dot(&normal, &centre) - D3DXVec3Dot(&normal, &point);
    // The comparison is strict, so a sphere that just touches the plane counts as in front at
    // distance == radius and as behind at distance == -radius.
    if (std::fabs(distance) < radius)
        return kSphereIntersecting;
    if (distance >= radius)
        return kSphereInFront;
    return kSphereBehind;
}

void ClosestPointOnSegment(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& point)
{
    veySegment(a, b).ClosestPoint(out, point);
}

double AngleOfTwoVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const double quotient = (double)D3DXVec3Dot(&a, &b) / ((double)D3DXVec3Length(&a) * D3DXVec3Length(&b));
    // A vector without length makes the quotient 0 / 0; without this test the NaN would pass both
    // range checks and spoil the caller's sum.
    if (std::isnan(quotient))
        return 0.0;
    // Rounding can carry (anti)parallel vectors just past +-1.
    if (quotient >= 1.0)
        return 0.0;
    if (quotient <= -1.0)
        return std::acos(-1.0);
    return std::acos(quotient);
}

bool IsPointInPolygon(const D3DXVECTOR3& point, const D3DXVECTOR3* polygon, int count)
{
    if (count < 1)
        return false;
    // The angles are unsigned, so only a point within the polygon collects a full turn. The centre
    // of a unit square sees four right angles, 360 degrees; a point one unit outside the middle of
    // a side sees about 106.
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += AngleOfTwoVectors(polygon[i] - point, polygon[(i + 1) % count] - point);
    return sum >= 0.99 * 2.0 * (double)3.14159274f;
}

bool SegmentCrossesTrianglePlane(const D3DXVECTOR3* polygon, const veySegment& segment, D3DXVECTOR3& normal,
                                 float& offset)
{
    TriangleNormal(normal, polygon[0], polygon[1], polygon[2]);
    offset = PlaneOffset(normal, polygon[0]);
    const float d1 = D3DXVec3Dot(&normal, &segment.start) + offset;
    const float d2 = D3DXVec3Dot(&normal, &segment.end) + offset;
    // An end lying in the plane makes the product 0 and does not count as a crossing.
    return d1 * d2 < 0.0f;
}

void LinePlaneIntersection(D3DXVECTOR3& out, const D3DXVECTOR3& normal, const veySegment& segment, float offset)
{
    D3DXVECTOR3 direction = segment.end - segment.start;
    D3DXVec3Normalize(&direction, &direction);
    const float denominator = D3DXVec3Dot(&normal, &direction);
    if (denominator == 0.0f) {
        out = segment.start;
        return;
    }
    // With a unit direction the factor is a distance along the line, not limited to the segment.
    // From z = 3 down to z = -1 against z = 1 it is -(3 - 1) / -1 = 2, which lands on z = 1.
    out = segment.start + direction * (-(D3DXVec3Dot(&normal, &segment.start) + offset) / denominator);
}

bool SegmentHitsPolygon(const D3DXVECTOR3* polygon, const veySegment& segment, int count)
{
    if (count < 3)
        return false;
    D3DXVECTOR3 normal;
    float offset = 0.0f;
    // Ends on opposite sides also mean that the line is not parallel to the plane, so the
    // intersection below falls between them.
    if (!SegmentCrossesTrianglePlane(polygon, segment, normal, offset))
        return false;
    D3DXVECTOR3 hit;
    LinePlaneIntersection(hit, normal, segment, offset);
    return IsPointInPolygon(hit, polygon, count);
}

bool SphereNearPolygonEdge(const D3DXVECTOR3& centre, const D3DXVECTOR3* polygon, int count, float radius)
{
    if (count < 1)
        return false;
    for (int i = 0; i < count; ++i) {
        D3DXVECTOR3 p;
        // The modulo joins the last vertex to the first, closing the outline.
        ClosestPointOnSegment(p, polygon[i], polygon[(i + 1) % count], centre);
        if (Distance(centre, p) < radius)
            return true;
    }
    return false;
}

bool SphereTouchesPolygon(const D3DXVECTOR3* polygon, const D3DXVECTOR3& centre, int count, float radius)
{
    if (count < 3)
        return false;
    D3DXVECTOR3 n;
    TriangleNormal(n, polygon[0], polygon[1], polygon[2]);
    float distance = 0.0f;
    if (SphereSideOfPlane(centre, n, polygon[0], radius, distance) != kSphereIntersecting)
        return false;
    // The distance is signed, so subtracting it reaches the plane from either side.
    const D3DXVECTOR3 foot = centre - n * distance;
    if (IsPointInPolygon(foot, polygon, count))
        return true;
    // With its foot outside the polygon, the sphere can still overlap the rim.
    return SphereNearPolygonEdge(centre, polygon, count, radius);
}

void SpherePushOut(D3DXVECTOR3& out, const D3DXVECTOR3& normal, float radius, float distance)
{
    // Expects a sphere that cuts the plane and leaves its centre one radius away on the side it
    // was on: with radius 1, distance 0.25 moves it by 0.75 and -0.25 by -0.75. A centre exactly
    // on the plane goes behind.
    if (distance > 0.0f)
        out = normal * (radius - distance);
    else
        out = normal * -(radius + distance);
}

bool TriangleEdgesCrossPlane(const void* triangleA, const void* triangleB)
{
    return EdgesCrossPlane(PlaneOfMeshTriangle(triangleA), triangleB);
}

bool PointOnTrianglePlane(const void* triangleA, const D3DXVECTOR3& point)
{
    const TrianglePlane plane = PlaneOfMeshTriangle(triangleA);
    return D3DXVec3Dot(&plane.normal, &point) + plane.offset == 0.0f;
}

bool StripEdgesCrossPlane(const void* triangleA, const void* vertices, int last)
{
    const TrianglePlane plane = PlaneOfMeshTriangle(triangleA);
    // The windows overlap, moving on by one vertex each time; a negative last tests nothing and
    // gives false.
    for (int j = 0; j <= last; ++j)
        if (EdgesCrossPlane(plane, static_cast<const unsigned char*>(vertices) + j * kMeshVertexStride))
            return true;
    return false;
}

bool PointsOnTrianglePlane(const void* triangleA, const D3DXVECTOR3* positions, int count)
{
    const TrianglePlane plane = PlaneOfMeshTriangle(triangleA);
    for (int i = 0; i < count; ++i)
        if (D3DXVec3Dot(&plane.normal, &positions[i]) + plane.offset == 0.0f)
            return true;
    return false;
}

} // namespace VEY
