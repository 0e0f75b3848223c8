#pragma once
// An engine on the recording device: no window, no display. Startup is not run; the test
// hands the engine its device and initialises the texture manager as the set-up would.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3dx/d3dx9shader.h"
#include "vey/core/veyEngine.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace VEY {
namespace Test {

struct TestEngine : veyEngine {
    HRESULT Initialize() override { return S_OK; }
};

class RecordingEngine {
public:
    explicit RecordingEngine(UINT width = 640, UINT height = 480)
    {
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        EXPECT_NE(d3d, nullptr);
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D16;
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_NULLREF, nullptr,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
                  D3D_OK);
        // The engine's shut-down releases both.
        engine.direct3D = d3d;
        engine.device = device;
        engine.screenWidth = (float)width;
        engine.screenHeight = (float)height;
        engine.vertexShaderProfile = D3DXGetVertexShaderProfile(device);
        engine.pixelShaderProfile = D3DXGetPixelShaderProfile(device);
        engine.textures.Initialize(&engine);
        engine.camera.InitViewport(&engine);
        // Draws count only inside a scene, as in the frame.
        if (device)
            device->BeginScene();
        Clear();
    }

    IDirect3DDevice9* Device() const { return engine.device; }
    void Clear() { D3D9ClearRecordedCalls(engine.device); }
    std::vector<D3D9RecordedCall> Calls() const { return D3D9GetRecordedCalls(engine.device); }
    std::vector<D3D9RecordedCall> Calls(const char* name) const { return D3D9GetRecordedCalls(engine.device, name); }
    // The calls named, formatted, in order: for comparing sequences with readable failures.
    std::vector<std::string> Formatted(const std::vector<std::string>& names) const
    {
        std::vector<std::string> out;
        for (const auto& call : Calls()) {
            for (const auto& name : names) {
                if (call.name == name) {
                    out.push_back(D3D9FormatCall(call));
                    break;
                }
            }
        }
        return out;
    }
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) const
    {
        IDirect3DBaseTexture9* texture = nullptr;
        engine.device->GetTexture(stage, &texture);
        if (texture)
            texture->Release();
        return texture;
    }
    DWORD RenderState(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0;
        engine.device->GetRenderState(state, &value);
        return value;
    }
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const
    {
        DWORD value = 0;
        engine.device->GetSamplerState(sampler, type, &value);
        return value;
    }

    mutable TestEngine engine;
};


// A copy of a vertex buffer's memory as vertices.
template <class Vertex>
std::vector<Vertex> ReadVertices(IDirect3DVertexBuffer9* buffer)
{
    std::vector<Vertex> out;
    if (!buffer)
        return out;
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return out;
    out.resize(desc.Size / sizeof(Vertex));
    std::memcpy(out.data(), data, out.size() * sizeof(Vertex));
    buffer->Unlock();
    return out;
}

inline DWORD_PTR Address(const void* p)
{
    return (DWORD_PTR)p;
}

// A pointer argument as the recording's formatted calls show it.
inline std::string Arg(const void* p)
{
    std::string text = D3D9FormatCall(D3D9RecordedCall{"", {Address(p)}, {}});
    return text.substr(1, text.size() - 2);
}

} // namespace Test
} // namespace VEY
