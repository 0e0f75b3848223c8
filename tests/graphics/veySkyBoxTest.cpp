/*
 * Drives a sky box on a recording engine and checks the vertices it builds, the device calls it
 * issues and the device state it leaves behind. Each test makes its own engine and box, so nothing
 * carries over between tests. Clear comes just before the step under test, because DrawsOf and the
 * state checks read every call recorded since then. World reads the transform last set on the
 * device, so a draw has to come first, and ExpectTurnedAndMoved compares it with a matrix computed
 * apart from the box.
 */
#include "vey/graphics/veySkyBox.h"

#include "tests/support/veyTestSupport.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEY;
using VEY::Test::ReadVertices;
using VEY::Test::RecordingEngine;

namespace {

// The order of the fields is that of the brace lists below: position, normal, then texture
// coordinates. Diffuse has no field because every vertex is checked against the same opaque white.
struct Expected {
    float x, y, z, nx, ny, nz, u, v;
};

// Six faces of four vertices, each drawn from the inside.
const Expected kCube[24] = {
    {-2, 2, 2, 0, 0, -1, 0, 0},   {2, 2, 2, 0, 0, -1, 1, 0},    {-2, -2, 2, 0, 0, -1, 0, 1},  {2, -2, 2, 0, 0, -1, 1, 1},
    {-2, -2, 2, 0, 1, 0, 0, 0},   {2, -2, 2, 0, 1, 0, 1, 0},    {-2, -2, -2, 0, 1, 0, 0, 1},  {2, -2, -2, 0, 1, 0, 1, 1},
    {2, 2, -2, 0, 0, 1, 0, 0},    {-2, 2, -2, 0, 0, 1, 1, 0},   {2, -2, -2, 0, 0, 1, 0, 1},   {-2, -2, -2, 0, 0, 1, 1, 1},
    {-2, 2, -2, 0, -1, 0, 0, 0},  {2, 2, -2, 0, -1, 0, 1, 0},   {-2, 2, 2, 0, -1, 0, 0, 1},   {2, 2, 2, 0, -1, 0, 1, 1},
    {-2, 2, -2, 1, 0, 0, 0, 0},   {-2, 2, 2, 1, 0, 0, 1, 0},    {-2, -2, -2, 1, 0, 0, 0, 1},  {-2, -2, 2, 1, 0, 0, 1, 1},
    {2, 2, 2, -1, 0, 0, 0, 0},    {2, 2, -2, -1, 0, 0, 1, 0},   {2, -2, 2, -1, 0, 0, 0, 1},   {2, -2, -2, -1, 0, 0, 1, 1},
};

// Each string reads as primitive type, first vertex and primitive count. Type 5 is a triangle
// strip, so "DrawPrimitive(5, 8, 2)" draws the two triangles of the quad made of vertices 8 to 11.
std::vector<std::string> DrawsOf(const RecordingEngine& r)
{
    return r.Formatted({"DrawPrimitive"});
}

D3DMATRIX World(const RecordingEngine& r)
{
    D3DMATRIX world{};
    r.Device()->GetTransform(D3DTS_WORLD, &world);
    return world;
}

// Rotation about y by a, then the move to (x, y, z), written out by hand (row vectors).
void ExpectTurnedAndMoved(const D3DMATRIX& m, float a, float x, float y, float z)
{
    // An angle of 0 gives c = 1 and s = 0, leaving a pure move. An angle of 0.2 gives a first row
    // of about (0.980, 0, -0.199, 0).
    const float c = std::cos(a), s = std::sin(a);
    const float expected[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {x, y, z, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], expected[i][j], 1e-5) << i << j;
}

} // namespace

