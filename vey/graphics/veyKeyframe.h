#pragma once
// One pose of a bone: rotation, translation and a uniform scale.
#include "platform/d3dx/d3dx9math.h"

namespace VEY {

struct veyKeyframe {
    // The identity pose.
    veyKeyframe();

    D3DXQUATERNION rotation;
    D3DXVECTOR3 translation;
    float scale;
};

} // namespace VEY
