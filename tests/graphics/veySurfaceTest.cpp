// Drawing into a render-target texture: binding, the calls of a begin/end pair on the
// recording device, failures left unbound, and the pixels of the texture on the OpenGL
// device under Xvfb.
#include "vey/graphics/veySurface.h"

#include "tests/graphics/veyGLEngine.h"
#include "tests/graphics/veyRecordingEngine.h"

#include <gtest/gtest.h>

using namespace VEY;
using VEY::Test::Arg;
using VEY::Test::RecordingEngine;

namespace {

// The field order must match ScreenFVF: four floats for position and rhw, then the colour. The
// draw call passes the size of this structure as its stride.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD ScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Pixels x0..x1-1, y0..y1-1 as two triangles of pre-transformed vertices.
void DrawRect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1, float z, D3DCOLOR color)
{
    // Direct3D 9 puts pixel centres at whole coordinates, so moving the corners by half a pixel
    // places the edges between pixels. A rectangle from 0 to 32 then covers pixels 0 to 31
    // exactly.
    ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, color},
                         {x1 - 0.5f, y0 - 0.5f, z, 1, color},
                         {x0 - 0.5f, y1 - 0.5f, z, 1, color},
                         {x1 - 0.5f, y1 - 0.5f, z, 1, color}};
    device->SetFVF(ScreenFVF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

// GetRenderTarget adds a reference, which is given back at once so that the check does not keep
// the surface alive. The returned pointer is for comparison; it stays valid only while something
// else holds the surface.
IDirect3DSurface9* CurrentTarget(IDirect3DDevice9* device)
{
    IDirect3DSurface9* s = nullptr;
    device->GetRenderTarget(0, &s);
    if (s)
        s->Release();
    return s;
}

} // namespace

TEST(Surface, BindsLevelZeroOfARenderTarget)
{
    RecordingEngine r;
    int index = r.engine.textures.CreateRenderTarget(64, 32, 0, 1);
    ASSERT_GE(index, 0);
    veySurface surface(&r.engine, 0xFF336699);
    EXPECT_EQ(surface.GetRenderToSurface(), nullptr);
    ASSERT_EQ(surface.InitFromDynamicTexture(index), S_OK);
    EXPECT_NE(surface.GetRenderToSurface(), nullptr);
    EXPECT_EQ(surface.GetEngine(), &r.engine);
    EXPECT_EQ(surface.GetDesc().Width, 64u);
    EXPECT_EQ(surface.GetDesc().Height, 32u);
    EXPECT_EQ(surface.GetDesc().Format, D3DFMT_A8R8G8B8);
    D3DXRTS_DESC desc{};
    surface.GetRenderToSurface()->GetDesc(&desc);
    EXPECT_TRUE(desc.DepthStencil);
    EXPECT_EQ(desc.DepthStencilFormat, D3DFMT_D16);
    auto depth = r.Calls("CreateDepthStencilSurface");
    ASSERT_EQ(depth.size(), 1u);
    // The depth buffer has the size of the texture, not of the screen. 80 is the number of
    // D3DFMT_D16.
    EXPECT_EQ(D3D9FormatCall(depth[0]), "CreateDepthStencilSurface(64, 32, 80, 0)");
}

TEST(Surface, ABeginEndPairDrawsIntoTheTextureAndGivesTheDeviceBack)
{
    RecordingEngine r;
    // Outside the frame's own scene.
    r.Device()->EndScene();
    int index = r.engine.textures.CreateRenderTarget(64, 64, 0, 1);
    veySurface surface(&r.engine, 0xFF336699);
    ASSERT_EQ(surface.InitFromDynamicTexture(index), S_OK);
    // Target and viewport are noted before the pair, to be compared with what the device holds
    // afterwards.
    IDirect3DSurface9* backBuffer = CurrentTarget(r.Device());
    D3DVIEWPORT9 before{};
    r.Device()->GetViewport(&before);
    r.Clear();
    ASSERT_EQ(surface.BeginScene(), S_OK);
    EXPECT_EQ(CurrentTarget(r.Device()), surface.GetSurface());
    D3DVIEWPORT9 inside{};
    r.Device()->GetViewport(&inside);
    EXPECT_EQ(inside.Width, 64u);
    EXPECT_EQ(inside.Height, 64u);
    EXPECT_EQ(surface.EndScene(), S_OK);
    std::vector<std::string> calls =
        r.Formatted({"SetRenderTarget", "BeginScene", "Clear", "EndScene", "SetDepthStencilSurface"});
    // Six of the seven calls are compared by name. The depth surface has no accessor used here, so
    // its call is matched by its beginning; the last call is covered by the count.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "SetRenderTarget(0, " + Arg(surface.GetSurface()) + ")");
    EXPECT_EQ(calls[1].rfind("SetDepthStencilSurface(", 0), 0u);
    EXPECT_EQ(calls[2], "BeginScene()");
    // Flags 3 clear colour and depth together, and 0x3f800000 is the bit pattern of the depth
    // 1.0f. The clear comes after BeginScene and after the target switch, so it reaches the
    // texture and not the back buffer.
    EXPECT_EQ(calls[3], "Clear(0, 0, 3, 0xff336699, 0x3f800000, 0)");
    EXPECT_EQ(calls[4], "EndScene()");
    EXPECT_EQ(calls[5], "SetRenderTarget(0, " + Arg(backBuffer) + ")");
    EXPECT_EQ(CurrentTarget(r.Device()), backBuffer);
    D3DVIEWPORT9 after{};
    r.Device()->GetViewport(&after);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof(after)), 0);
    // The colour set later clears the next scene.
    surface.SetClearColor(0xFF000000);
    r.Clear();
    ASSERT_EQ(surface.BeginScene(), S_OK);
    EXPECT_EQ(r.Formatted({"Clear"})[0], "Clear(0, 0, 3, 0xff000000, 0x3f800000, 0)");
    // The refused second begin must not disturb the open scene: the EndScene after it still
    // succeeds, and the one after that fails because nothing is open any more.
    EXPECT_NE(surface.BeginScene(), S_OK) << "a second scene opened inside the first";
    EXPECT_EQ(surface.EndScene(), S_OK);
    EXPECT_NE(surface.EndScene(), S_OK);
}

