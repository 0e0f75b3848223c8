/*
 * Checks a box that is placed by a position and three angles and tested against other boxes,
 * spheres and rays. The hit tests return 4 for an overlap, 0 for none and, for spheres, 2 for a
 * bare touch; the ray probe and the axis-aligned test answer yes or no. Two helpers carry the
 * cases: one builds a posed box, the other turns a point in the box's own axes into a world point.
 * The expected results are worked out by hand, except in one test that compares random boxes with
 * a separate calculation.
 */
#include "vey/graphics/veyOrientedBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <vector>

using namespace VEY;

namespace {

const float kPi = 3.14159265f;

// Sets the half extents and the pose and leaves the local centre as constructed.
veyOrientedBox Box(D3DXVECTOR3 halfExtents, D3DXVECTOR3 position, float pitch = 0, float yaw = 0, float roll = 0)
{
    veyOrientedBox box;
    box.halfExtents = halfExtents;
    box.SetPose(position.x, position.y, position.z, pitch, yaw, roll);
    return box;
}

// The world position of a point given in a box's own axes.
D3DXVECTOR3 WorldPoint(const veyOrientedBox& box, const D3DXVECTOR3& local)
{
    D3DXVECTOR3 turned;
    // Applies only the rotation, since a normal is transformed without translation; the position
    // is added afterwards.
    D3DXVec3TransformNormal(&turned, &local, &box.rotation);
    return turned + box.position;
}

} // namespace

