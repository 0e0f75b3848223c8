/*
 * The constructor brings up display, window and device in that order and stops at the first step
 * that fails. The device then goes to an engine whose own Initialize does nothing. Tests must ask
 * Ready() before using the engine, the device or Read, because those go through the engine pointer
 * unchecked. Read copies a surface into system memory and returns its pixels tightly packed.
 * Teardown runs the other way: engine, window, then display.
 */
#pragma once
// An engine on the OpenGL device in a real window of a private X server (Xvfb, started by
// the fixture). Startup is not run: the fixture makes the window and the device and gives
// them to the engine as the set-up would. Pixels are read back from the back buffer or
// any render target.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3dx/d3dx9shader.h"
#include "platform/win32/windows.h"
#include "tests/support/veyTestSupport.h"
#include "vey/core/veyEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace VEY {
namespace Test {

// Reports success without doing anything, so a call to Initialize cannot replace the window and
// device that the fixture made.
struct GLTestEngine : veyEngine {
    HRESULT Initialize() override { return S_OK; }
};

class GLEngine {
public:
    GLEngine(UINT width, UINT height) : display(1280, 1024, 15.0)
    {
        // An early return anywhere in this constructor leaves the engine or its device null, which
        // Ready() reports as false.
        if (!display.Started())
            return;
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "VeyGraphicsTest";
        // The result is not looked at, since each fixture in a process registers the same class
        // name; whether the window can be made decides.
        RegisterClassExA(&windowClass);
        window = CreateWindowExA(0, "VeyGraphicsTest", "graphics test", WS_CAPTION, 0, 0, (int)width, (int)height,
                                 nullptr, nullptr, nullptr, nullptr);
        if (!window)
            return;
        ShowWindow(window, SW_SHOW);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // Given outright, because a size of 0 would be taken from the window's client area, which
        // a caption can make smaller. Tests index pixels by the exact size they asked for.
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.hDeviceWindow = window;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        IDirect3DDevice9* device = nullptr;
        engine = std::make_unique<GLTestEngine>();
        engine->direct3D = d3d;
        // A recording device counts as a failure here, since these tests compare drawn pixels. The
        // engine then keeps a null device and the tests skip.
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                     &device)) ||
            D3D9IsRecordingDevice(device))
            return;
        // Device and screen size go in before the calls below, which are handed nothing but the
        // engine to work from.
        engine->device = device;
        engine->screenWidth = (float)width;
        engine->screenHeight = (float)height;
        engine->RefreshDeviceCaps();
        engine->vertexShaderProfile = D3DXGetVertexShaderProfile(device);
        engine->pixelShaderProfile = D3DXGetPixelShaderProfile(device);
        engine->textures.Initialize(engine.get());
        engine->camera.InitViewport(engine.get());
    }

    ~GLEngine()
    {
        // The engine goes before the window its device draws to. The display, a member declared
        // first, is destroyed last, after this body.
        engine.reset();
        if (window)
            DestroyWindow(window);
    }

    bool Ready() const { return engine && engine->device; }
    veyEngine& Engine() { return *engine; }
    IDirect3DDevice9* Device() { return engine->device; }

    // The pixels of a render target (the back buffer when null) as 0xAARRGGBB, top row first.
    std::vector<D3DCOLOR> Read(IDirect3DSurface9* target, UINT& width, UINT& height)
    {
        // Stays empty when any step fails, so callers check the pixel count first. If the back
        // buffer cannot be fetched, width and height are left untouched.
        std::vector<D3DCOLOR> out;
        IDirect3DSurface9* source = target;
        if (!source && FAILED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &source)))
            return out;
        D3DSURFACE_DESC desc{};
        source->GetDesc(&desc);
        width = desc.Width;
        height = desc.Height;
        IDirect3DSurface9* copy = nullptr;
        if (SUCCEEDED(Device()->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8,
                                                            D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(Device()->GetRenderTargetData(source, copy))) {
            D3DLOCKED_RECT locked{};
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                out.resize((size_t)desc.Width * desc.Height);
                // Copied row by row because the pitch may exceed width * 4. For a width of 64,
                // each row gives 256 bytes and any padding is dropped.
                for (UINT y = 0; y < desc.Height; ++y)
                    std::memcpy(&out[(size_t)y * desc.Width], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch,
                                desc.Width * 4);
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        // GetBackBuffer added a reference that must be given back; a target passed in still
        // belongs to the caller.
        if (!target)
            source->Release();
        return out;
    }

private:
    XvfbServer display;
    HWND window = nullptr;
    std::unique_ptr<GLTestEngine> engine;
};

} // namespace Test
} // namespace VEY
