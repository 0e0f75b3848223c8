// Matrices and quaternions.
#include "platform/d3dx/d3dx9math.h"

#include <cmath>
#include <cstring>

// Builds, combines and inverts 4 x 4 float matrices and quaternions for row vectors: a point
// stands left of the matrix, the left factor of a product acts first, and translation sits in the
// fourth row. The member operators are thin layers over the compound forms and the two multiply
// functions. Functions that produce a matrix or quaternion store it through out and return out, so
// calls can nest; D3DXMatrixInverse returns null when it fails. A result is worked out before it
// is stored, so out may also be an input. Nothing is kept between calls.
D3DXMATRIX::D3DXMATRIX() : D3DMATRIX{} {}

D3DXMATRIX::D3DXMATRIX(const FLOAT* f) : D3DMATRIX{}
{
    // f must point to 16 readable floats, row by row, so f[3] becomes _14 and f[12] becomes _41.
    std::memcpy(m, f, sizeof(m));
}

D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
                       FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44)
    : D3DMATRIX{}
{
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat)
{
    // The matrix is both output and left operand here, which works because D3DXMatrixMultiply
    // builds its product in a local before writing out.
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] += mat.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] -= mat.m[r][c];
    return *this;
}

// f arrives by value, so scaling a matrix by one of its own elements uses the old value
// throughout, even after that element has been overwritten.
D3DXMATRIX& D3DXMATRIX::operator*=(FLOAT f)
{
    for (auto& row : m)
        for (FLOAT& v : row)
            v *= f;
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator/=(FLOAT f)
{
    // Each element is divided directly instead of being multiplied by a rounded 1 / f. There is no
    // test for zero: dividing by 0 yields infinities, and NaN where the element was 0.
    for (auto& row : m)
        for (FLOAT& v : row)
            v /= f;
    return *this;
}

// Scaling by -1 turns zeros into -0, which operator== still counts as equal to 0.
D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const
{
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, this, &mat);
    return result;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const
{
    D3DXMATRIX result(*this);
    return result += mat;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const
{
    D3DXMATRIX result(*this);
    return result -= mat;
}

D3DXMATRIX D3DXMATRIX::operator*(FLOAT f) const
{
    D3DXMATRIX result(*this);
    return result *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(FLOAT f) const
{
    D3DXMATRIX result(*this);
    return result /= f;
}

bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const
{
    // The comparison is exact and by value, with no tolerance: 0 equals -0, while a matrix holding
    // a NaN differs even from itself. A memcmp would decide both cases the other way.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != mat.m[r][c])
                return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Inherits the exact test of operator==, so a matrix that is the identity except for rounding,
// such as a rotation multiplied by its inverse, may give FALSE.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return *m == identity;
}

namespace {

// Cofactor expansion in double precision: the 2 x 2 minors of the upper and lower row pairs.
struct Minors {
    // Minors of rows 0 and 1, for the column pairs 01, 02, 03, 12, 13 and 23 in that order.
    double s[6];
    // Minors of rows 2 and 3 in the same column order, so s[i] and c[5 - i] cover complementary
    // columns.
    double c[6];
};

Minors ComputeMinors(const D3DXMATRIX& a)
{
    // Widening before the multiplication keeps the products and differences in double, which loses
    // far less when two nearly equal products cancel.
    auto e = [&a](int r, int c) { return (double)a.m[r][c]; };
    Minors k;
    k.s[0] = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    k.s[1] = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    k.s[2] = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    k.s[3] = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    k.s[4] = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    k.s[5] = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    k.c[5] = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
    k.c[4] = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    k.c[3] = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    k.c[2] = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    k.c[1] = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    k.c[0] = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
    return k;
}

double Determinant(const Minors& k)
{
    // Laplace expansion along the upper two rows: each s[i] meets the minor of the two columns it
    // leaves out, with alternating sign by column parity. For scaling by 2, 3 and 4, s[0] = 6 and
    // c[5] = 4 while the other products are 0, giving 24.
    return k.s[0] * k.c[5] - k.s[1] * k.c[4] + k.s[2] * k.c[3] + k.s[3] * k.c[2] - k.s[4] * k.c[1] +
           k.s[5] * k.c[0];
}

} // namespace

FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    return (FLOAT)Determinant(ComputeMinors(*m));
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // A local result is needed because out may be m1 or m2; writing in place would overwrite
    // elements that later sums still read.
    D3DXMATRIX result;
    // Row r of the product is row r of m1 sent through m2, so with row vectors m1 is applied first
    // and m2 second. Swapping the arguments reverses the order of the transforms.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = m1->m[r][0] * m2->m[0][c] + m1->m[r][1] * m2->m[1][c] + m1->m[r][2] * m2->m[2][c] +
                             m1->m[r][3] * m2->m[3][c];
    *out = result;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    // The product goes to out first and is then transposed in place, which relies on
    // D3DXMatrixTranspose collecting its result in a local.
    D3DXMatrixMultiply(out, m1, m2);
    return D3DXMatrixTranspose(out, out);
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Without this temporary, a transpose with out equal to m would copy already replaced elements
    // back across the diagonal.
    D3DXMATRIX result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = m->m[c][r];
    *out = result;
    return out;
}

// Inverts by the adjugate divided by the determinant, sharing the minors between both. It returns
// null for a matrix without a usable inverse and then leaves out untouched, so callers must test
// the return value before they use out.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, FLOAT* determinant, const D3DXMATRIX* m)
{
    const D3DXMATRIX& a = *m;
    const Minors k = ComputeMinors(a);
    const double det = Determinant(k);
    // The determinant is optional and is stored before the singularity test, so the caller
    // receives it even when the inversion fails.
    if (determinant)
        *determinant = (FLOAT)det;
    // Only an exact zero or a non-finite determinant is refused. A tiny determinant still passes,
    // since uniform scaling by 0.001 already gives about 1e-9 and is perfectly invertible.
    if (det == 0.0 || !std::isfinite(det))
        return nullptr;
    // One reciprocal serves the 16 elements, and conversion to FLOAT waits until after the
    // multiplication, so rounding to single precision happens once per element.
    const double inv = 1.0 / det;
    auto e = [&a](int r, int c) { return (double)a.m[r][c]; };
    const double* s = k.s;
    const double* c = k.c;
    D3DXMATRIX result;
    // Columns 0 and 1 of the result use the lower minors c, columns 2 and 3 the upper minors s,
    // because a cofactor leaves out its own row and column. Scaling by 2, 3 and 4 gives 3 * 4 / 24
    // = 0.5 here, the inverse of 2.
    result.m[0][0] = (FLOAT)((e(1, 1) * c[5] - e(1, 2) * c[4] + e(1, 3) * c[3]) * inv);
    result.m[0][1] = (FLOAT)((-e(0, 1) * c[5] + e(0, 2) * c[4] - e(0, 3) * c[3]) * inv);
    result.m[0][2] = (FLOAT)((e(3, 1) * s[5] - e(3, 2) * s[4] + e(3, 3) * s[3]) * inv);
    result.m[0][3] = (FLOAT)((-e(2, 1) * s[5] + e(2, 2) * s[4] - e(2, 3) * s[3]) * inv);
    result.m[1][0] = (FLOAT)((-e(1, 0) * c[5] + e(1, 2) * c[2] - e(1, 3) * c[1]) * inv);
    result.m[1][1] = (FLOAT)((e(0, 0) * c[5] - e(0, 2) * c[2] + e(0, 3) * c[1]) * inv);
    result.m[1][2] = (FLOAT)((-e(3, 0) * s[5] + e(3, 2) * s[2] - e(3, 3) * s[1]) * inv);
    result.m[1][3] = (FLOAT)((e(2, 0) * s[5] - e(2, 2) * s[2] + e(2, 3) * s[1]) * inv);
    result.m[2][0] = (FLOAT)((e(1, 0) * c[4] - e(1, 1) * c[2] + e(1, 3) * c[0]) * inv);
    result.m[2][1] = (FLOAT)((-e(0, 0) * c[4] + e(0, 1) * c[2] - e(0, 3) * c[0]) * inv);
    result.m[2][2] = (FLOAT)((e(3, 0) * s[4] - e(3, 1) * s[2] + e(3, 3) * s[0]) * inv);
    result.m[2][3] = (FLOAT)((-e(2, 0) * s[4] + e(2, 1) * s[2] - e(2, 3) * s[0]) * inv);
    result.m[3][0] = (FLOAT)((-e(1, 0) * c[3] + e(1, 1) * c[1] - e(1, 2) * c[0]) * inv);
    result.m[3][1] = (FLOAT)((e(0, 0) * c[3] - e(0, 1) * c[1] + e(0, 2) * c[0]) * inv);
    result.m[3][2] = (FLOAT)((-e(3, 0) * s[3] + e(3, 1) * s[1] - e(3, 2) * s[0]) * inv);
    result.m[3][3] = (FLOAT)((e(2, 0) * s[3] - e(2, 1) * s[1] + e(2, 2) * s[0]) * inv);
    *out = result;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz)
{
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// The offsets go in the fourth row, where the 1 in a point's fourth component picks them up; a
// direction with 0 there is not moved.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// A positive angle turns +y towards +z: at a quarter turn (0, 1, 0) becomes the second row, (0, 0,
// 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle);
    const FLOAT s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// The minus sign stands in the first row here, unlike in the X and Z rotations, so that a positive
// angle turns +z towards +x.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle);
    const FLOAT s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +x towards +y: at a quarter turn (1, 0, 0) becomes the first row, (0, 1,
// 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle);
    const FLOAT s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, FLOAT angle)
{
    D3DXVECTOR3 n;
    // The formula below holds only for a unit axis, so the caller's axis may have another length
    // but needs a direction. For the axis (0, 0, 1) the matrix reduces to that of
    // D3DXMatrixRotationZ.
    D3DXVec3Normalize(&n, axis);
    const FLOAT c = std::cos(angle);
    const FLOAT s = std::sin(angle);
    const FLOAT t = 1.0f - c;
    *out = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                      t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0,
                      0, 0, 0, 1);
    return out;
}

// Expects a unit quaternion and does not normalise it. For z = w = 0.7071, a quarter turn about z,
// the first row comes out as 1 - 2 * 0.5 = 0, 2 * 0.5 = 1, 0.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    const FLOAT x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
    // Roll about z acts first, then pitch about x, then yaw about y, because the left factor acts
    // first. D3DXQuaternionRotationYawPitchRoll must keep to this order for the two to agree.
    D3DXMATRIX rollMatrix, pitchMatrix, yawMatrix;
    D3DXMatrixRotationZ(&rollMatrix, roll);
    D3DXMatrixRotationX(&pitchMatrix, pitch);
    D3DXMatrixRotationY(&yawMatrix, yaw);
    *out = rollMatrix * pitchMatrix * yawMatrix;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // The view axis runs from eye to at, so things in front of the camera get positive z. eye and
    // at must differ, or there is no direction to normalise.
    D3DXVECTOR3 zAxis = *at - *eye;
    D3DXVec3Normalize(&zAxis, &zAxis);
    D3DXVECTOR3 xAxis;
    // up needs only to lean roughly upwards, because just its part at right angles to the view
    // axis counts. It must not be parallel to that axis, since the cross product is then zero.
    D3DXVec3Cross(&xAxis, up, &zAxis);
    D3DXVec3Normalize(&xAxis, &xAxis);
    D3DXVECTOR3 yAxis;
    // No normalising is needed here: the cross product of two perpendicular unit vectors is
    // already a unit vector. The axes become columns, and the last row moves eye to the origin:
    // with eye (0, 0, -5) looking at the origin, the world origin lands at z = 5.
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
    *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0,
                      xAxis.y, yAxis.y, zAxis.y, 0,
                      xAxis.z, yAxis.z, zAxis.z, 0,
                      -D3DXVec3Dot(&xAxis, eye), -D3DXVec3Dot(&yAxis, eye), -D3DXVec3Dot(&zAxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovY, FLOAT aspect, FLOAT zNear, FLOAT zFar)
{
    // fovY is the full vertical angle in radians, hence the half. A quarter turn gives yScale = 1,
    // and with an aspect of 2 xScale is 0.5.
    const FLOAT yScale = 1.0f / std::tan(fovY * 0.5f);
    const FLOAT xScale = yScale / aspect;
    // The third column of the last two rows and the division by w = z map zNear to 0 and zFar to
    // 1. With 1 and 101, q = 1.01, so z = 101 gives 102.01 - 1.01 = 101, divided by 101. zNear and
    // zFar must differ.
    const FLOAT q = zFar / (zFar - zNear);
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0);
    return out;
}

// width and height measure the view volume at the near plane, which is why zNear scales both.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, FLOAT width, FLOAT height, FLOAT zNear, FLOAT zFar)
{
    const FLOAT q = zFar / (zFar - zNear);
    *out = D3DXMATRIX(2 * zNear / width, 0, 0, 0, 0, 2 * zNear / height, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0);
    return out;
}

// Depth maps linearly from zNear to 0 and from zFar to 1, and w stays 1, so distance does not
// shrink anything.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, FLOAT width, FLOAT height, FLOAT zNear, FLOAT zFar)
{
    *out = D3DXMATRIX(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1 / (zFar - zNear), 0, 0, 0,
                      zNear / (zNear - zFar), 1);
    return out;
}

// The last row shifts the middle of the box to the origin. With left 0 and right 800, x is scaled
// by 1/400 and moved by -1, so 0 maps to -1 and 800 to 1. Passing a top smaller than bottom flips
// y.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, FLOAT left, FLOAT right, FLOAT bottom, FLOAT top,
                                       FLOAT zNear, FLOAT zFar)
{
    *out = D3DXMATRIX(2 / (right - left), 0, 0, 0, 0, 2 / (top - bottom), 0, 0, 0, 0, 1 / (zFar - zNear), 0,
                      (left + right) / (left - right), (top + bottom) / (bottom - top), zNear / (zNear - zFar), 1);
    return out;
}

