/*
 * Builds and takes down a window and a Direct3D device step by step. Direct3D and the window must
 * exist before CreateDevice, and the release functions null their pointers, so calling them twice,
 * or once by hand and again from the destructor, does no harm.
 */
#include "tests/support/veyGLTestDevice.h"

#include <SDL.h>

namespace VEY {
namespace Test {

GLTestDevice::~GLTestDevice()
{
    ReleaseDevice();
    CloseWindow();
    ReleaseDirect3D();
}

D3DPRESENT_PARAMETERS WindowedParameters(HWND__* window, UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

bool GLTestDevice::CreateDirect3D()
{
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    return d3d != nullptr;
}

bool GLTestDevice::OpenWindow(const char* title, int width, int height)
{
    window.sdl = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    return window.sdl != nullptr;
}

HRESULT GLTestDevice::CreateDevice(const D3DPRESENT_PARAMETERS& wanted, DWORD behaviour)
{
    parameters = wanted;
    // Whatever window the caller named is replaced by this one, and the stored copy is passed on
    // because CreateDevice may write to it.
    parameters.hDeviceWindow = &window;
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, behaviour, &parameters, &device);
}

ULONG GLTestDevice::ReleaseDevice()
{
    ULONG left = device ? device->Release() : 0;
    // Cleared even when references remain, so a second call returns 0 whatever is still held
    // elsewhere.
    device = nullptr;
    return left;
}

void GLTestDevice::CloseWindow()
{
    if (window.sdl)
        SDL_DestroyWindow(window.sdl);
    window.sdl = nullptr;
}

void GLTestDevice::ReleaseDirect3D()
{
    if (d3d)
        d3d->Release();
    d3d = nullptr;
}

} // namespace Test
} // namespace VEY
