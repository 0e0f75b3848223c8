/*
 * Checks the vertex buffer, the index buffer and the pair of them as indexed geometry against a
 * device that records its calls. Each test builds a RecordingEngine, runs the object on its engine
 * or device, then compares the recorded calls, written out with their arguments, and the bytes
 * read back from the buffers. Clearing the record after creation leaves just the calls of the step
 * being checked. Expected sizes rest on a vertex of 36 bytes.
 */
#include "vey/graphics/veyIndexBuffer.h"
#include "vey/graphics/veyIndexedGeometry.h"
#include "vey/graphics/veyVertexBuffer.h"

#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

using namespace VEY;
using VEY::Test::Address;
using VEY::Test::Arg;
using VEY::Test::ReadVertices;
using VEY::Test::RecordingEngine;

namespace {

// Position and colour follow the index, so a shifted or shortened copy cannot pass: vertex 3 has x
// 3, y 6 and colour 0xFF000003.
std::vector<veyVertex> Strip(int count)
{
    std::vector<veyVertex> out;
    for (int i = 0; i < count; ++i)
        out.push_back(veyVertex{(float)i, (float)(i * 2), 0.5f, 0, 0, -1, 0xFF000000u + (DWORD)i, 0.25f, 0.75f});
    return out;
}

// The sizes are compared first, so memcmp does not read past the shorter vector. Comparing raw
// bytes is exact: even 0.0 and -0.0 would differ.
bool SameBytes(const std::vector<veyVertex>& a, const std::vector<veyVertex>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(veyVertex)) == 0;
}

} // namespace

TEST(veyVertexBuffer, StartsLostAndUncreatedWithTheManagedPreset)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    EXPECT_TRUE(vb.IsLost());
    EXPECT_FALSE(vb.IsCreated());
    EXPECT_EQ(vb.GetPrimitiveType(), D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(vb.GetUsage(), 8u);
    EXPECT_EQ(vb.GetPool(), D3DPOOL_MANAGED);
    EXPECT_EQ(vb.GetLockFlags(), 0x810u);
    EXPECT_EQ(vb.GetMode(), 2u);
    EXPECT_EQ(vb.GetTexture(), -1);
    // With no buffer made yet, Lock answers with null and Unlock with a failure code, so callers
    // have to test the pointer before writing.
    EXPECT_EQ(vb.Lock(), nullptr);
    EXPECT_EQ(vb.Unlock(), E_FAIL);
    vb.Draw(0, -1);
    EXPECT_TRUE(r.Calls("DrawPrimitive").empty());
}

TEST(veyVertexBuffer, CreateMakesABufferOfTheGeneralFormatAndCopiesTheVertices)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    std::vector<veyVertex> vertices = Strip(5);
    ASSERT_EQ(vb.Create(5, 3, vertices.data()), S_OK);
    EXPECT_FALSE(vb.IsLost());
    EXPECT_TRUE(vb.IsCreated());
    EXPECT_EQ(vb.GetVertexCount(), 5u);
    EXPECT_EQ(vb.GetPrimitiveCount(), 3u);
    EXPECT_EQ(vb.GetSizeInBytes(), 180u);
    // The arguments are length, usage, vertex format and pool: 5 vertices of 36 bytes make 180,
    // and pool 1 is D3DPOOL_MANAGED.
    EXPECT_EQ(r.Formatted({"CreateVertexBuffer"}), std::vector<std::string>{"CreateVertexBuffer(180, 8, 338, 1)"});
    EXPECT_TRUE(SameBytes(ReadVertices<veyVertex>(vb.GetBuffer()), vertices));
}