// Combines a uniform scale, a rotation about a centre and a translation, sending p to scaling * p
// R + c - c R + translation. The three pointers may each be null, which leaves that part out.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, FLOAT scaling, const D3DXVECTOR3* rotationCenter,
                                           const D3DXQUATERNION* rotation, const D3DXVECTOR3* translation)
{
    D3DXMATRIX result;
    if (rotation)
        D3DXMatrixRotationQuaternion(&result, rotation);
    else
        D3DXMatrixIdentity(&result);
    // Rotating about a centre c moves the origin to c - c R.
    D3DXVECTOR3 offset;
    if (rotationCenter) {
        D3DXVECTOR3 turned;
        // The centre must be turned before the loop below multiplies result by scaling, or the
        // offset would be scaled too. For a quarter turn about z and centre (1, 0, 0), turned is
        // (0, 1, 0) and offset (1, -1, 0).
        D3DXVec3TransformNormal(&turned, rotationCenter, &result);
        offset = *rotationCenter - turned;
    }
    // With both pointers null, offset is just a default-built D3DXVECTOR3, so the code counts on
    // that being zero.
    if (translation)
        offset += *translation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m[r][c] *= scaling;
    result._41 = offset.x;
    result._42 = offset.y;
    result._43 = offset.z;
    *out = result;
    return out;
}

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q)
{
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    D3DXQUATERNION result;
    D3DXQuaternionMultiply(&result, this, &q);
    return result;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out)
{
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

// Exact test against (0, 0, 0, 1). (0, 0, 0, -1) describes the same rotation but gives FALSE.
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* q)
{
    return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f;
}

