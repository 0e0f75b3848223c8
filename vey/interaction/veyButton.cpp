/*
 * Keeps a button's geometry as a ready-made quad in screen pixels and hands it to the shared
 * triangle batch for drawing. Position and size are held in virtual units and converted through
 * the engine, so the quad has to be rebuilt when the screen size changes, which
 * RestoreDeviceObjects does. The hover state picks the texture and, if a shift is set, moves the
 * drawn copy.
 */
#include "vey/interaction/veyButton.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyTriangleBatch.h"

namespace VEY {

veyButton::veyButton(veyEngine* owner, veyTriangleBatch* drawBatch, float left, float bottom, float w, float h,
                     DWORD id, int normal, int hover)
    : engine(owner), batch(drawBatch), normalTexture(normal), hoverTexture(hover), currentTexture(normal), x(left),
      y(bottom), width(w), height(h), controlId(id), cell(GuiCell(0.0f, 0.0f, 1.0f, 1.0f))
{
    BuildQuad();
}

void veyButton::SetTextures(int normal, int hover)
{
    normalTexture = normal;
    hoverTexture = hover;
    // Falls back to the normal texture even while hovered; the next SetHovered(true) on a visible
    // button selects the hover one.
    currentTexture = normal;
}

void veyButton::SetPosition(float newX, float newY)
{
    x = newX;
    y = newY;
}

void veyButton::SetSize(float newWidth, float newHeight)
{
    width = newWidth;
    height = newHeight;
    BuildQuad();
}

void veyButton::SetTexCoords(float u, float v, float du, float dv)
{
    // du and dv are extents, not end coordinates: u = 0.25 with du = 0.5 gives a cell from 0.25 to
    // 0.75.
    cell = GuiCell(u, v, u + du, v + dv);
    SetGuiQuadCell(quad, cell);
}

void veyButton::SetHoverShift(float shiftX, float shiftY)
{
    hoverShiftX = shiftX;
    hoverShiftY = shiftY;
}

void veyButton::SetColor(D3DCOLOR value)
{
    color = value;
    SetGuiQuadColor(quad, color);
}

void veyButton::SetHovered(bool value)
{
    hovered = value;
    // Leaving restores the normal texture even on a hidden button, so it does not reappear with
    // the hover look. Entering while hidden records the flag but keeps the texture.
    if (!value)
        currentTexture = normalTexture;
    else if (!hidden)
        currentTexture = hoverTexture;
}

bool veyButton::HitTest(float px, float py) const
{
    if (hidden || !engine)
        return false;
    const float left = engine->VirtualToScreenX(x);
    const float bottom = engine->VirtualToScreenY(y);
    return px >= left && px <= left + engine->VirtualToScreenX(width) && py >= bottom &&
           py <= bottom + engine->VirtualToScreenY(height);
}

void veyButton::BuildQuad()
{
    if (!engine)
        return;
    // y is the lower edge and y grows upward, so the top edge passed here is y + height.
    MakeGuiQuad(quad, engine->VirtualToScreenX(x), engine->VirtualToScreenY(y + height),
                engine->VirtualToScreenX(x + width), engine->VirtualToScreenY(y), cell, color);
}

void veyButton::RestoreDeviceObjects()
{
    BuildQuad();
}

void veyButton::Render()
{
    if (hidden || !batch || !engine)
        return;
    batch->SetTexture(currentTexture);
    if (hovered && (hoverShiftX != 0.0f || hoverShiftY != 0.0f)) {
        // The shift goes into a copy; adding it to quad itself would move the button further on
        // each frame.
        veyVertex shifted[kGuiQuadVertices];
        const float dx = engine->VirtualToScreenX(hoverShiftX);
        const float dy = engine->VirtualToScreenY(hoverShiftY);
        for (int i = 0; i < kGuiQuadVertices; ++i) {
            shifted[i] = quad[i];
            shifted[i].x += dx;
            shifted[i].y += dy;
        }
        batch->DrawVertices(shifted, kGuiQuadVertices);
        return;
    }
    batch->DrawVertices(quad, kGuiQuadVertices);
}

} // namespace VEY
