#pragma once
// The GUI's mouse cursor, drawn from the skin. Its position, in pixels with y upward, is its
// upper-left corner and its hot spot.
#include "vey/interaction/veyGuiQuad.h"

namespace VEY {

class veyEngine;
class veyTriangleBatch;

class veyCursor {
public:
    veyCursor(veyEngine* engine, veyTriangleBatch* batch, float width, float height);

    // Follows the exclusive mouse's motion of the current poll, clamped to the screen.
    void Update();
    // Non-exclusive mouse: the window's client position.
    void SetWindowPosition(int windowX, int windowY);
    void SetPosition(float px, float py);
    float GetX() const { return x; }
    float GetY() const { return y; }
    const veyVertex* GetQuad() const { return quad; }

    void RestoreDeviceObjects();
    void Render();

private:
    void BuildQuad();

    veyEngine* engine;
    float x, y, z = 0.0f;
    veyTriangleBatch* batch;
    veyVertex quad[kGuiQuadVertices];
    float width, height;
};

} // namespace VEY
