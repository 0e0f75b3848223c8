#pragma once
// One frame of a skinned mesh's hierarchy: the D3DX frame and its place in the world.
#include "platform/d3dx/d3dx9.h"

namespace VEY {

struct veyFrame : D3DXFRAME {
    // The frame's transformation times its parent's combined matrix.
    D3DXMATRIX combined;
};

} // namespace VEY
