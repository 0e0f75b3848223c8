/*
 * Checks the geometry of a single veySegment: projection onto it, its relation to a plane, and its
 * meeting with or closest approach to another segment. All tests but the first run a table of
 * literal inputs whose results can be worked out by hand, with degenerate rows or segments where
 * the arithmetic would divide by zero. Points come back through an output argument, so each test
 * passes in a local and compares it afterwards. ExpectNear allows for rounding where a result
 * comes from a division.
 */
#include "vey/graphics/veySegment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEY;

namespace {

// The tolerance holds for each axis on its own, not for the distance between the points.
void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(veySegment, DirectionMidpointAndSet)
{
    veySegment s;
    // A default segment has both ends at the origin, so it is usable before Set.
    EXPECT_EQ(s.start, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(s.end, D3DXVECTOR3(0, 0, 0));
    s.Set(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(5, 0, -1));
    D3DXVECTOR3 out;
    s.GetDirection(out);
    // The direction is end minus start and keeps its length: (5 - 1, 0 - 2, -1 - 3).
    EXPECT_EQ(out, D3DXVECTOR3(4, -2, -4));
    s.GetMidpoint(out);
    EXPECT_EQ(out, D3DXVECTOR3(3, 1, 1));
}

TEST(veySegment, ClosestPointAndDistanceClampToTheEnds)
{
    const veySegment s({0, 0, 0}, {4, 0, 0});
    // The first two distances are 3-4-5 triangles measured from the clamped end: (7, 0, 4) is 3
    // past the end and 4 to the side, which gives 5.
    struct Case {
        D3DXVECTOR3 point, closest;
        float distance;
    } cases[] = {
        {{-3, 4, 0}, {0, 0, 0}, 5},      // behind the start
        {{7, 0, 4}, {4, 0, 0}, 5},       // beyond the end
        {{4, 3, 0}, {4, 0, 0}, 3},       // exactly at the length along the direction
        {{1, 2, 0}, {1, 0, 0}, 2},
        {{2.5f, 0, 0}, {2.5f, 0, 0}, 0},
        {{0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 closest;
        s.ClosestPoint(closest, c.point);
        ExpectNear(closest, c.closest);
        EXPECT_NEAR(s.DistanceToPoint(c.point), c.distance, 1e-5f);
    }
    // A segment of no length is its start.
    const veySegment dot({1, 1, 1}, {1, 1, 1});
    // The offset from the start is (3, 4, 0), hence 5. Dividing by the squared length would be 0 /
    // 0 here.
    D3DXVECTOR3 closest;
    dot.ClosestPoint(closest, D3DXVECTOR3(4, 5, 1));
    EXPECT_EQ(closest, D3DXVECTOR3(1, 1, 1));
    EXPECT_FLOAT_EQ(dot.DistanceToPoint(D3DXVECTOR3(4, 5, 1)), 5);
}

TEST(veySegment, ProjectPointIsNotClamped)
{
    const veySegment s({1, 1, 0}, {3, 3, 0});
    // For (6, 4, 0) the offset (5, 3, 0) dotted with the direction (2, 2, 0) is 16. Over the
    // squared length 8 that is 2, twice the segment's length from its start, so the foot is (5, 5,
    // 0).
    struct Case {
        D3DXVECTOR3 point, foot;
    } cases[] = {
        {{3, 1, 0}, {2, 2, 0}},
        {{-1, -1, 5}, {-1, -1, 0}},
        {{6, 4, 0}, {5, 5, 0}},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 foot;
        s.ProjectPoint(foot, c.point);
        ExpectNear(foot, c.foot);
    }
    const veySegment dot({2, 2, 2}, {2, 2, 2});
    D3DXVECTOR3 foot;
    dot.ProjectPoint(foot, D3DXVECTOR3(9, 9, 9));
    EXPECT_EQ(foot, D3DXVECTOR3(2, 2, 2));
}

TEST(veySegment, ContainsCollinearPointBetweenTheEnds)
{
    const veySegment s({-2, 0, 0}, {2, 0, 0});
    // Every point lies on the segment's line, as the method's name requires. Both ends count as
    // inside, and 0.001 past either one is already outside.
    struct Case {
        D3DXVECTOR3 point;
        bool contains;
    } cases[] = {{{-2, 0, 0}, true},      {{2, 0, 0}, true},        {{0, 0, 0}, true},
                 {{2.001f, 0, 0}, false}, {{-2.001f, 0, 0}, false}, {{1.5f, 0, 0}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(s.ContainsCollinearPoint(c.point), c.contains) << c.point.x;
}

TEST(veySegment, ClassifyPlane)
{
    const D3DXPLANE plane(0, 0, 1, -1);  // z = 1
    // The signed distance is z - 1. Touching with one end gives 2 whichever side the other end is
    // on, the same code as passing through.
    struct Case {
        veySegment s;
        int code;
    } cases[] = {
        {{{0, 0, 1}, {5, 3, 1}}, 8},   // in the plane
        {{{0, 0, 1}, {0, 0, 2}}, 2},   // one end on it, one in front
        {{{0, 0, 2}, {1, 1, 3}}, 3},   // in front
        {{{0, 0, 0}, {1, 1, -3}}, 1},  // behind
        {{{0, 0, 0}, {0, 0, 3}}, 2},   // through
        {{{0, 0, 1}, {0, 0, 0}}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s.ClassifyPlane(plane), c.code);
}

TEST(veySegment, IntersectPlaneOnTheInfiniteLine)
{
    const D3DXPLANE plane(0, 1, 0, -2);  // y = 2
    // In the second row the height rises by 1 over the segment and the plane is 2 away, so the
    // point is twice the direction from the start. A parallel segment has no such ratio and falls
    // back to its start.
    struct Case {
        veySegment s;
        D3DXVECTOR3 point;
    } cases[] = {
        {{{0, 0, 0}, {0, 4, 0}}, {0, 2, 0}},
        {{{0, 0, 0}, {1, 1, 0}}, {2, 2, 0}},   // beyond the end
        {{{3, 5, 1}, {3, 4, 1}}, {3, 2, 1}},   // before the start
        {{{1, 7, 0}, {5, 7, 0}}, {1, 7, 0}},   // parallel: the start
        {{{1, 1, 1}, {1, 1, 1}}, {1, 1, 1}},   // no length: the start
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 out;
        c.s.IntersectPlane(out, plane);
        ExpectNear(out, c.point);
    }
}

TEST(veySegment, LineIntersection2DAndIntersects2D)
{
    // The field meets speaks of the infinite lines and intersects of the segments themselves. In
    // the second row the lines meet at (2, 2), but this segment stops at (1, 1).
    struct Case {
        const char* name;
        veySegment s, other;
        bool meets;
        float x, y;
        bool intersects;
    } cases[] = {
        {"crossing", {{0, 0, 0}, {4, 4, 0}}, {{0, 4, 0}, {4, 0, 0}}, true, 2, 2, true},
        {"lines cross beyond this segment", {{0, 0, 0}, {1, 1, 0}}, {{0, 4, 0}, {4, 0, 0}}, true, 2, 2, false},
        // This segment vertical: slope 90000, so x comes out just off 1.
        {"vertical this", {{1, -5, 0}, {1, 5, 0}}, {{0, 0, 0}, {4, 0, 0}}, true, 1, 0, true},
        // The other vertical: slope 1e10.
        {"vertical other", {{0, 0, 0}, {4, 0, 0}}, {{1, -5, 0}, {1, 5, 0}}, true, 1, 0, true},
        {"parallel", {{0, 0, 0}, {4, 4, 0}}, {{0, 1, 0}, {4, 5, 0}}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A value no row expects, so that the parallel case can show x was left untouched.
        float x = -7, y = -7;
        EXPECT_EQ(c.s.LineIntersection2D(c.other, x, y), c.meets) << c.name;
        if (c.meets) {
            EXPECT_NEAR(x, c.x, 1e-4f) << c.name;
            EXPECT_NEAR(y, c.y, 1e-4f) << c.name;
        } else {
            EXPECT_EQ(x, -7.0f) << c.name;
        }
        EXPECT_EQ(c.s.Intersects2D(c.other), c.intersects) << c.name;
    }
    // The two stand-in slopes differ: this segment vertical gives x = (5 + 90000) / 90000,
    // the other vertical gives (5 + 1e10) / 1e10, which rounds to 1.
    float x = 0, y = 0;
    veySegment({1, -5, 0}, {1, 5, 0}).LineIntersection2D(veySegment({0, 0, 0}, {4, 0, 0}), x, y);
    // The offset is about 0.000056, which the table's tolerance of 1e-4 cannot see; 1e-6 can.
    EXPECT_NEAR(x, 1.0 + 5.0 / 90000.0, 1e-6);
    veySegment({0, 0, 0}, {4, 0, 0}).LineIntersection2D(veySegment({1, -5, 0}, {1, 5, 0}), x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
}

TEST(veySegment, ClosestPointOnOther)
{
    const veySegment s({0, 0, 0}, {10, 0, 0});
    // The result lies on the other segment, not on s: the skew row keeps z = 1. The two rows at x
    // = 2 are one segment with its ends swapped and must agree. In the parallel row all points are
    // equally far, and the end is the one expected.
    struct Case {
        const char* name;
        veySegment other;
        D3DXVECTOR3 expected;
    } cases[] = {
        {"crosses the line", {{5, -2, 0}, {5, 2, 0}}, {5, 0, 0}},
        {"crosses the line off centre", {{3, -1, 0}, {3, 3, 0}}, {3, 0, 0}},
        {"skew, passing above", {{4, -2, 1}, {4, 2, 1}}, {4, 0, 1}},
        {"moving away: the start", {{2, 1, 0}, {2, 5, 0}}, {2, 1, 0}},
        {"moving closer: the end", {{2, 5, 0}, {2, 1, 0}}, {2, 1, 0}},
        {"slanted", {{0, 2, 0}, {4, -2, 0}}, {2, 0, 0}},
        {"parallel", {{0, 3, 0}, {5, 3, 0}}, {5, 3, 0}},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 out;
        s.ClosestPointOnOther(out, c.other);
        ExpectNear(out, c.expected, 1e-4f);
        // Parallel lines make the usual denominator zero, so infinities and NaN are ruled out by
        // name here; ExpectNear does not say which row failed.
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z)) << c.name;
    }
}
