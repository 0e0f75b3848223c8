// Debug lines on the recording device: what is drawn, with which format and transforms.
#include "vey/graphics/veyDebugDraw.h"

#include "tests/graphics/veyRecordingEngine.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyBoundingSphere.h"
#include "vey/graphics/veyOrientedBox.h"
#include "vey/graphics/veySegmentList.h"
#include "vey/graphics/veyVertexFormats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace VEY {
namespace {

// A draw call decoded from its recorded bytes. Expected draws use the same type with colors left
// empty, since ExpectDraws does not compare them.
struct Draw {
    DWORD type;
    DWORD count;
    std::vector<D3DXVECTOR3> points;
    std::vector<D3DCOLOR> colors;
};

// The user-memory draws since the last clear, with the positions of their vertices.
template <class Vertex>
std::vector<Draw> Draws(const VEY::Test::RecordingEngine& recording)
{
    std::vector<Draw> out;
    for (const auto& call : recording.Calls("DrawPrimitiveUP")) {
        Draw d{(DWORD)call.args[0], (DWORD)call.args[1], {}, {}};
        // Vertex has to be the type that was drawn, because its size is the step through the raw
        // bytes. The bound leaves out a tail shorter than one vertex.
        for (size_t at = 0; at + sizeof(Vertex) <= call.data.size(); at += sizeof(Vertex)) {
            Vertex v;
            std::memcpy(&v, &call.data[at], sizeof v);
            d.points.push_back(D3DXVECTOR3(v.x, v.y, v.z));
            d.colors.push_back(v.diffuse);
        }
        out.push_back(d);
    }
    return out;
}

// The twelve box edges between corners a and b in the four draws, in order.
std::vector<Draw> BoxDraws(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    auto p = [](float x, float y, float z) { return D3DXVECTOR3(x, y, z); };
    // A strip of n lines has n + 1 points, and the counts 7 + 3 + 1 + 1 give the twelve edges. The
    // first strip goes round the face at a.z and then over the three remaining edges of the face
    // at a.x. The second adds three edges at b.z, and the two lists join the corners at b.x.
    return {
        {D3DPT_LINESTRIP, 7,
         {p(a.x, a.y, a.z), p(b.x, a.y, a.z), p(b.x, b.y, a.z), p(a.x, b.y, a.z), p(a.x, a.y, a.z), p(a.x, a.y, b.z),
          p(a.x, b.y, b.z), p(a.x, b.y, a.z)},
         {}},
        {D3DPT_LINESTRIP, 3, {p(a.x, a.y, b.z), p(b.x, a.y, b.z), p(b.x, b.y, b.z), p(a.x, b.y, b.z)}, {}},
        {D3DPT_LINELIST, 1, {p(b.x, a.y, b.z), p(b.x, a.y, a.z)}, {}},
        {D3DPT_LINELIST, 1, {p(b.x, b.y, b.z), p(b.x, b.y, a.z)}, {}},
    };
}

void ExpectDraws(const std::vector<Draw>& got, const std::vector<Draw>& want, const char* what)
{
    // A size mismatch ends this helper before the loop can index past got, but the calling test
    // goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << what << " draw " << i;
        EXPECT_EQ(got[i].count, want[i].count) << what << " draw " << i;
        EXPECT_EQ(got[i].points, want[i].points) << what << " draw " << i;
    }
}

class DebugDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A view that moves everything, so that a corner put through it shows.
        engine->GetCamera().LookAt(D3DXVECTOR3(5, 6, -7), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
        // Drops whatever the set-up recorded, so that a test can check that certain device calls
        // were not made.
        recording.Clear();
    }
    DWORD LastFVF() const
    {
        // A result of 0 means that no format was set since the last clear.
        auto calls = recording.Calls("SetFVF");
        return calls.empty() ? 0 : (DWORD)calls.back().args[0];
    }
    D3DXMATRIX LastWorld() const
    {
        D3DXMATRIX m;
        // 256 is D3DTS_WORLD. The loop keeps the last match, so the result is the world matrix
        // left in force; it has a meaning only if one was recorded.
        for (const auto& call : recording.Calls("SetTransform"))
            if (call.args[0] == 256)
                std::memcpy(&m, call.data.data(), sizeof m);
        return m;
    }

    VEY::Test::RecordingEngine recording;
    // Points into recording, so it has to be declared after it.
    veyEngine* engine = &recording.engine;
};

