/*
 * Checks how a fader turns elapsed time into the alpha of a quad covering the screen, and when it
 * draws that quad. The tests set an absolute time with At, call Update and compare the fader's
 * state with the vertices read back from its buffer and the device calls recorded. Alpha is a
 * float from 0 for clear to 255 for opaque, and it is stored in the top byte of each vertex's
 * diffuse colour. A fade starts only from rest, so tests put the fader in the right state before
 * they ask for one.
 */
#include "vey/graphics/veyFader.h"

#include "tests/support/veyTestSupport.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VEY;
using VEY::Test::ReadVertices;
using VEY::Test::RecordingEngine;

namespace {

// The engine's timer on a counter the test moves: 1000 ticks a second.
struct FaderTest : ::testing::Test {
    FaderTest()
    {
        // The timer's function holds its own share of the counter, so the counter lives as long as
        // the timer does, whatever order the fixture's members are destroyed in.
        auto ticks = now;
        r.engine.timer = veyTimer(1000, [ticks] { return *ticks; });
    }
    // Moves the clock to `ms` milliseconds after the start of the test.
    void At(DWORD ms)
    {
        *now = 1000 + ms;
        r.engine.timer.Update();
    }
    std::vector<veyVertex> Quad(const veyFader& fader) { return ReadVertices<veyVertex>(fader.GetQuad().GetBuffer()); }
    // Counts draws since the last r.Clear(), so a test clears the record just before the Update it
    // wants to look at.
    size_t Draws() { return r.Calls("DrawPrimitive").size(); }

    std::shared_ptr<LONGLONG> now = std::make_shared<LONGLONG>(1000);
    RecordingEngine r{800, 600};
};

} // namespace

TEST_F(FaderTest, BuildsAClearWhiteQuadJustBeyondTheBackBuffer)
{
    r.engine.screenWidth = 800;
    r.engine.screenHeight = 600;
    veyFader fader(&r.engine);
    EXPECT_TRUE(fader.IsIdle());
    EXPECT_EQ(fader.GetAlpha(), 0.0f);
    EXPECT_EQ(fader.GetDuration(), 1.0f);
    EXPECT_EQ(fader.GetRate(), 255.0f);
    // The buffer's 144 bytes are four vertices of 36 bytes: eight floats and one packed colour
    // each.
    EXPECT_EQ(r.Formatted({"CreateVertexBuffer"}), std::vector<std::string>{"CreateVertexBuffer(144, 512, 338, 0)"});
    EXPECT_EQ(fader.GetQuad().GetLockFlags(), (DWORD)D3DLOCK_NOSYSLOCK);

    // The quad reaches 0.001 beyond every edge of the 800 x 600 screen. Its v coordinate is 0 at
    // the high y and 1 at the low y.
    struct Corner {
        float x, y, u, v;
    } corners[] = {
        {-0.001f, 600.001f, 0, 0},
        {800.001f, 600.001f, 1, 0},
        {-0.001f, -0.001f, 0, 1},
        {800.001f, -0.001f, 1, 1},
    };
    auto quad = Quad(fader);
    ASSERT_EQ(quad.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(quad[i].y, corners[i].y) << i;
        EXPECT_EQ(quad[i].z, 0.0f);
        EXPECT_EQ(quad[i].nx, 0.0f);
        EXPECT_EQ(quad[i].ny, 0.0f);
        EXPECT_EQ(quad[i].nz, -1.0f);
        EXPECT_EQ(quad[i].u, corners[i].u);
        EXPECT_EQ(quad[i].v, corners[i].v);
        EXPECT_EQ(quad[i].diffuse, 0x00FFFFFFu);
    }
}

