/*
 * Runs each test against a real OpenGL-backed Direct3D device and turns what it drew into plain
 * pixel arrays. The suite starts one shared server, SetUp then brings up SDL video and Direct3D,
 * and the test opens the window and device itself. The read functions go through ReadSurface,
 * which copies into system memory and records the width that At later uses for indexing. TearDown
 * undoes the steps in reverse and can also check that nothing still refers to the device.
 */
#include "tests/support/veyGLDeviceFixture.h"

#include "platform/d3d9/d3d9Recording.h"

#include <SDL.h>

namespace VEY {
namespace Test {

std::unique_ptr<XvfbServer> GLDeviceFixture::server;

void GLDeviceFixture::StartServer(int width, int height)
{
    server = std::make_unique<XvfbServer>(width, height, 15.0);
}

void GLDeviceFixture::TearDownTestSuite()
{
    server.reset();
}

void GLDeviceFixture::SetUp()
{
    if (!server || !server->Started())
        GTEST_SKIP() << "Xvfb did not start";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(CreateDirect3D());
}

// GoogleTest runs this even after SetUp skipped or failed, so the release calls must cope with
// null pointers.
void GLDeviceFixture::TearDown()
{
    if (expectDeviceFreed) {
        CloseDevice();
    } else {
        ReleaseDevice();
        CloseWindow();
    }
    ReleaseDirect3D();
    // Taken under the same condition as the init in SetUp, so a skipped test does not quit a
    // subsystem it never started.
    if (server && server->Started())
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A failed assertion returns from this function but not from the calling test, which goes on
// unless it checks for a fatal failure.
void GLDeviceFixture::OpenDevice(const char* title, int windowWidth, int windowHeight,
                                 const D3DPRESENT_PARAMETERS& wanted)
{
    ASSERT_TRUE(OpenWindow(title, windowWidth, windowHeight)) << SDL_GetError();
    ASSERT_EQ(CreateDevice(wanted), D3D_OK);
    ASSERT_FALSE(D3D9IsRecordingDevice(device));
}

void GLDeviceFixture::CloseDevice()
{
    if (device) {
        EXPECT_EQ(ReleaseDevice(), 0u);
    }
    CloseWindow();
}

std::vector<D3DCOLOR> GLDeviceFixture::ReadBackBuffer()
{
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (!back)
        return {};
    auto pixels = ReadSurface(back, [&](IDirect3DSurface9* to) { return device->GetRenderTargetData(back, to); });
    // GetBackBuffer added a reference; keeping it would make the zero count expected by
    // CloseDevice fail.
    back->Release();
    return pixels;
}

std::vector<D3DCOLOR> GLDeviceFixture::ReadFrontBuffer()
{
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (!back)
        return {};
    // The back buffer serves just as the model for the copy's size here; the pixels come from the
    // front buffer.
    auto pixels = ReadSurface(back, [&](IDirect3DSurface9* to) { return device->GetFrontBufferData(0, to); });
    back->Release();
    return pixels;
}

std::vector<D3DCOLOR> GLDeviceFixture::ReadRenderTarget(IDirect3DSurface9* target)
{
    return ReadSurface(target, [&](IDirect3DSurface9* to) { return device->GetRenderTargetData(target, to); });
}

template <typename Read> std::vector<D3DCOLOR> GLDeviceFixture::ReadSurface(IDirect3DSurface9* like, Read read)
{
    D3DSURFACE_DESC desc{};
    like->GetDesc(&desc);
    readWidth = desc.Width;
    std::vector<D3DCOLOR> pixels;
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                  nullptr),
              D3D_OK);
    if (!copy)
        return pixels;
    HRESULT copied = read(copy);
    EXPECT_EQ(copied, D3D_OK);
    if (SUCCEEDED(copied)) {
        D3DLOCKED_RECT locked{};
        HRESULT opened = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        EXPECT_EQ(opened, D3D_OK);
        if (SUCCEEDED(opened)) {
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows are copied one at a time because Pitch counts bytes and may exceed width *
                // 4.
                const D3DCOLOR* row = (const D3DCOLOR*)((const BYTE*)locked.pBits + (size_t)y * locked.Pitch);
                pixels.insert(pixels.end(), row, row + desc.Width);
            }
            copy->UnlockRect();
        }
    }
    copy->Release();
    return pixels;
}

D3DCOLOR GLDeviceFixture::At(const std::vector<D3DCOLOR>& pixels, UINT x, UINT y) const
{
    // With a last read width of 64, the pixel (3, 2) is element 2 * 64 + 3 = 131. An empty result
    // from a failed read makes at() throw.
    return pixels.at((size_t)y * readWidth + x);
}

} // namespace Test
} // namespace VEY
