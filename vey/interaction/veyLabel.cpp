/*
 * Keeps a label's text, position and colour, and passes them to the font lent for each draw.
 */
#include "vey/interaction/veyLabel.h"

#include "vey/graphics/veyFont.h"

namespace VEY {

// A null value becomes empty text, as std::string cannot be built from null.
veyLabel::veyLabel(veyEngine* owner, float left, float top, D3DCOLOR textColor, const char* value)
    : engine(owner), text(value ? value : ""), x(left), y(top), color(textColor)
{
}

void veyLabel::SetPosition(float newX, float newY)
{
    x = newX;
    y = newY;
}

void veyLabel::Render(veyFont* font)
{
    if (hidden || !font)
        return;
    RECT extent{0, 0, 0, 0};
    font->DrawText(extent, x, y, color, text.c_str(), false);
}

} // namespace VEY
