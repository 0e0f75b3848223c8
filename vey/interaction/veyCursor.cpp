#include "vey/interaction/veyCursor.h"

#include "platform/window/window.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyTriangleBatch.h"

namespace VEY {

veyCursor::veyCursor(veyEngine* owner, veyTriangleBatch* drawBatch, float w, float h)
    : engine(owner), x(owner ? owner->GetScreenWidth() * 0.5f : 0.0f),
      y(owner ? owner->GetScreenHeight() * 0.5f : 0.0f), batch(drawBatch), width(w), height(h)
{
    BuildQuad();
}

void veyCursor::BuildQuad()
{
    if (!engine)
        return;
    MakeGuiQuad(quad, 0.0f, 0.0f, engine->VirtualToScreenX(width), -engine->VirtualToScreenY(height),
                GuiSkin::Cursor(), 0xFFFFFFFF);
}

void veyCursor::RestoreDeviceObjects()
{
    BuildQuad();
}

void veyCursor::Update()
{
    if (!engine)
        return;
    const veyInput& input = engine->GetInput();
    x += input.GetMouseMotionX();
    y -= input.GetMouseMotionY();
    const float w = engine->GetScreenWidth();
    const float h = engine->GetScreenHeight();
    if (x < 0.0f)
        x = 0.0f;
    else if (x > w)
        x = w;
    if (y < 0.0f)
        y = 0.0f;
    else if (y > h)
        y = h;
}

void veyCursor::SetWindowPosition(int windowX, int windowY)
{
    if (!engine)
        return;
    // The client area and the back buffer differ in size whenever the window is not the
    // back buffer's size; the cursor must land under the mouse all the same. Fixed factors
    // stand in while the window cannot say its size.
    float scaleX = engine->VirtualToScreenX(2.1f);
    float scaleY = engine->VirtualToScreenY(2.25f);
    RECT client{0, 0, 0, 0};
    if (engine->GetWindow() && GetClientRect(engine->GetWindow(), &client) && client.right > client.left &&
        client.bottom > client.top) {
        scaleX = engine->GetScreenWidth() / (float)(client.right - client.left);
        scaleY = engine->GetScreenHeight() / (float)(client.bottom - client.top);
    }
    x = scaleX * (float)windowX;
    y = engine->GetScreenHeight() - scaleY * (float)windowY;
}

void veyCursor::SetPosition(float px, float py)
{
    x = px;
    y = py;
}

void veyCursor::Render()
{
    if (!batch || !engine)
        return;
    veyCamera& camera = engine->GetCamera();
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, x, y, z);
    camera.SetWorldMatrix(at);
    batch->DrawVertices(quad, kGuiQuadVertices);
    camera.ResetWorldMatrix();
}

} // namespace VEY
