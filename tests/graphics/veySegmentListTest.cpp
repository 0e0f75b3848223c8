/*
 * Checks veySegmentList through its slicing of indexed meshes at a given height, its transform
 * into a list and its nearness test between two lists. The lists are linked nodes, so Segments
 * copies them into a vector wherever a test needs the ends in order. MakeOctahedron supplies the
 * mesh for both slicing tests. The inputs are plain memory, so no device is set up.
 */
#include "vey/graphics/veySegmentList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEY;

namespace {

// SliceMesh is handed a pointer and a count but no stride, so the size and order of these fields
// are part of the contract: 8 floats of 4 bytes, position first.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32, "the engine's mesh vertex");

std::vector<veySegment> Segments(const veySegmentList& list)
{
    std::vector<veySegment> out;
    for (auto* node = list.GetHead(); node; node = node->next)
        out.push_back(node->value);
    return out;
}

// An octahedron with its equator at z = 0 offset by the given height: 6 vertices, 8 faces.
struct Octahedron {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// Vertices 0 to 3 go round the equator, 4 is the upper apex and 5 the lower one.
Octahedron MakeOctahedron(float zCentre)
{
    Octahedron o;
    const float p[6][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& v : p)
        o.vertices.push_back({v[0], v[1], v[2] + zCentre, 0, 0, 0, 0, 0});
    // Top and bottom fans around the tilted equator.
    for (uint16_t i = 0; i < 4; ++i) {
        // The last side wraps round: i = 3 gives j = 0.
        const uint16_t j = (uint16_t)((i + 1) % 4);
        o.indices.insert(o.indices.end(), {i, j, 4});
        // The equator edge runs the other way here, {0, 1, 4} against {1, 0, 5}, so that both fans
        // wind the same way seen from outside.
        o.indices.insert(o.indices.end(), {j, i, 5});
    }
    return o;
}

} // namespace

TEST(veySegmentList, SliceMeshCutsAClosedMeshIntoAClosedOutline)
{
    // Shift the octahedron so that z = 0 cuts every face strictly (no vertex on the plane).
    Octahedron o = MakeOctahedron(0.5f);
    veySegmentList outline;
    outline.SliceMesh(o.vertices.data(), (uint32_t)o.vertices.size(), o.indices.data(), (uint32_t)o.indices.size(),
                      0);
    // Only the lower fan, from the equator at 0.5 down to the apex at -0.5, crosses z = 0.
    const std::vector<veySegment> segments = Segments(outline);
    ASSERT_EQ(segments.size(), 4u);
    // Every end lies on z = 0 at distance 0.5 of the axis, and each end is shared by two segments.
    for (const veySegment& s : segments) {
        for (const D3DXVECTOR3& p : {s.start, s.end}) {
            EXPECT_NEAR(p.z, 0, 1e-6f);
            // Each sloping edge is cut at its middle: (1, 0, 0.5) to (0, 0, -0.5) meets the plane
            // at (0.5, 0, 0).
            EXPECT_NEAR(std::fabs(p.x) + std::fabs(p.y), 0.5f, 1e-6f);
            // The count includes the segment that p belongs to, so 2 means itself and one
            // neighbour. A gap in the outline would give 1.
            int shared = 0;
            for (const veySegment& u : segments) {
                const D3DXVECTOR3 d1 = u.start - p, d2 = u.end - p;
                shared += (D3DXVec3Length(&d1) < 1e-6f) + (D3DXVec3Length(&d2) < 1e-6f);
            }
            EXPECT_EQ(shared, 2);
        }
    }
}

TEST(veySegmentList, SliceMeshAtAnotherHeightAndWithBadInput)
{
    Octahedron o = MakeOctahedron(0.0f);
    veySegmentList outline;
    // z = 0.5 cuts the four upper faces only.
    outline.SliceMesh(o.vertices.data(), 6, o.indices.data(), (uint32_t)o.indices.size(), 0.5f);
    EXPECT_EQ(outline.GetCount(), 4u);
    for (const veySegment& s : Segments(outline))
        EXPECT_NEAR(s.start.z, 0.5f, 1e-6f);

    // Triangle 0, 1, 4 climbs from z = 0 to the apex at z = 1, so the plane at 0.5 crosses it
    // once. The first row still has it in memory, but passes a count of 0.
    struct Case {
        const char* name;
        uint32_t vertexCount;
        std::vector<uint16_t> indices;
        uint32_t indexCount;
        uint32_t segments;
    } cases[] = {
        {"no indices", 6, {0, 1, 4}, 0, 0},
        {"a trailing partial triangle is not read", 6, {0, 1, 4, 1, 2}, 5, 1},
        {"an index beyond the vertices skips its triangle", 6, {0, 1, 4, 1, 2, 40}, 6, 1},
        {"a triangle off the plane adds nothing", 6, {0, 1, 2}, 3, 0},
    };
    for (const Case& c : cases) {
        veySegmentList list;
        list.SliceMesh(o.vertices.data(), c.vertexCount, c.indices.data(), c.indexCount, 0.5f);
        EXPECT_EQ(list.GetCount(), c.segments) << c.name;
    }
}

TEST(veySegmentList, TransformReplacesTheOutput)
{
    veySegmentList source;
    source.PushBack(veySegment({0, 0, 0}, {1, 0, 0}));
    source.PushBack(veySegment({1, 0, 0}, {1, 1, 0}));
    veySegmentList out;
    // An old entry that must vanish: if it were kept, the count below would be 3.
    out.PushBack(veySegment({9, 9, 9}, {8, 8, 8}));
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 10, 20, 30);
    source.Transform(out, m);
    const std::vector<veySegment> moved = Segments(out);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].start, D3DXVECTOR3(10, 20, 30));
    EXPECT_EQ(moved[0].end, D3DXVECTOR3(11, 20, 30));
    EXPECT_EQ(moved[1].end, D3DXVECTOR3(11, 21, 30));
    EXPECT_EQ(source.GetCount(), 2u);

    // Into itself.
    source.Transform(source, m);
    // Input and output are one list here, so clearing the output before reading the input would
    // leave nothing.
    EXPECT_EQ(source.GetCount(), 2u);
    EXPECT_EQ(source.GetHead()->value.start, D3DXVECTOR3(10, 20, 30));
}

