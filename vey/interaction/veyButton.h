#pragma once
// A textured GUI button: a normal and a hover texture, a control id reported to the scene
// when the mouse is released over it. (x, y) is its lower-left corner in virtual units.
#include "vey/interaction/veyGuiQuad.h"

namespace VEY {

class veyEngine;
class veyTriangleBatch;

class veyButton {
public:
    veyButton(veyEngine* engine, veyTriangleBatch* batch, float x, float y, float width, float height,
              DWORD controlId, int normalTexture, int hoverTexture);

    void SetHidden(bool value) { hidden = value; }
    bool IsHidden() const { return hidden; }
    void SetTextures(int normal, int hover);
    DWORD GetId() const { return controlId; }
    void SetId(DWORD id) { controlId = id; }
    // Takes effect at the next RestoreDeviceObjects.
    void SetPosition(float newX, float newY);
    void SetSize(float newWidth, float newHeight);
    void SetTexCoords(float u, float v, float du, float dv);
    void SetHoverShift(float shiftX, float shiftY);
    void SetColor(D3DCOLOR color);

    // The hover state the GUI keeps each frame.
    void SetHovered(bool value);
    bool IsHovered() const { return hovered; }
    int GetCurrentTexture() const { return currentTexture; }
    int GetNormalTexture() const { return normalTexture; }
    int GetHoverTexture() const { return hoverTexture; }
    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    const veyVertex* GetQuad() const { return quad; }

    // Pixels, ends included; a hidden button is never hit.
    bool HitTest(float px, float py) const;
    void RestoreDeviceObjects();
    void Render();

private:
    void BuildQuad();

    veyEngine* engine;
    veyTriangleBatch* batch;
    int normalTexture;
    int hoverTexture;
    int currentTexture;
    float x, y, width, height;
    float hoverShiftX = 0.0f;
    float hoverShiftY = 0.0f;
    bool hidden = false;
    bool hovered = false;
    DWORD controlId;
    veyGuiCell cell;
    D3DCOLOR color = 0xFFFFFFFF;
    veyVertex quad[kGuiQuadVertices];
};

} // namespace VEY