TEST(veyVertexBuffer, DrawBindsTextureFormatAndStreamAndDrawsTheStoredCountForMinusOne)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    std::vector<veyVertex> vertices = Strip(6);
    // A strip of 6 vertices holds 6 - 2 = 4 triangles; this stored count is what a count of -1
    // draws below.
    ASSERT_EQ(vb.Create(6, 4, vertices.data()), S_OK);
    r.Clear();

    EXPECT_EQ(vb.Draw(0, -1), S_OK);
    std::vector<std::string> expected = {
        "SetTexture(0, 0)",
        "SetFVF(338)",
        "SetStreamSource(0, " + Arg(vb.GetBuffer()) + ", 0, 36)",
        "DrawPrimitive(5, 0, 4)",
    };
    EXPECT_EQ(r.Formatted({"SetTexture", "SetFVF", "SetStreamSource", "DrawPrimitive"}), expected);

    r.Clear();
    // The primitive type is no part of the device buffer, so it can change after Create and holds
    // from the next draw: 5 is a strip, 4 a list.
    vb.SetPrimitiveType(D3DPT_TRIANGLELIST);
    // A count other than -1 replaces the stored 4, and the start vertex is passed on as given.
    EXPECT_EQ(vb.Draw(3, 1), S_OK);
    EXPECT_EQ(r.Formatted({"DrawPrimitive"}), std::vector<std::string>{"DrawPrimitive(4, 3, 1)"});
    // Texture -1 leaves stage 0 empty.
    EXPECT_EQ(r.BoundTexture(0), nullptr);
}

TEST(veyVertexBuffer, PresetsAndSingleSetters)
{
    RecordingEngine r;
    // Each row lists the settings expected after its calls. The lambdas capture nothing, which
    // lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*apply)(veyVertexBuffer&);
        DWORD mode, usage;
        D3DPOOL pool;
        DWORD lockFlags;
    } cases[] = {
        {"dynamic", [](veyVertexBuffer& b) { b.SetDynamic(); }, 1, 0x208, D3DPOOL_DEFAULT, 0x2800},
        {"managed after dynamic", [](veyVertexBuffer& b) { b.SetDynamic(); b.SetManaged(); }, 2, 8,
         D3DPOOL_MANAGED, 0x810},
        {"single setters keep the mode",
         [](veyVertexBuffer& b) { b.SetUsage(0x200); b.SetPool(D3DPOOL_DEFAULT); b.SetLockFlags(0x800); }, 2,
         0x200, D3DPOOL_DEFAULT, 0x800},
        {"apply mode restores the managed preset",
         [](veyVertexBuffer& b) { b.SetUsage(0x200); b.SetPool(D3DPOOL_DEFAULT); b.ApplyMode(); }, 2, 8,
         D3DPOOL_MANAGED, 0x810},
        {"apply mode restores the dynamic preset",
         [](veyVertexBuffer& b) { b.SetDynamic(); b.SetLockFlags(0); b.SetPool(D3DPOOL_MANAGED); b.ApplyMode(); },
         1, 0x208, D3DPOOL_DEFAULT, 0x2800},
    };
    // A new buffer for each row keeps one row's settings out of the next. None is created, as the
    // setters change stored values alone.
    for (const Case& c : cases) {
        veyVertexBuffer vb(&r.engine);
        c.apply(vb);
        EXPECT_EQ(vb.GetMode(), c.mode) << c.what;
        EXPECT_EQ(vb.GetUsage(), c.usage) << c.what;
        EXPECT_EQ(vb.GetPool(), c.pool) << c.what;
        EXPECT_EQ(vb.GetLockFlags(), c.lockFlags) << c.what;
    }
}

TEST(veyVertexBuffer, DefaultPoolBufferIsLostAtInvalidationUntilCreatedAgain)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    // The preset is chosen before Create, because the pool is fixed when the device makes the
    // buffer.
    vb.SetDynamic();
    std::vector<veyVertex> vertices = Strip(4);
    ASSERT_EQ(vb.Create(4, 2, vertices.data()), S_OK);
    ASSERT_NE(vb.Lock(), nullptr);
    EXPECT_EQ(vb.Unlock(), S_OK);

    // Direct3D 9 demands that default pool resources be released before a device reset, so the
    // buffer goes here and the object counts as lost.
    vb.InvalidateDeviceObjects();
    EXPECT_TRUE(vb.IsLost());
    EXPECT_EQ(vb.GetBuffer(), nullptr);
    EXPECT_EQ(vb.Lock(), nullptr);
    EXPECT_EQ(vb.Unlock(), E_FAIL);
    r.Clear();
    vb.Draw(0, -1);
    vb.DrawIndexed(nullptr, 0, 0, 4, 0, 2);
    EXPECT_TRUE(r.Calls("DrawPrimitive").empty());

    // The same object can be created again; that clears the lost state, and its settings need not
    // be repeated.
    ASSERT_EQ(vb.Create(4, 2, vertices.data()), S_OK);
    EXPECT_FALSE(vb.IsLost());
    EXPECT_EQ(vb.Draw(0, -1), S_OK);
    EXPECT_EQ(r.Calls("DrawPrimitive").size(), 1u);
}

