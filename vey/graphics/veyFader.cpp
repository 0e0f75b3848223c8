/*
 * Draws a coloured quad over the screen and moves its alpha between 0 and 255 by elapsed time. The
 * fade calls set a direction flag and a start time; Update then derives alpha from the timer,
 * writes it into the vertices and draws. At most one direction flag is set at a time. While the
 * buffer is lost only the members change, and RestoreDeviceObjects builds the quad from them.
 */
#include "vey/graphics/veyFader.h"

#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyColor.h"

namespace VEY {

veyFader::veyFader(veyEngine* owner) : engine(owner), quad(std::make_unique<veyVertexBuffer>(owner))
{
    // These settings come before RestoreDeviceObjects, which creates the buffer.
    quad->SetUsage(D3DUSAGE_DYNAMIC);
    quad->SetPool(D3DPOOL_DEFAULT);
    quad->SetLockFlags(D3DLOCK_NOSYSLOCK);
    RestoreDeviceObjects();
    duration = 1.0f;
    rate = 255.0f;
    red = green = blue = 255.0f;
    UpdateColor();
    fadingToClear = fadingToOpaque = false;
    alpha = 0.0f;
    UpdateColor();
}

veyFader::~veyFader()
{
    quad->Release();
}

D3DCOLOR veyFader::PackedColor() const
{
    // A late frame can carry alpha past an end before the fade notices; packed as it
    // stands, 300 would wrap to a nearly clear quad for that frame.
    float shown = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
    return PackColor(shown, red, green, blue);
}

HRESULT veyFader::RestoreDeviceObjects()
{
    const float w = engine->FractionToScreenX(1.0f);
    const float h = engine->FractionToScreenY(1.0f);
    // A thousandth of a pixel beyond every edge, so no seam shows at the border.
    const float out = 0.001f;
    const D3DCOLOR color = PackedColor();
    veyVertex vertices[4];
    // Screen y grows upward here: the vertices at h + out carry v = 0, the top row of the texture.
    MakeVertex(&vertices[0], color, -out, h + out, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    MakeVertex(&vertices[1], color, w + out, h + out, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f);
    MakeVertex(&vertices[2], color, -out, -out, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f);
    MakeVertex(&vertices[3], color, w + out, -out, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f);
    return quad->Create(4, 2, vertices);
}

void veyFader::InvalidateDeviceObjects()
{
    quad->InvalidateDeviceObjects();
}

void veyFader::SetTexture(int textureIndex)
{
    quad->SetTexture(textureIndex);
}

void veyFader::SetDuration(float seconds)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(seconds > 0.0f))
        return;
    duration = seconds;
    // Alpha steps per second: 2 seconds give 127.5.
    rate = 255.0f / seconds;
}

HRESULT veyFader::UpdateColor()
{
    if (!quad)
        return S_OK;
    // While lost the colour waits for the rebuild, which takes the current one.
    if (quad->IsLost())
        return E_FAIL;
    veyVertex* vertices = quad->Lock(0, 0);
    if (!vertices)
        return S_OK;
    const D3DCOLOR color = PackedColor();
    for (UINT i = 0; i < quad->GetVertexCount(); ++i)
        vertices[i].diffuse = color;
    return quad->Unlock();
}

void veyFader::Update()
{
    // Unsigned subtraction stays right when the millisecond counter wraps past its maximum.
    const DWORD elapsed = engine->GetTimer().GetMilliseconds() - startTime;
    const double progress = (double)elapsed * 0.001 * rate;
    bool fading = false;
    if (fadingToClear) {
        // Tests the alpha of the previous frame, so the snap to 0 comes one frame after alpha
        // falls below 5. With a rate of 127.5, alpha is 127.5 after 1000 ms.
        if (alpha < 5.0f) {
            alpha = 0.0f;
            fadingToClear = false;
        } else {
            alpha = (float)(255.0 - progress);
        }
        // The snapping frame still counts as fading, so the final alpha reaches the vertices; idle
        // turns true a frame later.
        fading = true;
    } else if (fadingToOpaque) {
        if (alpha > 250.0f) {
            alpha = 255.0f;
            fadingToOpaque = false;
        } else {
            alpha = (float)progress;
        }
        fading = true;
    }
    idle = !fading;
    if (fading)
        UpdateColor();

    if (alpha > 0.0f) {
        engine->GetCamera().ResetWorldMatrix();
        IDirect3DDevice9* device = engine->GetDevice();
        if (device)
            device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        quad->Draw(0, -1);
        if (device)
            device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
}

HRESULT veyFader::SetClear()
{
    fadingToClear = fadingToOpaque = false;
    alpha = 0.0f;
    return UpdateColor();
}

HRESULT veyFader::SetOpaque()
{
    fadingToClear = fadingToOpaque = false;
    alpha = 255.0f;
    return UpdateColor();
}

// Does not stop a running fade, whose next Update overwrites this value.
HRESULT veyFader::SetAlpha(float value)
{
    alpha = value;
    return UpdateColor();
}

HRESULT veyFader::SetColor(float r, float g, float b)
{
    red = r;
    green = g;
    blue = b;
    return UpdateColor();
}

void veyFader::FadeToOpaque()
{
    if (fadingToClear || fadingToOpaque || !(alpha < 255.0f))
        return;
    fadingToClear = false;
    fadingToOpaque = true;
    // Starts near clear whatever alpha was; an old value above 250 would end the fade at its first
    // Update.
    alpha = 1.0f;
    startTime = engine->GetTimer().GetMilliseconds();
    UpdateColor();
}

void veyFader::FadeToClear()
{
    if (fadingToClear || fadingToOpaque || !(alpha > 0.0f))
        return;
    fadingToClear = true;
    fadingToOpaque = false;
    // Starts fully opaque for the same reason: an old value below 5 would end the fade at once.
    alpha = 255.0f;
    startTime = engine->GetTimer().GetMilliseconds();
    UpdateColor();
}

} // namespace VEY
