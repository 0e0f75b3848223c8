#include "vey/graphics/veyTriangle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEY;

namespace {

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Both ends, in either order.
void ExpectSegment(const veySegment& s, const D3DXVECTOR3& p, const D3DXVECTOR3& q)
{
    const D3DXVECTOR3 d1 = s.start - p, d2 = s.end - q, d3 = s.start - q, d4 = s.end - p;
    const bool forward = D3DXVec3Length(&d1) < 1e-5f && D3DXVec3Length(&d2) < 1e-5f;
    const bool backward = D3DXVec3Length(&d3) < 1e-5f && D3DXVec3Length(&d4) < 1e-5f;
    EXPECT_TRUE(forward || backward) << "(" << s.start.x << "," << s.start.y << "," << s.start.z << ")-("
                                     << s.end.x << "," << s.end.y << "," << s.end.z << ")";
}

} // namespace

TEST(veyTriangle, CentroidAndNormal)
{
    const veyTriangle t({0, 0, 0}, {3, 0, 0}, {0, 3, 0});
    D3DXVECTOR3 out;
    t.GetCentroid(out);
    ExpectNear(out, D3DXVECTOR3(1, 1, 0));
    const veyTriangle far({999, 0, 0}, {1002, 0, 0}, {999, 3, 0});
    far.GetCentroid(out);
    ExpectNear(out, D3DXVECTOR3(1000, 1, 0), 1e-3f);
    // (a - b) x (a - c) = (-3, 0, 0) x (0, -3, 0) = (0, 0, 9).
    t.GetNormal(out);
    ExpectNear(out, D3DXVECTOR3(0, 0, 1));
    veyTriangle set;
    set.Set({1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    set.GetNormal(out);
    const float k = 1 / std::sqrt(3.0f);
    ExpectNear(out, D3DXVECTOR3(-k, -k, -k));
}

TEST(veyTriangle, IntersectPlaneTakesTheFirstTwoEdgeLines)
{
    const veyTriangle t({0, 0, -1}, {2, 0, 1}, {0, 2, 1});
    struct Case {
        D3DXPLANE plane;
        bool meets;
        D3DXVECTOR3 first, second;
    } cases[] = {
        {{0, 0, 1, 0}, true, {1, 0, 0}, {0, 1, 0}},     // a-b gives the first; b-c is parallel; c-a the second
        {{0, 0, 1, -1}, true, {2, 0, 1}, {0, 2, 1}},    // through b and c
        {{1, 0, 0, -5}, true, {5, 0, 4}, {5, -3, 1}},   // a-b then b-c lines, far outside the triangle
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 first, second;
        EXPECT_EQ(t.IntersectPlane(c.plane, first, second), c.meets);
        ExpectNear(first, c.first);
        ExpectNear(second, c.second);
    }
    // A plane parallel to the triangle meets no edge line.
    const veyTriangle flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    D3DXVECTOR3 first, second;
    EXPECT_FALSE(flat.IntersectPlane(D3DXPLANE(0, 0, 1, -3), first, second));
}

TEST(veyTriangle, ClosestEdgePointPrefersEarlierEdgesOnTies)
{
    const veyTriangle t({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    struct Case {
        D3DXVECTOR3 point, closest;
    } cases[] = {
        {{2, -3, 0}, {2, 0, 0}},   // below a-b
        {{-1, 2, 0}, {0, 2, 0}},   // left of c-a
        {{3, 3, 0}, {2, 2, 0}},    // beyond b-c
        {{1, 1, 5}, {1, 0, 0}},    // above the middle: a-b and c-a tie, a-b wins
        {{-1, -1, 0}, {0, 0, 0}},  // nearest a vertex
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 out;
        t.ClosestEdgePoint(out, c.point);
        ExpectNear(out, c.closest);
    }
}

TEST(veyTriangle, ClipToPlaneCutsTheTriangle)
{
    const D3DXPLANE z0(0, 0, -1, 0);
    struct Case {
        const char* name;
        veyTriangle t;
        int code;
        D3DXVECTOR3 p, q;
    } cases[] = {
        {"b-c and c-a cross", {{0, 0, -1}, {2, 0, -1}, {0, 2, 1}}, 0, {1, 1, 0}, {0, 1, 0}},
        {"a-b and b-c cross", {{0, 0, -1}, {2, 0, 1}, {0, 2, -1}}, 0, {1, 0, 0}, {1, 1, 0}},
        {"wholly in front", {{0, 0, 1}, {2, 0, 2}, {0, 2, 3}}, 3, {0, 0, 1}, {2, 0, 2}},
        {"wholly behind", {{0, 0, -1}, {2, 0, -2}, {0, 2, -3}}, 3, {0, 0, -1}, {2, 0, -2}},
        {"in the plane", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, 3, {0, 0, 0}, {2, 0, 0}},
        {"touching at a vertex", {{0, 0, 0}, {2, 0, 1}, {0, 2, 1}}, 3, {0, 0, 0}, {2, 0, 1}},
        // A vertex on the plane and the other two on opposite sides: from that vertex to
        // the crossing of the opposite edge.
        {"a on the plane", {{0, 0, 0}, {2, 0, -1}, {0, 2, 1}}, 0, {0, 0, 0}, {1, 1, 0}},
        {"c on the plane", {{0, 0, -1}, {2, 0, 1}, {0, 2, 0}}, 0, {1, 0, 0}, {0, 2, 0}},
        {"b on the plane", {{0, 0, -1}, {2, 0, 0}, {0, 2, 1}}, 0, {2, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        const veySegment cut = c.t.ClipToPlane(z0, code);
        EXPECT_EQ(code, c.code);
        ExpectSegment(cut, c.p, c.q);
    }
}

TEST(veyTriangle, ClipToPlaneUsesThePlaneItIsGiven)
{
    // The plane z = 2 cuts a triangle that lies wholly above z = 0.
    int code = -1;
    const veySegment cut = veyTriangle({0, 0, 1}, {2, 0, 3}, {0, 2, 3}).ClipToPlane(D3DXPLANE(0, 0, -1, 2), code);
    EXPECT_EQ(code, 0);
    ExpectSegment(cut, D3DXVECTOR3(1, 0, 2), D3DXVECTOR3(0, 1, 2));
    // And does not cut one that only spans z = 0.
    veyTriangle({0, 0, -1}, {2, 0, 1}, {0, 2, 1}).ClipToPlane(D3DXPLANE(0, 0, -1, 2), code);
    EXPECT_EQ(code, 3);
}
