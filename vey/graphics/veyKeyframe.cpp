/*
 * A default pose leaves whatever it is applied to unchanged.
 */
#include "vey/graphics/veyKeyframe.h"

namespace VEY {

veyKeyframe::veyKeyframe() : rotation(0.0f, 0.0f, 0.0f, 1.0f), translation(0.0f, 0.0f, 0.0f), scale(1.0f) {}

} // namespace VEY
