#pragma once
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veySegment.h"

namespace VEY {

class veyBoundingSphere {
public:
    veyBoundingSphere() = default;

    void Set(float x, float y, float z, float sphereRadius);
    // Inclusive at the surface.
    bool Contains(const D3DXVECTOR3& point) const;
    // Touching spheres intersect.
    bool Intersects(const veyBoundingSphere& other) const;
    // The plane's normal must have unit length; a sphere that only touches it does not cut it.
    bool IntersectsPlane(const D3DXPLANE& plane) const;
    bool IntersectsSegment(const veySegment& segment) const;
    // True when the sphere holds or touches a vertex, or cuts into the triangle elsewhere.
    bool IntersectsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) const;

    D3DXVECTOR3 center;
    float radius = 0.0f;
};

} // namespace VEY
