#pragma once
// What the engine tests on the OpenGL device share: a private X server with a scratch folder
// holding the settings for a window, an engine whose game needs no set-up, a scene loaded
// into it, and the screenshots it writes read back.
#include "vey/core/veyEngine.h"

#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace VEY {
namespace Test {

struct ReadyEngine : veyEngine {
    HRESULT Initialize() override { return S_OK; }
};

// The server and, once it is up, the folder made current with a windowed setup on the OpenGL
// device in it.
class EngineDisplay {
public:
    EngineDisplay(int width, int height)
        : server(width, height)
    {
        if (!server.Started())
            return;
        folder = std::make_unique<ScopedTempDir>();
        unsetenv("VEY_D3D9_DEVICE");
        WriteFileText("vey.cfg", "[VEY]\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n");
    }

    bool Started() const { return server.Started(); }

private:
    XvfbServer server;
    std::unique_ptr<ScopedTempDir> folder;
};

// Hands the scene to the engine and waits, bounded, until its loader has finished.
inline void LoadScene(veyEngine& engine, veyScene* scene)
{
    engine.SetNextScene(scene);
    ASSERT_TRUE(engine.SwitchScene());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!engine.IsSceneLoaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(engine.IsSceneLoaded());
}

struct Pixel {
    int r, g, b;
};

// The pixel x (from the left), y (from the bottom) of a 24-bit bottom-up BMP.
inline Pixel PixelAt(const std::vector<unsigned char>& bmp, int x, int y)
{
    auto word = [&](size_t at) {
        return (int)((unsigned)bmp[at] | (unsigned)bmp[at + 1] << 8 | (unsigned)bmp[at + 2] << 16 |
                     (unsigned)bmp[at + 3] << 24);
    };
    int width = word(18);
    int rowSize = (width * 3 + 3) & ~3;
    size_t at = 54 + (size_t)y * rowSize + (size_t)x * 3;
    return Pixel{bmp[at + 2], bmp[at + 1], bmp[at]};
}

} // namespace Test
} // namespace VEY
