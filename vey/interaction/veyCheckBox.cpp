/*
 * Holds a check box's logical state, an optional bound flag and the cell its quad shows, which can
 * differ while the box is hidden. WriteState updates the state and the flag, ShowState updates the
 * look, and the public setters combine the two. The quad is built in screen pixels and drawn
 * through the shared batch with the label beside it.
 */
#include "vey/interaction/veyCheckBox.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyFont.h"
#include "vey/graphics/veyTriangleBatch.h"

namespace VEY {

namespace {

// Virtual units: a box with x = 100 and width = 30 has its label at 100 + 30 + 15 = 145, with a y
// 10 below the box's top.
const float kLabelGap = 15.0f;
const float kLabelDrop = 10.0f;

} // namespace

veyCheckBox::veyCheckBox(veyEngine* owner, veyTriangleBatch* drawBatch, float left, float top, float w, float h,
                         const char* labelText, DWORD nowTick)
    : veyCheckBox(owner, drawBatch, left, top, w, h, labelText, nowTick, GuiSkin::CheckOff(), GuiSkin::CheckOn())
{
}

veyCheckBox::veyCheckBox(veyEngine* owner, veyTriangleBatch* drawBatch, float left, float top, float w, float h,
                         const char* labelText, DWORD nowTick, const veyGuiCell& off, const veyGuiCell& on)
    : engine(owner), batch(drawBatch), width(w), height(h), x(left), y(top), debounceTime(nowTick),
      label(labelText ? labelText : ""), offCell(off), onCell(on)
{
    BuildQuad();
}

void veyCheckBox::BuildQuad()
{
    if (!engine)
        return;
    // y is the upper edge here, so the bottom is y - height. The cell follows lookOn rather than
    // checked, so a rebuild keeps the look that was showing.
    MakeGuiQuad(quad, engine->VirtualToScreenX(x), engine->VirtualToScreenY(y), engine->VirtualToScreenX(x + width),
                engine->VirtualToScreenY(y - height), lookOn ? onCell : offCell, 0xFFFFFFFF);
}

void veyCheckBox::RestoreDeviceObjects()
{
    BuildQuad();
}

void veyCheckBox::ShowState(bool on)
{
    lookOn = on;
    SetGuiQuadCell(quad, on ? onCell : offCell);
}

void veyCheckBox::WriteState(bool value)
{
    checked = value;
    // The flag is written through a kept pointer, so it must outlive the binding or be unbound
    // with BindFlag(nullptr).
    if (boundFlag)
        *boundFlag = value;
}

void veyCheckBox::Check()
{
    if (hidden)
        return;
    WriteState(true);
    ShowState(true);
}

void veyCheckBox::Uncheck()
{
    if (hidden)
        return;
    WriteState(false);
    ShowState(false);
}

void veyCheckBox::SetChecked(bool value)
{
    WriteState(value);
    if (!hidden)
        ShowState(value);
}

void veyCheckBox::BindFlag(bool* flag)
{
    boundFlag = flag;
    // Binding reads the flag and does not write it. A null pointer ends the binding and leaves
    // state and look unchanged.
    if (flag) {
        checked = *flag;
        ShowState(*flag);
    }
}

bool veyCheckBox::LooksChecked() const
{
    return lookOn;
}

bool veyCheckBox::HitTest(float px, float py) const
{
    if (hidden || !engine)
        return false;
    const float left = engine->VirtualToScreenX(x);
    const float top = engine->VirtualToScreenY(y);
    return px >= left && px <= left + engine->VirtualToScreenX(width) && py >= top - engine->VirtualToScreenY(height) &&
           py <= top;
}

void veyCheckBox::Render(veyFont* font)
{
    if (hidden || !batch)
        return;
    // No texture is chosen here: the quad is drawn with the one last set on the batch, so the
    // caller has to set the skin's texture first.
    batch->DrawVertices(quad, kGuiQuadVertices);
    if (font && !label.empty()) {
        RECT extent{0, 0, 0, 0};
        font->DrawText(extent, x + width + kLabelGap, y - kLabelDrop, 0xFFFFFFFF, label.c_str(), false);
    }
}

} // namespace VEY