TEST(veyVertexBuffer, ManagedBufferSurvivesInvalidation)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    std::vector<veyVertex> vertices = Strip(4);
    ASSERT_EQ(vb.Create(4, 2, vertices.data()), S_OK);
    // Kept to show that the very same buffer is still there afterwards, not a new one with equal
    // contents.
    IDirect3DVertexBuffer9* before = vb.GetBuffer();
    vb.InvalidateDeviceObjects();
    EXPECT_FALSE(vb.IsLost());
    EXPECT_EQ(vb.GetBuffer(), before);
    r.Clear();
    EXPECT_EQ(vb.Draw(0, -1), S_OK);
    EXPECT_EQ(r.Formatted({"DrawPrimitive"}), std::vector<std::string>{"DrawPrimitive(5, 0, 2)"});
}

TEST(veyVertexBuffer, ReleaseKeepsTheFlagsButNothingDrawsUntilTheNextCreate)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    std::vector<veyVertex> vertices = Strip(4);
    ASSERT_EQ(vb.Create(4, 2, vertices.data()), S_OK);
    // Release drops the device buffer but leaves both flags as they were. Code that must know
    // whether drawing is possible has to look at the buffer, not at IsCreated or IsLost.
    vb.Release();
    EXPECT_TRUE(vb.IsCreated());
    EXPECT_FALSE(vb.IsLost());
    EXPECT_EQ(vb.GetBuffer(), nullptr);
    r.Clear();
    EXPECT_EQ(vb.Draw(0, -1), E_FAIL);
    EXPECT_TRUE(r.Calls("DrawPrimitive").empty());
}

TEST(veyVertexBuffer, FailedCreationsReportAndKeepTheFlags)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    // A zero-length buffer is refused by the device.
    EXPECT_EQ(vb.Create(0, 0, Strip(1).data()), E_FAIL);
    EXPECT_TRUE(vb.IsLost());
    EXPECT_FALSE(vb.IsCreated());

    // The log is copied before the call, so any growth must come from the failure that follows.
    std::string before = r.engine.log.GetBody();
    // CreateEmpty hands on the device's own code, whereas Create above turns the same refusal into
    // E_FAIL.
    HRESULT result = vb.CreateEmpty(0, 0);
    EXPECT_TRUE(FAILED(result));
    EXPECT_NE(result, E_FAIL) << "the device's own result";
    EXPECT_NE(r.engine.log.GetBody(), before) << "the failure reaches the log";
    EXPECT_TRUE(vb.IsLost());

    // Earlier failures do not spoil the object: a valid size now succeeds, with 3 * 36 = 108
    // bytes.
    ASSERT_EQ(vb.CreateEmpty(3, 1), S_OK);
    EXPECT_FALSE(vb.IsLost());
    EXPECT_EQ(vb.GetSizeInBytes(), 108u);
}

TEST(veyVertexBuffer, LockUsesTheStoredFlagsAndRange)
{
    RecordingEngine r;
    veyVertexBuffer vb(&r.engine);
    // Replaces the preset's flags, which include the read-only bit 0x10, since the test writes
    // through the locked pointer.
    vb.SetLockFlags(D3DLOCK_NOSYSLOCK);
    std::vector<veyVertex> vertices = Strip(4);
    ASSERT_EQ(vb.Create(4, 2, vertices.data()), S_OK);
    // Offset and length are in bytes, not vertices: 36 skips vertex 0 and lands on vertex 1, whose
    // x is 1.
    veyVertex* second = vb.Lock(36, 36);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->x, 1.0f);
    second->diffuse = 0x12345678;
    EXPECT_EQ(vb.Unlock(), S_OK);
    EXPECT_EQ(ReadVertices<veyVertex>(vb.GetBuffer())[1].diffuse, 0x12345678u);
    // Four vertices end at byte 4 * 36 = 144, so a range starting there has nothing to lock.
    EXPECT_EQ(vb.Lock(144, 36), nullptr) << "past the end";
}

