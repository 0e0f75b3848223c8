#pragma once
// A one-line text field of the GUI with an optional label before it, a caret, a maximum
// length and an optional mask character (passwords). (x, y) is in virtual units.
#include "vey/interaction/veyGuiQuad.h"

#include <string>

namespace VEY {

class veyEngine;
class veyFont;
class veyTriangleBatch;

class veyEditBox {
public:
    static constexpr D3DCOLOR BoxColor = 0x99FFFFFF;
    static constexpr D3DCOLOR CaretColor = 0xFF0000FF;

    veyEditBox(veyEngine* engine, veyTriangleBatch* batch, veyFont* font, float x, float y, DWORD maxLength,
               const char* label);

    void SetHidden(bool value) { hidden = value; }
    bool IsHidden() const { return hidden; }
    // Cut to the maximum length; the caret goes to the end.
    void SetText(const std::string& value);
    const std::string& GetText() const { return text; }
    void SetMaskChar(char mask) { maskChar = (unsigned char)mask; }
    void SetTextColor(D3DCOLOR color) { textColor = color; }
    void MoveCaretToEnd() { caret = (int)text.size(); }
    int GetCaret() const { return caret; }
    DWORD GetMaxLength() const { return maxLength; }
    const std::string& GetLabel() const { return label; }
    // What is drawn: the text, or one mask character per character of it.
    std::string GetShownText() const;

    // Typing: a key-down code or a character; the caller has checked the focus and hidden flag.
    void OnKey(DWORD code, bool isCharacter);
    // A printable character at the caret while the text is below its maximum length.
    void InsertChar(DWORD character);

    // Pixels, ends included; a hit moves the caret to the end of the text.
    bool HitTest(float px, float py);
    float GetBoxLeft() const;
    float GetBoxWidth() const { return boxWidth; }
    float GetLineHeight() const { return lineHeight; }
    const veyVertex* GetQuad() const { return quad; }

    void RestoreDeviceObjects();
    void Render(bool focused);

private:
    void Measure();
    void BuildQuad();

    veyEngine* engine;
    veyTriangleBatch* batch;
    float x, y;
    bool hidden = false;
    float boxWidth = 0.0f;
    float lineHeight = 0.0f;
    int caret = 0;
    DWORD maxLength;
    veyFont* font;
    D3DCOLOR textColor = 0xFF000000;
    veyVertex quad[kGuiQuadVertices];
    std::string text;
    std::string label;
    RECT labelExtent{0, 0, 0, 0};
    unsigned char maskChar = 0;
};

} // namespace VEY