TEST(veySkyBox, BuildsTheCubeFacingInwardAndTheOverlayQuarters)
{
    RecordingEngine r;
    veySkyBox sky(&r.engine);
    EXPECT_EQ(sky.GetCube().GetVertexCount(), 24u);
    // Four vertices drawn as a strip give two triangles, so six faces give 12 primitives from 24
    // vertices.
    EXPECT_EQ(sky.GetCube().GetPrimitiveCount(), 12u);
    EXPECT_EQ(sky.GetCube().GetPool(), D3DPOOL_MANAGED);
    auto cube = ReadVertices<veyVertex>(sky.GetCube().GetBuffer());
    // Stops the test here on a wrong count, since the loop below indexes the vector without a
    // check.
    ASSERT_EQ(cube.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        const Expected& e = kCube[i];
        const veyVertex& v = cube[i];
        EXPECT_EQ(v.x, e.x) << i;
        EXPECT_EQ(v.y, e.y) << i;
        EXPECT_EQ(v.z, e.z) << i;
        EXPECT_EQ(v.nx, e.nx) << i;
        EXPECT_EQ(v.ny, e.ny) << i;
        EXPECT_EQ(v.nz, e.nz) << i;
        EXPECT_EQ(v.u, e.u) << i;
        EXPECT_EQ(v.v, e.v) << i;
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu) << i;
    }

    EXPECT_EQ(sky.GetOverlay().GetVertexCount(), 16u);
    EXPECT_EQ(sky.GetOverlay().GetPrimitiveCount(), 4u);
    auto overlay = ReadVertices<veyVertex>(sky.GetOverlay().GetBuffer());
    ASSERT_EQ(overlay.size(), 16u);
    for (int k = 0; k < 4; ++k) {
        // Quad k shows one quarter of the texture's width: k = 1 runs from 0.25 to 0.5. Quarters
        // are exact in a float, so the comparisons below need no tolerance.
        const float left = k * 0.25f, right = (k + 1) * 0.25f;
        const Expected quad[4] = {{-75, 75, 0, 0, 0, -1, left, 0},
                                  {75, 75, 0, 0, 0, -1, right, 0},
                                  {-75, -75, 0, 0, 0, -1, left, 1},
                                  {75, -75, 0, 0, 0, -1, right, 1}};
        for (int i = 0; i < 4; ++i) {
            const veyVertex& v = overlay[4 * k + i];
            EXPECT_EQ(v.x, quad[i].x) << k << i;
            EXPECT_EQ(v.y, quad[i].y) << k << i;
            EXPECT_EQ(v.u, quad[i].u) << k << i;
            EXPECT_EQ(v.v, quad[i].v) << k << i;
            EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        }
    }
}

TEST(veySkyBox, RenderDrawsEachFaceWithItsTextureAndCanLeaveOutTheBottom)
{
    RecordingEngine r;
    veySkyBox sky(&r.engine);
    // An index of -1 stands for a face without a texture. The draws are still expected, so a
    // missing texture doesn't drop a face.
    const int faces[6] = {-1, -1, -1, -1, -1, -1};
    sky.SetFaces(faces);
    // Face n starts at vertex 4 * n. The bottom is face 1, the one whose vertices all have y = -2,
    // so without it the draw starting at vertex 4 is the one that goes.
    struct Case {
        bool bottom;
        std::vector<std::string> draws;
    } cases[] = {
        {true,
         {"DrawPrimitive(5, 0, 2)", "DrawPrimitive(5, 4, 2)", "DrawPrimitive(5, 8, 2)", "DrawPrimitive(5, 12, 2)",
          "DrawPrimitive(5, 16, 2)", "DrawPrimitive(5, 20, 2)"}},
        {false,
         {"DrawPrimitive(5, 0, 2)", "DrawPrimitive(5, 8, 2)", "DrawPrimitive(5, 12, 2)", "DrawPrimitive(5, 16, 2)",
          "DrawPrimitive(5, 20, 2)"}},
    };
    for (const Case& c : cases) {
        // Without this the second case would also see the six draws of the first.
        r.Clear();
        EXPECT_EQ(sky.Render(c.bottom), S_OK);
        EXPECT_EQ(DrawsOf(r), c.draws) << c.bottom;
    }
}

