/*
 * Checks how a triangle batch gathers vertices and turns them into draw calls. A test builds a
 * batch on a RecordingEngine, feeds it by DrawVertices or AddVertex, and compares the recorded
 * device calls as text, arguments included. Both ways of feeding share one vertex buffer, so the
 * tests also cover what happens when vertices from one are still waiting as the other starts.
 * Calling Clear on the recorder between steps limits a check to the calls made after it.
 */
#include "vey/graphics/veyTriangleBatch.h"

#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

using namespace VEY;
using VEY::Test::Arg;
using VEY::Test::ReadVertices;
using VEY::Test::RecordingEngine;

namespace {

// The index goes into x, so a vertex read back from the buffer tells which input it came from.
veyVertex Numbered(int i)
{
    return veyVertex{(float)i, 0, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0};
}

std::vector<veyVertex> Numbered(int first, int count)
{
    std::vector<veyVertex> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Numbered(first + i));
    return out;
}

// Keeps only the DrawPrimitive calls, in call order, so locks and state changes do not disturb the
// comparison.
std::vector<std::string> Draws(const RecordingEngine& r)
{
    return r.Formatted({"DrawPrimitive"});
}

} // namespace

TEST(veyTriangleBatch, RestoreMakesADynamicDefaultPoolBufferOfThreeVerticesPerTriangle)
{
    RecordingEngine r;
    veyTriangleBatch batch(&r.engine, 2, D3DPT_TRIANGLELIST);
    EXPECT_EQ(batch.GetCapacity(), 6u);
    EXPECT_EQ(batch.RestoreDeviceObjects(), S_OK);
    // 216 bytes is 2 triangles of 3 vertices at 36 bytes each; 512 is D3DUSAGE_DYNAMIC and the
    // final 0 is D3DPOOL_DEFAULT.
    EXPECT_EQ(r.Formatted({"CreateVertexBuffer"}), std::vector<std::string>{"CreateVertexBuffer(216, 512, 338, 0)"});
    EXPECT_EQ(batch.InvalidateDeviceObjects(), S_OK);
    EXPECT_FALSE(batch.IsLocked());
}

TEST(veyTriangleBatch, DrawVerticesFlushesEveryFullBufferAndTheWholeTrianglesLeft)
{
    struct Case {
        // Triangles per flush, so the buffer holds 3 * n vertices. With n = 2, nine vertices give
        // a full flush of two triangles and then one of a single triangle, both starting at vertex
        // 0.
        UINT n;
        int vertices;
        std::vector<std::string> draws;
    } cases[] = {
        {2, 6, {"DrawPrimitive(4, 0, 2)"}},
        {2, 12, {"DrawPrimitive(4, 0, 2)", "DrawPrimitive(4, 0, 2)"}},
        {2, 3, {"DrawPrimitive(4, 0, 1)"}},
        {2, 9, {"DrawPrimitive(4, 0, 2)", "DrawPrimitive(4, 0, 1)"}},
        {2, 4, {"DrawPrimitive(4, 0, 1)"}},
        // A vertex short of a triangle is not drawn with an old one to fill it.
        {2, 5, {"DrawPrimitive(4, 0, 1)"}},
        {2, 2, {}},
        {2, 0, {}},
        {1, 7, {"DrawPrimitive(4, 0, 1)", "DrawPrimitive(4, 0, 1)"}},
    };
    for (const Case& c : cases) {
        RecordingEngine r;
        veyTriangleBatch batch(&r.engine, c.n, D3DPT_TRIANGLELIST);
        std::vector<veyVertex> vertices = Numbered(0, c.vertices);
        batch.DrawVertices(vertices.data(), (UINT)vertices.size());
        EXPECT_EQ(Draws(r), c.draws) << c.n << " per flush, " << c.vertices << " vertices";
        EXPECT_FALSE(batch.IsLocked());
    }
}

