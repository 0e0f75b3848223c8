/*
 * Checks the axis-aligned box: its memory layout, building it from vertices, growing it to a cube,
 * and its tests against points, rays, spheres and other boxes. Most tests run a table of cases
 * whose numbers are small enough to work out by hand, with many placed exactly on a boundary,
 * because whether touching counts differs from one method to the next. Box supplies the boxes, and
 * the tests share no state.
 */
#include "vey/graphics/veyBoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VEY;

namespace {

// Stands in for the engine's vertex: FromVertices is handed a plain array, so the size has to
// agree with the 32-byte step between vertices.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32, "the engine's mesh vertex");

// Takes the minimum first, although the box stores its maximum first; assigning by member name
// keeps the two orders apart.
veyBoundingBox Box(D3DXVECTOR3 min, D3DXVECTOR3 max)
{
    veyBoundingBox box;
    box.minimum = min;
    box.maximum = max;
    return box;
}

} // namespace

TEST(veyBoundingBox, StartsAtZeroWithTheMaximumFirst)
{
    veyBoundingBox box;
    // Reads the box as six bare floats, so a reordered or added member is noticed: the maximum
    // must fill floats 0 to 2.
    const float* raw = reinterpret_cast<const float*>(&box);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(raw[i], 0.0f);
    box.maximum = D3DXVECTOR3(1, 2, 3);
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[2], 3.0f);
    EXPECT_EQ(sizeof(veyBoundingBox), 24u);
}

TEST(veyBoundingBox, ContainsIsInclusiveAndRejectsNaN)
{
    const veyBoundingBox box = Box({-1, -2, -3}, {1, 2, 3});
    // Every ordered comparison with NaN is false, so Contains has to accept on comparisons that
    // hold rather than reject on ones that fail.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, z;
        bool inside;
    } cases[] = {
        {0, 0, 0, true},      {1, 2, 3, true},         {-1, -2, -3, true}, {1.0001f, 0, 0, false},
        {0, -2.0001f, 0, false}, {0, 0, 3.0001f, false}, {nan, 0, 0, false}, {0, 0, nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.Contains(c.x, c.y, c.z), c.inside) << c.x << "," << c.y << "," << c.z;
}

TEST(veyBoundingBox, FromVerticesCoversTheRange)
{
    const MeshVertex vertices[] = {
        {5, 5, 5, 0, 0, 0, 0, 0},  {1, -2, 3, 0, 0, 0, 0, 0}, {-4, 0, 1, 0, 0, 0, 0, 0},
        {2, 6, -1, 0, 0, 0, 0, 0}, {0, 0, 9, 0, 0, 0, 0, 0},
    };
    // The range is half open: 1 to 4 covers vertices 1, 2 and 3, and the 5s of vertex 0 stay out.
    // When end is not beyond first + 1, the result is the vertex at first alone.
    struct Case {
        unsigned first, end;
        D3DXVECTOR3 min, max;
    } cases[] = {
        {1, 4, {-4, -2, -1}, {2, 6, 3}},
        {0, 5, {-4, -2, -1}, {5, 6, 9}},
        {1, 2, {1, -2, 3}, {1, -2, 3}},  // end = first + 1: the one vertex
        {2, 1, {-4, 0, 1}, {-4, 0, 1}},  // end before first
        {3, 0, {2, 6, -1}, {2, 6, -1}},  // end 0
    };
    for (const Case& c : cases) {
        // Starts from values no case expects, so a corner left unwritten fails the comparison.
        veyBoundingBox box = Box({100, 100, 100}, {-100, -100, -100});
        box.FromVertices(vertices, c.first, c.end);
        EXPECT_EQ(box.minimum, c.min) << c.first << ".." << c.end;
        EXPECT_EQ(box.maximum, c.max) << c.first << ".." << c.end;
    }
}

