// The collision mesh: copies from meshes, sphere tests and nearest edge points, and the
// queries after a release or a second build.
#include "vey/graphics/veyCollisionMesh.h"

#include "tests/graphics/veyRecordingEngine.h"
#include "vey/graphics/veyMesh.h"
#include "vey/graphics/veyVertexFormats.h"

#include <gtest/gtest.h>

namespace VEY {
namespace {

// Lets a sphere be written inline in a case table.
veyBoundingSphere Sphere(float x, float y, float z, float r)
{
    veyBoundingSphere s;
    s.Set(x, y, z, r);
    return s;
}

// One triangle at z = 0: (0, 0), (4, 0), (0, 4).
veyCollisionMesh OneTriangle()
{
    const veyMeshVertex vertices[3] = {{0, 0, 0, 0, 0, -1, 0, 0}, {4, 0, 0, 0, 0, -1, 0, 0}, {0, 4, 0, 0, 0, -1, 0, 0}};
    const WORD indices[3] = {0, 1, 2};
    veyCollisionMesh mesh;
    // An ASSERT macro cannot stand here, since it needs a function that returns void and this one
    // returns the mesh.
    EXPECT_TRUE(mesh.FromArrays(vertices, 3, sizeof(veyMeshVertex), indices, 3));
    return mesh;
}

TEST(CollisionMesh, SphereTests)
{
    const veyCollisionMesh mesh = OneTriangle();
    struct Case {
        const char* name;
        veyBoundingSphere sphere;
        bool hit;
    };
    // The face case is met by the face alone: the plane is 0.5 away, while the nearest edge is
    // sqrt(1.25), about 1.118, away. The hypotenuse case has its centre in the triangle's plane,
    // so a plane distance of 0 must not count as a hit; the nearest point (2, 2, 0) is about 1.414
    // away, beyond the radius of 1.
    const Case cases[] = {
        {"a vertex inside", Sphere(4.5f, 0, 0, 1), true},
        {"the face from above", Sphere(1, 1, 0.5f, 1), true},
        {"above, out of reach", Sphere(1, 1, 2, 1), false},
        {"beside the hypotenuse", Sphere(3, 3, 0, 1), false},
        {"far away", Sphere(100, 0, 0, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mesh.IntersectsSphere(c.sphere), c.hit) << c.name;
    // A mesh that was never built answers false even for a large sphere round the origin.
    veyCollisionMesh empty;
    EXPECT_FALSE(empty.IntersectsSphere(Sphere(0, 0, 0, 100)));
}

TEST(CollisionMesh, ClosestEdgePoints)
{
    const veyCollisionMesh mesh = OneTriangle();
    struct Case {
        const char* name;
        D3DXVECTOR3 point;
        D3DXVECTOR3 nearest;
    };
    const Case cases[] = {
        {"near a vertex", D3DXVECTOR3(5, -1, 0), D3DXVECTOR3(4, 0, 0)},
        {"above the first edge", D3DXVECTOR3(2, -3, 1), D3DXVECTOR3(2, 0, 0)},
        {"beside the hypotenuse", D3DXVECTOR3(3, 3, 0), D3DXVECTOR3(2, 2, 0)},
        // Equally near p0-p1 and p2-p0: the earlier edge wins.
        {"on the diagonal", D3DXVECTOR3(1, 1, 0), D3DXVECTOR3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a call that returns true without writing
        // shows up.
        D3DXVECTOR3 out(9, 9, 9);
        ASSERT_TRUE(mesh.ClosestEdgePoint(out, 0, c.point)) << c.name;
        EXPECT_NEAR(out.x, c.nearest.x, 1e-5) << c.name;
        EXPECT_NEAR(out.y, c.nearest.y, 1e-5) << c.name;
        EXPECT_NEAR(out.z, c.nearest.z, 1e-5) << c.name;
    }
    // Asks for one past the only triangle: the call returns false and leaves the output as it was.
    D3DXVECTOR3 untouched(9, 9, 9);
    EXPECT_FALSE(mesh.ClosestEdgePoint(untouched, 1, D3DXVECTOR3(0, 0, 0)));
    EXPECT_EQ(untouched, D3DXVECTOR3(9, 9, 9));
}

TEST(CollisionMesh, ReleaseAndRebuildAreSafe)
{
    veyCollisionMesh mesh = OneTriangle();
    mesh.Release();
    // The index count stays at 3 although the queries now answer false, so the count does not tell
    // whether the mesh can be queried.
    EXPECT_EQ(mesh.GetIndexCount(), 3u);
    EXPECT_FALSE(mesh.IntersectsSphere(Sphere(0, 0, 0, 10)));
    D3DXVECTOR3 out;
    EXPECT_FALSE(mesh.ClosestEdgePoint(out, 0, D3DXVECTOR3(0, 0, 0)));

    // Built twice without a release: the second copy replaces the first.
    const veyMeshVertex far[3] = {{100, 0, 0, 0, 0, 0, 0, 0}, {104, 0, 0, 0, 0, 0, 0, 0}, {100, 4, 0, 0, 0, 0, 0, 0}};
    const WORD indices[3] = {0, 2, 1};
    mesh = OneTriangle();
    ASSERT_TRUE(mesh.FromArrays(far, 3, sizeof(veyMeshVertex), indices, 3));
    EXPECT_FALSE(mesh.IntersectsSphere(Sphere(0, 0, 0, 1)));
    EXPECT_TRUE(mesh.IntersectsSphere(Sphere(100, 0, 0, 1)));
    // Three positions, not six: a second build does not append.
    EXPECT_EQ(mesh.GetPositions().size(), 3u);

    // Index 3 is one past the last of three vertices. The refused build also drops the copy held
    // before it, so the sphere that hit at x = 100 now misses.
    const WORD outside[3] = {0, 1, 3};
    EXPECT_FALSE(mesh.FromArrays(far, 3, sizeof(veyMeshVertex), outside, 3));
    EXPECT_EQ(mesh.GetIndexCount(), 0u);
    EXPECT_FALSE(mesh.IntersectsSphere(Sphere(100, 0, 0, 1)));
}

TEST(CollisionMesh, FromABox)
{
    VEY::Test::RecordingEngine recording;
    veyMesh box(&recording.engine);
    veyCollisionMesh collision;
    EXPECT_FALSE(collision.FromMesh(box));
    ASSERT_TRUE(box.CreateBox(2, 2, 2, -1));
    ASSERT_TRUE(collision.FromMesh(box));
    EXPECT_EQ(collision.GetVertexCount(), box.GetNumVertices());
    EXPECT_EQ(collision.GetIndexCount(), box.GetNumFaces() * 3);
    // The side face lies at x = 1, which is 0.5 from the centre at 1.5, so a radius of 0.6 reaches
    // it and 0.4 does not.
    EXPECT_TRUE(collision.IntersectsSphere(Sphere(1.5f, 0, 0, 0.6f)));
    EXPECT_FALSE(collision.IntersectsSphere(Sphere(1.5f, 0, 0, 0.4f)));
    // A sphere wholly inside touches no face.
    EXPECT_FALSE(collision.IntersectsSphere(Sphere(0, 0, 0, 0.5f)));
}

} // namespace
} // namespace VEY