TEST(veyIndexBuffer, TakesFourBytesPerIndexWhateverTheFormat)
{
    RecordingEngine r;
    const DWORD indices[] = {0, 1, 2, 2, 1, 3};
    struct Case {
        D3DFORMAT format;
    } cases[] = {{D3DFMT_INDEX32}, {D3DFMT_INDEX16}};
    for (const Case& c : cases) {
        r.Clear();
        veyIndexBuffer ib(r.Device());
        ib.SetFormat(c.format);
        ASSERT_EQ(ib.Create(6, indices), S_OK);
        EXPECT_EQ(ib.GetIndexCount(), 6u);
        // Six indices of four bytes give 24 for both formats; the format reaches the device
        // without changing the size or the copied data.
        EXPECT_EQ(r.Formatted({"CreateIndexBuffer"}),
                  std::vector<std::string>{"CreateIndexBuffer(24, 8, " + std::to_string(c.format) + ", 1)"});
        // An offset and size of 0 lock the whole buffer.
        void* data = nullptr;
        ASSERT_EQ(ib.GetBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(data, indices, sizeof(indices)), 0);
        ib.GetBuffer()->Unlock();
    }
}

TEST(veyIndexBuffer, SetIndicesUsesTheEnginesDeviceAndCreateOnDeviceReplacesTheStoredOne)
{
    RecordingEngine r;
    const DWORD indices[] = {0, 1, 2};
    // Without a stored device Create has nothing to build on and fails; CreateOnDevice supplies
    // one.
    veyIndexBuffer ib(nullptr);
    EXPECT_EQ(ib.Create(3, indices), E_FAIL);
    ASSERT_EQ(ib.CreateOnDevice(r.Device(), 3, indices), S_OK);
    r.Clear();
    EXPECT_EQ(ib.SetIndices(&r.engine), S_OK);
    auto calls = r.Calls("SetIndices");
    // Stops the test before calls[0] is read from an empty list.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], Address(ib.GetBuffer()));
}

TEST(veyIndexedGeometry, DrawsIndexedWithTheVertexBuffersCountsUntilReleased)
{
    RecordingEngine r;
    veyIndexedGeometry geometry(&r.engine);
    std::vector<veyVertex> vertices = Strip(4);
    const DWORD indices[] = {0, 1, 2, 2, 1, 3};
    // Set before drawing because the indexed draw takes its primitive type from the vertex buffer.
    geometry.GetVertexBuffer().SetPrimitiveType(D3DPT_TRIANGLELIST);
    ASSERT_EQ(geometry.Create(4, 2, vertices.data(), 6, indices), S_OK);
    r.Clear();
    EXPECT_EQ(geometry.Draw(), S_OK);
    auto set = r.Calls("SetIndices");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].args[0], Address(geometry.GetIndexBuffer().GetBuffer()));
    // The numbers are type, base vertex, lowest index, vertex count, first index and triangle
    // count: 4 vertices and 6 / 3 = 2 triangles.
    EXPECT_EQ(r.Formatted({"SetFVF", "DrawIndexedPrimitive"}),
              (std::vector<std::string>{"SetFVF(338)", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)"}));

    // Only the index buffer is dropped here. The vertex buffer stays, so the draw below has to
    // stop for want of indices.
    geometry.Release();
    EXPECT_EQ(geometry.GetIndexBuffer().GetBuffer(), nullptr);
    EXPECT_NE(geometry.GetVertexBuffer().GetBuffer(), nullptr) << "a managed vertex buffer is kept";
    r.Clear();
    geometry.Draw();
    EXPECT_TRUE(r.Calls("DrawIndexedPrimitive").empty());
}

TEST(veyIndexedGeometry, CreateFailsWhenTheVertexBufferFails)
{
    RecordingEngine r;
    veyIndexedGeometry geometry(&r.engine);
    const DWORD indices[] = {0, 1, 2};
    // No vertex data: the vertex buffer cannot be made, whatever the index buffer does.
    EXPECT_TRUE(FAILED(geometry.Create(3, 1, nullptr, 3, indices)));
}
