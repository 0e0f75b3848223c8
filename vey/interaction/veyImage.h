/*
 * A picture holds its virtual rectangle together with the screen quad derived from it, and draws
 * that quad through the batch it was given unless hidden.
 */
#pragma once
// A textured, tinted GUI picture. (x, y) is its upper-left corner in virtual units.
#include "vey/interaction/veyGuiQuad.h"

namespace VEY {

class veyEngine;
class veyTriangleBatch;

class veyImage {
public:
    veyImage(veyEngine* engine, veyTriangleBatch* batch, float x, float y, float width, float height, int texture,
             D3DCOLOR color);

    void SetHidden(bool value) { hidden = value; }
    bool IsHidden() const { return hidden; }
    // The vertices hold no texture index, so the quad needs no rebuild; the next Render uses the
    // new one.
    void SetTexture(int index) { texture = index; }
    int GetTexture() const { return texture; }
    void Set(float newWidth, float newHeight, float newX, float newY, D3DCOLOR newColor);
    void SetPosition(float newX, float newY);
    const veyVertex* GetQuad() const { return quad; }

    void RestoreDeviceObjects();
    void Render();

private:
    void BuildQuad();

    veyEngine* engine;
    veyTriangleBatch* batch;
    int texture;
    bool hidden = false;
    float width, height, x, y;
    D3DCOLOR color;
    // Derived from the rectangle and color by BuildQuad, which must run after a change to either.
    veyVertex quad[kGuiQuadVertices];
};

} // namespace VEY
