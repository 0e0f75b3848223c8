#pragma once
// A check box drawn with the radio-button cells of the skin, one of a group: checking one
// unchecks the others of its group.
#include "vey/interaction/veyCheckBox.h"

namespace VEY {

class veyRadioButton : public veyCheckBox {
public:
    veyRadioButton(veyEngine* engine, veyTriangleBatch* batch, float x, float y, float width, float height,
                   const char* label, DWORD group, DWORD nowTick);

    DWORD GetGroup() const { return group; }

private:
    DWORD group;
};

} // namespace VEY
