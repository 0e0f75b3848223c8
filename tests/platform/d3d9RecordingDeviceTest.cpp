/*
 * Checks a Direct3D 9 device that logs the calls made on it, validates their arguments and keeps
 * device state. The fixture creates a windowed device on a dummy window and empties the log, so
 * that a test can make calls and then read the log back by call name, as text, as argument words
 * or as copied bytes. Resource uploads show up in the same log, which lets tests count when a
 * texture or buffer was sent. Other tests drive loss and reset through the window state, trace
 * reference counts, and ask the interface about modes, formats and capabilities. Reference counts
 * matter throughout: the fixture expects the device's own count to reach zero at the end.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3d9/d3d9Shaders.h"
#include "platform/d3d9/d3d9Window.h"
#include "platform/window/hwnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Laid out to match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats and a colour, 16 bytes with the
// colour at offset 12. The buffer sizes, strides and lock offsets in the tests rest on this, so a
// new field would need a new FVF as well.
struct ColorVertex {
    float x, y, z;
    DWORD color;
};

// Render states and recorded arguments are integer words, so a float travels as its bit pattern
// and not as a converted value: 0.5f becomes 0x3F000000, where a cast would give 0. The memcpy
// does this without breaking the aliasing rules.
DWORD Bits(float f)
{
    DWORD d;
    memcpy(&d, &f, 4);
    return d;
}

// Back buffer size, count and format are left zero for the device to fill in. Tests that reset ask
// for a new structure instead of reusing the fixture's, which creation has already filled.
D3DPRESENT_PARAMETERS WindowedParameters(HWND window = nullptr)
{
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.hDeviceWindow = window;
    return p;
}

// Gives each test its own interface, window and device. When an assertion in SetUp fails, the test
// body is skipped but TearDown still runs, which is why the pointers start null and are checked
// there.
class RecordingDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        parameters = WindowedParameters(&window);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &device),
                  D3D_OK);
        ASSERT_TRUE(D3D9IsRecordingDevice(device));
        // Drops whatever creation may have logged, so that tests counting calls start from an
        // empty log.
        D3D9ClearRecordedCalls(device);
    }
    void TearDown() override
    {
        if (device) {
            // The count must reach 0, so a test that takes a device reference, as GetDevice does,
            // has to give it back or it fails here.
            EXPECT_EQ(device->Release(), 0u);
        }
        // The interface goes after the device that was made from it.
        if (d3d)
            d3d->Release();
    }

    // Turns the log into text, one string per call in the order the log gives them.
    std::vector<std::string> Formatted()
    {
        std::vector<std::string> out;
        for (const auto& call : D3D9GetRecordedCalls(device))
            out.push_back(D3D9FormatCall(call));
        return out;
    }

    // Counts the logged calls of one name. The upload entries it is used for are not calls the
    // tests make themselves; the device adds them when a draw needs changed contents.
    int Uploads(const char* name)
    {
        return (int)D3D9GetRecordedCalls(device, name).size();
    }

    // Makes room for three ColorVertex, 48 bytes, so vertices 0 to 2 are valid. The caller owns
    // the one reference returned. A failed creation is reported but does not stop the test, and
    // the result is then whatever the call left in vb.
    IDirect3DVertexBuffer9* MakeTriangleBuffer(D3DPOOL pool, DWORD usage)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(3 * sizeof(ColorVertex), usage, D3DFVF_XYZ | D3DFVF_DIFFUSE, pool, &vb,
                                             nullptr),
                  D3D_OK);
        return vb;
    }

    // No real window stands behind this; its address serves as the handle, both for the device and
    // for D3D9SetWindowState. As a fixture member it outlives the device, which TearDown releases.
    HWND__ window{};
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    // Kept as a member because CreateDevice writes the values it chose back into it, and a test
    // reads them.
    D3DPRESENT_PARAMETERS parameters{};
};

// The fixture left size, count and format at zero, so the values seen here were written by
// CreateDevice: one back buffer of 640 by 480 in the format of the current display mode.
TEST_F(RecordingDevice, FillsInThePresentationParameters)
{
    EXPECT_EQ(parameters.BackBufferCount, 1u);
    EXPECT_EQ(parameters.BackBufferWidth, 640u);
    EXPECT_EQ(parameters.BackBufferHeight, 480u);
    EXPECT_EQ(parameters.BackBufferFormat, CurrentDisplayMode(0).Format);
    // The viewport starts out covering the whole back buffer, with the depth range ending at 1.
    D3DVIEWPORT9 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 480u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
}

TEST(RecordingDeviceChoice, EnvironmentSwitchGivesTheRecordingDeviceForAnyType)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Set just around the creation and removed before the first assertion on the result, since a
    // failed ASSERT returns at once and would otherwise leave the variable set for later tests in
    // the process.
    setenv("VEY_D3D9_DEVICE", "recording", 1);
    D3DPRESENT_PARAMETERS p = WindowedParameters();
    IDirect3DDevice9* device = nullptr;
    // Asks for a HAL device, which the variable overrides, and passes no window at all, neither as
    // focus window nor in the parameters.
    HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device);
    unsetenv("VEY_D3D9_DEVICE");
    ASSERT_EQ(hr, D3D_OK);
    EXPECT_TRUE(D3D9IsRecordingDevice(device));
    device->Release();
    // A count of 0 after the device is gone shows that the device left no reference on the
    // interface behind.
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(RecordingDeviceChoice, WrongSdkVersionGivesNoInterface)
{
    // The version has to match D3D_SDK_VERSION; a wrong one yields a null pointer and not an
    // interface that fails later.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST_F(RecordingDevice, RecordsEachCallWithItsArguments)
{
    const D3DRECT rect{1, 2, 3, 4};
    // The call is held as a function so that it runs inside the loop, after the log has been
    // emptied. The expected text is compared as a prefix, so a row may leave off the end of the
    // call.
    struct Case {
        std::function<HRESULT()> call;
        std::string expected;
    };
    // Arguments appear as plain numbers: the flags CURRENT (1) and COMPLEMENT (16) print as 17,
    // and 0x152 prints as 338, while the large bit pattern of 0.5f prints in hex. The Clear row
    // stops after the count because the rectangle argument comes next; the rest of that call is
    // checked below.
    const Case cases[] = {
        {[&] { return device->SetRenderState(D3DRS_ZENABLE, TRUE); }, "SetRenderState(7, 1)"},
        {[&] { return device->SetRenderState(D3DRS_FOGDENSITY, Bits(0.5f)); }, "SetRenderState(38, 0x3f000000)"},
        {[&] { return device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_COMPLEMENT); },
         "SetTextureStageState(1, 3, 17)"},
        {[&] { return device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); }, "SetSamplerState(0, 1, 3)"},
        {[&] { return device->SetFVF(0x152); }, "SetFVF(338)"},
        {[&] { return device->LightEnable(3, TRUE); }, "LightEnable(3, 1)"},
        {[&] { return device->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0); },
         "Clear(1, "},
    };
    for (const Case& c : cases) {
        D3D9ClearRecordedCalls(device);
        EXPECT_EQ(c.call(), D3D_OK) << c.expected;
        auto calls = Formatted();
        // Exactly one entry per call: a setter must not log anything on the side. This is an
        // ASSERT because calls[0] is read next.
        ASSERT_EQ(calls.size(), 1u) << c.expected;
        EXPECT_EQ(calls[0].substr(0, c.expected.size()), c.expected);
    }
    // Clear is the last row of the table and the log is emptied before each row, so its entry is
    // still there. Another row added after it would remove it.
    auto clears = D3D9GetRecordedCalls(device, "Clear");
    ASSERT_EQ(clears.size(), 1u);
    // The words in args follow the parameter order: count, rectangles, flags, colour, depth,
    // stencil. The depth is kept as float bits, hence Bits(1.0f).
    EXPECT_EQ(clears[0].args[2], (DWORD_PTR)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[0].args[3], 0xFF102030u);
    EXPECT_EQ(clears[0].args[4], Bits(1.0f));
    // What the pointer argument referred to is copied into data, here one rectangle of 16 bytes.
    ASSERT_EQ(clears[0].data.size(), sizeof(D3DRECT));
    D3DRECT seen;
    // The bytes are copied into a typed variable before reading, which avoids relying on how the
    // byte storage is aligned. From {1, 2, 3, 4} the third value, x2, must be 3.
    memcpy(&seen, clears[0].data.data(), sizeof(seen));
    EXPECT_EQ(seen.x2, 3);
}

TEST_F(RecordingDevice, KeepsCopiesOfStructuresAndUserVertices)
{
    D3DMATRIX world{};
    world._11 = 2.0f;
    world._44 = 1.0f;
    world._41 = 7.0f;
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ColorVertex line[2] = {{0, 0, 0, 0xFFFF0000}, {1, 2, 3, 0xFF00FF00}};
    // The vertex format has to be set before the draw, since it determines how many bytes a vertex
    // needs and is checked against the stride.
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // One line of a line list takes two vertices, so the call has to copy 2 * 16 = 32 bytes.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Both sources are changed after the calls. Had the log kept pointers instead of copies, the
    // checks below would see 99 and 0.
    world._41 = 99.0f;
    line[1].color = 0;

    auto transforms = D3D9GetRecordedCalls(device, "SetTransform");
    ASSERT_EQ(transforms.size(), 1u);
    // D3DTS_WORLD is the transform state number 256, the first of the world matrices.
    EXPECT_EQ(transforms[0].args[0], 256u);
    ASSERT_EQ(transforms[0].data.size(), sizeof(D3DMATRIX));
    D3DMATRIX seen;
    memcpy(&seen, transforms[0].data.data(), sizeof(seen));
    EXPECT_EQ(seen._41, 7.0f);
    EXPECT_EQ(seen._11, 2.0f);

    auto draws = D3D9GetRecordedCalls(device, "DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].data.size(), sizeof(line));
    ColorVertex copy[2];
    memcpy(copy, draws[0].data.data(), sizeof(copy));
    EXPECT_EQ(copy[1].color, 0xFF00FF00u);
    EXPECT_EQ(copy[1].z, 3.0f);
}

TEST_F(RecordingDevice, StartsWithThePlatformDefaultStates)
{
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // States that hold floats are listed by their bits, so the fog end of 1.0 is compared as
    // 0x3F800000.
    const Case renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},           {D3DRS_ZWRITEENABLE, TRUE},      {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_LIGHTING, TRUE},                {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},   {D3DRS_FOGEND, Bits(1.0f)},      {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},     {D3DRS_AMBIENT, 0},              {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    };
    for (const Case& c : renderStates) {
        // Starts from a value that no row expects, so a getter that reports success without
        // writing is noticed.
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetRenderState(c.state, &value), D3D_OK);
        EXPECT_EQ(value, c.value) << "render state " << c.state;
    }
    struct StageCase {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    // Stage 0 starts out enabled and the later ones disabled, so by default drawing uses one
    // texture. The coordinate index defaults to the stage's own number, which is why stage 3
    // expects 3.
    const StageCase stages[] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},   {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {1, D3DTSS_COLOROP, D3DTOP_DISABLE},    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
        {3, D3DTSS_TEXCOORDINDEX, 3},           {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    };
    for (const StageCase& c : stages) {
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetTextureStageState(c.stage, c.type, &value), D3D_OK);
        EXPECT_EQ(value, c.value) << "stage " << c.stage << " state " << c.type;
    }
    DWORD filter = 0;
    ASSERT_EQ(device->GetSamplerState(5, D3DSAMP_MINFILTER, &filter), D3D_OK);
    EXPECT_EQ(filter, (DWORD)D3DTEXF_POINT);
    ASSERT_EQ(device->GetSamplerState(5, D3DSAMP_ADDRESSV, &filter), D3D_OK);
    EXPECT_EQ(filter, (DWORD)D3DTADDRESS_WRAP);
}

// Walks one loss from start to end: lost, then not reset, then working after Reset. D3D9LoseDevice
// causes the loss directly, without touching the window.
TEST_F(RecordingDevice, ToldToLoseTheDeviceWalksTheLostProtocol)
{
    ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(D3D9LoseDevice(device), D3D_OK);
    // Losing it again is harmless.
    ASSERT_EQ(D3D9LoseDevice(device), D3D_OK);
    // The first question after the loss answers DEVICELOST and the following ones DEVICENOTRESET.
    // Asking therefore moves the state on, and the order of these three lines matters.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Present goes on reporting the loss even when the cooperative level already says that a reset
    // is possible; only Reset ends this.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Drawing while lost succeeds and does nothing, as on the platform.
    ColorVertex v[3] = {};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    D3DPRESENT_PARAMETERS p = WindowedParameters(&window);
    // A size unlike the 640 by 480 the device started with, so that the back buffer seen below can
    // only come from the reset.
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // GetBackBuffer hands out a reference, which the test gives back once the size is read.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    back->Release();
    // A reset on a working device is harmless too.
    EXPECT_EQ(device->Reset(&p), D3D_OK);
}

TEST_F(RecordingDevice, ResetRestoresTheDefaultStatesAndUnbinds)
{
    IDirect3DTexture9* texture = nullptr;
    // The managed pool matters here: a texture in the default pool that is still held would make
    // the Reset below fail.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DPRESENT_PARAMETERS p = WindowedParameters(&window);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, (DWORD)TRUE);
    // Begins as a pointer that is neither null nor valid, to prove that GetTexture wrote the null.
    // It must not be released or followed.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    // The managed texture survives the reset, now held by us alone.
    EXPECT_EQ(texture->Release(), 0u);
}

// Three objects are held over a loss: two in the default pool and one managed. Reset has to fail
// until both default-pool objects are gone, and the managed one must not stand in its way.
TEST_F(RecordingDevice, ResetRefusesWhileDefaultPoolObjectsAreHeld)
{
    IDirect3DVertexBuffer9* dynamic = MakeTriangleBuffer(D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    IDirect3DVertexBuffer9* managed = MakeTriangleBuffer(D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    D3D9LoseDevice(device);
    // Uses up the one DEVICELOST answer, so that the later check can expect DEVICENOTRESET.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = WindowedParameters(&window);
    // A refused reset changes nothing: the device stays in the not-reset state and the same call
    // can be tried again.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    dynamic->Release();
    // One of the two is released, yet the render target alone is still enough to refuse.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    target->Release();
    // Works with the managed buffer still alive; it is released only afterwards.
    EXPECT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    managed->Release();
}

TEST_F(RecordingDevice, MinimisedWindowLosesTheDeviceAndRestoringBringsItBackWithoutReset)
{
    // The two flags are whether the window is minimised and whether it is active. Sending the same
    // state twice must have the same effect as sending it once.
    D3D9SetWindowState(&window, true, false);
    D3D9SetWindowState(&window, true, false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Asked again, the answer stays DEVICELOST. Unlike after D3D9LoseDevice it does not move on to
    // DEVICENOTRESET, because no reset is needed here.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // In a window nothing is really lost: the engine's windowed frame never resets, so the
    // device must come back once the window does.
    D3D9SetWindowState(&window, false, true);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

// Losing focus alone does not matter to a windowed device; it takes a minimised window. The
// full-screen test that follows makes the same window call and gets a lost device.
TEST_F(RecordingDevice, InactiveWindowKeepsAWindowedDevice)
{
    D3D9SetWindowState(&window, false, false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(RecordingFullScreenDevice, FocusLossNeedsAResetOnceTheWindowIsBack)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Makes sure that mode 0 exists before it is asked for.
    ASSERT_GT(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 0u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
    HWND__ window{};
    // Windowed is left at zero, which makes this a full-screen device. Size and refresh rate are
    // therefore taken from a mode the adapter lists.
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = mode.Width;
    p.BackBufferHeight = mode.Height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.FullScreen_RefreshRateInHz = mode.RefreshRate;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = &window;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    // The window is inactive but not minimised, and for a full-screen device that is enough to
    // lose it.
    D3D9SetWindowState(&window, false, false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Reset takes a pointer it may write through, so it gets a copy and p stays as it was for the
    // second try.
    D3DPRESENT_PARAMETERS again = p;
    // While the window is away a reset cannot succeed yet, and it reports the loss and not an
    // invalid call. A caller can tell from this to wait instead of changing its parameters.
    EXPECT_EQ(device->Reset(&again), D3DERR_DEVICELOST);
    D3D9SetWindowState(&window, false, true);
    // Getting focus back only makes the reset possible. Present keeps failing until it has been
    // done, unlike on the windowed device, which recovers by itself.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    again = p;
    EXPECT_EQ(device->Reset(&again), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    device->Release();
    d3d->Release();
}

// Follows a texture and a vertex buffer from a loader thread to the drawing thread. Contents are
// sent at the first draw that uses them and again only after a lock that allowed writing.
TEST_F(RecordingDevice, ResourcesFilledOnAnotherThreadUploadAtTheirFirstDrawAfterAChange)
{
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    // An ASSERT inside the lambda leaves only the lambda, so the test itself goes on after a
    // failure there. The null checks after the join stop it in that case.
    std::thread loader([&] {
        ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Four rows of four 4-byte pixels, 64 bytes, which is all of level 0.
        memset(locked.pBits, 0x7F, 4 * 4 * 4);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        vb = MakeTriangleBuffer(D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        memset(data, 0, 3 * sizeof(ColorVertex));
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    });
    // The thread writes the two pointers through references to locals, so they may be read only
    // after it has finished.
    loader.join();
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(vb, nullptr);
    // Zero levels asks for the full chain: 4, 2 and 1 pixels wide make 3 levels.
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    // Creating, locking and unlocking alone send nothing, so loading on another thread causes no
    // uploads there.
    EXPECT_EQ(Uploads("UploadTexture"), 0);
    EXPECT_EQ(Uploads("UploadVertexBuffer"), 0);

    device->SetTexture(0, texture);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    // Each draw opens and closes its own scene, because a draw outside a scene fails.
    auto draw = [&] {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };
    draw();
    // The count goes up by one for the whole texture, not by one for each of its three levels.
    EXPECT_EQ(Uploads("UploadTexture"), 1);
    EXPECT_EQ(Uploads("UploadVertexBuffer"), 1);
    draw();
    EXPECT_EQ(Uploads("UploadTexture"), 1);
    EXPECT_EQ(Uploads("UploadVertexBuffer"), 1);

    // Reading changes nothing; writing any level does.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    texture->UnlockRect(1);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    vb->Unlock();
    draw();
    EXPECT_EQ(Uploads("UploadTexture"), 1);
    EXPECT_EQ(Uploads("UploadVertexBuffer"), 1);
    // Nothing is written through this lock. Taking it without D3DLOCK_READONLY is enough to mark
    // the texture as changed.
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3D_OK);
    texture->UnlockRect(2);
    // Covers just 4 bytes at offset 12, the colour of the first vertex. A partial lock also brings
    // one upload of the buffer.
    ASSERT_EQ(vb->Lock(12, 4, &data, D3DLOCK_NOSYSLOCK), D3D_OK);
    vb->Unlock();
    draw();
    EXPECT_EQ(Uploads("UploadTexture"), 2);
    EXPECT_EQ(Uploads("UploadVertexBuffer"), 2);

    // A stage after a disabled one is not drawn with, so its texture waits.
    IDirect3DTexture9* unused = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &unused, nullptr), D3D_OK);
    // Stage 1 is still disabled by default, so stage 2 is never reached and the count stays at 2
    // although a new texture is bound.
    device->SetTexture(2, unused);
    draw();
    EXPECT_EQ(Uploads("UploadTexture"), 2);
    // The device holds references to what is bound, so the bindings are cleared before the test
    // gives up its own.
    device->SetTexture(0, nullptr);
    device->SetTexture(2, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    unused->Release();
    texture->Release();
    vb->Release();
}

TEST_F(RecordingDevice, CubeTexturesKeepSixFacesAndUploadAfterAChangeToAny)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    ASSERT_NE(cube, nullptr);
    // Format 21 is A8R8G8B8 and pool 1 is the managed pool. Only the edge, levels, usage, format
    // and pool are logged.
    EXPECT_EQ(D3D9FormatCall(D3D9GetRecordedCalls(device, "CreateCubeTexture").at(0)),
              "CreateCubeTexture(8, 0, 0, 21, 1)");
    EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
    // An edge of 8 gives levels of 8, 4, 2 and 1, numbered 0 to 3. Level 2 is thus 2 by 2, and
    // level 4 does not exist.
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(cube->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 2u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(cube->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);

    // Each face holds its own memory; a face's surface holds the cube alive.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, nullptr, 0), D3D_OK);
    // Fills the first row of the face only, 8 pixels of 4 bytes, which is enough to tell it from
    // another face.
    memset(locked.pBits, 0x11, 8 * 4);
    ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0), D3D_OK);
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Z, 0, &face), D3D_OK);
    ASSERT_EQ(face->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The +Z face reads 0 although the -Y face was filled with 0x11: the faces do not share
    // memory, and new memory starts zeroed.
    EXPECT_EQ(((const BYTE*)locked.pBits)[0], 0u);
    face->UnlockRect();
    // Faces are numbered 0 to 5, so 6 is the first one that does not exist.
    EXPECT_EQ(cube->LockRect((D3DCUBEMAP_FACES)6, 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The failed call must leave face as it was, because the surface obtained earlier is still
    // used and released through it below.
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 4, &face), D3DERR_INVALIDCALL);

    ColorVertex triangle[3] = {};
    device->SetTexture(0, cube);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    auto draw = [&] {
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };
    draw();
    // Two draws in a row bring one upload, and that one entry stands for all six faces.
    draw();
    EXPECT_EQ(Uploads("UploadTexture"), 1);
    // Locks the smallest level, a single pixel, of a face not touched before. The change is noted
    // for the cube as a whole, whichever face and level it came from.
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_X, 3, &locked, nullptr, 0), D3D_OK);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_X, 3);
    draw();
    EXPECT_EQ(Uploads("UploadTexture"), 2);
    device->SetTexture(0, nullptr);
    // With the cube unbound, the one reference left is that of the face surface. Surface and cube
    // share a count, so releasing the face ends both.
    EXPECT_EQ(cube->Release(), 1u);
    EXPECT_EQ(face->Release(), 0u);

    struct Bad {
        UINT edge;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    // Each row has one thing that is refused: an edge of 0, an edge that is too large, a depth
    // format, and use as a render target.
    const Bad bad[] = {{0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
                       {8192, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
                       {8, 0, D3DFMT_D24X8, D3DPOOL_MANAGED},
                       {8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT}};
    for (const Bad& c : bad) {
        // Starts as a non-null value to show that a failed creation sets the result to null, so a
        // caller never sees a stale pointer.
        cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
        EXPECT_EQ(device->CreateCubeTexture(c.edge, 1, c.usage, c.format, c.pool, &cube, nullptr), D3DERR_INVALIDCALL)
            << c.edge << " " << c.format;
        EXPECT_EQ(cube, nullptr);
    }
}

// D3DUSAGE_WRITEONLY is no bar to reading here: the contents live in memory the buffer owns, and a
// later lock gives them back.
TEST_F(RecordingDevice, WriteOnlyBuffersReadBackWhatWasWritten)
{
    IDirect3DVertexBuffer9* vb = MakeTriangleBuffer(D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    ColorVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, (void**)&v, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK), D3D_OK);
    for (int i = 0; i < 3; ++i)
        v[i] = ColorVertex{(float)i, 2.0f * i, 0.5f, 0xFF000000u + (DWORD)i};
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    const ColorVertex* back = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, (void**)&back, D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY), D3D_OK);
    // Vertex i was written as (i, 2i, 0.5), so vertex 2 has y = 4.
    EXPECT_EQ(back[2].y, 4.0f);
    EXPECT_EQ(back[1].color, 0xFF000001u);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // A discard keeps the contents: the memory is the buffer's own.
    ASSERT_EQ(vb->Lock(16, 16, (void**)&back, D3DLOCK_DISCARD), D3D_OK);
    // The lock began at byte 16, so the pointer stands at vertex 1, whose x is 1.
    EXPECT_EQ(back->x, 1.0f);
    ASSERT_EQ(vb->Unlock(), D3D_OK);

    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    uint32_t* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, (void**)&indices, D3DLOCK_DISCARD), D3D_OK);
    // Writes 5, 4, 3, 2, 1, 0, so the first and the last index differ and a misplaced copy would
    // show.
    for (uint32_t i = 0; i < 6; ++i)
        indices[i] = 5 - i;
    ib->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, (void**)&indices, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(indices[0], 5u);
    EXPECT_EQ(indices[5], 0u);
    ib->Unlock();
    D3DINDEXBUFFER_DESC desc{};
    ib->GetDesc(&desc);
    // Six 32-bit indices: 6 * 4 = 24 bytes.
    EXPECT_EQ(desc.Size, 24u);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    ib->Release();
    vb->Release();
}

TEST_F(RecordingDevice, BadLocksFailWithoutTouchingMemory)
{
    IDirect3DVertexBuffer9* vb = MakeTriangleBuffer(D3DPOOL_MANAGED, 0);
    const UINT size = 3 * sizeof(ColorVertex);
    void* data = reinterpret_cast<void*>(1);
    struct Case {
        UINT offset;
        UINT size;
        HRESULT expected;
    };
    // A size of 0 means up to the end of the buffer. With 48 bytes, 44 + 4 just fits, 44 + 8 = 52
    // does not, and an offset of 52 is already outside. In the last row the 32-bit sum wraps round
    // to 0x10, so a bounds check on the plain sum would let it through.
    const Case cases[] = {
        {0, 0, D3D_OK},         {0, size, D3D_OK},     {size - 4, 4, D3D_OK},
        {size - 4, 8, D3DERR_INVALIDCALL}, {size + 4, 0, D3DERR_INVALIDCALL}, {0xFFFFFFF0u, 0x20, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vb->Lock(c.offset, c.size, &data, 0), c.expected) << c.offset << "+" << c.size;
        // Only a lock that succeeded is undone. Unlocking after a failed one would itself fail.
        if (c.expected == D3D_OK) {
            EXPECT_EQ(vb->Unlock(), D3D_OK);
        }
    }
    // No lock is open at this point, so Unlock is refused. That also shows that the failed locks
    // above left none behind.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    // DXT1 stores blocks of 4 by 4 pixels, so a rectangle has to lie on block borders. The first
    // is the lower right block, the second reaches x = 12 in a texture 8 wide, and the third
    // starts at x = 2, inside a block.
    RECT inside{4, 4, 8, 8}, outside{4, 4, 12, 8}, unaligned{2, 0, 6, 4};
    ASSERT_EQ(texture->LockRect(0, &locked, &inside, 0), D3D_OK);
    // The pitch is that of the whole level, not of the locked part: two blocks of 8 bytes across
    // make 16.
    EXPECT_EQ(locked.Pitch, 16);
    // A level can be locked once at a time; a second lock fails until the first is undone.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->UnlockRect(0);
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The three refused locks before this left nothing locked, so there is nothing to undo.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    texture->Release();
}

// A draw is checked against the bound buffers before it is accepted. The buffer holds vertices 0
// to 2 and the index list is 0, 1, 2, 2, 1, 3, whose last entry points just past them.
TEST_F(RecordingDevice, DrawsThatWouldReadOutsideTheirBuffersFail)
{
    IDirect3DVertexBuffer9* vb = MakeTriangleBuffer(D3DPOOL_MANAGED, 0);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    uint16_t* indices = nullptr;
    ib->Lock(0, 0, (void**)&indices, 0);
    const uint16_t values[6] = {0, 1, 2, 2, 1, 3};
    memcpy(indices, values, sizeof(values));
    ib->Unlock();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    device->SetIndices(ib);

    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Scenes do not nest: a second BeginScene fails and leaves the first one open for the draws
    // that follow.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    struct Case {
        const char* what;
        std::function<HRESULT()> draw;
        HRESULT expected;
    };
    // The indexed arguments are base vertex, lowest index, vertex count, first index and triangle
    // count. With base -1 and first index 3, the indices 2, 1, 3 become vertices 1, 0, 2, which
    // all exist. Base 1 turns 0, 1, 2 into 1, 2, 3, one too far, and base -2 turns index 0 into
    // -2. First index 4 would need indices 4 to 6 of a list that ends at 5.
    const Case cases[] = {
        {"whole buffer", [&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); }, D3D_OK},
        {"one vertex too far", [&] { return device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1); }, D3DERR_INVALIDCALL},
        {"strip of one", [&] { return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1); }, D3D_OK},
        {"indices 0..2", [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1); }, D3D_OK},
        {"index 3 past the vertices",
         [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }, D3DERR_INVALIDCALL},
        {"base vertex pushes past",
         [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 0, 1); }, D3DERR_INVALIDCALL},
        {"negative base within", [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 1, 3, 3, 1); },
         D3D_OK},
        {"negative base before the buffer",
         [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -2, 0, 3, 0, 1); }, D3DERR_INVALIDCALL},
        {"indices past the index buffer",
         [&] { return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 4, 1); }, D3DERR_INVALIDCALL},
        {"unknown primitive", [&] { return device->DrawPrimitive((D3DPRIMITIVETYPE)9, 0, 1); }, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.draw(), c.expected) << c.what;

    // The indices' range is known per contents: new contents are checked anew.
    ib->Lock(0, 0, (void**)&indices, 0);
    // The triangle is now 0, 7, 2. The same draw passed in the table above, so a range remembered
    // from the old contents would wrongly let it through.
    indices[1] = 7;
    ib->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL) << "index 7";
    ib->Lock(0, 0, (void**)&indices, 0);
    // With the old value back, the draw has to work again; the refusal is not remembered either.
    indices[1] = 1;
    ib->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);

    // A draw from user memory leaves stream 0 empty.
    ColorVertex v[3] = {};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex)), D3D_OK);
    // All three variables start with something other than an empty stream, so the null must come
    // from the call. Being null, it carries no reference to release.
    IDirect3DVertexBuffer9* stream = vb;
    UINT offset = 1, stride = 1;
    device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, nullptr);
    // The same draw worked at the top of the table; it fails now because stream 0 is empty.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // A position with a colour takes 16 bytes, so vertices only 8 bytes apart cannot hold this
    // format.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8), D3DERR_INVALIDCALL) << "stride too short";
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    device->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

TEST_F(RecordingDevice, StateBlocksRecordAndCaptureStates)
{
    // From here to EndStateBlock the setters fill the block and not the device.
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    IDirect3DStateBlock9* recorded = nullptr;
    ASSERT_EQ(device->EndStateBlock(&recorded), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, (DWORD)TRUE) << "recording does not change the device";

    IDirect3DStateBlock9* all = nullptr;
    // Takes a copy of the states before the recorded block is applied, so that applying it later
    // undoes that change.
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    ASSERT_EQ(recorded->Apply(), D3D_OK);
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, (DWORD)FALSE);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, (DWORD)D3DTOP_ADD);
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, (DWORD)D3DZB_TRUE) << "states outside the block stay";

    ASSERT_EQ(all->Apply(), D3D_OK);
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, (DWORD)TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Capture refreshes just the states the block already contains. Lighting is TRUE again at this
    // point, so the block's FALSE is replaced; the cull mode set above does not become part of it.
    ASSERT_EQ(recorded->Capture(), D3D_OK);
    // Without the capture this would switch lighting off again.
    recorded->Apply();
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, (DWORD)TRUE) << "capture took the current value";
    all->Release();
    recorded->Release();
}

// A texture and its level surfaces share one count, and binding adds to it. The count goes 1 at
// creation, 2 with the level, 3 and back to 2 with AddRef and Release, 3 when bound, then 2 and 1
// as the level and the test's own reference go.
TEST_F(RecordingDevice, ObjectsCountTheirReferences)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // The chain follows the longer side: 16, 8, 4, 2, 1 make 5 levels. The shorter side stops at
    // 1, so the last level is 1 by 1.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(4, &level), D3D_OK);
    D3DSURFACE_DESC desc{};
    level->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    device->SetTexture(0, texture);
    EXPECT_EQ(level->Release(), 2u);
    EXPECT_EQ(texture->Release(), 1u) << "the device holds the bound texture";
    // GetTexture adds a reference for the caller, which has to be released even though the pointer
    // equals one already known.
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    bound->Release();
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    // GetDevice adds to the device's count; without this the check in TearDown would fail.
    owner->Release();
    // Drops the last reference, so texture must not be used after this line.
    device->SetTexture(0, nullptr);
}

TEST_F(RecordingDevice, ReadBackChecksTheSurfaces)
{
    IDirect3DSurface9* right = nullptr;
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(640, 480, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &right, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(320, 240, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
              D3D_OK);
    // The target has to match the 640 by 480 screen, and a surface in the scratch pool is
    // accepted. There is just one swap chain, number 0, so asking for number 1 fails.
    EXPECT_EQ(device->GetFrontBufferData(0, right), D3D_OK);
    EXPECT_EQ(device->GetFrontBufferData(0, small), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetFrontBufferData(1, right), D3DERR_INVALIDCALL);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Copying from a render target has the same rule: both surfaces must be of one size.
    EXPECT_EQ(device->GetRenderTargetData(back, right), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(back, small), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked{};
    // The device was created without any presentation flags, so its back buffer cannot be locked;
    // its pixels are reached through GetRenderTargetData.
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    back->Release();
    small->Release();
    right->Release();
}

TEST_F(RecordingDevice, ShaderObjectsAreMadeFromCodeOfTheirKindAndBound)
{
    // The first word tells the kind of shader, 0xFFFE for vertex code and 0xFFFF for pixel code,
    // and 0x0000FFFF ends the code. No length is passed at creation, so the end has to be found
    // from the words themselves.
    const DWORD code[] = {0xFFFE0101, 0x0000FFFF};
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(device->CreateVertexShader(code, &vs), D3D_OK);
    UINT size = 0;
    // With no buffer given, only the size is returned, in bytes: two words are 8.
    EXPECT_EQ(vs->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, sizeof(code));
    IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
    EXPECT_EQ(device->CreatePixelShader(code, &ps), D3DERR_INVALIDCALL) << "vertex code";
    EXPECT_EQ(ps, nullptr);
    const DWORD unended[] = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000};
    // None of the four words ends the code, so the search stops at the given limit and reports a
    // length of 0.
    EXPECT_EQ(D3D9ShaderCodeLength(unended, true, 4), 0u);
    EXPECT_EQ(device->SetVertexShader(vs), D3D_OK);
    IDirect3DVertexShader9* bound = nullptr;
    EXPECT_EQ(device->GetVertexShader(&bound), D3D_OK);
    EXPECT_EQ(bound, vs);
    bound->Release();
    // The test lets go while the shader is still bound; the device's own reference keeps it until
    // it is unbound on the next line.
    vs->Release();
    EXPECT_EQ(device->SetVertexShader(nullptr), D3D_OK);
    EXPECT_EQ(device->SetPixelShader(nullptr), D3D_OK);
}

TEST_F(RecordingDevice, StateBlocksHoldShadersAndTheirConstants)
{
    const DWORD vertexCode[] = {0xFFFE0101, 0x0000FFFF};
    const DWORD pixelCode[] = {0xFFFF0200, 0x0000FFFF};
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vertexCode, &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(pixelCode, &ps), D3D_OK);
    const float one[4] = {1, 2, 3, 4}, two[4] = {5, 6, 7, 8};
    // Recorded, the calls fill the block and leave the device as it was.
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // The block takes its own reference to the shader, which matters for the counts at the end.
    device->SetVertexShader(vs);
    device->SetVertexShaderConstantF(2, one, 1);
    IDirect3DStateBlock9* recorded = nullptr;
    ASSERT_EQ(device->EndStateBlock(&recorded), D3D_OK);
    IDirect3DVertexShader9* bound = reinterpret_cast<IDirect3DVertexShader9*>(1);
    device->GetVertexShader(&bound);
    // The binding was recorded and not made, so the result is null and needs no release.
    EXPECT_EQ(bound, nullptr);
    float back[4] = {};
    device->GetVertexShaderConstantF(2, back, 1);
    // Register 2 still has its starting value of 0; only applying the block brings in 1, 2, 3, 4.
    EXPECT_EQ(back[0], 0.0f);
    ASSERT_EQ(recorded->Apply(), D3D_OK);
    device->GetVertexShader(&bound);
    EXPECT_EQ(bound, vs);
    bound->Release();
    device->GetVertexShaderConstantF(2, back, 1);
    EXPECT_EQ(back[3], 4.0f);
    // A pixel-state block captures the pixel shader and its registers.
    device->SetPixelShader(ps);
    device->SetPixelShaderConstantF(0, two, 1);
    IDirect3DStateBlock9* captured = nullptr;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_PIXELSTATE, &captured), D3D_OK);
    // Both the shader and register 0 are changed after the capture, so that what Apply brings back
    // can only come from the block: the shader again, and 5 instead of 1.
    device->SetPixelShader(nullptr);
    device->SetPixelShaderConstantF(0, one, 1);
    ASSERT_EQ(captured->Apply(), D3D_OK);
    IDirect3DPixelShader9* pixel = nullptr;
    device->GetPixelShader(&pixel);
    EXPECT_EQ(pixel, ps);
    pixel->Release();
    device->GetPixelShaderConstantF(0, back, 1);
    EXPECT_EQ(back[0], 5.0f);
    // Blocks and bindings have to be gone before the final counts. A reference still held by
    // either would make the last Release return more than 0.
    recorded->Release();
    captured->Release();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    EXPECT_EQ(vs->Release(), 0u) << "the blocks gave their references back";
    EXPECT_EQ(ps->Release(), 0u);
}

TEST(DisplayModes, FixedListIsSortedAndOnlyForDisplayFormats)
{
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}) {
        auto modes = FixedDisplayModes(format);
        ASSERT_FALSE(modes.empty());
        for (size_t i = 1; i < modes.size(); ++i) {
            const auto& a = modes[i - 1];
            const auto& b = modes[i];
            // Width decides first, then height, then refresh rate. The comparison is strict, so it
            // also rules out the same mode appearing twice.
            EXPECT_TRUE(a.Width < b.Width || (a.Width == b.Width && a.Height < b.Height) ||
                        (a.Width == b.Width && a.Height == b.Height && a.RefreshRate < b.RefreshRate));
            EXPECT_EQ(b.Format, format);
        }
    }
    // A8R8G8B8 and A1R5G5B5 can serve as back buffers, but a display mode has no alpha, so they
    // list no modes, just like an unknown or a depth format.
    for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_D16})
        EXPECT_TRUE(ListDisplayModes(0, format).empty()) << format;
}

TEST(Direct3D, AnswersCapabilityAndFormatQuestions)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    struct DepthCase {
        D3DFORMAT format;
        HRESULT expected;
    };
    // The engine takes the first of these the adapter accepts.
    const DepthCase depths[] = {{D3DFMT_D24FS8, D3DERR_NOTAVAILABLE},
                                {D3DFMT_D24X4S4, D3DERR_NOTAVAILABLE},
                                {D3DFMT_D24X8, D3D_OK},
                                {D3DFMT_D16, D3D_OK},
                                {D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE}};
    // D24X8 and D16 are the depth formats accepted here, the two kinds that carry no stencil bits;
    // a colour format is refused for this use.
    for (const DepthCase& c : depths)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         c.format),
                  c.expected)
            << c.format;
    for (D3DFORMAT dxt : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, dxt), D3D_OK);
    struct TypeCase {
        D3DFORMAT display;
        D3DFORMAT back;
        BOOL windowed;
        HRESULT expected;
    };
    // In full screen the back buffer may add alpha to the display format, as A8R8G8B8 does to
    // X8R8G8B8, but may not change its layout, as from 16 to 32 bits. A format with alpha is
    // refused as the display format itself. The windowed row uses the desktop's own format, so it
    // holds on any desktop.
    const TypeCase types[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3D_OK},  {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3D_OK},
        {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, FALSE, D3D_OK},  {D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, D3D_OK},
        {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
        {desktop.Format, desktop.Format, TRUE, D3D_OK},
    };
    for (const TypeCase& c : types)
        EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, c.display, c.back, c.windowed), c.expected)
            << c.display << " " << c.back;
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3DERR_NOTAVAILABLE);

    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_GT(caps.MaxPointSize, 1.0f);
    // This flag is a restriction, so it must be clear, whereas the other capability bits checked
    // here must be set.
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY, 0u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP, 0u);
    EXPECT_NE(caps.VertexProcessingCaps, 0u);
    // A lower bound and not an exact number, as the real figure may be higher.
    EXPECT_GE(caps.MaxTextureBlendStages, 3u);
    EXPECT_NE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3, 0u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP, 0u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT5), D3D_OK);
    // Agrees with CreateCubeTexture, which refuses a cube made as a render target.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);

    // Which sample counts there are depends on the display's GL; a surface that is neither
    // a render target nor a depth format has none.
    DWORD quality = 7;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_L8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                              &quality),
              D3DERR_NOTAVAILABLE);
    // The failed question still writes its output: the 7 it started with becomes 0.
    EXPECT_EQ(quality, 0u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D16, TRUE, D3DMULTISAMPLE_NONE, &quality),
              D3D_OK);
    // Without multisampling there is exactly one quality level, and the question succeeds for a
    // depth format.
    EXPECT_EQ(quality, 1u);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(strlen(id.Description), 0u);
    // Adapters are numbered from 0, so the count itself is the first number out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(d3d->GetAdapterCount(), 0, &id), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace
