#pragma once
// The engine the fuzz targets and the seed writer read meshes with: the recording device,
// no window. The engine's log and texture table only grow, so a target starts a fresh
// engine every so many inputs.
#include "platform/d3d9/d3d9.h"
#include "vey/core/veyEngine.h"

#include <memory>

namespace VEY {
namespace Fuzz {

struct FuzzEngine : veyEngine {
    HRESULT Initialize() override { return S_OK; }
};

// Each input moves the engine clock on by 20 ms, so animations advance.
inline LONGLONG& FuzzClock()
{
    static LONGLONG ticks = 0;
    return ticks;
}

inline std::unique_ptr<FuzzEngine> MakeFuzzEngine()
{
    auto engine = std::make_unique<FuzzEngine>();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return engine;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_NULLREF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                      &parameters, &device);
    engine->direct3D = d3d;
    engine->device = device;
    engine->timer = veyTimer(1000, [] { return FuzzClock(); });
    engine->textures.Initialize(engine.get());
    engine->camera.InitViewport(engine.get());
    if (device)
        device->BeginScene();
    return engine;
}

inline veyEngine* Engine()
{
    static std::unique_ptr<FuzzEngine> engine;
    static unsigned inputs = 0;
    if (!engine || ++inputs % 2000 == 0)
        engine = MakeFuzzEngine();
    FuzzClock() += 20;
    engine->timer.Update();
    return engine.get();
}

} // namespace Fuzz
} // namespace VEY
