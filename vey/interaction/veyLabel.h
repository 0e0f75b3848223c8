#pragma once
// A line of text drawn with the GUI's font at a virtual position; colour codes apply.
#include "platform/d3d9/d3d9.h"

#include <string>

namespace VEY {

class veyEngine;
class veyFont;

class veyLabel {
public:
    veyLabel(veyEngine* engine, float x, float y, D3DCOLOR color, const char* text);

    void SetText(const char* value) { text = value ? value : ""; }
    const std::string& GetText() const { return text; }
    void SetPosition(float newX, float newY);
    void SetHidden(bool value) { hidden = value; }
    bool IsHidden() const { return hidden; }
    void SetColor(D3DCOLOR value) { color = value; }
    D3DCOLOR GetColor() const { return color; }
    float GetX() const { return x; }
    float GetY() const { return y; }

    void Render(veyFont* font);

private:
    veyEngine* engine;
    std::string text;
    float x, y;
    D3DCOLOR color;
    bool hidden = false;
};

} // namespace VEY
