#pragma once
// Rotation and angle helpers on the D3DX types.
#include "platform/d3dx/d3dx9math.h"

namespace VEY {

// The rotation about the unit axis by -angle in the row-vector convention: about (0, 1, 0)
// a positive angle a takes (x, y, z) to (x cos a - z sin a, y, x sin a + z cos a).
void MatrixFromAxisAngle(D3DXMATRIX& out, float axisX, float axisY, float axisZ, float angle);
// out.x = c a cos(angle) - d b sin(angle) + x, out.y = c a sin(angle) - d b cos(angle) + y;
// out.z is left as it is.
void RotateOffset2D(D3DXVECTOR3& out, float x, float y, float a, float b, float angle, float c, float d);
// (r, polar angle from +z, azimuth from +x towards +y in -pi/2 .. 3pi/2). The origin gives
// (0, 0, 0) and a point on the z axis the azimuth 0.
void CartesianToPolar(D3DXVECTOR3& out, const D3DXVECTOR3& v);
// For the unit vector n along v: (atan n.x, atan n.y, atan n.z).
void VectorAngles(const D3DXVECTOR3& v, D3DXVECTOR3& out);

} // namespace VEY
