#pragma once
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyBoundingSphere.h"
#include "vey/graphics/veyRay.h"

namespace VEY {

// A box turned by pitch, yaw and roll and placed at position. The tests treat it as centred
// on its position; the local centre is only carried for the mesh that the box bounds.
// The tests are only right once SetPose has built the rotation and its inverse.
class veyOrientedBox {
public:
    veyOrientedBox();

    void SetPose(float x, float y, float z, float boxPitch, float boxYaw, float boxRoll);
    // Local centre, half extents and position multiplied per axis.
    void Scale(float sx, float sy, float sz);
    // kVolumeOverlapping when the boxes overlap or touch, else kVolumeApart.
    int Intersects(const veyOrientedBox& other) const;
    // As veyBoundingBox::SphereTest with the sphere moved into box space; closest is in box space.
    int SphereTest(const veyBoundingSphere& sphere, D3DXVECTOR3& closest, float& squaredDistance) const;
    bool RayProbe(const veyRay& ray) const;
    // The axis-aligned overlap of the local boxes, as if neither were turned or placed.
    bool IntersectsAxisAligned(const veyOrientedBox& other) const;

    D3DXVECTOR3 center;
    D3DXVECTOR3 halfExtents;
    D3DXVECTOR3 position;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    D3DXMATRIX rotation;
    D3DXMATRIX inverseRotation;
};

} // namespace VEY
