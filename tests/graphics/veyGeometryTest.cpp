/*
 * Checks the geometry functions against small shapes whose answers can be worked out by hand,
 * mostly in tables of cases. The weight lies on the borders: points on an edge, spheres exactly
 * one radius away, segments ending on a plane, zero vectors and too small counts. Functions that
 * look alike treat these borders differently, so a change to one comparison should be checked
 * against the table of that function.
 */
#include "vey/graphics/veyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VEY;

namespace {

const double kPi = 3.14159265358979323846;

// The triangle plane functions take vertices of this layout, and the assertion below holds it to
// 32 bytes, eight floats without padding.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32, "the engine's mesh vertex");

// Normals and texture coordinates stay zero, so the plane tests have to work from the positions
// alone.
MeshVertex V(float x, float y, float z) { return MeshVertex{x, y, z, 0, 0, 0, 0, 0}; }

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(Geometry, DistancesAxesAndProjections)
{
    EXPECT_FLOAT_EQ(Distance({1, 2, 3}, {4, 6, 3}), 5);
    EXPECT_FLOAT_EQ(DistanceSquared({1, 2, 3}, {4, 6, 3}), 25);

    // The sign is dropped, so -5 along z gives +z. On a tie the earlier axis wins: (2, 2, 1) gives
    // x, (1, 3, -3) gives y, and the zero vector gives x.
    struct AxisCase {
        D3DXVECTOR3 v, axis;
    } axes[] = {{{3, -1, 2}, {1, 0, 0}}, {{0.5f, -4, 2}, {0, 1, 0}}, {{1, 1, -5}, {0, 0, 1}},
                {{2, 2, 1}, {1, 0, 0}},  {{1, 3, -3}, {0, 1, 0}},   {{0, 0, 0}, {1, 0, 0}}};
    for (const AxisCase& c : axes) {
        D3DXVECTOR3 out;
        DominantAxis(out, c.v);
        EXPECT_EQ(out, c.axis);
    }

    D3DXVECTOR3 out;
    ProjectPointOnLine(out, {3, 1, 0}, veySegment({1, 1, 0}, {3, 3, 0}));
    ExpectNear(out, D3DXVECTOR3(2, 2, 0));
    // The result must divide by the squared length of the normal: 2 * 6 - 2 = 10, over 4 is 2.5,
    // times the normal's 2 is 5, and 6 - 5 = 1.
    ProjectPointOnPlane(out, {4, 5, 6}, D3DXPLANE(0, 0, 2, -2));  // z = 1, normal not unit
    ExpectNear(out, D3DXVECTOR3(4, 5, 1));
    // A zero normal describes no plane; the point comes back unchanged instead of being divided by
    // zero.
    ProjectPointOnPlane(out, {4, 5, 6}, D3DXPLANE(0, 0, 0, 1));
    ExpectNear(out, D3DXVECTOR3(4, 5, 6));

    // The offset is minus the dot product of normal and point, so that normal and offset together
    // give 0 for points on the plane.
    EXPECT_FLOAT_EQ(PlaneOffset({0, 1, 0}, {7, 3, 2}), -3);
    D3DXVECTOR3 n;
    EXPECT_EQ(&TriangleNormal(n, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), &n);
    ExpectNear(n, D3DXVECTOR3(0, 0, 1));
}

// Side 1 is wholly behind, 2 crossing and 3 wholly in front. A sphere that just touches counts as
// wholly on its side: centre y 4 over the plane y = 2 gives distance 2, equal to the radius, so 3.
// With y 3 the distance is 1 and the sphere crosses.
TEST(Geometry, SphereSideOfPlane)
{
    const D3DXVECTOR3 up(0, 1, 0), onPlane(5, 2, -1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        D3DXVECTOR3 centre;
        float radius;
        int side;
        float distance;
    } cases[] = {
        {{0, 4, 0}, 2, 3, 2},     // one radius in front
        {{0, 0, 0}, 2, 1, -2},    // one radius behind
        {{0, 2, 0}, 0.1f, 2, 0},  // on the plane
        {{0, 3, 0}, 2, 2, 1},
        {{0, -5, 0}, 2, 1, -7},
        {{0, 9, 0}, 2, 3, 7},
    };
    for (const Case& c : cases) {
        float distance = 99;
        EXPECT_EQ(SphereSideOfPlane(c.centre, up, onPlane, c.radius, distance), c.side);
        EXPECT_FLOAT_EQ(distance, c.distance);
    }
    float distance = 0;
    // Comparisons with NaN are false, so the order of the tests inside the function decides the
    // answer; this fixes it as 1.
    EXPECT_EQ(SphereSideOfPlane({0, nan, 0}, up, onPlane, 1, distance), 1);
}

TEST(Geometry, AngleOfTwoVectors)
{
    struct Case {
        D3DXVECTOR3 a, b;
        double angle;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, kPi / 2},
        {{1, 0, 0}, {5, 0, 0}, 0},
        {{1, 0, 0}, {-3, 0, 0}, kPi},
        {{1, 1, 0}, {1, 0, 0}, kPi / 4},
        {{0, 0, 0}, {1, 2, 3}, 0},
        {{1, 2, 3}, {0, 0, 0}, 0},
        // Nearly antiparallel vectors whose rounded quotient falls just below -1.
        {{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}, kPi},
        {{0.7f, 0.3f, 0.9f}, {0.7f, 0.3f, 0.9f}, 0},
    };
    // The tolerance is wide because the arc cosine is steep near 1 and -1: an error of 1e-7 in the
    // cosine there becomes about 4e-4 in the angle.
    for (const Case& c : cases)
        EXPECT_NEAR(AngleOfTwoVectors(c.a, c.b), c.angle, 1e-3) << c.a.x << "," << c.b.x;
}