FLOAT D3DXQuaternionLength(const D3DXQUATERNION* q) { return std::sqrt(D3DXQuaternionLengthSq(q)); }
FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION* q) { return D3DXQuaternionDot(q, q); }

FLOAT D3DXQuaternionDot(const D3DXQUATERNION* q1, const D3DXQUATERNION* q2)
{
    return q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
}

// For a unit quaternion this is the inverse; for other lengths D3DXQuaternionInverse also divides
// by the squared length.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    // A zero quaternion cannot be given unit length, so it yields a default-built D3DXQUATERNION
    // instead of a division by zero; a NaN length takes the same path.
    const FLOAT length = D3DXQuaternionLength(q);
    *out = length > 0.0f ? *q / length : D3DXQUATERNION();
    return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    // Division by the squared length, not the length, makes the product with q the identity: (0,
    // 0, 0, 2) has 4 here and gives (0, 0, 0, 0.5).
    const FLOAT lengthSq = D3DXQuaternionLengthSq(q);
    D3DXQUATERNION conjugate;
    D3DXQuaternionConjugate(&conjugate, q);
    *out = lengthSq > 0.0f ? conjugate / lengthSq : D3DXQUATERNION();
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2)
{
    // The Hamilton product q2 q1, so that q1 acts first as with row-vector matrices.
    const D3DXQUATERNION a = *q2;
    // Both operands are copied, so out may be q1 or q2, as operator*= needs.
    const D3DXQUATERNION b = *q1;
    *out = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return out;
}

