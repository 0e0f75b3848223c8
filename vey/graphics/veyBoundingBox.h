#pragma once
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veyBoundingSphere.h"
#include "vey/graphics/veyRay.h"

namespace VEY {

// Results of the sphere tests, shared with veyOrientedBox.
enum {
    kVolumeApart = 0,
    kVolumeTouching = 2,
    kVolumeOverlapping = 4,
};

// An axis-aligned box. The maximum corner comes first, as the mesh files store it; nothing
// reorders the corners or checks that minimum <= maximum.
class veyBoundingBox {
public:
    veyBoundingBox() = default;

    // Inclusive at the faces.
    bool Contains(float x, float y, float z) const;
    // The box of the positions of vertices first to end - 1 (32-byte mesh vertices, the
    // position first); vertex first alone when end <= first + 1.
    void FromVertices(const void* vertices, unsigned first, unsigned end);
    // Grows the two shorter sides about the centre to the longest, when one side is longest.
    void MakeCubic();
    void GetCenter(D3DXVECTOR3& out) const;
    // True when the ray's parameter interval inside the box overlaps the open interval (t0, t1).
    bool RayIntersects(const veyRay& ray, float t0, float t1) const;
    // kVolumeOverlapping, kVolumeTouching or kVolumeApart; closest is the box point nearest
    // to the sphere's centre and squaredDistance its squared distance, both always written.
    int SphereTest(const veyBoundingSphere& sphere, D3DXVECTOR3& closest, float& squaredDistance) const;
    // Boxes sharing a face or an edge intersect.
    bool Intersects(const veyBoundingBox& other) const;

    D3DXVECTOR3 maximum;
    D3DXVECTOR3 minimum;
};

} // namespace VEY