TEST_F(FaderTest, AnOpaqueFadeFollowsTheClockAndEndsOnTheUpdateAfterPassing250)
{
    veyFader fader(&r.engine);
    At(0);
    fader.FadeToOpaque();
    EXPECT_TRUE(fader.IsFadingToOpaque());
    // A fade to opaque begins at 1, not 0, so the fader no longer counts as clear.
    EXPECT_EQ(fader.GetAlpha(), 1.0f);

    // Alpha is elapsed seconds times the rate: 0.5 * 255 = 127.5, without the starting 1 added. At
    // 990 ms it is 252.45, past 250, but the fade is still on; the update at 1000 ms sets 255 and
    // ends it, and the one after that reports idle.
    struct Step {
        DWORD ms;
        float alpha;
        bool fading;
        bool idle;
    } steps[] = {
        {500, 127.5f, true, false},
        {980, 249.9f, true, false},
        {990, 252.45f, true, false},
        // The update after alpha went past 250 ends the fade, and is not yet idle.
        {1000, 255.0f, false, false},
        {1010, 255.0f, false, true},
    };
    for (const Step& s : steps) {
        At(s.ms);
        fader.Update();
        EXPECT_NEAR(fader.GetAlpha(), s.alpha, 1e-3) << s.ms;
        EXPECT_EQ(fader.IsFadingToOpaque(), s.fading) << s.ms;
        EXPECT_EQ(fader.IsIdle(), s.idle) << s.ms;
    }
    EXPECT_EQ(Quad(fader)[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(FaderTest, AClearFadeRunsDownFromOpaque)
{
    veyFader fader(&r.engine);
    fader.SetDuration(2.0f);
    EXPECT_EQ(fader.GetRate(), 127.5f);
    // A fade to clear has to start from opaque; on a fader that is already clear it would be
    // ignored.
    ASSERT_EQ(fader.SetOpaque(), S_OK);
    At(0);
    fader.FadeToClear();
    // At 127.5 a second, one second takes 255 down to 127.5, and 1.99 seconds leave 255 - 253.725
    // = 1.275.
    struct Step {
        DWORD ms;
        float alpha;
        bool fading;
    } steps[] = {
        {1000, 127.5f, true}, {1990, 1.275f, true}, {2000, 0.0f, false}, {2100, 0.0f, false},
    };
    for (const Step& s : steps) {
        At(s.ms);
        fader.Update();
        EXPECT_NEAR(fader.GetAlpha(), s.alpha, 1e-3) << s.ms;
        EXPECT_EQ(fader.IsFadingToClear(), s.fading) << s.ms;
    }
    EXPECT_EQ(Quad(fader)[3].diffuse, 0x00FFFFFFu);
}

TEST_F(FaderTest, FadesStartOnlyFromRest)
{
    veyFader fader(&r.engine);
    fader.FadeToClear();
    EXPECT_FALSE(fader.IsFadingToClear()) << "already clear";

    At(0);
    fader.FadeToOpaque();
    At(400);
    fader.Update();
    float alpha = fader.GetAlpha();
    // Neither call may restart or reverse the fade in progress, so the alpha of 102 reached at 400
    // ms has to stay.
    fader.FadeToOpaque();
    fader.FadeToClear();
    EXPECT_TRUE(fader.IsFadingToOpaque());
    EXPECT_FALSE(fader.IsFadingToClear());
    EXPECT_EQ(fader.GetAlpha(), alpha);

    // Setting the fader opaque ends a running fade at once, without another Update.
    fader.SetOpaque();
    EXPECT_FALSE(fader.IsFadingToOpaque());
    fader.FadeToOpaque();
    EXPECT_FALSE(fader.IsFadingToOpaque()) << "already opaque";
    EXPECT_EQ(fader.GetAlpha(), 255.0f);
}

TEST_F(FaderTest, ALateFrameDoesNotWrapTheDrawnAlpha)
{
    veyFader fader(&r.engine);
    At(0);
    fader.FadeToOpaque();
    At(1200);
    fader.Update();
    // 1.2 seconds at 255 a second give 306. Cut down to a byte that would be 50, a sudden drop to
    // nearly clear, so the vertex colour has to be limited to 255 while the stored value runs
    // over.
    EXPECT_NEAR(fader.GetAlpha(), 306.0f, 1e-3) << "the stored alpha is not clamped";
    EXPECT_EQ(Quad(fader)[0].diffuse >> 24, 0xFFu);
}

TEST_F(FaderTest, DrawsOnlyWhenNotClearWithDepthWritesOffAroundTheQuad)
{
    veyFader fader(&r.engine);
    r.Clear();
    fader.Update();
    EXPECT_EQ(Draws(), 0u);

    VEY::Test::ScopedTempDir folder;
    VEY::Test::WriteBmp("back.bmp", 4, 4);
    int back = r.engine.textures.LoadTextureNoMip("back.bmp");
    ASSERT_GE(back, 0);
    fader.SetTexture(back);
    fader.SetOpaque();
    // Something else left a world transform behind.
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 5, 6, 7);
    // The quad's corners are in screen units, so a leftover world matrix would shift it. Update
    // must set the identity itself, which the loop at the end checks.
    r.Device()->SetTransform(D3DTS_WORLD, &moved);
    r.Clear();
    fader.Update();
    // State 14 is D3DRS_ZWRITEENABLE: it is off only for the draw and on again after it. The draw
    // is a strip of two triangles from vertex 0.
    EXPECT_EQ(r.Formatted({"SetRenderState", "DrawPrimitive"}),
              (std::vector<std::string>{"SetRenderState(14, 0)", "DrawPrimitive(5, 0, 2)", "SetRenderState(14, 1)"}));
    EXPECT_EQ(r.BoundTexture(0), r.engine.textures.GetTexture(back));
    D3DMATRIX world{};
    r.Device()->GetTransform(D3DTS_WORLD, &world);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(world.m[i][j], i == j ? 1.0f : 0.0f) << i << j;
}

TEST_F(FaderTest, ColourAndAlphaGoIntoEveryVertex)
{
    veyFader fader(&r.engine);
    // The bytes are packed as alpha, red, green, blue: 128, 16, 32 and 48 give 0x80102030.
    // SetClear then changes the alpha byte alone and keeps the colour.
    EXPECT_EQ(fader.SetColor(16, 32, 48), S_OK);
    EXPECT_EQ(fader.SetAlpha(128), S_OK);
    for (const veyVertex& v : Quad(fader))
        EXPECT_EQ(v.diffuse, 0x80102030u);
    EXPECT_EQ(fader.SetClear(), S_OK);
    for (const veyVertex& v : Quad(fader))
        EXPECT_EQ(v.diffuse, 0x00102030u);
}

TEST_F(FaderTest, DurationMustBePositive)
{
    veyFader fader(&r.engine);
    // The rate is 255 divided by the duration, so zero or a negative value is ignored and the old
    // duration and rate stay. Half a second gives 510.
    fader.SetDuration(0.0f);
    fader.SetDuration(-3.0f);
    EXPECT_EQ(fader.GetDuration(), 1.0f);
    EXPECT_EQ(fader.GetRate(), 255.0f);
    fader.SetDuration(0.5f);
    EXPECT_EQ(fader.GetRate(), 510.0f);
}

TEST_F(FaderTest, SurvivesADeviceResetToALargerBackBuffer)
{
    veyFader fader(&r.engine);
    fader.SetColor(255, 0, 0);
    fader.SetAlpha(200);
    fader.InvalidateDeviceObjects();
    EXPECT_TRUE(fader.GetQuad().IsLost());
    EXPECT_EQ(fader.GetQuad().GetBuffer(), nullptr);
    EXPECT_EQ(fader.UpdateColor(), E_FAIL);
    // With no buffer the call fails, but the value is still remembered: 220 is the 0xDC found in
    // the vertices after the restore.
    EXPECT_EQ(fader.SetAlpha(220), E_FAIL);
    r.Clear();
    fader.Update();
    EXPECT_EQ(Draws(), 0u) << "a lost quad draws nothing";

    // The new size must be set before the restore, because the corners are worked out again from
    // the engine's screen size at that point.
    r.engine.screenWidth = 1600;
    r.engine.screenHeight = 1200;
    ASSERT_EQ(fader.RestoreDeviceObjects(), S_OK);
    auto quad = Quad(fader);
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_FLOAT_EQ(quad[1].x, 1600.001f);
    EXPECT_FLOAT_EQ(quad[0].y, 1200.001f);
    for (const veyVertex& v : quad)
        EXPECT_EQ(v.diffuse, 0xDCFF0000u) << "the colour and alpha set while lost";
    r.Clear();
    fader.Update();
    EXPECT_EQ(Draws(), 1u);
}
