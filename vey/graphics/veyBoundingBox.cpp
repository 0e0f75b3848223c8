/*
 * Builds axis-aligned boxes from mesh vertices and tests them against points, rays, spheres and
 * other boxes. The tests use the corners as they stand, so each axis needs minimum <= maximum
 * beforehand. The ray test narrows one parameter interval axis by axis, the sphere test clamps the
 * centre into the box, and the box test compares centre distances with half sizes.
 */
#include "vey/graphics/veyBoundingBox.h"

#include <cmath>
#include <cstring>

namespace VEY {

namespace {

D3DXVECTOR3 MeshVertexPosition(const void* vertices, unsigned index)
{
    float position[3];
    std::memcpy(position, static_cast<const unsigned char*>(vertices) + index * size_t(32), sizeof(position));
    return D3DXVECTOR3(position);
}

// The ray's parameter interval between the two faces of one axis. A ray parallel to them
// lies between them for ever or never.
bool Slab(float origin, float direction, float low, float high, float& tNear, float& tFar)
{
    // Handled apart because the division would give infinity, and infinity times 0 is NaN for an
    // origin on a face.
    if (direction == 0.0f) {
        if (origin < low || origin > high)
            return false;
        tNear = -INFINITY;
        tFar = INFINITY;
        return true;
    }
    const float inverse = 1.0f / direction;
    if (direction >= 0.0f) {
        tNear = (low - origin) * inverse;
        tFar = (high - origin) * inverse;
    } else {
        // A ray running backwards enters through the high face: from 5 with direction -1, the slab
        // 0..2 gives near 3 and far 5.
        tNear = (high - origin) * inverse;
        tFar = (low - origin) * inverse;
    }
    return true;
}

} // namespace

bool veyBoundingBox::Contains(float x, float y, float z) const
{
    return minimum.x <= x && x <= maximum.x && minimum.y <= y && y <= maximum.y && minimum.z <= z &&
           z <= maximum.z;
}

void veyBoundingBox::FromVertices(const void* vertices, unsigned first, unsigned end)
{
    // Vertex `first` is read before `end` is looked at, so it must exist even for an empty range.
    maximum = minimum = MeshVertexPosition(vertices, first);
    if (end == 0)
        return;
    for (unsigned i = first + 1; i < end; ++i) {
        const D3DXVECTOR3 p = MeshVertexPosition(vertices, i);
        D3DXVec3Minimize(&minimum, &minimum, &p);
        D3DXVec3Maximize(&maximum, &maximum, &p);
    }
}

void veyBoundingBox::MakeCubic()
{
    const D3DXVECTOR3 e = maximum - minimum;
    // Each shorter side gets half its shortfall at both ends: sides 4, 2, 1 grow by 0, 1, 1.5 and
    // all become 4. With a tie for the longest, as in 4, 4, 1, the box stays as it is.
    D3DXVECTOR3 grow;
    if (e.x > e.y && e.x > e.z)
        grow = D3DXVECTOR3(0.0f, (e.x - e.y) * 0.5f, (e.x - e.z) * 0.5f);
    else if (e.y > e.x && e.y > e.z)
        grow = D3DXVECTOR3((e.y - e.x) * 0.5f, 0.0f, (e.y - e.z) * 0.5f);
    else if (e.z > e.x && e.z > e.y)
        grow = D3DXVECTOR3((e.z - e.x) * 0.5f, (e.z - e.y) * 0.5f, 0.0f);
    else
        return;
    minimum -= grow;
    maximum += grow;
}

void veyBoundingBox::GetCenter(D3DXVECTOR3& out) const { out = (maximum - minimum) * 0.5f + minimum; }

bool veyBoundingBox::RayIntersects(const veyRay& ray, float t0, float t1) const
{
    float nearX, farX, nearY, farY, nearZ, farZ;
    if (!Slab(ray.origin.x, ray.direction.x, minimum.x, maximum.x, nearX, farX) ||
        !Slab(ray.origin.y, ray.direction.y, minimum.y, maximum.y, nearY, farY))
        return false;
    if (nearX > farY || nearY > farX)
        return false;
    // The ray is inside on both axes from the later entry to the earlier exit.
    float tMin = nearY > nearX ? nearY : nearX;
    float tMax = farY < farX ? farY : farX;
    if (!Slab(ray.origin.z, ray.direction.z, minimum.z, maximum.z, nearZ, farZ))
        return false;
    if (tMin > farZ || nearZ > tMax)
        return false;
    if (nearZ > tMin)
        tMin = nearZ;
    if (farZ < tMax)
        tMax = farZ;
    // An interval of 3..5 hits for (0, 10) but not for (0, 3), as the ends are excluded. An origin
    // inside the box has a negative tMin and still hits.
    return tMin < t1 && tMax > t0;
}

int veyBoundingBox::SphereTest(const veyBoundingSphere& sphere, D3DXVECTOR3& closest, float& squaredDistance) const
{
    auto clamp = [](float value, float low, float high) {
        if (value < low)
            return low;
        if (value >= high)
            return high;
        return value;
    };
    // A centre inside the box is its own closest point, at distance 0.
    closest = D3DXVECTOR3(clamp(sphere.center.x, minimum.x, maximum.x), clamp(sphere.center.y, minimum.y, maximum.y),
                          clamp(sphere.center.z, minimum.z, maximum.z));
    const D3DXVECTOR3 d = sphere.center - closest;
    squaredDistance = D3DXVec3LengthSq(&d);
    const float radiusSq = sphere.radius * sphere.radius;
    if (squaredDistance < radiusSq)
        return kVolumeOverlapping;
    // Compared as squares, with a little room for rounding: a face 2 away from the centre touches
    // radius 2 and overlaps radius 2.5.
    if (squaredDistance <= radiusSq + 1e-10f)
        return kVolumeTouching;
    return kVolumeApart;
}

bool veyBoundingBox::Intersects(const veyBoundingBox& other) const
{
    D3DXVECTOR3 c, otherC;
    GetCenter(c);
    other.GetCenter(otherC);
    const D3DXVECTOR3 h = (maximum - minimum) * 0.5f;
    const D3DXVECTOR3 otherH = (other.maximum - other.minimum) * 0.5f;
    // Boxes 0..2 and 2..4 have centres 2 apart and half sizes adding up to 2, so they meet on that
    // axis; all three axes must agree.
    return std::fabs(otherC.x - c.x) <= otherH.x + h.x && std::fabs(otherC.y - c.y) <= otherH.y + h.y &&
           std::fabs(otherC.z - c.z) <= otherH.z + h.z;
}

} // namespace VEY