TEST(Surface, FailuresLeaveItUnbound)
{
    RecordingEngine r;
    r.Device()->EndScene();
    VEY::Test::ScopedTempDir folder;
    VEY::Test::WriteBmp("plain.bmp", 8, 8);
    const int plain = r.engine.textures.LoadTextureNoMip("plain.bmp");
    ASSERT_GE(plain, 0);
    veySurface surface(&r.engine, 0);
    // One index below the range and one past the single loaded texture. Both must fail without
    // leaving a helper object behind, and begin and end must then fail as well.
    for (int index : {-1, 99}) {
        EXPECT_EQ(surface.InitFromDynamicTexture(index), E_FAIL) << index;
        EXPECT_EQ(surface.GetRenderToSurface(), nullptr);
        EXPECT_EQ(surface.BeginScene(), E_FAIL);
        EXPECT_EQ(surface.EndScene(), E_FAIL);
    }
    // A texture that is no render target binds, but its scene cannot begin and the
    // device keeps its own target.
    IDirect3DSurface9* backBuffer = CurrentTarget(r.Device());
    ASSERT_EQ(surface.InitFromDynamicTexture(plain), S_OK);
    EXPECT_EQ(surface.BeginScene(), E_FAIL);
    EXPECT_EQ(CurrentTarget(r.Device()), backBuffer);
    // Succeeds only if the failed begin above left no scene open on the device.
    EXPECT_EQ(r.Device()->BeginScene(), D3D_OK);
    // Released before a device reset, bound again after.
    int target = r.engine.textures.CreateRenderTarget(16, 16, 0, 1);
    ASSERT_EQ(surface.InitFromDynamicTexture(target), S_OK);
    // Drops the helper and the texture's surface, which a device reset needs because render
    // targets live in the default pool. The object itself stays usable for another binding.
    surface.Release();
    EXPECT_EQ(surface.GetRenderToSurface(), nullptr);
    EXPECT_EQ(surface.GetSurface(), nullptr);
    EXPECT_EQ(surface.BeginScene(), E_FAIL);
}

TEST(SurfaceOnGL, TheTextureHoldsWhatWasDrawnAndTheBackBufferIsUntouched)
{
    VEY::Test::GLEngine gl(160, 120);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    IDirect3DDevice9* device = gl.Device();
    // Fills the back buffer with blue, a colour not drawn into the texture, so stray drawing would
    // be noticed at the end.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    int index = gl.Engine().textures.CreateRenderTarget(64, 32, 0, 1);
    ASSERT_GE(index, 0);
    veySurface surface(&gl.Engine(), 0xFF00FF00);
    ASSERT_EQ(surface.InitFromDynamicTexture(index), S_OK);
    ASSERT_EQ(surface.BeginScene(), S_OK);
    // The white rectangle is drawn second and overlaps the red one in columns 16 to 31. Without
    // the depth test it would cover the red there.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Red on the left half; a white rectangle behind it (farther) shows only to its right.
    DrawRect(device, 0, 0, 32, 32, 0.2f, 0xFFFF0000);
    DrawRect(device, 16, 8, 48, 24, 0.8f, 0xFFFFFFFF);
    ASSERT_EQ(surface.EndScene(), S_OK);

    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(surface.GetSurface(), w, h);
    ASSERT_EQ(pixels.size(), 64u * 32u);
    struct Probe {
        UINT x, y;
        D3DCOLOR color;
    };
    // The points, in order: plain red, the overlap where red must win, white to the right of it,
    // two spots where the green clear colour shows, and the last pixel of the red area, which
    // would catch an edge off by one.
    const Probe probes[] = {{2, 2, 0xFFFF0000},  {20, 16, 0xFFFF0000}, {40, 16, 0xFFFFFFFF},
                            {60, 2, 0xFF00FF00}, {40, 30, 0xFF00FF00}, {31, 31, 0xFFFF0000}};
    for (const Probe& p : probes)
        EXPECT_EQ(pixels[p.y * w + p.x] | 0xFF000000, p.color) << p.x << "," << p.y;
    std::vector<D3DCOLOR> back = gl.Read(nullptr, w, h);
    ASSERT_EQ(back.size(), 160u * 120u);
    // Samples the first pixel, the one at column 100 of row 80, and the last.
    for (D3DCOLOR c : {back[0], back[80 * 160 + 100], back.back()})
        EXPECT_EQ(c | 0xFF000000, 0xFF0000FFu);
}