TEST(veySegmentList, IsNear)
{
    auto list = [](std::initializer_list<veySegment> segments) {
        veySegmentList l;
        for (const veySegment& s : segments)
            l.PushBack(s);
        return l;
    };
    const veySegmentList square = list({{{0, 0, 0}, {2, 0, 0}},
                                        {{2, 0, 0}, {2, 2, 0}},
                                        {{2, 2, 0}, {0, 2, 0}},
                                        {{0, 2, 0}, {0, 0, 0}}});
    const veySegmentList empty;
    // The square is an outline, not an area. With a tolerance of 0.001, a start 0.0005 below the
    // bottom edge is near and one 0.002 below is not.
    struct Case {
        const char* name;
        veySegmentList other;
        bool near;
    } cases[] = {
        {"crossing an edge", list({{{1, -1, 0}, {1, 1, 0}}}), true},
        {"well apart", list({{{5, 5, 0}, {6, 7, 0}}}), false},
        {"a hair away", list({{{1, -0.0005f, 0}, {1, -3, 0}}}), true},
        {"just beyond the tolerance", list({{{1, -0.002f, 0}, {1, -3, 0}}}), false},
        {"above the plane", list({{{1, 1, 1}, {1, 1, 3}}}), false},
        {"against nothing", veySegmentList(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.IsNear(c.other, 0.001f), c.near) << c.name;
    // The table has the empty list as the argument; this has it as the object.
    EXPECT_FALSE(empty.IsNear(square, 0.001f));
}
