#pragma once
// A GUI check box drawn from two cells of the skin, with an optional label to its right and
// an optional application flag that follows its state. (x, y) is its upper-left corner.
#include "vey/interaction/veyGuiQuad.h"

#include <string>

namespace VEY {

class veyEngine;
class veyFont;
class veyTriangleBatch;

class veyCheckBox {
public:
    // A click toggles at most once in this many milliseconds.
    static constexpr DWORD DebounceMs = 200;

    veyCheckBox(veyEngine* engine, veyTriangleBatch* batch, float x, float y, float width, float height,
                const char* label, DWORD nowTick);
    virtual ~veyCheckBox() = default;

    void SetHidden(bool value) { hidden = value; }
    bool IsHidden() const { return hidden; }
    // State and bound flag; the look too unless hidden.
    void SetChecked(bool value);
    bool IsChecked() const { return checked; }
    // The check box takes the pointed value at once, look included even while hidden.
    void BindFlag(bool* flag);
    void SetLabel(const char* text) { label = text ? text : ""; }
    const std::string& GetLabel() const { return label; }

    // State, bound flag and look; nothing at all while hidden.
    void Check();
    void Uncheck();
    // State and bound flag only.
    void WriteState(bool value);

    DWORD GetDebounceTime() const { return debounceTime; }
    void SetDebounceTime(DWORD tick) { debounceTime = tick; }
    // Whether the quad shows the on cell.
    bool LooksChecked() const;

    // Pixels, ends included; a hidden one is never hit.
    bool HitTest(float px, float py) const;
    const veyVertex* GetQuad() const { return quad; }
    void RestoreDeviceObjects();
    void Render(veyFont* font);

protected:
    veyCheckBox(veyEngine* engine, veyTriangleBatch* batch, float x, float y, float width, float height,
                const char* label, DWORD nowTick, const veyGuiCell& off, const veyGuiCell& on);

private:
    void BuildQuad();
    void ShowState(bool on);

    veyEngine* engine;
    veyTriangleBatch* batch;
    float width, height, x, y;
    bool hidden = false;
    bool checked = false;
    DWORD debounceTime;
    std::string label;
    bool* boundFlag = nullptr;
    veyVertex quad[kGuiQuadVertices];
    veyGuiCell offCell;
    veyGuiCell onCell;
    bool lookOn = false;
};

} // namespace VEY