// Expects a pure rotation in the upper 3 x 3. In each branch s is four times the component that is
// found from the square root, and the others follow from sums or differences of mirrored elements.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m)
{
    const FLOAT trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    // Divide by the largest component, for accuracy near half turns.
    if (trace > 0.0f) {
        // A positive trace puts s above 2 and so w above 0.5. The identity has trace 3, s = 4 and
        // w = 1.
        const FLOAT s = std::sqrt(trace + 1.0f) * 2.0f;
        q = D3DXQUATERNION((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s, 0.25f * s);
    } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
        // A half turn about x has the diagonal 1, -1, -1 and the trace -1; s is then 4 and x is 1.
        // Dividing by w would fail there, as w is 0.
        const FLOAT s = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) * 2.0f;
        q = D3DXQUATERNION(0.25f * s, (m->_12 + m->_21) / s, (m->_13 + m->_31) / s, (m->_23 - m->_32) / s);
    } else if (m->_22 >= m->_33) {
        const FLOAT s = std::sqrt(1.0f - m->_11 + m->_22 - m->_33) * 2.0f;
        q = D3DXQUATERNION((m->_12 + m->_21) / s, 0.25f * s, (m->_23 + m->_32) / s, (m->_31 - m->_13) / s);
    } else {
        const FLOAT s = std::sqrt(1.0f - m->_11 - m->_22 + m->_33) * 2.0f;
        q = D3DXQUATERNION((m->_13 + m->_31) / s, (m->_23 + m->_32) / s, 0.25f * s, (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, FLOAT angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // A quaternion holds half the angle, because it acts on a vector twice, once from each side. A
    // full turn therefore gives w = -1 rather than 1.
    const FLOAT s = std::sin(angle * 0.5f);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, FLOAT yaw, FLOAT pitch, FLOAT roll)
{
    // Half angles, as in D3DXQuaternionRotationAxis. With yaw and roll zero the result is (sp, 0,
    // 0, cp), a plain rotation about x.
    const FLOAT sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    const FLOAT sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    const FLOAT sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    // Roll, then pitch, then yaw, as D3DXMatrixRotationYawPitchRoll.
    *out = D3DXQUATERNION(cr * cy * sp + cp * sy * sr,
                          cr * cp * sy - cy * sp * sr,
                          cy * cp * sr - cr * sp * sy,
                          cy * cp * cr + sp * sy * sr);
    return out;
}

void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, FLOAT* angle)
{
    // The vector part is passed on as it is: for a unit quaternion its length is the sine of half
    // the angle, so callers that need a unit axis must normalise it.
    if (axis)
        *axis = D3DXVECTOR3(q->x, q->y, q->z);
    if (angle) {
        FLOAT w = q->w;
        // Rounding can push w of a unit quaternion slightly past 1, where acos would return NaN.
        // The resulting angle lies between 0 and 2 pi.
        w = w > 1.0f ? 1.0f : (w < -1.0f ? -1.0f : w);
        *angle = 2.0f * std::acos(w);
    }
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    FLOAT t)
{
    FLOAT cosine = D3DXQuaternionDot(q1, q2);
    FLOAT sign = 1.0f;
    // q and -q are the same rotation. A negative dot product means that q2 lies on the far side,
    // so its weight is negated to take the shorter way round.
    if (cosine < 0.0f) {
        cosine = -cosine;
        sign = -1.0f;
    }
    FLOAT w1 = 1.0f - t;
    FLOAT w2 = t;
    // Nearly equal rotations: sin(theta) is too small to divide by; the straight blend is as good.
    if (cosine < 0.9999f) {
        // The weights sin((1 - t) theta) / sin(theta) and sin(t theta) / sin(theta) keep the
        // turning speed even. With a dot product of 0 and t = 0.5 both are 0.7071. At t = 0 the
        // result is q1; at t = 1 it is q2 or -q2. Both inputs must be unit quaternions.
        const FLOAT theta = std::acos(cosine);
        const FLOAT sine = std::sin(theta);
        w1 = std::sin((1.0f - t) * theta) / sine;
        w2 = std::sin(t * theta) / sine;
    }
    *out = *q1 * w1 + *q2 * (w2 * sign);
    return out;
}