TEST(veyTriangleBatch, EachFlushBindsTheTextureFormatAndStream)
{
    RecordingEngine r;
    veyTriangleBatch batch(&r.engine, 2, D3DPT_TRIANGLELIST);
    std::vector<veyVertex> vertices = Numbered(0, 6);
    batch.DrawVertices(vertices.data(), 6);
    void* buffer = nullptr;
    // The loop ends with the buffer from the last SetStreamSource, the one the final draw read
    // from.
    for (const auto& call : r.Calls("SetStreamSource"))
        buffer = (void*)call.args[1];
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(r.Formatted({"SetTexture", "SetFVF", "SetStreamSource", "DrawPrimitive"}),
              (std::vector<std::string>{"SetTexture(0, 0)", "SetFVF(338)", "SetStreamSource(0, " + Arg(buffer) + ", 0, 36)",
                                        "DrawPrimitive(4, 0, 2)"}));
    // What was drawn is what was given.
    auto drawn = ReadVertices<veyVertex>((IDirect3DVertexBuffer9*)buffer);
    ASSERT_EQ(drawn.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(drawn[i].x, (float)i);
}

TEST(veyTriangleBatch, AddVertexKeepsVerticesLockedUntilTheBufferFills)
{
    RecordingEngine r;
    veyTriangleBatch batch(&r.engine, 1, D3DPT_TRIANGLELIST);
    batch.AddVertex(Numbered(0));
    EXPECT_TRUE(batch.IsLocked());
    batch.AddVertex(Numbered(1));
    EXPECT_TRUE(Draws(r).empty());
    batch.AddVertex(Numbered(2));
    EXPECT_EQ(Draws(r), std::vector<std::string>{"DrawPrimitive(4, 0, 1)"});
    EXPECT_TRUE(batch.IsLocked()) << "locked again for the next vertices";
    // The count restarts at 0 after the flush, although the buffer is already locked for more.
    EXPECT_EQ(batch.GetWritten(), 0u);
}

TEST(veyTriangleBatch, FlushLockedDrawsWhatAddVertexLeftWithoutBindingATexture)
{
    RecordingEngine r;
    veyTriangleBatch batch(&r.engine, 2, D3DPT_TRIANGLELIST);
    // Four vertices stay below the capacity of 6, so nothing has been drawn when FlushLocked runs.
    // It draws one whole triangle, and the fourth vertex is dropped, not kept for the next batch.
    for (int i = 0; i < 4; ++i)
        batch.AddVertex(Numbered(i));
    r.Clear();
    batch.FlushLocked();
    EXPECT_EQ(r.Formatted({"SetTexture", "DrawPrimitive"}), std::vector<std::string>{"DrawPrimitive(4, 0, 1)"});
    EXPECT_FALSE(batch.IsLocked());
    EXPECT_EQ(batch.GetWritten(), 0u);
    r.Clear();
    batch.FlushLocked();
    EXPECT_TRUE(Draws(r).empty()) << "nothing left";
}

TEST(veyTriangleBatch, DrawVerticesDrawsWhatAddVertexLeftBeforeItsOwn)
{
    RecordingEngine r;
    veyTriangleBatch batch(&r.engine, 2, D3DPT_TRIANGLELIST);
    for (int i = 0; i < 3; ++i)
        batch.AddVertex(Numbered(i));
    std::vector<veyVertex> quad = Numbered(10, 6);
    batch.DrawVertices(quad.data(), 6);
    // The three waiting vertices get a draw of their own. The six new ones then start again at
    // vertex 0 and fill the buffer, instead of being appended behind the old three.
    EXPECT_EQ(Draws(r), (std::vector<std::string>{"DrawPrimitive(4, 0, 1)", "DrawPrimitive(4, 0, 2)"}));
}

TEST(veyTriangleBatch, AFreshOrInvalidatedBatchMakesItsBufferOnFirstUse)
{
    RecordingEngine r;
    veyTriangleBatch batch(&r.engine, 2, D3DPT_TRIANGLELIST);
    std::vector<veyVertex> quad = Numbered(0, 6);
    batch.DrawVertices(quad.data(), 6);
    batch.InvalidateDeviceObjects();
    // Cleared after the invalidation, so the single CreateVertexBuffer counted below can only come
    // from the second DrawVertices.
    r.Clear();
    batch.DrawVertices(quad.data(), 6);
    EXPECT_EQ(r.Calls("CreateVertexBuffer").size(), 1u);
    EXPECT_EQ(Draws(r).size(), 1u);
}
