/*
 * Checks the sphere against points, other spheres, planes, segments and triangles, using tables of
 * hand-worked cases. The cases gather around exact contact, since touching counts for points,
 * spheres and segments but not for planes. Sphere builds each one through Set, and the triangle
 * tests cover flat and collapsed triangles as well as proper ones.
 */
#include "vey/graphics/veyBoundingSphere.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEY;

namespace {

veyBoundingSphere Sphere(float x, float y, float z, float r)
{
    veyBoundingSphere s;
    s.Set(x, y, z, r);
    return s;
}

} // namespace

TEST(veyBoundingSphere, SetContainsAndIntersectsAreInclusive)
{
    veyBoundingSphere zero;
    EXPECT_EQ(zero.center, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(zero.radius, 0.0f);

    const veyBoundingSphere s = Sphere(1, 2, 3, 2);
    // The point (2.5, 3.5, 3) is within 2 on each axis, but its squared distance 2.25 + 2.25 = 4.5
    // exceeds 4.
    struct PointCase {
        D3DXVECTOR3 p;
        bool inside;
    } points[] = {{{1, 2, 3}, true}, {{3, 2, 3}, true}, {{1, 2, 1}, true}, {{3.001f, 2, 3}, false},
                  {{2.5f, 3.5f, 3}, false}};
    for (const PointCase& c : points)
        EXPECT_EQ(s.Contains(c.p), c.inside);

    // Spheres meet while the centre distance is at most the sum of the radii: 5 against 2 + 3
    // meets, against 2 + 2.9 does not.
    struct SphereCase {
        veyBoundingSphere other;
        bool meets;
    } spheres[] = {{Sphere(5, 2, 3, 2), true}, {Sphere(5.01f, 2, 3, 2), false}, {Sphere(1, 2, 3, 0.1f), true},
                   {Sphere(1, 2, 8, 3), true}, {Sphere(1, 2, 8, 2.9f), false}};
    for (const SphereCase& c : spheres) {
        EXPECT_EQ(s.Intersects(c.other), c.meets);
        EXPECT_EQ(c.other.Intersects(s), c.meets);
    }
}

TEST(veyBoundingSphere, IntersectsPlaneIsStrict)
{
    const veyBoundingSphere s = Sphere(0, 3, 0, 2);
    // The distance is the plane equation at the centre: for {0, -1, 0, 4} it is -3 + 4 = 1, below
    // the radius 2.
    struct Case {
        D3DXPLANE plane;
        bool cuts;
    } cases[] = {
        {{0, 1, 0, -3}, true},   // through the centre
        {{0, 1, 0, -1.5f}, true},
        {{0, 1, 0, -1}, false},  // touches at the bottom
        {{0, 1, 0, -5}, false},  // touches at the top
        {{0, -1, 0, 4}, true},
        {{1, 0, 0, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.IntersectsPlane(c.plane), c.cuts) << c.plane.d;
}

TEST(veyBoundingSphere, IntersectsSegmentUsesTheNearestPoint)
{
    const veyBoundingSphere s = Sphere(0, 0, 0, 1);
    struct Case {
        veySegment segment;
        bool meets;
    } cases[] = {
        {{{-5, 0.5f, 0}, {5, 0.5f, 0}}, true},
        {{{-5, 1, 0}, {5, 1, 0}}, true},  // tangent
        {{{-5, 1.01f, 0}, {5, 1.01f, 0}}, false},
        {{{2, 0, 0}, {5, 0, 0}}, false},   // the line passes through, the segment stops short
        {{{1, 0, 0}, {5, 0, 0}}, true},
        {{{0.2f, 0.2f, 0}, {0.3f, 0.3f, 0}}, true},  // wholly inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.IntersectsSegment(c.segment), c.meets);
}

TEST(veyBoundingSphere, IntersectsTriangleFaceEdgesAndVertices)
{
    const D3DXVECTOR3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    // Contact with the inside of the face does not count, while contact with a vertex does. The
    // long edge is x + y = 4: (2.5, 2.5) lies 1 / 1.414 = 0.71 from it and hits, (3, 3) lies 1.41
    // away and misses.
    struct Case {
        const char* name;
        veyBoundingSphere s;
        bool hit;
    } cases[] = {
        {"cuts the face", Sphere(1, 1, 0.5f, 1), true},
        {"touches the face at an inner point", Sphere(1, 1, 1, 1), false},
        {"above the face", Sphere(1, 1, 2, 1), false},
        {"holds a vertex", Sphere(4.5f, 0, 0, 1), true},
        {"touches a vertex", Sphere(-1, 0, 0, 1), true},
        {"near the long edge outside", Sphere(2.5f, 2.5f, 0, 1), true},
        {"beyond the long edge", Sphere(3, 3, 0, 1), false},
        {"beside an edge, off the plane", Sphere(2, -0.5f, 0.5f, 0.8f), true},
        {"far away", Sphere(10, 10, 10, 2), false},
        {"below the plane", Sphere(1, 1, -0.5f, 0.6f), true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.s.IntersectsTriangle(a, b, c), k.hit) << k.name;
}

TEST(veyBoundingSphere, DegenerateTrianglesAreTheirEdges)
{
    // All three vertices on the x axis: no face, only the segment from 0 to 4.
    const D3DXVECTOR3 a(0, 0, 0), b(4, 0, 0), c(2, 0, 0);
    // Such a triangle has a zero normal, so a plane test alone cannot turn a sphere away. The
    // first case is 0.5 from the segment but about 1.12 from the nearest vertices, so testing the
    // vertices alone would miss it.
    struct Case {
        const char* name;
        veyBoundingSphere s;
        bool hit;
    } cases[] = {
        {"crosses the segment between vertices", Sphere(3, 0.5f, 0, 1), true},
        {"misses the segment", Sphere(3, 2, 0, 1), false},
        {"a huge sphere far away", Sphere(1e5f, 1e5f, 0, 2000), false},
        {"a huge sphere that reaches", Sphere(2, 1500, 0, 2000), true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.s.IntersectsTriangle(a, b, c), k.hit) << k.name;
    // A triangle shrunk to a point is that point.
    EXPECT_TRUE(Sphere(0.5f, 0, 0, 1).IntersectsTriangle(a, a, a));
    EXPECT_FALSE(Sphere(5, 0, 0, 1).IntersectsTriangle(a, a, a));
}
