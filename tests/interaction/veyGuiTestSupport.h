#pragma once
// An engine on the recording device, without a window, whose command hooks and scene write
// what reaches them into lists the test reads.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Recording.h"
#include "vey/core/veyEngine.h"
#include "vey/core/veyScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace VEY {
namespace Test {

class HookEngine : public veyEngine {
public:
    HRESULT Initialize() override { return S_OK; }
    void OnCommandText(int id, std::string argument) override { calls.push_back(Format("text", id) + argument); }
    void OnCommandInts(int id, int a, int b, int c) override
    {
        calls.push_back(Format("ints", id) + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
        if (then)
            then();
    }
    void OnCommandFloats(int id, float a, float b, float c) override
    {
        char text[96];
        std::snprintf(text, sizeof(text), "%g,%g,%g", a, b, c);
        calls.push_back(Format("floats", id) + text);
    }
    void OnCommand(int id) override
    {
        calls.push_back(Format("plain", id));
        if (then)
            then();
    }

    std::vector<std::string> calls;
    // Runs inside the plain and integer hooks.
    std::function<void()> then;

private:
    static std::string Format(const char* kind, int id) { return std::string(kind) + " " + std::to_string(id) + ":"; }
};

// A scene that keeps the control ids the GUI reports.
class GuiEventScene : public veyScene {
public:
    HRESULT Init() override { return S_OK; }
    HRESULT Reinit() override { return S_OK; }
    HRESULT Invalidate() override { return S_OK; }
    HRESULT Render() override { return S_OK; }
    HRESULT Destroy() override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    void OnAction(int, int) override {}
    void OnGuiEvent(int controlId) override { events.push_back(controlId); }

    std::vector<int> events;
};

// The engine is given a recording device of the screen size and its texture manager,
// camera and timer, as start-up would; the scene is lent to it for the test's length.
class RecordingHookEngine {
public:
    explicit RecordingHookEngine(UINT width = 1280, UINT height = 1024)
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
        engine.direct3D = d3d;
        engine.device = device;
        engine.screenWidth = (float)width;
        engine.screenHeight = (float)height;
        engine.textures.Initialize(&engine);
        engine.camera.InitViewport(&engine);
        engine.scene = &scene;
        if (device)
            device->BeginScene();
    }
    ~RecordingHookEngine()
    {
        // The scene lives in this object; the engine's shut-down must not free it.
        engine.scene = nullptr;
    }

    std::vector<D3D9RecordedCall> Calls(const char* name) const { return D3D9GetRecordedCalls(engine.device, name); }
    void ClearCalls() { D3D9ClearRecordedCalls(engine.device); }

    GuiEventScene scene;
    HookEngine engine;
};

} // namespace Test
} // namespace VEY
