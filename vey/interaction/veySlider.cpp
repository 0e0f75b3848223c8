/*
 * Draws a slider and turns a point in pixels into a value. SetFromPoint stores the knob's distance
 * from the bar's left end in knobOffset, and GetValue and Render both derive their result from
 * that one number. The quads are built in the constructor and again in RestoreDeviceObjects,
 * because their corners are already converted to screen units.
 */
#include "vey/interaction/veySlider.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyTriangleBatch.h"

#include <cmath>

namespace VEY {

veySlider::veySlider(veyEngine* owner, veyTriangleBatch* drawBatch, float left, float top, float w, float low,
                     float high, DWORD stepCount)
    : engine(owner), batch(drawBatch), minimum(low), maximum(high), width(w), x(left), y(top), steps(stepCount)
{
    BuildQuads();
}

void veySlider::BuildQuads()
{
    if (!engine)
        return;
    MakeGuiQuad(barQuad, engine->VirtualToScreenX(x), engine->VirtualToScreenY(y),
                engine->VirtualToScreenX(x + width), engine->VirtualToScreenY(y - height), GuiSkin::SliderBar(),
                0xFFFFFFFF);
    const float halfWidth = engine->VirtualToScreenX(KnobWidth * 0.5f);
    const float halfHeight = engine->VirtualToScreenY(KnobHeight * 0.5f);
    // The knob is built around the origin, so Render can place it with a translation alone instead
    // of rebuilding it at each move.
    MakeGuiQuad(knobQuad, -halfWidth, halfHeight, halfWidth, -halfHeight, GuiSkin::SliderKnob(), 0xFFFFFFFF);
}

void veySlider::RestoreDeviceObjects()
{
    BuildQuads();
}

float veySlider::GetValue() const
{
    const float pixels = engine ? engine->VirtualToScreenX(width) : width;
    // A bar of no width would divide by zero below.
    if (pixels == 0.0f)
        return minimum;
    // With a 200 pixel bar, a range of 10 to 30 and an offset of 50, this is 50 / 200 * 20 + 10 =
    // 15.
    return knobOffset / pixels * (maximum - minimum) + minimum;
}

bool veySlider::HitTest(float px, float py) const
{
    if (hidden || !engine)
        return false;
    const float left = engine->VirtualToScreenX(x);
    const float top = engine->VirtualToScreenY(y);
    return px >= left && px <= left + engine->VirtualToScreenX(width) &&
           py >= top - engine->VirtualToScreenY(BarHeight) && py <= top;
}

void veySlider::SetFromPoint(float px, float py)
{
    if (!HitTest(px, py))
        return;
    knobOffset = px - engine->VirtualToScreenX(x);
    if (steps != 0) {
        const float step = engine->VirtualToScreenX(width) / (float)steps;
        // The offset snaps down to the step at or below the point: 200 pixels in 4 steps gives 50
        // each, so 120 becomes floor(2.4) * 50 = 100. Only the far right end reaches the maximum.
        if (step > 0.0f)
            knobOffset = std::floor(knobOffset / step) * step;
    }
}

void veySlider::Render()
{
    if (hidden || !batch || !engine)
        return;
    veyCamera& camera = engine->GetCamera();
    camera.ResetWorldMatrix();
    batch->DrawVertices(barQuad, kGuiQuadVertices);
    D3DXMATRIX knob;
    D3DXMatrixTranslation(&knob, engine->VirtualToScreenX(x) + knobOffset, engine->VirtualToScreenY(y), 0.0f);
    camera.SetWorldMatrix(knob);
    batch->DrawVertices(knobQuad, kGuiQuadVertices);
    // Puts the world matrix back so that whatever is drawn next isn't shifted by the knob's
    // translation.
    camera.ResetWorldMatrix();
}

} // namespace VEY
