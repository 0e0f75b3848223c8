/*
 * Hands the skin's radio cells for off and on to veyCheckBox and keeps just the group number
 * itself.
 */
#include "vey/interaction/veyRadioButton.h"

namespace VEY {

veyRadioButton::veyRadioButton(veyEngine* owner, veyTriangleBatch* drawBatch, float left, float top, float w,
                               float h, const char* labelText, DWORD groupId, DWORD nowTick)
    : veyCheckBox(owner, drawBatch, left, top, w, h, labelText, nowTick, GuiSkin::RadioOff(), GuiSkin::RadioOn()),
      group(groupId)
{
}

} // namespace VEY
