#pragma once
// A horizontal GUI slider: a bar and a knob from the skin, a value range and optional steps.
// (x, y) is the bar's upper-left corner in virtual units; the knob offset is in pixels.
#include "vey/interaction/veyGuiQuad.h"

namespace VEY {

class veyEngine;
class veyTriangleBatch;

class veySlider {
public:
    static constexpr float BarHeight = 30.0f;
    static constexpr float KnobWidth = 30.0f;
    static constexpr float KnobHeight = 50.0f;

    veySlider(veyEngine* engine, veyTriangleBatch* batch, float x, float y, float width, float minimum,
              float maximum, DWORD steps);

    void SetHidden(bool value) { hidden = value; }
    bool IsHidden() const { return hidden; }
    float GetValue() const;
    float GetKnobOffset() const { return knobOffset; }
    void SetKnobOffset(float pixels) { knobOffset = pixels; }
    DWORD GetSteps() const { return steps; }

    // Pixels, ends included; a hidden slider is never hit.
    bool HitTest(float px, float py) const;
    // Moves the knob under the point when it hits the slider.
    void SetFromPoint(float px, float py);

    const veyVertex* GetBarQuad() const { return barQuad; }
    const veyVertex* GetKnobQuad() const { return knobQuad; }
    void RestoreDeviceObjects();
    void Render();

private:
    void BuildQuads();

    veyEngine* engine;
    veyTriangleBatch* batch;
    veyVertex barQuad[kGuiQuadVertices];
    veyVertex knobQuad[kGuiQuadVertices];
    float minimum, maximum;
    float width;
    float height = BarHeight;
    float x, y;
    bool hidden = false;
    float knobOffset = 0.0f;
    DWORD steps;
};

} // namespace VEY