TEST(veyBoundingBox, MakeCubicGrowsToTheLongestSideAboutTheCentre)
{
    // In the third case the sides are 2, 6 and 1. The half side becomes 3 around the centre (0, 0,
    // 0.5), so z runs from -2.5 to 3.5.
    struct Case {
        D3DXVECTOR3 min, max, cubicMin, cubicMax;
    } cases[] = {
        {{0, 0, 0}, {2, 2, 1}, {0, 0, 0}, {2, 2, 1}},          // longest side shared: unchanged
        {{0, 0, 0}, {4, 2, 1}, {0, -1, -1.5f}, {4, 3, 2.5f}},  // 4 x 2 x 1 becomes 4 x 4 x 4
        {{-1, -3, 0}, {1, 3, 1}, {-3, -3, -2.5f}, {3, 3, 3.5f}},
        {{0, 0, -5}, {1, 2, 5}, {-4.5f, -4, -5}, {5.5f, 6, 5}},
        {{1, 1, 1}, {3, 3, 3}, {1, 1, 1}, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        veyBoundingBox box = Box(c.min, c.max);
        D3DXVECTOR3 before, after;
        box.GetCenter(before);
        box.MakeCubic();
        box.GetCenter(after);
        EXPECT_EQ(box.minimum, c.cubicMin);
        EXPECT_EQ(box.maximum, c.cubicMax);
        EXPECT_EQ(before, after);
    }
}

TEST(veyBoundingBox, RayIntersectsOverlapsTheOpenInterval)
{
    const veyBoundingBox box = Box({-1, -1, -1}, {1, 1, 1});
    const float big = 1e30f;
    // t0 and t1 limit the ray parameter, measured in lengths of the direction vector. From x = -5
    // with direction 1 the box spans 4 to 6, so an interval ending at 4 misses and one ending at
    // 4.5 hits. With direction 2 it spans 2 to 3. The diagonal miss is within x for 2 to 4 but
    // within y for -4 to -2, which never overlap.
    struct Case {
        const char* name;
        veyRay ray;
        float t0, t1;
        bool hit;
    } cases[] = {
        {"straight through", {{-5, 0, 0}, {1, 0, 0}}, 0, big, true},
        {"box behind the ray", {{5, 0, 0}, {1, 0, 0}}, 0, big, false},
        {"behind, with negative parameters allowed", {{5, 0, 0}, {1, 0, 0}}, -big, big, true},
        {"interval ends before the box", {{-5, 0, 0}, {1, 0, 0}}, 0, 4, false},
        {"interval ends exactly at entry (open)", {{-5, 0, 0}, {1, 0, 0}}, 0, 4.0f, false},
        {"interval reaches inside", {{-5, 0, 0}, {1, 0, 0}}, 0, 4.5f, true},
        {"interval starts after exit", {{-5, 0, 0}, {1, 0, 0}}, 6, big, false},
        {"unnormalised direction", {{-5, 0, 0}, {2, 0, 0}}, 0, 2.5f, true},
        {"diagonal", {{-3, -3, -3}, {1, 1, 1}}, 0, big, true},
        {"diagonal miss", {{-3, 3, 0}, {1, 1, 0}}, -big, big, false},
        {"parallel inside the slab", {{0, 0.5f, -9}, {0, 0, 1}}, 0, big, true},
        {"parallel outside the slab", {{0, 1.5f, -9}, {0, 0, 1}}, -big, big, false},
        {"parallel on a face", {{1, 0, -9}, {0, 0, 1}}, 0, big, true},
        {"along an edge", {{1, 1, -9}, {0, 0, 1}}, 0, big, true},
        {"negative direction", {{0, 0, 5}, {0, 0, -1}}, 0, big, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.RayIntersects(c.ray, c.t0, c.t1), c.hit) << c.name;
}

TEST(veyBoundingBox, SphereTestClosestPointAndResult)
{
    const veyBoundingBox box = Box({-1, -1, -1}, {1, 1, 1});
    auto sphere = [](float x, float y, float z, float r) {
        veyBoundingSphere s;
        s.Set(x, y, z, r);
        return s;
    };
    // The result is 0 when apart, 2 when just touching and 4 when overlapping, found by comparing
    // the squared distance with the squared radius. Near the corner, (2, -2, 3) is nearest to (1,
    // -1, 1): 1 + 1 + 4 = 6 is below 9, so 4.
    struct Case {
        const char* name;
        veyBoundingSphere s;
        D3DXVECTOR3 closest;
        float squaredDistance;
        int result;
    } cases[] = {
        {"centre inside", sphere(0.5f, 0, 0, 0.1f), {0.5f, 0, 0}, 0, 4},
        {"centre on a face, radius 0", sphere(0, 1, 0, 0), {0, 1, 0}, 0, 2},
        {"touching a face", sphere(3, 0, 0, 2), {1, 0, 0}, 4, 2},
        {"cutting a face", sphere(3, 0, 0, 2.5f), {1, 0, 0}, 4, 4},
        {"apart", sphere(3, 0, 0, 1.5f), {1, 0, 0}, 4, 0},
        {"near a corner", sphere(2, -2, 3, 3), {1, -1, 1}, 6, 4},
        {"beyond an edge", sphere(-3, 4, 0, 1), {-1, 1, 0}, 13, 0},
    };
    for (const Case& c : cases) {
        // Impossible starting values show that both outputs are written even when the sphere
        // misses.
        D3DXVECTOR3 closest(99, 99, 99);
        float squaredDistance = -1;
        EXPECT_EQ(box.SphereTest(c.s, closest, squaredDistance), c.result) << c.name;
        EXPECT_EQ(closest, c.closest) << c.name;
        EXPECT_FLOAT_EQ(squaredDistance, c.squaredDistance) << c.name;
    }
}

TEST(veyBoundingBox, IntersectsCountsSharedFaces)
{
    const veyBoundingBox box = Box({0, 0, 0}, {2, 2, 2});
    struct Case {
        veyBoundingBox other;
        bool meets;
    } cases[] = {
        {Box({1, 1, 1}, {3, 3, 3}), true},
        {Box({2, 0, 0}, {4, 2, 2}), true},   // shares a face
        {Box({2, 2, 2}, {3, 3, 3}), true},   // shares a corner
        {Box({2.01f, 0, 0}, {4, 2, 2}), false},
        {Box({0.5f, 0.5f, 0.5f}, {1, 1, 1}), true},  // inside
        {Box({-5, -5, -5}, {5, 5, 5}), true},        // around
        {Box({0, 0, 3}, {2, 2, 4}), false},
    };
    for (const Case& c : cases) {
        // Asked both ways round, since the answer must not depend on which box is the caller.
        EXPECT_EQ(box.Intersects(c.other), c.meets);
        EXPECT_EQ(c.other.Intersects(box), c.meets);
    }
}
