/*
 * Edits one line of text and draws it in a box after its label. Characters and editing keys change
 * the text around a caret index that stays between 0 and the text's length. Measure takes sizes
 * from the font and BuildQuad turns them into the box's quad, so the two run in that order, at
 * construction and again after a device reset. Render draws that stored quad first and the text
 * over it.
 */
#include "vey/interaction/veyEditBox.h"

#include "platform/window/window.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyFont.h"
#include "vey/graphics/veyTriangleBatch.h"

namespace VEY {

namespace {

const float kLabelGap = 10.0f;
const float kTextIndent = 20.0f;
const float kBoxRise = 5.0f;
const float kHitMargin = 15.0f;

} // namespace

veyEditBox::veyEditBox(veyEngine* owner, veyTriangleBatch* drawBatch, veyFont* textFont, float left, float top,
                       DWORD limit, const char* labelText)
    : engine(owner), batch(drawBatch), x(left), y(top), maxLength(limit), font(textFont),
      label(labelText ? labelText : "")
{
    Measure();
    BuildQuad();
}

// The box is sized by the character limit, not by the current text: a limit of 20 passes 17.0 to
// GetHeight. Without a font, width and line height are 0.
void veyEditBox::Measure()
{
    boxWidth = font ? font->GetHeight(0.85f * (float)maxLength) : 0.0f;
    lineHeight = font ? font->GetHeight(1.0f) : 0.0f;
    labelExtent = RECT{0, 0, 0, 0};
    if (font && !label.empty())
        font->MeasureText(labelExtent, 0.0f, 0.0f, label.c_str(), false);
}

// Needs an engine; BuildQuad and HitTest check for one before they call this. The gap counts even
// for an empty label, so such a box starts 10 virtual units to the right of x.
float veyEditBox::GetBoxLeft() const
{
    const float labelWidth = (float)(labelExtent.right - labelExtent.left);
    return engine->VirtualToScreenX(x) + engine->VirtualToScreenX(labelWidth + kLabelGap);
}

void veyEditBox::BuildQuad()
{
    if (!engine)
        return;
    const float left = GetBoxLeft();
    const float top = engine->VirtualToScreenY(y) + engine->VirtualToScreenY(kBoxRise);
    // The rise added to the top is taken off again here, which leaves the bottom one line height
    // below y. At a scale of 1, y = 100 and a line height of 20 give a top of 105 and a bottom of
    // 80.
    const float bottom = top - lineHeight - engine->VirtualToScreenY(kBoxRise);
    MakeGuiQuad(quad, left, top, left + boxWidth, bottom, GuiSkin::EditBox(), BoxColor);
}

void veyEditBox::RestoreDeviceObjects()
{
    Measure();
    BuildQuad();
}

void veyEditBox::SetText(const std::string& value)
{
    text = value.substr(0, maxLength);
    caret = (int)text.size();
}

std::string veyEditBox::GetShownText() const
{
    // One mask character per character keeps the caret index valid for the masked string too, so
    // Render can split it at the caret.
    if (maskChar)
        return std::string(text.size(), (char)maskChar);
    return text;
}

void veyEditBox::InsertChar(DWORD character)
{
    // Control characters such as backspace (8) are dropped here, since OnKey does the editing from
    // key-down codes.
    if (character < 32 || character > 255 || text.size() >= maxLength)
        return;
    if (caret > (int)text.size())
        caret = (int)text.size();
    text.insert((size_t)caret, 1, (char)character);
    ++caret;
}

void veyEditBox::OnKey(DWORD code, bool isCharacter)
{
    // Characters must leave before the switch because the two code ranges overlap: '.' is 46, the
    // same value as VK_DELETE, and '%' is 37, the same as VK_LEFT.
    if (isCharacter) {
        InsertChar(code);
        return;
    }
    if (caret > (int)text.size())
        caret = (int)text.size();
    switch (code) {
    case VK_BACK:
        if (caret >= 1) {
            text.erase((size_t)caret - 1, 1);
            --caret;
        }
        break;
    case VK_PRIOR:
        caret = 0;
        break;
    case VK_NEXT:
        caret = (int)text.size();
        break;
    case VK_LEFT:
        if (caret >= 1)
            --caret;
        break;
    case VK_RIGHT:
        if (caret < (int)text.size())
            ++caret;
        break;
    case VK_DELETE:
        if (caret < (int)text.size())
            text.erase((size_t)caret, 1);
        break;
    default:
        break;
    }
}

bool veyEditBox::HitTest(float px, float py)
{
    if (hidden || !engine)
        return false;
    const float left = GetBoxLeft();
    const float top = engine->VirtualToScreenY(y) + engine->VirtualToScreenY(kHitMargin);
    const float bottom = engine->VirtualToScreenY(y) - engine->VirtualToScreenY(lineHeight) -
                         engine->VirtualToScreenY(kHitMargin);
    if (px < left || px > left + boxWidth || py < bottom || py > top)
        return false;
    MoveCaretToEnd();
    return true;
}

void veyEditBox::Render(bool focused)
{
    if (hidden || !batch)
        return;
    if (caret > (int)text.size())
        caret = (int)text.size();
    batch->DrawVertices(quad, kGuiQuadVertices);
    if (!font)
        return;

    RECT extent{0, 0, 0, 0};
    float tx = x + engine->VirtualToScreenX(kTextIndent);
    const float ty = y + 2.0f;
    if (!label.empty()) {
        font->DrawText(extent, x, ty, 0xFFFFFFFF, label.c_str(), false);
        tx += (float)(labelExtent.right - labelExtent.left) + kLabelGap;
    }
    const std::string shown = GetShownText();
    // A caret at the maximum length is not drawn: with a limit of 8 and 8 characters typed, the
    // text goes out in one piece. Moved back to 3, the caret shows again.
    if (focused && (DWORD)caret < maxLength) {
        const std::string before = shown.substr(0, (size_t)caret);
        font->DrawText(extent, tx, ty, textColor, before.c_str(), false);
        // Both the underscore and the rest of the text start at the right edge of the first piece,
        // so the caret sits under the next character without pushing it aside.
        const float edge = (float)extent.right;
        font->DrawText(extent, edge, ty - 1.0f, CaretColor, "_", false);
        font->DrawText(extent, edge, ty, textColor, shown.substr((size_t)caret).c_str(), false);
    } else {
        font->DrawText(extent, tx, ty, textColor, shown.c_str(), false);
    }
}

} // namespace VEY