TEST_F(DebugDraw, BoxesLeaveTheCornersAloneAndDrawTheSameTwice)
{
    D3DXVECTOR3 c1(1, 2, 3), c2(-1, -2, -3);
    DrawDebugBox(engine, 0xFF00FF00, c1, c2);
    EXPECT_EQ(c1, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(c2, D3DXVECTOR3(-1, -2, -3));
    auto first = Draws<veyVertex>(recording);
    ExpectDraws(first, BoxDraws(c1, c2), "first box");
    EXPECT_EQ(first[0].colors[0], 0xFF00FF00u);
    EXPECT_EQ(LastFVF(), veyVertex::FVF);
    // No transform is set: the corners go to the device as given and are placed by whatever world
    // matrix is current.
    EXPECT_TRUE(recording.Calls("SetTransform").empty());
    recording.Clear();
    DrawDebugBox(engine, 0xFF00FF00, c1, c2);
    ExpectDraws(Draws<veyVertex>(recording), BoxDraws(c1, c2), "second box");

    veyBoundingBox box;
    box.maximum = D3DXVECTOR3(4, 5, 6);
    box.minimum = D3DXVECTOR3(1, 2, 3);
    recording.Clear();
    DrawDebugBoundingBox(engine, 0xFFFFFFFF, box);
    // The draws start from the maximum corner, so it takes the place of a in the expected order.
    ExpectDraws(Draws<veyVertex>(recording), BoxDraws(box.maximum, box.minimum), "bounding box");
}

TEST_F(DebugDraw, OrientedBoxesDrawInBoxSpace)
{
    veyOrientedBox box;
    box.center = D3DXVECTOR3(1, 0, 0);
    box.halfExtents = D3DXVECTOR3(1, 2, 3);
    box.SetPose(10, 0, 0, 0, D3DX_PI / 2, 0);
    // The vertices stay in box space, from centre minus half extents, (0, -2, -3), to centre plus
    // half extents, (2, 2, 3). The pose goes only into the world matrix.
    DrawDebugOrientedBox(engine, 0xFFFF0000, box);
    EXPECT_EQ(LastFVF(), veyColorVertex::FVF);
    auto draws = Draws<veyColorVertex>(recording);
    ExpectDraws(draws, BoxDraws(D3DXVECTOR3(0, -2, -3), D3DXVECTOR3(2, 2, 3)), "oriented box");
    for (const auto& call : recording.Calls("DrawPrimitiveUP"))
        EXPECT_EQ(call.args[3], sizeof(veyColorVertex));
    // The box's local centre lands off its position by the turned centre.
    D3DXMATRIX world = LastWorld();
    D3DXVECTOR3 centre;
    D3DXVec3TransformCoord(&centre, &box.center, &world);
    D3DXVECTOR3 turned;
    D3DXVec3TransformCoord(&turned, &box.center, &box.rotation);
    EXPECT_NEAR(centre.x, 10 + turned.x, 1e-5);
    EXPECT_NEAR(centre.z, turned.z, 1e-5);
    // Makes sure that the pose really turned the centre off the x axis; with no turn its z would
    // be 0 and the two checks above would prove little.
    EXPECT_GT(std::fabs(turned.z), 0.9f);
}

TEST_F(DebugDraw, SpheresPointsLinesTrianglesAndAxes)
{
    veyBoundingSphere sphere;
    // Radius 0 shrinks the six lines to the centre, so both ends of each are the same known point.
    sphere.Set(1, 2, 3, 0);
    DrawDebugSphere(engine, 0xFF0000FF, sphere);
    auto draws = Draws<veyVertex>(recording);
    ASSERT_EQ(draws.size(), 6u);
    for (const Draw& d : draws) {
        EXPECT_EQ(d.type, (DWORD)D3DPT_LINELIST);
        EXPECT_EQ(d.points, (std::vector<D3DXVECTOR3>{D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 2, 3)}));
    }
    recording.Clear();
    DrawDebugPoint(engine, 0xFF0000FF, D3DXVECTOR3(0, 0, 0), 2);
    draws = Draws<veyVertex>(recording);
    ASSERT_EQ(draws.size(), 6u);
    const D3DXVECTOR3 tips[6] = {D3DXVECTOR3(0, 2, 0),  D3DXVECTOR3(0, -2, 0), D3DXVECTOR3(2, 0, 0),
                                 D3DXVECTOR3(-2, 0, 0), D3DXVECTOR3(0, 0, 2),  D3DXVECTOR3(0, 0, -2)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(draws[i].points[1], tips[i]) << i;

    recording.Clear();
    DrawDebugTriangle(engine, 0xFF336699, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0));
    draws = Draws<veyVertex>(recording);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, (DWORD)D3DPT_LINESTRIP);
    EXPECT_EQ(draws[0].count, 3u);
    // Three lines in a strip need four points; the last repeats the first to close the triangle.
    EXPECT_EQ(draws[0].points.front(), draws[0].points.back());
    const D3DXMATRIX world = LastWorld();
    EXPECT_TRUE(D3DXMatrixIsIdentity(&world));
    // The triangle sets an identity world matrix and a material but no vertex format, so the
    // format already set on the device applies.
    EXPECT_TRUE(recording.Calls("SetFVF").empty());
    auto materials = recording.Calls("SetMaterial");
    ASSERT_EQ(materials.size(), 1u);
    D3DMATERIAL9 material;
    std::memcpy(&material, materials[0].data.data(), sizeof material);
    // 0x33 is 51 and 51 / 255 = 0.2; 0x99 is 153 and gives 0.6.
    EXPECT_NEAR(material.Diffuse.r, 0x33 / 255.0f, 1e-6);
    EXPECT_NEAR(material.Ambient.b, 0x99 / 255.0f, 1e-6);

    recording.Clear();
    DrawDebugAxes(engine, 3);
    draws = Draws<veyVertex>(recording);
    ASSERT_EQ(draws.size(), 3u);
    // The axes come in the order y, x, z.
    EXPECT_EQ(draws[0].points[1], D3DXVECTOR3(0, 3, 0));
    EXPECT_EQ(draws[1].points[1], D3DXVECTOR3(3, 0, 0));
    EXPECT_EQ(draws[2].points[1], D3DXVECTOR3(0, 0, 3));
    EXPECT_EQ(draws[2].colors[1], 0xFFFFFFFFu);
    EXPECT_EQ(LastFVF(), veyVertex::FVF);

    recording.Clear();
    DrawDebugLine(engine, 0xFF123456, D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(2, 2, 2));
    auto line = recording.Calls("DrawPrimitiveUP");
    ASSERT_EQ(line.size(), 1u);
    veyVertex v;
    std::memcpy(&v, line[0].data.data(), sizeof v);
    EXPECT_EQ(v.nz, -1.0f);
    EXPECT_EQ(v.diffuse, 0xFF123456u);
    // The line's colour travels in its vertices alone; unlike the triangle, it sets no material.
    EXPECT_TRUE(recording.Calls("SetMaterial").empty());
}

TEST_F(DebugDraw, SegmentLists)
{
    veySegmentList list;
    DrawDebugSegmentList(engine, list);
    // An empty list must not touch the device at all, not even to set a format.
    EXPECT_TRUE(recording.Calls().empty());
    list.PushBack(veySegment(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0)));
    list.PushBack(veySegment(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 1, 0)));
    DrawDebugSegmentListNodes(engine, list);
    // The nodes call records nothing even with two segments in the list.
    EXPECT_TRUE(recording.Calls().empty());
    DrawDebugSegmentList(engine, list);
    auto draws = Draws<veyVertex>(recording);
    // One draw for each segment, in the order they were pushed.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].points[0], D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(draws[1].colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(LastFVF(), veyVertex::FVF);
}

} // namespace
} // namespace VEY
