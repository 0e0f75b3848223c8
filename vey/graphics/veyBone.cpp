/*
 * Starts each bone untransformed; a child returned by AddChild keeps its address while later
 * siblings grow the vector.
 */
#include "vey/graphics/veyBone.h"

namespace VEY {

veyBone::veyBone() : currentRotation(0.0f, 0.0f, 0.0f, 1.0f)
{
    D3DXMatrixIdentity(&localMatrix);
    D3DXMatrixIdentity(&combinedMatrix);
}


veyBone::~veyBone() = default;

veyBone* veyBone::AddChild()
{
    children.push_back(std::make_unique<veyBone>());
    return children.back().get();
}

} // namespace VEY
