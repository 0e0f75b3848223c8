#include "vey/graphics/veyOrientedBox.h"

#include <cmath>

namespace VEY {

namespace {

// Rounding leaves the products of nearly parallel axes a little off zero, which can make
// an edge-cross-edge axis separate boxes that overlap; a little slack on every |Rij| keeps
// those axes from deciding.
const float kAxisSlack = 1e-5f;

} // namespace

veyOrientedBox::veyOrientedBox()
{
    D3DXMatrixIdentity(&rotation);
    D3DXMatrixIdentity(&inverseRotation);
}

void veyOrientedBox::SetPose(float x, float y, float z, float boxPitch, float boxYaw, float boxRoll)
{
    position = D3DXVECTOR3(x, y, z);
    pitch = boxPitch;
    yaw = boxYaw;
    roll = boxRoll;
    D3DXMatrixRotationYawPitchRoll(&rotation, yaw, pitch, roll);
    // A rotation always has an inverse; its transpose stands in should rounding say otherwise.
    if (!D3DXMatrixInverse(&inverseRotation, nullptr, &rotation))
        D3DXMatrixTranspose(&inverseRotation, &rotation);
}

void veyOrientedBox::Scale(float sx, float sy, float sz)
{
    center = D3DXVECTOR3(center.x * sx, center.y * sy, center.z * sz);
    halfExtents = D3DXVECTOR3(halfExtents.x * sx, halfExtents.y * sy, halfExtents.z * sz);
    position = D3DXVECTOR3(position.x * sx, position.y * sy, position.z * sz);
}

int veyOrientedBox::Intersects(const veyOrientedBox& other) const
{
    // Row i of r is the other box's axis i in this box's frame.
    const D3DXMATRIX r = other.rotation * inverseRotation;
    float R[3][3], A[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = r.m[i][j];
            A[i][j] = std::fabs(R[i][j]) + kAxisSlack;
        }
    const D3DXVECTOR3 offset = other.position - position;
    D3DXVECTOR3 t;
    D3DXVec3TransformCoord(&t, &offset, &inverseRotation);
    const float a[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    const float b[3] = {other.halfExtents.x, other.halfExtents.y, other.halfExtents.z};
    const float T[3] = {t.x, t.y, t.z};

    for (int i = 0; i < 3; ++i)
        if (std::fabs(T[i]) > a[i] + b[0] * A[0][i] + b[1] * A[1][i] + b[2] * A[2][i])
            return kVolumeApart;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(T[0] * R[i][0] + T[1] * R[i][1] + T[2] * R[i][2]) >
            b[i] + a[0] * A[i][0] + a[1] * A[i][1] + a[2] * A[i][2])
            return kVolumeApart;

    // This box's axis i crossed with the other's axis j, in the order x, y, z of each.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float distance = std::fabs(T[i2] * R[j][i1] - T[i1] * R[j][i2]);
            const float reach = a[i1] * A[j][i2] + a[i2] * A[j][i1] + b[j1] * A[j2][i] + b[j2] * A[j1][i];
            if (distance > reach)
                return kVolumeApart;
        }
    }
    return kVolumeOverlapping;
}

int veyOrientedBox::SphereTest(const veyBoundingSphere& sphere, D3DXVECTOR3& closest, float& squaredDistance) const
{
    const D3DXVECTOR3 offset = sphere.center - position;
    veyBoundingSphere local;
    D3DXVec3TransformCoord(&local.center, &offset, &inverseRotation);
    local.radius = sphere.radius;
    veyBoundingBox box;
    box.maximum = halfExtents;
    box.minimum = -halfExtents;
    return box.SphereTest(local, closest, squaredDistance);
}

bool veyOrientedBox::RayProbe(const veyRay& ray) const
{
    const D3DXVECTOR3 offset = ray.origin - position;
    D3DXVECTOR3 origin, direction;
    D3DXVec3TransformCoord(&origin, &offset, &inverseRotation);
    D3DXVec3TransformNormal(&direction, &ray.direction, &inverseRotation);
    const D3DXVECTOR3 low = -halfExtents;
    return D3DXBoxBoundProbe(&low, &halfExtents, &origin, &direction) != FALSE;
}

bool veyOrientedBox::IntersectsAxisAligned(const veyOrientedBox& other) const
{
    return std::fabs(other.center.x - center.x) <= other.halfExtents.x + halfExtents.x &&
           std::fabs(other.center.y - center.y) <= other.halfExtents.y + halfExtents.y &&
           std::fabs(other.center.z - center.z) <= other.halfExtents.z + halfExtents.z;
}

} // namespace VEY