TEST(veySkyBox, FacesGetTheirOwnTextures)
{
    VEY::Test::ScopedTempDir folder;
    RecordingEngine r;
    for (int i = 0; i < 6; ++i) {
        // Leaving out the fourth image makes exactly one load fail, in the middle of the sequence.
        if (i != 3)
            VEY::Test::WriteBmp("sky" + std::to_string(i) + ".bmp", 2, 2, (unsigned char)(i * 40), 0, 0);
    }
    veySkyBox sky(&r.engine);
    // The pattern is in capitals while the files and the failure text are in lower case, so the
    // name has to be lowered before the file is opened. One missing image doesn't make the whole
    // call fail.
    EXPECT_EQ(sky.LoadFaces("SKY%d.bmp"), S_OK);
    // A failed load takes no texture index: face 3 gets -1 and face 4 gets index 3, not 4.
    const int expected[6] = {0, 1, 2, -1, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sky.GetFace(i), expected[i]) << i;
    EXPECT_EQ(r.engine.textures.GetFailureTexts(), std::vector<std::string>{"Failed: sky3.bmp"});

    r.Clear();
    // Face 4 tells the two numberings apart: it binds texture 3 but starts at vertex 4 * 4 = 16.
    sky.DrawFace(4);
    EXPECT_EQ(r.BoundTexture(0), r.engine.textures.GetTexture(3));
    EXPECT_EQ(DrawsOf(r), std::vector<std::string>{"DrawPrimitive(5, 16, 2)"});
}

TEST(veySkyBox, LoadFacesRefusesPatternsWithoutExactlyOneIntegerConversion)
{
    RecordingEngine r;
    veySkyBox sky(&r.engine);
    // In order: no conversion, a string conversion, two integers, a %n beside an integer, a lone
    // percent at the end, a long modifier, and no pattern at all.
    const char* bad[] = {"sky.bmp", "sky%s.bmp", "sky%d%d.bmp", "%n%d", "sky%", "%ld.bmp", nullptr};
    for (const char* pattern : bad)
        EXPECT_EQ(sky.LoadFaces(pattern), E_FAIL) << (pattern ? pattern : "null");
    // No texture and no failure is recorded, so a pattern is refused before any file is tried.
    EXPECT_EQ(r.engine.textures.GetCount(), 0);
    EXPECT_EQ(r.engine.textures.GetFailureCount(), 0u);
    // Escaped percent signs and widths are fine; these fail only for want of the files.
    EXPECT_EQ(sky.LoadFaces("100%%_%02d.bmp"), S_OK);
    // The doubled percent becomes one and %02d pads face 0 to "00". The front entry belongs to
    // face 0, the first one loaded.
    EXPECT_EQ(r.engine.textures.GetFailureTexts().front(), "Failed: 100%_00.bmp");
}

TEST(veySkyBox, RenderStatesAreRestoredWhateverTheyWereBefore)
{
    RecordingEngine r;
    veySkyBox sky(&r.engine);
    for (int draw = 0; draw < 3; ++draw) {
        // These five values are the opposite of, or differ from, what is expected afterwards. The
        // box therefore has to set fixed values after drawing; putting back what it found would
        // fail the checks.
        r.Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        r.Device()->SetRenderState(D3DRS_LIGHTING, FALSE);
        r.Device()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        r.Device()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        r.Device()->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        r.Clear();
        if (draw == 0)
            sky.Render(true);
        else if (draw == 1)
            sky.DrawFace(2);
        else
            sky.Render(false);
        EXPECT_EQ(r.RenderState(D3DRS_ALPHABLENDENABLE), (DWORD)TRUE) << draw;
        EXPECT_EQ(r.RenderState(D3DRS_LIGHTING), (DWORD)TRUE) << draw;
        EXPECT_EQ(r.RenderState(D3DRS_ZWRITEENABLE), (DWORD)TRUE) << draw;
        EXPECT_EQ(r.SamplerState(0, D3DSAMP_ADDRESSU), (DWORD)D3DTADDRESS_WRAP) << draw;
        EXPECT_EQ(r.SamplerState(0, D3DSAMP_ADDRESSV), (DWORD)D3DTADDRESS_WRAP) << draw;
        // While drawing, the faces were clamped, unlit, unblended and wrote no depth.
        auto states = r.Formatted({"SetRenderState", "SetSamplerState", "DrawPrimitive"});
        // Five state calls and at least one draw have to be there before the slice of five below
        // can be taken.
        ASSERT_GE(states.size(), 6u);
        // The numbers are the Direct3D values of the constants used above: 27 is blending, 137
        // lighting and 14 depth writes; sampler states 1 and 2 are the U and V addressing, and 3
        // is clamp. The order of the calls is part of the check.
        EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 5),
                  (std::vector<std::string>{"SetRenderState(27, 0)", "SetRenderState(137, 0)",
                                            "SetRenderState(14, 0)", "SetSamplerState(0, 1, 3)",
                                            "SetSamplerState(0, 2, 3)"}))
            << draw;
    }
}

