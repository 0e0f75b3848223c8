#pragma once
// The base of the test suites that draw with the OpenGL device on a private X server and read
// the pixels back. A suite starts its server in its own SetUpTestSuite, of the screen size its
// tests expect; each test gets SDL's video and Direct3D, and opens the window and device itself.
#include "tests/support/veyGLTestDevice.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace VEY {
namespace Test {

class GLDeviceFixture : public ::testing::Test, public GLTestDevice {
protected:
    static void StartServer(int width, int height);
    static void TearDownTestSuite();

    // Skips the test when the server did not start.
    void SetUp() override;
    void TearDown() override;

    // The window and the device on it, each step asserted, and the device the OpenGL one.
    void OpenDevice(const char* title, int windowWidth, int windowHeight, const D3DPRESENT_PARAMETERS& wanted);
    // The device, expected to hold its last reference, and the window.
    void CloseDevice();

    // 0xAARRGGBB pixels, top row first; empty when the copy failed.
    std::vector<D3DCOLOR> ReadBackBuffer();
    // The presented picture, at back-buffer size.
    std::vector<D3DCOLOR> ReadFrontBuffer();
    std::vector<D3DCOLOR> ReadRenderTarget(IDirect3DSurface9* target);
    // A pixel of what was read last.
    D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, UINT x, UINT y) const;

    // Off where a suite does not check that its tests freed everything on the device.
    bool expectDeviceFreed = true;
    static std::unique_ptr<XvfbServer> server;

private:
    template <typename Read> std::vector<D3DCOLOR> ReadSurface(IDirect3DSurface9* like, Read read);

    UINT readWidth = 0;
};

} // namespace Test
} // namespace VEY
