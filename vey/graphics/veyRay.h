#pragma once
#include "platform/d3dx/d3dx9math.h"

namespace VEY {

// A ray from origin along direction; the direction need not have unit length.
struct veyRay {
    D3DXVECTOR3 origin;
    D3DXVECTOR3 direction;
};

} // namespace VEY