TEST(veySkyBox, TurnsOnlyWhenGivenASpeedAndOnlyInRender)
{
    RecordingEngine r;
    veySkyBox sky(&r.engine);
    sky.SetPosition(1, 2, 3);
    // The angle grows by speed times step, so a speed of 0.4 adds 0.2 for each Render. Before a
    // speed is set, a hundred renders must add nothing.
    r.engine.timer.SetStep(0.5);
    for (int i = 0; i < 100; ++i)
        sky.Render(true);
    EXPECT_EQ(sky.GetAngle(), 0.0f);
    ExpectTurnedAndMoved(World(r), 0.0f, 1, 2, 3);

    sky.SetRotationSpeed(0.4f);
    sky.Render(true);
    EXPECT_FLOAT_EQ(sky.GetAngle(), 0.2f);
    ExpectTurnedAndMoved(World(r), 0.2f, 1, 2, 3);
    // Drawing single faces must not advance the angle, or the turn would speed up with the number
    // of faces drawn that way.
    sky.DrawFace(0);
    sky.DrawFace(5);
    EXPECT_FLOAT_EQ(sky.GetAngle(), 0.2f);
    sky.Render(false);
    EXPECT_FLOAT_EQ(sky.GetAngle(), 0.4f);
}

TEST(veySkyBox, SetPositionMovesTheCubeToThePoint)
{
    RecordingEngine r;
    veySkyBox sky(&r.engine);
    sky.SetPosition(D3DXVECTOR3(-4, 5, 60));
    // The matrix is read without a Render in between, so SetPosition has to update it at once. The
    // move sits in the fourth row, as row vectors need.
    const D3DXMATRIX& world = sky.GetWorld();
    EXPECT_EQ(world._41, -4.0f);
    EXPECT_EQ(world._42, 5.0f);
    EXPECT_EQ(world._43, 60.0f);
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(world._22, 1.0f);
    EXPECT_EQ(world._33, 1.0f);
    EXPECT_EQ(world._44, 1.0f);
}

TEST(veySkyBox, OverlayDrawsItsFourQuartersAtTheScreenFraction)
{
    RecordingEngine r(800, 600);
    veySkyBox sky(&r.engine);
    EXPECT_EQ(sky.DrawOverlay(), E_FAIL) << "no overlay set";
    // The first three arguments place the overlay at 1/4 of the width and 3/4 of the height: 800 *
    // 1 / 4 = 200 and 600 * 3 / 4 = 450, the point checked below.
    sky.SetOverlay(1, 3, 4, -1);
    r.Clear();
    EXPECT_EQ(sky.DrawOverlay(), S_OK);
    EXPECT_EQ(DrawsOf(r), (std::vector<std::string>{"DrawPrimitive(5, 0, 2)", "DrawPrimitive(5, 4, 2)",
                                                     "DrawPrimitive(5, 8, 2)", "DrawPrimitive(5, 12, 2)"}));
    ExpectTurnedAndMoved(World(r), 0.0f, 200, 450, 0);
}

TEST(veySkyBox, DrawFaceOutsideTheSixDrawsNothing)
{
    RecordingEngine r;
    veySkyBox sky(&r.engine);
    // -1 and 6 lie just outside the valid range of 0 to 5. The empty call list shows that the
    // range is checked before any device state is touched.
    for (int face : {-1, 6, 100}) {
        r.Clear();
        EXPECT_EQ(sky.DrawFace(face), E_FAIL) << face;
        EXPECT_TRUE(r.Calls().empty()) << face;
    }
}