// The border belongs to the polygon, and a point off its plane is outside even when it lies
// straight above the face.
TEST(Geometry, IsPointInPolygon)
{
    const D3DXVECTOR3 triangle[3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    const D3DXVECTOR3 square[4] = {{0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}};
    struct Case {
        const char* name;
        D3DXVECTOR3 point;
        const D3DXVECTOR3* polygon;
        int count;
        bool inside;
    } cases[] = {
        {"centroid", {1, 1, 0}, triangle, 3, true},
        {"on an edge", {1.5f, 0, 0}, triangle, 3, true},
        {"on the long edge", {1.5f, 1.5f, 0}, triangle, 3, true},
        {"just outside", {2, 2, 0}, triangle, 3, false},
        {"far away", {50, 50, 0}, triangle, 3, false},
        {"above the face", {1, 1, 4}, triangle, 3, false},
        {"count 0", {1, 1, 0}, triangle, 0, false},
        {"in the square's far half", {1.5f, 1.5f, 5}, square, 4, true},
        {"outside the square", {2.5f, 1, 5}, square, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointInPolygon(c.point, c.polygon, c.count), c.inside) << c.name;
}

// Crossing needs the two ends strictly on opposite sides, so a segment that ends on the plane does
// not cross. Hitting also needs the crossing point inside the polygon: the slanted segment meets z
// = 0 halfway, at (1, 1, 0).
TEST(Geometry, SegmentsAgainstPolygons)
{
    const D3DXVECTOR3 triangle[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    struct Case {
        const char* name;
        veySegment segment;
        bool crosses;
        bool hits;
    } cases[] = {
        {"through the face", {{1, 1, -1}, {1, 1, 1}}, true, true},
        {"through the plane beside it", {{5, 5, -1}, {5, 5, 1}}, true, false},
        {"stops short", {{1, 1, 2}, {1, 1, 0.5f}}, false, false},
        {"ends on the plane", {{1, 1, 1}, {1, 1, 0}}, false, false},
        {"slanted through", {{0, 0, 2}, {2, 2, -2}}, true, true},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 normal;
        // Starts at 1 so that the check for 0 below proves the function wrote it, also for
        // segments that do not cross.
        float offset = 1;
        EXPECT_EQ(SegmentCrossesTrianglePlane(triangle, c.segment, normal, offset), c.crosses) << c.name;
        ExpectNear(normal, D3DXVECTOR3(0, 0, 1));
        EXPECT_EQ(offset, 0.0f);
        EXPECT_EQ(SegmentHitsPolygon(triangle, c.segment, 3), c.hits) << c.name;
    }
    EXPECT_FALSE(SegmentHitsPolygon(triangle, veySegment({1, 1, -1}, {1, 1, 1}), 2));

    D3DXVECTOR3 out;
    // The segment is taken as an endless line: from z = 3 going down by 1, the plane is reached at
    // twice its length.
    LinePlaneIntersection(out, {0, 0, 1}, veySegment({1, 1, 3}, {1, 1, 2}), -1);  // z = 1, beyond the end
    ExpectNear(out, D3DXVECTOR3(1, 1, 1));
    // A parallel line has no single meeting point, and the start of the segment is returned. A
    // caller that needs to know has to test for this itself.
    LinePlaneIntersection(out, {0, 0, 1}, veySegment({1, 1, 3}, {2, 1, 3}), -1);  // parallel
    EXPECT_EQ(out, D3DXVECTOR3(1, 1, 3));
}

// A sphere touches through the face or through an edge. The one over the face is about 1.12 from
// the nearest edge, beyond its radius of 1, so it is found by the face alone. The comparison with
// an edge is strict: exactly one radius away is no contact.
TEST(Geometry, SpheresAgainstPolygons)
{
    const D3DXVECTOR3 triangle[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    const D3DXVECTOR3 square[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    struct Case {
        const char* name;
        const D3DXVECTOR3* polygon;
        int count;
        D3DXVECTOR3 centre;
        float radius;
        bool nearEdge;
        bool touches;
    } cases[] = {
        {"over the face", triangle, 3, {1, 1, 0.5f}, 1, false, true},
        {"outside, within a radius of an edge", triangle, 3, {2, -0.5f, 0.2f}, 1, true, true},
        {"an edge exactly one radius away", triangle, 3, {2, -1, 0}, 1, false, false},
        {"too high", triangle, 3, {1, 1, 2}, 1, false, false},
        {"beyond a vertex", triangle, 3, {-2, -2, 0}, 1, false, false},
        {"over the square's far half", square, 4, {3, 3, 0.5f}, 0.6f, false, true},
        {"too few vertices", triangle, 2, {1, 1, 0.5f}, 1, false, false},
    };
    for (const Case& c : cases) {
        if (c.count >= 1) {
            EXPECT_EQ(SphereNearPolygonEdge(c.centre, c.polygon, c.count, c.radius), c.nearEdge) << c.name;
        }
        EXPECT_EQ(SphereTouchesPolygon(c.polygon, c.centre, c.count, c.radius), c.touches) << c.name;
    }
    EXPECT_FALSE(SphereNearPolygonEdge({0, 0, 0}, triangle, 0, 5));
}

// In front of the plane the push is radius minus distance along the normal, 2 - 0.5 = 1.5. At zero
// or behind it goes the other way by radius plus distance, so -0.5 gives -1.5 and 0 gives the full
// -2.
TEST(Geometry, SpherePushOutAndClosestPointOnSegment)
{
    const D3DXVECTOR3 n(0, 1, 0);
    struct Case {
        float radius, distance;
        D3DXVECTOR3 push;
    } cases[] = {{2, 0.5f, {0, 1.5f, 0}}, {2, 0, {0, -2, 0}}, {2, -0.5f, {0, -1.5f, 0}}, {1, 1, {0, 0, 0}}};
    for (const Case& c : cases) {
        D3DXVECTOR3 out;
        SpherePushOut(out, n, c.radius, c.distance);
        ExpectNear(out, c.push);
    }
    D3DXVECTOR3 out;
    // The point projects to z = 5, past the end, and is held at the end of the segment.
    ClosestPointOnSegment(out, {0, 0, 0}, {0, 0, 4}, {1, 1, 5});
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 4));
    ClosestPointOnSegment(out, {0, 0, 0}, {0, 0, 4}, {1, 1, 1});
    ExpectNear(out, D3DXVECTOR3(0, 0, 1));
}

TEST(Geometry, TrianglePlaneFamily)
{
    // Triangle A in the plane z = 1.
    const MeshVertex a[3] = {V(0, 0, 1), V(1, 0, 1), V(0, 1, 1)};
    // The triangle stands for its endless plane, so a far triangle can cross it. Unlike
    // SegmentCrossesTrianglePlane, an edge that merely ends on the plane counts as crossing.
    struct Case {
        const char* name;
        MeshVertex b[3];
        bool crosses;
    } cases[] = {
        {"straddles the plane", {V(0, 0, 0), V(0, 0, 2), V(1, 1, 2)}, true},
        {"an edge ends on the plane", {V(5, 5, 1), V(5, 5, 3), V(6, 5, 3)}, true},
        {"wholly above", {V(0, 0, 2), V(1, 0, 3), V(0, 1, 4)}, false},
        {"in a parallel plane", {V(0, 0, 3), V(1, 0, 3), V(0, 1, 3)}, false},
        {"far off but crossing the infinite plane", {V(100, 0, -1), V(100, 0, 5), V(101, 0, 5)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleEdgesCrossPlane(a, c.b), c.crosses) << c.name;

    // A strip whose windows are (0, 1, 2), (1, 2, 3), (2, 3, 4): only the last crosses.
    const MeshVertex strip[5] = {V(0, 0, 3), V(1, 0, 3), V(0, 1, 4), V(1, 1, 4), V(2, 2, -1)};
    // The last argument is the index of the last window, not a count: 2 tests three windows and
    // reaches the crossing one, 1 stops before it, and -1 tests none.
    EXPECT_TRUE(StripEdgesCrossPlane(a, strip, 2));
    EXPECT_FALSE(StripEdgesCrossPlane(a, strip, 1));
    EXPECT_FALSE(StripEdgesCrossPlane(a, strip, -1));

    EXPECT_TRUE(PointOnTrianglePlane(a, {7, -3, 1}));
    EXPECT_FALSE(PointOnTrianglePlane(a, {0, 0, 1.0001f}));
    const D3DXVECTOR3 positions[3] = {{0, 0, 0}, {0, 0, 2}, {4, 4, 1}};
    // One point on the plane is enough. The third, at z = 1, is the one that matches, so a count
    // of 2 leaves it out and the answer is false.
    EXPECT_TRUE(PointsOnTrianglePlane(a, positions, 3));
    EXPECT_FALSE(PointsOnTrianglePlane(a, positions, 2));
    EXPECT_FALSE(PointsOnTrianglePlane(a, positions, 0));
}
