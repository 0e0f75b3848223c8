/*
 * Pins down the sign, order and angle conventions of vector and matrix helpers. Tables of inputs
 * go through each function, and ExpectNear compares the float results with values worked out in
 * double. The rows mix axis-aligned cases, where a wrong sign is plain, with general and zero
 * vectors.
 */
#include "vey/core/veyMathUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEY;

namespace {

const double kPi = 3.14159265358979323846;

void ExpectNear(const D3DXVECTOR3& actual, double x, double y, double z, double tolerance = 1e-5)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

} // namespace

TEST(MatrixFromAxisAngle, TurnsTheOtherWayRoundFromTheRightHandedRule)
{
    // In the third row a is 0.3 and the input (2, 5, -1), so x becomes 2 cos 0.3 + sin 0.3, about
    // 2.206, and z becomes 2 sin 0.3 - cos 0.3, about -0.364.
    struct Case {
        float axis[3];
        float angle;
        D3DXVECTOR3 in;
        double out[3];
    } cases[] = {
        // About y: (x, y, z) -> (x cos a - z sin a, y, x sin a + z cos a).
        {{0, 1, 0}, (float)(kPi / 2), {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, (float)(kPi / 2), {0, 0, 1}, {-1, 0, 0}},
        {{0, 1, 0}, 0.3f, {2, 5, -1}, {2 * std::cos(0.3) + std::sin(0.3), 5, 2 * std::sin(0.3) - std::cos(0.3)}},
        // About z a quarter turn takes x to -y; about x it takes y to -z.
        {{0, 0, 1}, (float)(kPi / 2), {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, (float)(kPi / 2), {0, 1, 0}, {0, 0, -1}},
        // A third of a turn about the diagonal takes x to z (the right-handed turn takes it to y).
        {{(float)(1 / std::sqrt(3.0)), (float)(1 / std::sqrt(3.0)), (float)(1 / std::sqrt(3.0))},
         (float)(2 * kPi / 3), {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, 0, {3, 4, 5}, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        MatrixFromAxisAngle(m, c.axis[0], c.axis[1], c.axis[2], c.angle);
        D3DXVECTOR3 out;
        // D3DX multiplies a row vector by the matrix and divides by w, so the translation sits in
        // the fourth row. The checks on _44 and _41 below therefore look for an unscaled w and no
        // shift in x.
        D3DXVec3TransformCoord(&out, &c.in, &m);
        ExpectNear(out, c.out[0], c.out[1], c.out[2]);
        EXPECT_FLOAT_EQ(m._44, 1.0f);
        EXPECT_EQ(m._41, 0.0f);
    }
}

TEST(RotateOffset2D, FollowsItsFormulaAndLeavesZ)
{
    // The rows encode outX = x + c*a*cos - d*b*sin and outY = y + c*a*sin - d*b*cos. For the last
    // row that is 1 + 0.5 - 1.732 = -0.232 and 1 + 0.866 - 1 = 0.866.
    struct Case {
        float x, y, a, b, angle, c, d;
        double outX, outY;
    } cases[] = {
        {0, 0, 1, 0, 0, 1, 1, 1, 0},
        {10, 20, 2, 3, (float)(kPi / 2), 1, 1, 10 - 3, 20 + 2},
        {1, 1, 2, 1, (float)(kPi / 3), 0.5f, 2, 1 + 0.5 * 2 * 0.5 - 2 * 1 * std::sin(kPi / 3),
         1 + 0.5 * 2 * std::sin(kPi / 3) - 2 * 1 * 0.5},
    };
    for (const Case& c : cases) {
        // The 7 in z must come through unchanged.
        D3DXVECTOR3 out(0, 0, 7);
        RotateOffset2D(out, c.x, c.y, c.a, c.b, c.angle, c.c, c.d);
        ExpectNear(out, c.outX, c.outY, 7);
    }
}

TEST(CartesianToPolar, RadiusPolarAngleAndAzimuth)
{
    const double s2 = std::sqrt(2.0);
    // The polar angle is measured from +z. The azimuth is not folded into atan2's range: (-1, -1,
    // 0) gives 5/4 pi, not -3/4 pi, while (0, -3, 0) gives -pi/2. On the z axis and at the origin
    // it is 0.
    struct Case {
        D3DXVECTOR3 v;
        double r, polar, azimuth;
    } cases[] = {
        {{1, 0, 0}, 1, kPi / 2, 0},
        {{0, 2, 0}, 2, kPi / 2, kPi / 2},
        {{-1, 0, 0}, 1, kPi / 2, kPi},
        {{0, -3, 0}, 3, kPi / 2, -kPi / 2},
        {{-1, -1, 0}, s2, kPi / 2, kPi + kPi / 4},
        {{1, 1, s2}, 2, kPi / 4, kPi / 4},
        {{0, 0, 5}, 5, 0, 0},
        {{0, 0, -5}, 5, kPi, 0},
        {{0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 out;
        CartesianToPolar(out, c.v);
        ExpectNear(out, c.r, c.polar, c.azimuth);
    }
}

TEST(VectorAngles, ArcTangentsOfTheUnitComponents)
{
    struct Case {
        D3DXVECTOR3 v;
    } cases[] = {{{1, 0, 0}}, {{0, -2, 0}}, {{3, 4, 0}}, {{-1, 2, -2}}, {{0.1f, 0.2f, 0.3f}}, {{0, 0, 0}}};
    for (const Case& c : cases) {
        const double length = std::sqrt((double)c.v.x * c.v.x + (double)c.v.y * c.v.y + (double)c.v.z * c.v.z);
        // A zero vector has no direction, so its components count as 0 and the function must
        // return zeros rather than NaN.
        const double nx = length ? c.v.x / length : 0, ny = length ? c.v.y / length : 0,
                     nz = length ? c.v.z / length : 0;
        D3DXVECTOR3 out;
        VectorAngles(c.v, out);
        // These are arctangents of the unit components, not direction angles: (3, 4, 0) has
        // components 0.6 and 0.8 and gives about 0.540 and 0.675.
        ExpectNear(out, std::atan(nx), std::atan(ny), std::atan(nz));
    }
}
