/*
 * Builds rotation matrices and converts vectors to angles, each function writing its result
 * through a reference and keeping no state. SignedLike and ClampUnit serve the angle functions:
 * one gives an unsigned angle the sign of a component, the other keeps a rounded ratio inside the
 * domain of asin and acos, which would otherwise return NaN.
 */
#include "vey/core/veyMathUtil.h"

#include "vey/graphics/veyGeometry.h"

#include <cmath>

namespace VEY {

namespace {

float SignedLike(double angle, float component) { return (float)(component < 0.0f ? -angle : angle); }

double ClampUnit(double value) { return value > 1.0 ? 1.0 : (value < -1.0 ? -1.0 : value); }

} // namespace

void MatrixFromAxisAngle(D3DXMATRIX& out, float axisX, float axisY, float axisZ, float angle)
{
    // The half angle makes (x, y, z, w) a unit quaternion as long as the axis has length 1; the
    // matrix is its expansion.
    const float s = std::sin(angle * 0.5f);
    const float x = axisX * s, y = axisY * s, z = axisZ * s, w = std::cos(angle * 0.5f);
    out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0,
                     2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0,
                     2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0,
                     0, 0, 0, 1);
}

void RotateOffset2D(D3DXVECTOR3& out, float x, float y, float a, float b, float angle, float c, float d)
{
    out.x = c * a * std::cos(angle) - d * b * std::sin(angle) + x;
    out.y = c * a * std::sin(angle) - d * b * std::cos(angle) + y;
}

void CartesianToPolar(D3DXVECTOR3& out, const D3DXVECTOR3& v)
{
    const double r = D3DXVec3Length(&v);
    if (r == 0.0) {
        out = D3DXVECTOR3(0, 0, 0);
        return;
    }
    const double inPlane = std::sqrt((double)v.x * v.x + (double)v.y * v.y);
    // asin covers only -pi/2 to pi/2, so points with negative x are mirrored: (-1, -1, 0) gives
    // -pi/4 here, then pi + pi/4 = 5pi/4.
    double azimuth = inPlane == 0.0 ? 0.0 : std::asin(ClampUnit(v.y / inPlane));
    if (v.x < 0.0f)
        azimuth = std::acos(-1.0) - azimuth;
    out = D3DXVECTOR3((float)r, (float)std::acos(ClampUnit(v.z / r)), (float)azimuth);
}

void VectorAngles(const D3DXVECTOR3& v, D3DXVECTOR3& out)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &v);
    out.x = SignedLike(AngleOfTwoVectors(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(n.x, 1, 0)), n.x);
    out.y = SignedLike(AngleOfTwoVectors(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, n.y, 1)), n.y);
    out.z = SignedLike(AngleOfTwoVectors(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(1, 0, n.z)), n.z);
}

} // namespace VEY