TEST(veyOrientedBox, DefaultsAndPose)
{
    veyOrientedBox box;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(box.rotation, identity);
    EXPECT_EQ(box.inverseRotation, identity);
    EXPECT_EQ(box.halfExtents, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(box.yaw, 0.0f);

    box.SetPose(1, 2, 3, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(box.position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(box.pitch, 0.1f);
    EXPECT_EQ(box.yaw, 0.2f);
    EXPECT_EQ(box.roll, 0.3f);
    // A quarter yaw turns the box's x axis onto -z.
    box.SetPose(0, 0, 0, 0, kPi / 2, 0);
    const D3DXVECTOR3 x = WorldPoint(box, D3DXVECTOR3(1, 0, 0));
    EXPECT_NEAR(x.x, 0, 1e-6f);
    EXPECT_NEAR(x.z, -1, 1e-6f);
    // SetPose has to update both matrices together. Their product drifts from the identity if
    // either one is left over from an earlier pose.
    const D3DXMATRIX product = box.rotation * box.inverseRotation;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.m[r][c], identity.m[r][c], 1e-6f);
}

TEST(veyOrientedBox, ScaleMultipliesCentreExtentsAndPosition)
{
    veyOrientedBox box;
    box.center = D3DXVECTOR3(1, 2, 3);
    box.halfExtents = D3DXVECTOR3(10, 20, 30);
    box.SetPose(50, -100, 200, 0, 1, 0);
    const D3DXMATRIX rotation = box.rotation;
    // Each vector is multiplied axis by axis: the position 50, -100 becomes 1, -2 and the half
    // extent 30 becomes 0.6. The angles and the rotation stay as they were.
    box.Scale(0.02f, 0.02f, 0.02f);
    EXPECT_FLOAT_EQ(box.center.y, 0.04f);
    EXPECT_FLOAT_EQ(box.halfExtents.z, 0.6f);
    EXPECT_FLOAT_EQ(box.position.x, 1.0f);
    EXPECT_FLOAT_EQ(box.position.y, -2.0f);
    EXPECT_EQ(box.yaw, 1.0f);
    EXPECT_EQ(box.rotation, rotation);
    // Scaling builds on the values already scaled: 20 became 0.4, and the factor 2 for y makes it
    // 0.8.
    box.Scale(1, 2, 3);
    EXPECT_FLOAT_EQ(box.halfExtents.y, 0.8f);
}

// Touching counts as meeting: two unit boxes 2 apart give 4, and at 2.01 they give 0. A unit box
// turned by 45 degrees reaches about 1.414, so with its neighbour's 1 the limit is 2.414, which
// lies between the tested 2.4 and 2.45.
TEST(veyOrientedBox, IntersectsSeparatesAndTouches)
{
    const D3DXVECTOR3 unit(1, 1, 1);
    struct Case {
        const char* name;
        veyOrientedBox a, b;
        int result;
    } cases[] = {
        {"faces just touch", Box(unit, {0, 0, 0}), Box(unit, {2, 0, 0}), 4},
        {"faces apart", Box(unit, {0, 0, 0}), Box(unit, {2.01f, 0, 0}), 0},
        {"identical poses", Box(unit, {3, 4, 5}, 0.3f, 1.1f, -0.7f), Box(unit, {3, 4, 5}, 0.3f, 1.1f, -0.7f), 4},
        {"a point inside", Box(unit, {0, 0, 0}, 0, 0.5f), Box({0, 0, 0}, {0.5f, 0.5f, 0}), 4},
        {"a point outside", Box(unit, {0, 0, 0}), Box({0, 0, 0}, {1.2f, 0, 0}), 0},
        // Turned 45 degrees, the corner reaches sqrt(2) along x.
        {"corner reaches in", Box(unit, {0, 0, 0}, 0, kPi / 4), Box(unit, {2.4f, 0, 0}), 4},
        {"corner falls short", Box(unit, {0, 0, 0}, 0, kPi / 4), Box(unit, {2.45f, 0, 0}), 0},
        {"turned boxes apart along y", Box(unit, {0, 0, 0}, kPi / 4, 0, 0), Box(unit, {0, 2.9f, 0}, 0, kPi / 4, 0), 0},
        {"yawed fish side by side", Box({3, 1, 0.5f}, {0, 0, 0}, 0, 0.2f), Box({2, 1, 0.5f}, {4, 0.5f, 0}, 0, 3.0f),
         4},
        {"yawed fish apart", Box({3, 1, 0.5f}, {0, 0, 0}, 0, 0.2f), Box({2, 1, 0.5f}, {4, 2.5f, 0}, 0, 3.0f), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b), c.result) << c.name;
        // The order of the two boxes must not change the answer, although the test works in the
        // frame of one of them.
        EXPECT_EQ(c.b.Intersects(c.a), c.result) << c.name << " (reversed)";
    }
}

TEST(veyOrientedBox, ParallelBoxesThatOverlapAreNeverSeparated)
{
    // Boxes of one orientation whose centres lie less than the summed half extents apart
    // along every shared axis overlap; rounding in the nearly zero cross products must
    // not separate them.
    const float angles[][3] = {{0.5f, 0.7f, 0.3f}, {1.2f, -0.4f, 2.0f}, {-2.0f, 1.0f, 0.6f}, {1, 2, 3}};
    // Each offset stays below 2, the sum of two half extents of 1, and is measured along the
    // boxes' own axes. WorldPoint turns it into a world position.
    const float offsets[][3] = {{0.1f, 1.9f, 0.1f}, {1.9f, 1.9f, 0.1f}, {0.1f, 0.1f, 1.9f}, {1.9f, 1.9f, 1.9f}};
    for (const auto& angle : angles)
        for (const auto& offset : offsets) {
            const veyOrientedBox a = Box({1, 1, 1}, {0, 0, 0}, angle[0], angle[1], angle[2]);
            const D3DXVECTOR3 at = WorldPoint(a, D3DXVECTOR3(offset[0], offset[1], offset[2]));
            const veyOrientedBox b = Box({1, 1, 1}, at, angle[0], angle[1], angle[2]);
            EXPECT_EQ(a.Intersects(b), 4) << angle[0] << " " << angle[1] << " " << angle[2] << " offset "
                                          << offset[0] << " " << offset[1] << " " << offset[2];
            // The same pair moved to 2.1 along the second axis is truly apart by 0.1. Any
            // allowance made for rounding must not hide such a gap.
            const D3DXVECTOR3 apart = WorldPoint(a, D3DXVECTOR3(offset[0], 2.1f, offset[2]));
            EXPECT_EQ(a.Intersects(Box({1, 1, 1}, apart, angle[0], angle[1], angle[2])), 0);
        }
}

TEST(veyOrientedBox, IntersectsAgreesWithCornerProjections)
{
    // Independently of the box-frame formulas: two convex boxes are apart exactly when
    // the projections of their eight world corners onto one of the fifteen candidate
    // axes do not overlap.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1, 1), angle(-kPi, kPi), size(0.2f, 2);
    int apart = 0, overlapping = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const veyOrientedBox boxes[2] = {
            Box({size(random), size(random), size(random)}, {unit(random) * 3, unit(random) * 3, unit(random) * 3},
                angle(random), angle(random), angle(random)),
            Box({size(random), size(random), size(random)}, {unit(random) * 3, unit(random) * 3, unit(random) * 3},
                angle(random), angle(random), angle(random))};
        D3DXVECTOR3 corners[2][8], axes[2][3];
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < 8; ++i) {
                // The three low bits of i choose the sign on each axis: corner 0 is all negative,
                // and corner 5, binary 101, is positive in x and z.
                const D3DXVECTOR3 local((i & 1) ? boxes[k].halfExtents.x : -boxes[k].halfExtents.x,
                                        (i & 2) ? boxes[k].halfExtents.y : -boxes[k].halfExtents.y,
                                        (i & 4) ? boxes[k].halfExtents.z : -boxes[k].halfExtents.z);
                corners[k][i] = WorldPoint(boxes[k], local);
            }
            // Edge directions straight from the corners.
            axes[k][0] = corners[k][1] - corners[k][0];
            axes[k][1] = corners[k][2] - corners[k][0];
            axes[k][2] = corners[k][4] - corners[k][0];
        }
        std::vector<D3DXVECTOR3> candidates;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 3; ++i)
                candidates.push_back(axes[k][i]);
        // Adds the cross product of each edge of one box with each edge of the other, nine axes on
        // top of the six edge directions.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                D3DXVECTOR3 cross;
                D3DXVec3Cross(&cross, &axes[0][i], &axes[1][j]);
                candidates.push_back(cross);
            }
        float largestGap = -1e30f;
        for (D3DXVECTOR3 axis : candidates) {
            const float length = D3DXVec3Length(&axis);
            // Parallel edges give a cross product near zero, which has no usable direction. The
            // edge directions themselves are at least 0.4 long, so they are not skipped here.
            if (length < 1e-3f)
                continue;
            // With unit length the projections are real distances, so gaps on different axes can
            // be compared with one another and with the 1e-3 limit below.
            axis /= length;
            float low[2] = {1e30f, 1e30f}, high[2] = {-1e30f, -1e30f};
            for (int k = 0; k < 2; ++k)
                for (const D3DXVECTOR3& corner : corners[k]) {
                    const float p = D3DXVec3Dot(&corner, &axis);
                    low[k] = std::min(low[k], p);
                    high[k] = std::max(high[k], p);
                }
            // Positive when the two intervals are disjoint: 0 to 1 and 3 to 4 give 3 - 1 = 2. When
            // they overlap, both differences are negative. One axis with a positive gap is enough
            // to separate the boxes, so the largest is kept.
            largestGap = std::max(largestGap, std::max(low[1] - high[0], low[0] - high[1]));
        }
        // Boxes this close to touching could go either way through rounding, so the trial is not
        // judged.
        if (std::fabs(largestGap) < 1e-3f)
            continue;
        const int expected = largestGap > 0 ? 0 : 4;
        (expected ? overlapping : apart) += 1;
        EXPECT_EQ(boxes[0].Intersects(boxes[1]), expected) << "trial " << trial << " gap " << largestGap;
        EXPECT_EQ(boxes[1].Intersects(boxes[0]), expected) << "trial " << trial << " gap " << largestGap;
    }
    // Both outcomes were exercised.
    EXPECT_GT(apart, 100);
    EXPECT_GT(overlapping, 100);
}

