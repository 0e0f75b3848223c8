#pragma once
// One full-screen quad that fades between transparent and opaque in a chosen colour,
// optionally textured. Its buffer lives in the default pool, so the engine releases it
// before a device reset and rebuilds it after.
#include "platform/d3d9/d3d9.h"
#include "vey/graphics/veyVertexBuffer.h"

#include <memory>

namespace VEY {

class veyEngine;

class veyFader {
public:
    explicit veyFader(veyEngine* engine);
    ~veyFader();
    veyFader(const veyFader&) = delete;
    veyFader& operator=(const veyFader&) = delete;

    // Rebuilds the quad for the current back-buffer size.
    HRESULT RestoreDeviceObjects();
    void InvalidateDeviceObjects();

    void SetTexture(int textureIndex);
    // Seconds a full fade takes; values that are not positive are ignored.
    void SetDuration(float seconds);
    HRESULT UpdateColor();
    bool IsIdle() const { return idle; }
    // Once per rendered frame: advances a running fade and draws the quad when alpha > 0.
    void Update();
    HRESULT SetClear();
    HRESULT SetOpaque();
    HRESULT SetAlpha(float value);
    HRESULT SetColor(float r, float g, float b);
    void FadeToOpaque();
    void FadeToClear();

    float GetAlpha() const { return alpha; }
    float GetRate() const { return rate; }
    float GetDuration() const { return duration; }
    bool IsFadingToClear() const { return fadingToClear; }
    bool IsFadingToOpaque() const { return fadingToOpaque; }
    const veyVertexBuffer& GetQuad() const { return *quad; }

private:
    D3DCOLOR PackedColor() const;

    veyEngine* engine;
    bool fadingToClear = false;
    bool fadingToOpaque = false;
    float alpha = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float duration = 1.0f;
    DWORD startTime = 0;
    std::unique_ptr<veyVertexBuffer> quad;
    bool idle = true;
    float rate = 0.0f;
};

} // namespace VEY
