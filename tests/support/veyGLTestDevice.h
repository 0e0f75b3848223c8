#pragma once
// A window with the Direct3D device on OpenGL in it, for the tests and benchmarks that draw
// on a real X server. Each step is its own call, so that a caller can check it or make it
// again with other settings.
#include "platform/d3d9/d3d9.h"
#include "platform/window/hwnd.h"

namespace VEY {
namespace Test {

// A windowed back buffer of the given size on the window, a 24-bit depth buffer, frames shown
// at once: what the tests draw on unless they say otherwise.
D3DPRESENT_PARAMETERS WindowedParameters(HWND__* window, UINT width, UINT height);

class GLTestDevice {
public:
    GLTestDevice() = default;
    ~GLTestDevice();
    GLTestDevice(const GLTestDevice&) = delete;
    GLTestDevice& operator=(const GLTestDevice&) = delete;

    // The same on this window.
    D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height)
    {
        return Test::WindowedParameters(&window, width, height);
    }

    bool CreateDirect3D();
    // An OpenGL window at the screen's top-left corner; false when there is none (SDL_GetError
    // says why).
    bool OpenWindow(const char* title, int width, int height);
    // The device on the window; `parameters` holds what it was made with, as the device left them.
    HRESULT CreateDevice(const D3DPRESENT_PARAMETERS& wanted,
                         DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // The references left on the device, 0 when nothing else held it.
    ULONG ReleaseDevice();
    void CloseWindow();
    void ReleaseDirect3D();

    HWND__ window{};
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
};

} // namespace Test
} // namespace VEY