// The closest point comes back in the box's own axes. A centre at box x = 3 is nearest to x = 2, a
// squared distance of 1, so radius 1.5 overlaps and radius 1 only touches. A centre inside the box
// is its own closest point, at distance 0.
TEST(veyOrientedBox, SphereTestWorksInBoxSpace)
{
    const veyOrientedBox box = Box({2, 1, 1}, {10, 0, 0}, 0, kPi / 2, 0);
    auto sphere = [](float x, float y, float z, float r) {
        veyBoundingSphere s;
        s.Set(x, y, z, r);
        return s;
    };
    struct Case {
        veyBoundingSphere s;
        int result;
        D3DXVECTOR3 closest;
        float squaredDistance;
    } cases[] = {
        // The long axis now lies along world z: world (10, 0, -3) is box (3, 0, 0).
        {sphere(10, 0, -3, 1.5f), 4, {2, 0, 0}, 1},
        {sphere(10, 0, -3, 1), 2, {2, 0, 0}, 1},
        {sphere(12.5f, 0, 0, 1), 0, {0, 0, 1}, 2.25f},  // world x is box z after the turn
        {sphere(10, 0, 0, 0.1f), 4, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 closest;
        // Starts at a value no squared distance can have, so a result that is not written is
        // noticed.
        float squaredDistance = -1;
        EXPECT_EQ(box.SphereTest(c.s, closest, squaredDistance), c.result);
        EXPECT_NEAR(squaredDistance, c.squaredDistance, 1e-4f);
        if (c.result != 0) {
            EXPECT_NEAR(closest.x, c.closest.x, 1e-5f);
        }
    }
    // The outputs are filled in on a miss as well: box z is 2.5 here, the closest point is at z =
    // 1, and 1.5 squared is the 2.25 expected above.
    D3DXVECTOR3 closest;
    float squaredDistance;
    box.SphereTest(sphere(12.5f, 0, 0, 1), closest, squaredDistance);
    EXPECT_NEAR(closest.z, 1, 1e-5f);
    EXPECT_NEAR(closest.x, 0, 1e-5f);
}

// A ray runs only forwards: from x = 2 it hits when pointing back at the box and misses when
// pointing away. A start inside the box counts as a hit.
TEST(veyOrientedBox, RayProbeInBoxSpace)
{
    const veyOrientedBox box = Box({3, 0.5f, 0.5f}, {0, 5, 0}, 0, 0, kPi / 2);
    struct Case {
        veyRay ray;
        bool hit;
    } cases[] = {
        // Rolled a quarter turn, the long axis stands along world y, from y = 2 to 8.
        {{{-5, 7.5f, 0}, {1, 0, 0}}, true},
        {{{-5, 8.5f, 0}, {1, 0, 0}}, false},
        {{{2, 5, 0}, {-1, 0, 0}}, true},
        {{{2, 5, 0}, {1, 0, 0}}, false},
        {{{0, 5, 0}, {0, 0, 1}}, true},
        {{{0, 0, 0}, {0, 1, 0}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.RayProbe(c.ray), c.hit) << c.ray.origin.x << "," << c.ray.origin.y;
}

TEST(veyOrientedBox, IntersectsAxisAlignedUsesTheLocalCentres)
{
    veyOrientedBox a, b;
    a.center = D3DXVECTOR3(0, 0, 0);
    a.halfExtents = D3DXVECTOR3(1, 1, 1);
    b.halfExtents = D3DXVECTOR3(1, 1, 1);
    // Poses do not enter.
    a.SetPose(100, 0, 0, 0, 1, 0);
    struct Case {
        D3DXVECTOR3 centre;
        bool meets;
    } cases[] = {{{2, 0, 0}, true}, {{2.01f, 0, 0}, false}, {{1, 1, 1}, true}, {{0, 0, -2.5f}, false}};
    for (const Case& c : cases) {
        b.center = c.centre;
        EXPECT_EQ(a.IntersectsAxisAligned(b), c.meets);
    }
}
