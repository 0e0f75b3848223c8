/*
 * Keeps a rectangle in virtual units and a ready quad in screen units; each change of place, size
 * or tint rebuilds the quad, so Render only sets the texture and hands the vertices to the batch.
 */
#include "vey/interaction/veyImage.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyTriangleBatch.h"

namespace VEY {

veyImage::veyImage(veyEngine* owner, veyTriangleBatch* drawBatch, float left, float top, float w, float h,
                   int textureIndex, D3DCOLOR tint)
    : engine(owner), batch(drawBatch), texture(textureIndex), width(w), height(h), x(left), y(top), color(tint)
{
    BuildQuad();
}

void veyImage::Set(float newWidth, float newHeight, float newX, float newY, D3DCOLOR newColor)
{
    width = newWidth;
    height = newHeight;
    x = newX;
    y = newY;
    color = newColor;
    BuildQuad();
}

void veyImage::SetPosition(float newX, float newY)
{
    x = newX;
    y = newY;
    BuildQuad();
}

void veyImage::BuildQuad()
{
    if (!engine)
        return;
    // With y upward the bottom edge is y - height: y 100 and height 20 give 80, before the
    // conversion to screen units.
    MakeGuiQuad(quad, engine->VirtualToScreenX(x), engine->VirtualToScreenY(y), engine->VirtualToScreenX(x + width),
                engine->VirtualToScreenY(y - height), GuiCell(0.0f, 0.0f, 1.0f, 1.0f), color);
}

void veyImage::RestoreDeviceObjects()
{
    BuildQuad();
}

void veyImage::Render()
{
    if (hidden || !batch)
        return;
    batch->SetTexture(texture);
    batch->DrawVertices(quad, kGuiQuadVertices);
}

} // namespace VEY
