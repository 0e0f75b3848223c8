#pragma once
// Free geometry: distances, projections, plane tests and polygon tests. A polygon is an
// array of count positions; the functions that need its plane take its first three.
// The triangle-plane family reads triangles as three consecutive 32-byte mesh vertices
// (position in the first three floats).
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veySegment.h"

namespace VEY {

// SphereSideOfPlane results.
enum {
    kSphereBehind = 1,
    kSphereIntersecting = 2,
    kSphereInFront = 3,
};

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
float DistanceSquared(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// The unit axis along v's largest component; earlier axes win ties.
void DominantAxis(D3DXVECTOR3& out, const D3DXVECTOR3& v);
void ProjectPointOnLine(D3DXVECTOR3& out, const D3DXVECTOR3& point, const veySegment& segment);
void ProjectPointOnPlane(D3DXVECTOR3& out, const D3DXVECTOR3& point, const D3DXPLANE& plane);

// The offset d of the plane n.p + d = 0 through point.
float PlaneOffset(const D3DXVECTOR3& normal, const D3DXVECTOR3& point);
// Unit (b - a) x (c - a).
D3DXVECTOR3& TriangleNormal(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c);
// The sphere against the plane through point with the unit normal; the signed distance of
// the centre is always written.
int SphereSideOfPlane(const D3DXVECTOR3& centre, const D3DXVECTOR3& normal, const D3DXVECTOR3& point,
                      float radius, float& distance);
void ClosestPointOnSegment(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& point);
// The angle between a and b in radians, 0 when either has no length.
double AngleOfTwoVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// True when the angles subtended by the polygon's edges at point come to a full turn
// (within 1%): the point lies inside or on the edge of a convex polygon in whose plane it is.
bool IsPointInPolygon(const D3DXVECTOR3& point, const D3DXVECTOR3* polygon, int count);
// True when the ends lie strictly on opposite sides of the plane of the polygon's first
// three vertices; that plane's normal and offset are written.
bool SegmentCrossesTrianglePlane(const D3DXVECTOR3* polygon, const veySegment& segment, D3DXVECTOR3& normal,
                                 float& offset);
// Where the segment's line meets the plane n.p + offset = 0; the start when parallel.
void LinePlaneIntersection(D3DXVECTOR3& out, const D3DXVECTOR3& normal, const veySegment& segment, float offset);
bool SegmentHitsPolygon(const D3DXVECTOR3* polygon, const veySegment& segment, int count);
// True when some edge comes strictly nearer to the centre than radius.
bool SphereNearPolygonEdge(const D3DXVECTOR3& centre, const D3DXVECTOR3* polygon, int count, float radius);
bool SphereTouchesPolygon(const D3DXVECTOR3* polygon, const D3DXVECTOR3& centre, int count, float radius);
// How far to move a sphere along the plane normal so that it no longer cuts the plane.
void SpherePushOut(D3DXVECTOR3& out, const D3DXVECTOR3& normal, float radius, float distance);

// True when an edge of triangle b meets the plane of triangle a, ends included.
bool TriangleEdgesCrossPlane(const void* triangleA, const void* triangleB);
// True when the point lies exactly on the plane of triangle a.
bool PointOnTrianglePlane(const void* triangleA, const D3DXVECTOR3& point);
// TriangleEdgesCrossPlane against each window of three consecutive vertices, windows 0 to
// last inclusive (the array holds last + 3 vertices).
bool StripEdgesCrossPlane(const void* triangleA, const void* vertices, int last);
// True when one of count positions (12 bytes apart) lies exactly on the plane of triangle a.
bool PointsOnTrianglePlane(const void* triangleA, const D3DXVECTOR3* positions, int count);

} // namespace VEY
