/*
 * Checks the D3DX maths functions for matrices, vectors, quaternions, planes, colours and bounds
 * against hand-worked values and independently written formulas. Vectors are rows multiplied from
 * the left, so in a product the leftmost matrix acts first; most expected values depend on that.
 * Matrices are mostly judged by what they do to points: TransformPoint applies one, Rodrigues
 * computes the same rotation without matrices, and the two Near overloads compare within a
 * tolerance. Exact comparison is kept for results that floats represent exactly. Random matrices
 * come from fixed seeds, and the tests share no changing state.
 */
#include "platform/d3dx/d3dx9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const float kPi = 3.14159265358979f;

::testing::AssertionResult Near(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f)
{
    // Each component may be off by the tolerance itself, in absolute terms. A NaN fails every
    // comparison and so ends up in the failure branch.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

::testing::AssertionResult Near(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f)
{
    // Written as !(difference <= tolerance) and not as difference > tolerance, because the latter
    // is false for NaN and would let it pass. The first element that differs is the one reported.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(actual(r, c) - expected(r, c)) <= tolerance))
                return ::testing::AssertionFailure() << "element " << r << "," << c << " is " << actual(r, c)
                                                     << ", expected " << expected(r, c);
    return ::testing::AssertionSuccess();
}

// A default-constructed D3DXMATRIX is all zeros, as TransposeAndIdentity checks, so the identity
// has to be filled in.
D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// D3DXVec3TransformCoord takes the point with w = 1 and divides by the resulting w. Translations
// therefore apply, and a projection matrix gives coordinates already divided for clip space.
D3DXVECTOR3 TransformPoint(const D3DXVECTOR3& p, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

// Rotation of a row vector by the textbook right-handed formula (Rodrigues), written out
// independently of the matrix code.
D3DXVECTOR3 Rodrigues(const D3DXVECTOR3& v, D3DXVECTOR3 k, float angle)
{
    // The axis is scaled to unit length first, as callers pass axes such as (1, 1, 1) and (0, 3,
    // 0). A zero axis would divide by zero.
    const float length = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z);
    k = D3DXVECTOR3(k.x / length, k.y / length, k.z / length);
    const float c = std::cos(angle), s = std::sin(angle);
    // The result is v cos + (k x v) sin + k (k . v)(1 - cos). For v = (1, 0, 0), k = (0, 0, 1) and
    // a quarter turn, cos is 0, k x v is (0, 1, 0) and k . v is 0, which gives (0, 1, 0).
    const D3DXVECTOR3 kxv(k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x);
    const float kv = k.x * v.x + k.y * v.y + k.z * v.z;
    return D3DXVECTOR3(v.x * c + kxv.x * s + k.x * kv * (1 - c), v.y * c + kxv.y * s + k.y * kv * (1 - c),
                       v.z * c + kxv.z * s + k.z * kv * (1 - c));
}

// The generator is taken by reference so that successive calls advance it and give different
// matrices. The standard fixes the generator's sequence but not how the distribution maps it, so
// the values can differ between standard libraries.
D3DXMATRIX RandomMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    D3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = value(random);
    return m;
}

} // namespace

TEST(D3DXMatrix, SingleAxisRotationsTurnTheWayTheConventionSays)
{
    // Positive angles carry y to z about X, z to x about Y, and x to y about Z. In the last case
    // (2, 0, 0) turns 30 degrees about Y: x = 2 cos 30 = 1.732 and z = -2 sin 30 = -1.
    struct Case {
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, FLOAT);
        float angle;
        D3DXVECTOR3 in;
        D3DXVECTOR3 expected;
    } cases[] = {
        {D3DXMatrixRotationX, kPi / 2, {0, 1, 0}, {0, 0, 1}},
        {D3DXMatrixRotationX, kPi / 2, {0, 0, 1}, {0, -1, 0}},
        {D3DXMatrixRotationY, kPi / 2, {1, 0, 0}, {0, 0, -1}},
        {D3DXMatrixRotationY, kPi / 2, {0, 0, 1}, {1, 0, 0}},
        {D3DXMatrixRotationZ, kPi / 2, {1, 0, 0}, {0, 1, 0}},
        {D3DXMatrixRotationZ, kPi, {1, 2, 3}, {-1, -2, 3}},
        {D3DXMatrixRotationY, kPi / 6, {2, 0, 0}, {2 * std::sqrt(3.0f) / 2, 0, -1}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        c.rotate(&m, c.angle);
        EXPECT_TRUE(Near(TransformPoint(c.in, m), c.expected)) << "angle " << c.angle;
    }
}

TEST(D3DXMatrix, AxisRotationMatchesRodriguesAndTheSingleAxes)
{
    // Axes of length other than 1 are included on purpose: the matrix function has to normalise
    // them just as Rodrigues does.
    struct Case {
        D3DXVECTOR3 axis;
        float angle;
    } cases[] = {{{1, 0, 0}, 0.7f}, {{0, 3, 0}, -1.2f}, {{0, 0, 1}, 2.5f}, {{1, 1, 1}, 2 * kPi / 3},
                 {{-2, 0.5f, 4}, 0.3f}};
    // Three linearly independent vectors, so a rotation that is right for them is right for every
    // direction.
    const D3DXVECTOR3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -2, 5}};
    for (const Case& c : cases) {
        D3DXMATRIX m;
        D3DXMatrixRotationAxis(&m, &c.axis, c.angle);
        for (const D3DXVECTOR3& p : probes)
            EXPECT_TRUE(Near(TransformPoint(p, m), Rodrigues(p, c.axis, c.angle)));
    }
    // A third of a turn about the diagonal carries x to y.
    D3DXMATRIX m;
    D3DXVECTOR3 diagonal(1, 1, 1);
    D3DXMatrixRotationAxis(&m, &diagonal, 2 * kPi / 3);
    EXPECT_TRUE(Near(TransformPoint(D3DXVECTOR3(1, 0, 0), m), D3DXVECTOR3(0, 1, 0)));

    // Comparing the matrices themselves covers all sixteen elements, including the fourth row and
    // column, which the probes above test only through their effect on points.
    D3DXMATRIX byAxis, byY;
    D3DXVECTOR3 y(0, 1, 0);
    D3DXMatrixRotationAxis(&byAxis, &y, 0.9f);
    D3DXMatrixRotationY(&byY, 0.9f);
    EXPECT_TRUE(Near(byAxis, byY));
}

TEST(D3DXMatrix, YawPitchRollIsRollThenPitchThenYaw)
{
    // Each row is yaw, pitch, roll. The first three rows turn one angle alone, which shows which
    // argument drives which axis; the other two mix all three, where a wrong order shows.
    const float angles[][3] = {{0.3f, 0, 0}, {0, 0.4f, 0}, {0, 0, 0.5f}, {0.3f, -0.7f, 1.1f}, {2.9f, 1.4f, -2.2f}};
    for (const auto& a : angles) {
        D3DXMATRIX ypr, rz, rx, ry;
        D3DXMatrixRotationYawPitchRoll(&ypr, a[0], a[1], a[2]);
        D3DXMatrixRotationZ(&rz, a[2]);
        D3DXMatrixRotationX(&rx, a[1]);
        D3DXMatrixRotationY(&ry, a[0]);
        // The arguments come as yaw, pitch, roll but act in the opposite order: roll about Z is
        // leftmost and so first, then pitch about X, then yaw about Y.
        EXPECT_TRUE(Near(ypr, rz * rx * ry));
        // Independently: rotate a point about Z, then X, then Y by the textbook formula.
        const D3DXVECTOR3 p(0.5f, -1.5f, 2.0f);
        D3DXVECTOR3 expected = Rodrigues(p, D3DXVECTOR3(0, 0, 1), a[2]);
        expected = Rodrigues(expected, D3DXVECTOR3(1, 0, 0), a[1]);
        expected = Rodrigues(expected, D3DXVECTOR3(0, 1, 0), a[0]);
        EXPECT_TRUE(Near(TransformPoint(p, ypr), expected));

        // The quaternion is compared through its matrix, since q and -q are the same rotation and
        // a direct comparison could fail on the sign alone.
        D3DXQUATERNION q;
        D3DXMATRIX fromQuaternion;
        D3DXQuaternionRotationYawPitchRoll(&q, a[0], a[1], a[2]);
        D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
        EXPECT_TRUE(Near(fromQuaternion, ypr));
    }
}

TEST(D3DXMatrix, ProductAppliesTheLeftMatrixFirst)
{
    D3DXMATRIX t, s, product;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixMultiply(&product, &t, &s);
    // The origin moves to (1, 2, 3) and is then scaled to (2, 6, 12). In the other order, scaling
    // leaves the origin where it is and only the move to (1, 2, 3) remains.
    EXPECT_TRUE(Near(TransformPoint(D3DXVECTOR3(0, 0, 0), product), D3DXVECTOR3(2, 6, 12)));
    EXPECT_TRUE(Near(TransformPoint(D3DXVECTOR3(0, 0, 0), s * t), D3DXVECTOR3(1, 2, 3)));

    // Hand-computed product.
    const D3DXMATRIX a(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1);
    const D3DXMATRIX b(2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1);
    EXPECT_TRUE(Near(a * b, D3DXMATRIX(4, 2, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 6, 0, 5, 1)));

    // Out may be an input.
    D3DXMATRIX inPlace = a;
    // Writing elements straight into the output while still reading the input would corrupt the
    // later ones, so the function has to work from a copy or temporary.
    D3DXMatrixMultiply(&inPlace, &inPlace, &b);
    EXPECT_TRUE(Near(inPlace, a * b));

    std::mt19937 random(7);
    for (int i = 0; i < 10; ++i) {
        const D3DXMATRIX m1 = RandomMatrix(random), m2 = RandomMatrix(random);
        // Transforming by m1 and then m2 must match one transform by m1 * m2. D3DXVec4Transform
        // does not divide by w, so w can be compared as well; x and w cover the first and last
        // matrix columns.
        D3DXVECTOR4 p(0.5f, -1, 2, 1), once, twice, combined;
        D3DXVec4Transform(&once, &p, &m1);
        D3DXVec4Transform(&twice, &once, &m2);
        const D3DXMATRIX m12 = m1 * m2;
        D3DXVec4Transform(&combined, &p, &m12);
        EXPECT_NEAR(combined.x, twice.x, 1e-3f);
        EXPECT_NEAR(combined.w, twice.w, 1e-3f);
    }
}

TEST(D3DXMatrix, InverseTimesMatrixIsIdentity)
{
    std::mt19937 random(42);
    for (int i = 0; i < 50; ++i) {
        const D3DXMATRIX m = RandomMatrix(random);
        D3DXMATRIX inverse;
        float det = 0;
        ASSERT_NE(D3DXMatrixInverse(&inverse, &det, &m), nullptr);
        EXPECT_FLOAT_EQ(det, D3DXMatrixDeterminant(&m));
        // Both orders are checked, with a tolerance looser than the default, since rounding errors
        // grow when a random matrix is close to singular.
        EXPECT_TRUE(Near(inverse * m, Identity(), 1e-3f));
        EXPECT_TRUE(Near(m * inverse, Identity(), 1e-3f));
    }
    D3DXMATRIX rotation, inverse;
    D3DXMatrixRotationYawPitchRoll(&rotation, 0.4f, 0.2f, -1.0f);
    // Null is allowed for the determinant. A pure rotation has its transpose as its inverse, which
    // gives an expected value without inverting anything.
    D3DXMatrixInverse(&inverse, nullptr, &rotation);
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &rotation);
    EXPECT_TRUE(Near(inverse, transposed));
}

TEST(D3DXMatrix, DeterminantAndSingularMatrices)
{
    // The determinants can be worked by hand: 2 * 3 * 4 = 24 for the scaling, -1 for the swap of x
    // and y whatever the translation row holds, and 0 where the second row is twice the first or
    // the matrix is all zeros.
    struct Case {
        D3DXMATRIX m;
        float det;
    } cases[] = {
        {D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), 24},
        {D3DXMATRIX(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1), -1},
        {D3DXMATRIX(1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2), 72},
        {D3DXMATRIX(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0},
        {D3DXMATRIX(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(D3DXMatrixDeterminant(&c.m), c.det, 1e-4f);
        // Sixteen different values, so a partial write by a failing inverse is noticed. The -99 in
        // det likewise shows that the determinant is written even when there is no inverse.
        D3DXMATRIX out(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
        const D3DXMATRIX before = out;
        float det = -99;
        D3DXMATRIX* result = D3DXMatrixInverse(&out, &det, &c.m);
        EXPECT_NEAR(det, c.det, 1e-4f);
        // Comparing a float exactly is fine here, because c.det is the literal from the table and
        // not a computed value. A singular matrix gives null and leaves out untouched; otherwise
        // the output pointer is returned.
        if (c.det == 0) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(out, before);
        } else {
            EXPECT_EQ(result, &out);
        }
    }
}

TEST(D3DXMatrix, TransposeAndIdentity)
{
    const D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    EXPECT_EQ(t, D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
    // Transposing in place has to swap pairs or use a copy; plain element-by-element writing would
    // lose half the values.
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t, m);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&(t = Identity())));
    EXPECT_FALSE(D3DXMatrixIsIdentity(&m));
    // Other tests rely on the zero default, passing a default-constructed matrix as a singular
    // one.
    EXPECT_EQ(D3DXMATRIX(), D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(D3DXMatrix, LookAtPutsTheEyeAtTheOriginLookingDownZ)
{
    // The last case looks straight down the y axis, so its up vector is z: an up parallel to the
    // viewing direction would leave no sideways direction to build the view from.
    struct Case {
        D3DXVECTOR3 eye, at, up;
    } cases[] = {
        {{0, 0, -5}, {0, 0, 0}, {0, 1, 0}},
        {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {-4, 0, 7}, {0, 1, 0}},
        {{0, 10, 0}, {0, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX view;
        D3DXMatrixLookAtLH(&view, &c.eye, &c.at, &c.up);
        // The target must land on the z axis at its distance from the eye. In the first case d =
        // (0, 0, 5), so at maps to (0, 0, 5).
        const D3DXVECTOR3 d = c.at - c.eye;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_TRUE(Near(TransformPoint(c.eye, view), D3DXVECTOR3(0, 0, 0), 1e-4f));
        EXPECT_TRUE(Near(TransformPoint(c.at, view), D3DXVECTOR3(0, 0, distance), 1e-4f));
        // The up direction stays in the upper half of the view, and the rotation keeps handedness.
        EXPECT_GT(TransformPoint(c.eye + c.up, view).y, 0.0f);
        // A rotation with a translation has determinant 1; a mirrored frame would give -1 although
        // the eye and target checks could still pass.
        EXPECT_NEAR(D3DXMatrixDeterminant(&view), 1.0f, 1e-4f);
    }
    // Looking along +z with y up, +x is to the right, as the left-handed frame has it.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    EXPECT_TRUE(Near(TransformPoint(D3DXVECTOR3(1, 0, 0), view), D3DXVECTOR3(1, 0, 5)));
}

TEST(D3DXMatrix, ProjectionsMapTheViewVolumeToClipSpace)
{
    const float fov = kPi / 3, aspect = 4.0f / 3.0f, zn = 1, zf = 100;
    D3DXMATRIX perspective;
    D3DXMatrixPerspectiveFovLH(&perspective, fov, aspect, zn, zf);
    // Half the height of the view volume at depth 1; at depth z the top edge is at z * t and the
    // side edge at z * t * aspect.
    const float t = std::tan(fov / 2);
    // The near plane maps to depth 0 and the far plane to 1, but not linearly between: depth 10
    // gives (10 - 1) * 100 / (99 * 10) = 0.909. The last two points lie on the top and left edges
    // and so reach y = 1 and x = -1.
    struct Case {
        D3DXVECTOR3 view, clip;
    } perspectiveCases[] = {
        {{0, 0, zn}, {0, 0, 0}},
        {{0, 0, zf}, {0, 0, 1}},
        {{0, 10 * t, 10}, {0, 1, (10 - zn) * zf / ((zf - zn) * 10)}},
        {{-20 * t * aspect, 0, 20}, {-1, 0, (20 - zn) * zf / ((zf - zn) * 20)}},
    };
    for (const Case& c : perspectiveCases)
        EXPECT_TRUE(Near(TransformPoint(c.view, perspective), c.clip, 1e-5f));

    D3DXMATRIX byVolume;
    // This variant takes the width and height of the volume at the near plane instead of an angle,
    // hence the factor zn.
    D3DXMatrixPerspectiveLH(&byVolume, 2 * zn * t * aspect, 2 * zn * t, zn, zf);
    EXPECT_TRUE(Near(byVolume, perspective, 1e-5f));

    D3DXMATRIX ortho, offCentre;
    D3DXMatrixOrthoLH(&ortho, 200, 100, 0, 10);
    D3DXMatrixOrthoOffCenterLH(&offCentre, 0, 1280, 0, 1024, 0, 1);
    // The first volume is centred, so x from -100 to 100 becomes -1 to 1 and z from 0 to 10
    // becomes 0 to 1. In the second, y runs from 0 to 1024, so 256 gives 2 * 256 / 1024 - 1 =
    // -0.5.
    struct OrthoCase {
        const D3DXMATRIX* m;
        D3DXVECTOR3 in, clip;
    } orthoCases[] = {
        {&ortho, {100, 50, 0}, {1, 1, 0}},
        {&ortho, {-100, -50, 10}, {-1, -1, 1}},
        {&ortho, {50, 0, 5}, {0.5f, 0, 0.5f}},
        {&offCentre, {0, 0, 0}, {-1, -1, 0}},
        {&offCentre, {1280, 1024, 1}, {1, 1, 1}},
        {&offCentre, {640, 256, 0.25f}, {0, -0.5f, 0.25f}},
    };
    for (const OrthoCase& c : orthoCases)
        EXPECT_TRUE(Near(TransformPoint(c.in, *c.m), c.clip));
}

TEST(D3DXVector, ProjectToTheViewportAndBack)
{
    const D3DVIEWPORT9 viewport = {10, 20, 800, 600, 0.0f, 1.0f};
    // Screen x is 10 + (1 + x) * 400 and screen y is 20 + (1 - y) * 300, since y points down on
    // the screen. Clip (0, 0) thus lands at (410, 320), and clip y = 1 at the top edge, 20.
    struct Case {
        D3DXVECTOR3 clip, screen;
    } cases[] = {
        {{0, 0, 0.5f}, {410, 320, 0.5f}},
        {{-1, 1, 0}, {10, 20, 0}},
        {{1, -1, 1}, {810, 620, 1}},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 screen, back;
        // Null matrices count as identity, so the input is taken as a clip-space point and the
        // viewport mapping is tested by itself.
        D3DXVec3Project(&screen, &c.clip, &viewport, nullptr, nullptr, nullptr);
        EXPECT_TRUE(Near(screen, c.screen, 1e-4f));
        ASSERT_NE(D3DXVec3Unproject(&back, &screen, &viewport, nullptr, nullptr, nullptr), nullptr);
        EXPECT_TRUE(Near(back, c.clip, 1e-5f));
    }

    D3DXMATRIX world, view, projection;
    D3DXMatrixRotationYawPitchRoll(&world, 0.3f, 0.1f, 0.2f);
    const D3DXVECTOR3 eye(3, 4, -20), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 4, 800.0f / 600.0f, 1, 1000);
    // A depth range narrower than 0..1 shows that both directions use MinZ and MaxZ: depth 0 maps
    // to 0.25 and depth 1 to 0.75. The points lie between the near and far planes, so their depths
    // must stay inside it.
    const D3DVIEWPORT9 depthRange = {0, 0, 1024, 768, 0.25f, 0.75f};
    const D3DXVECTOR3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 1, 8}, {2, -2, -5}};
    for (const D3DXVECTOR3& p : points) {
        D3DXVECTOR3 screen, back;
        D3DXVec3Project(&screen, &p, &depthRange, &projection, &view, &world);
        EXPECT_GE(screen.z, 0.25f);
        EXPECT_LE(screen.z, 0.75f);
        D3DXVec3Unproject(&back, &screen, &depthRange, &projection, &view, &world);
        EXPECT_TRUE(Near(back, p, 1e-3f));
    }
    // All zeros, so it can't be inverted; Unproject then reports failure by returning null.
    D3DXMATRIX singular;
    D3DXVECTOR3 out(1, 2, 3);
    EXPECT_EQ(D3DXVec3Unproject(&out, &points[1], &viewport, &singular, nullptr, nullptr), nullptr);
}

TEST(D3DXVector, BasicOperations)
{
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), a(1, -2, 3), b(-4, 5, 0.5f);
    D3DXVECTOR3 out;
    EXPECT_TRUE(Near(*D3DXVec3Cross(&out, &x, &y), D3DXVECTOR3(0, 0, 1)));
    // The expected components are written as the cross product formula with a and b filled in;
    // they come to (-16, -12.5, -3).
    EXPECT_TRUE(Near(*D3DXVec3Cross(&out, &a, &b), D3DXVECTOR3(-2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - -2 * -4)));
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), -4 - 10 + 1.5f);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&a), std::sqrt(14.0f));
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&a), 14.0f);
    // Input and output are the same vector, so the length must be taken before the first component
    // is overwritten. The length is 5.
    EXPECT_TRUE(Near(*D3DXVec3Normalize(&out, &(out = D3DXVECTOR3(3, 0, 4))), D3DXVECTOR3(0.6f, 0, 0.8f)));
    const D3DXVECTOR3 zero;
    // A zero vector stays zero instead of becoming NaN through a division by its length.
    EXPECT_EQ(*D3DXVec3Normalize(&out, &zero), zero);
    EXPECT_TRUE(Near(*D3DXVec3Lerp(&out, &a, &b, 0.25f), D3DXVECTOR3(-0.25f, -0.25f, 2.375f)));
    EXPECT_EQ(*D3DXVec3Minimize(&out, &a, &b), D3DXVECTOR3(-4, -2, 0.5f));
    EXPECT_EQ(*D3DXVec3Maximize(&out, &a, &b), D3DXVECTOR3(1, 5, 3));
    EXPECT_EQ(*D3DXVec3Scale(&out, &a, 2), D3DXVECTOR3(2, -4, 6));

    D3DXMATRIX moveAndScale;
    D3DXMatrixScaling(&moveAndScale, 2, 2, 2);
    // _41 is the x translation in the row-vector layout. TransformNormal ignores it and gives x =
    // 2, while TransformCoord adds it and gives 2 + 10 = 12.
    moveAndScale._41 = 10;
    EXPECT_EQ(*D3DXVec3TransformNormal(&out, &a, &moveAndScale), D3DXVECTOR3(2, -4, 6));
    EXPECT_EQ(*D3DXVec3TransformCoord(&out, &a, &moveAndScale), D3DXVECTOR3(12, -4, 6));
    D3DXVECTOR4 h;
    D3DXVec3Transform(&h, &a, &moveAndScale);
    EXPECT_EQ(h, D3DXVECTOR4(12, -4, 6, 1));

    const D3DXVECTOR2 p(1, 0), q(0, 2);
    D3DXVECTOR2 out2;
    // The z component of the 2D cross product, 1 * 2 - 0 * 0 = 2. It is positive when the second
    // vector lies counter-clockwise from the first, and swapping the two flips the sign.
    EXPECT_FLOAT_EQ(D3DXVec2CCW(&p, &q), 2);
    EXPECT_FLOAT_EQ(D3DXVec2CCW(&q, &p), -2);
    EXPECT_FLOAT_EQ(D3DXVec2Length(&q), 2);
    EXPECT_EQ(*D3DXVec2Normalize(&out2, &q), D3DXVECTOR2(0, 1));
    EXPECT_EQ(*D3DXVec2TransformCoord(&out2, &q, &moveAndScale), D3DXVECTOR2(10, 4));

    const D3DXVECTOR4 v4(2, 0, 0, 0);
    D3DXVECTOR4 out4;
    EXPECT_EQ(*D3DXVec4Normalize(&out4, &v4), D3DXVECTOR4(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(D3DXVec4Length(&(out4 = D3DXVECTOR4(1, 1, 1, 1))), 2);
}

TEST(D3DXVector, TransformCoordArrayWalksBothStrides)
{
    // The extra floats make the input stride 32 bytes against 12 for the output. They are zero, so
    // stepping through the input by 12 would read zeros for the second point and give (1, 2, 3)
    // instead of (1, 3, 3).
    struct Vertex {
        D3DXVECTOR3 position;
        float extra[5];
    } vertices[3] = {{{1, 0, 0}, {}}, {{0, 1, 0}, {}}, {{0, 0, 1}, {}}};
    D3DXVECTOR3 out[3];
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXVec3TransformCoordArray(out, sizeof(D3DXVECTOR3), &vertices[0].position, sizeof(Vertex), &t, 3);
    EXPECT_EQ(out[0], D3DXVECTOR3(2, 2, 3));
    EXPECT_EQ(out[1], D3DXVECTOR3(1, 3, 3));
    EXPECT_EQ(out[2], D3DXVECTOR3(1, 2, 4));
}

TEST(D3DXQuaternion, RotationsAgreeWithMatrices)
{
    // The axes again include lengths other than 1. The last two angles are at or near a half turn,
    // where w is close to 0 and a conversion from the matrix that divides by w would lose its
    // accuracy.
    struct Case {
        D3DXVECTOR3 axis;
        float angle;
    } cases[] = {{{1, 0, 0}, 0.5f}, {{0, 1, 0}, -2.0f}, {{0, 0, 2}, 3.0f}, {{1, 2, 3}, 1.0f},
                 {{0, 1, 0}, kPi}, {{1, 0, 1}, kPi * 0.999f}};
    for (const Case& c : cases) {
        D3DXQUATERNION q;
        D3DXMATRIX fromQuaternion, fromAxis;
        D3DXQuaternionRotationAxis(&q, &c.axis, c.angle);
        EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0f, 1e-6f);
        D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
        D3DXMatrixRotationAxis(&fromAxis, &c.axis, c.angle);
        EXPECT_TRUE(Near(fromQuaternion, fromAxis));

        // Back from the matrix: the same rotation, q or -q.
        D3DXQUATERNION back;
        D3DXQuaternionRotationMatrix(&back, &fromAxis);
        // The dot product is negative when back came out as -q; flipping its sign lets the
        // components be compared directly.
        const float sign = D3DXQuaternionDot(&back, &q) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-4f);
        EXPECT_NEAR(back.y * sign, q.y, 1e-4f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-4f);
        EXPECT_NEAR(back.w * sign, q.w, 1e-4f);

        D3DXVECTOR3 axis;
        float angle;
        D3DXQuaternionToAxisAngle(&q, &axis, &angle);
        // The angle comes back positive even for a negative input, as w = cos(angle / 2) is the
        // same for both signs: -2.0 gives w = cos 1 and so an angle of 2.0.
        EXPECT_NEAR(angle, std::fabs(c.angle), 1e-4f);
    }
}

TEST(D3DXQuaternion, ProductIsTheFirstRotationThenTheSecond)
{
    D3DXQUATERNION q1, q2, product;
    const D3DXVECTOR3 axis1(1, 0, 0), axis2(0.3f, 1, -0.2f);
    D3DXQuaternionRotationAxis(&q1, &axis1, 0.8f);
    D3DXQuaternionRotationAxis(&q2, &axis2, -1.3f);
    // The order of factors matches that of the matrices: q1 acts first, just as m1 does in m1 *
    // m2.
    D3DXQuaternionMultiply(&product, &q1, &q2);
    D3DXMATRIX m1, m2, m;
    D3DXMatrixRotationQuaternion(&m1, &q1);
    D3DXMatrixRotationQuaternion(&m2, &q2);
    D3DXMatrixRotationQuaternion(&m, &product);
    EXPECT_TRUE(Near(m, m1 * m2));
    EXPECT_EQ(q1 * q2, product);

    // Hamilton's i j = k with i acting second: j then i.
    const D3DXQUATERNION i(1, 0, 0, 0), j(0, 1, 0, 0);
    EXPECT_EQ(j * i, D3DXQUATERNION(0, 0, 1, 0));
    EXPECT_EQ(i * j, D3DXQUATERNION(0, 0, -1, 0));

    D3DXQUATERNION inverse, identity;
    // This quaternion has squared length 30, so the inverse must divide the conjugate by 30; the
    // conjugate alone would give w = 30 in the product instead of 1.
    D3DXQuaternionInverse(&inverse, &(q1 = D3DXQUATERNION(1, 2, 3, 4)));
    D3DXQuaternionMultiply(&identity, &q1, &inverse);
    EXPECT_NEAR(identity.w, 1, 1e-6f);
    EXPECT_NEAR(identity.x, 0, 1e-6f);
    D3DXQUATERNION normal;
    D3DXQuaternionNormalize(&normal, &q1);
    EXPECT_NEAR(normal.w, 4 / std::sqrt(30.0f), 1e-6f);
    EXPECT_TRUE(D3DXQuaternionIsIdentity(D3DXQuaternionIdentity(&normal)));
}

TEST(D3DXQuaternion, SlerpEndpointsMidpointAndShorterArc)
{
    const D3DXVECTOR3 y(0, 1, 0);
    D3DXQUATERNION identity, quarter, eighth;
    D3DXQuaternionIdentity(&identity);
    D3DXQuaternionRotationAxis(&quarter, &y, kPi / 2);
    D3DXQuaternionRotationAxis(&eighth, &y, kPi / 4);
    // Its dot product with the identity is negative, so the interpolation has to flip one end.
    // Without that, halfway would be a turn of -135 degrees about y instead of 45.
    const D3DXQUATERNION negatedQuarter = -quarter;
    // The last case interpolates between equal ends, where the angle between them is 0 and the
    // usual division by its sine has to be avoided.
    struct Case {
        const D3DXQUATERNION* from;
        const D3DXQUATERNION* to;
        float t;
        D3DXQUATERNION expected;
    } cases[] = {
        {&identity, &quarter, 0, identity},
        {&identity, &quarter, 1, quarter},
        {&identity, &quarter, 0.5f, eighth},
        // The same rotation written with the other sign still takes the short way.
        {&identity, &negatedQuarter, 0.5f, eighth},
        {&quarter, &quarter, 0.3f, quarter},
    };
    for (const Case& c : cases) {
        D3DXQUATERNION out;
        D3DXQuaternionSlerp(&out, c.from, c.to, c.t);
        // The result may carry either sign for the same rotation, so it is aligned with the
        // expected one before comparing.
        const float sign = D3DXQuaternionDot(&out, &c.expected) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(out.x * sign, c.expected.x, 1e-5f) << c.t;
        EXPECT_NEAR(out.y * sign, c.expected.y, 1e-5f) << c.t;
        EXPECT_NEAR(out.z * sign, c.expected.z, 1e-5f) << c.t;
        EXPECT_NEAR(out.w * sign, c.expected.w, 1e-5f) << c.t;
        EXPECT_NEAR(D3DXQuaternionLength(&out), 1.0f, 1e-5f);
    }
}

TEST(D3DXMatrix, AffineTransformationScalesRotatesAboutTheCentreThenMoves)
{
    const D3DXVECTOR3 centre(1, 0, 0), translation(0, 0, 5), z(0, 0, 1);
    D3DXQUATERNION quarterZ;
    D3DXQuaternionRotationAxis(&quarterZ, &z, kPi / 2);
    D3DXMATRIX m;
    D3DXMatrixAffineTransformation(&m, 2, &centre, &quarterZ, &translation);
    // The second point scales to (1, 0, 0), which is the centre, so turning leaves it there. The
    // third scales to (0, 0, 2), lies at (-1, 0, 2) from the centre, turns to (0, -1, 2) and ends
    // at (1, -1, 7) after the move.
    struct Case {
        D3DXVECTOR3 in, out;
    } cases[] = {
        // (1,0,0) scaled to (2,0,0), turned about (1,0,0) to (1,1,0), moved to (1,1,5).
        {{1, 0, 0}, {1, 1, 5}},
        {{0.5f, 0, 0}, {1, 0, 5}},
        {{0, 0, 1}, {1, -1, 7}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(TransformPoint(c.in, m), c.out));

    D3DXMATRIX scaleOnly, expected;
    // Centre, rotation and translation are optional: null leaves that step out, and only the
    // scaling remains.
    D3DXMatrixAffineTransformation(&scaleOnly, 3, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Near(scaleOnly, *D3DXMatrixScaling(&expected, 3, 3, 3)));
}

TEST(D3DXPlane, BuildingTestingAndCutting)
{
    const D3DXVECTOR3 p0(0, 0, 2), p1(1, 0, 2), p2(0, 1, 2), p3(0, 3, 0);
    D3DXPLANE plane;
    // The normal is (p1 - p0) x (p2 - p0) scaled to unit length, here (0, 0, 1), and d is -(normal
    // . p0) = -2. Swapping the last two points turns the plane over, which negates all four
    // numbers.
    D3DXPlaneFromPoints(&plane, &p0, &p1, &p2);
    EXPECT_EQ(plane, D3DXPLANE(0, 0, 1, -2));
    D3DXPlaneFromPoints(&plane, &p0, &p2, &p1);
    EXPECT_EQ(plane, D3DXPLANE(0, 0, -1, 2));
    D3DXPlaneFromPoints(&plane, &p0, &p1, &p3);
    // (1, 0, 0) x (0, 3, -2) = (0, 2, 3).
    EXPECT_NEAR(plane.a, 0, 1e-6f);
    EXPECT_NEAR(plane.b, 2 / std::sqrt(13.0f), 1e-6f);
    EXPECT_NEAR(plane.c, 3 / std::sqrt(13.0f), 1e-6f);
    EXPECT_NEAR(D3DXPlaneDotCoord(&plane, &p3), 0, 1e-6f);
    EXPECT_NEAR(D3DXPlaneDotCoord(&plane, &p0), 0, 1e-6f);

    const D3DXVECTOR3 normal(0, 2, 0), point(5, 3, 1);
    // The normal is used as given, not normalised: d = -(2 * 3) = -6. Normalising afterwards
    // divides all four numbers by 2, so the plane stays the same and distances come out in true
    // units.
    D3DXPlaneFromPointNormal(&plane, &point, &normal);
    EXPECT_EQ(plane, D3DXPLANE(0, 2, 0, -6));
    D3DXPlaneNormalize(&plane, &plane);
    EXPECT_EQ(plane, D3DXPLANE(0, 1, 0, -3));
    const D3DXVECTOR3 above(7, 5, -1);
    // With a unit normal this is the signed distance, 5 - 3 = 2. DotNormal leaves d out and gives
    // 5, and Dot multiplies d by w, giving 5 - 3 * 2 = -1.
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&plane, &above), 2);
    EXPECT_FLOAT_EQ(D3DXPlaneDotNormal(&plane, &above), 5);
    const D3DXVECTOR4 h(7, 5, -1, 2);
    EXPECT_FLOAT_EQ(D3DXPlaneDot(&plane, &h), -1);

    const D3DXPLANE z2(0, 0, 1, -2);
    // The third line climbs from z = 0 to 4, so it meets z = 2 halfway, at (1, 0, 2). A line
    // parallel to the plane has no meeting point, even when it lies within the plane as in the
    // last case.
    struct Line {
        D3DXVECTOR3 v1, v2;
        bool meets;
        D3DXVECTOR3 at;
    } lines[] = {
        {{0, 0, 0}, {0, 0, 1}, true, {0, 0, 2}},  // beyond the second point: the line is infinite
        {{1, 1, 4}, {1, 1, 3}, true, {1, 1, 2}},
        {{0, 0, 0}, {2, 0, 4}, true, {1, 0, 2}},
        {{0, 0, 0}, {1, 1, 0}, false, {}},
        {{0, 0, 2}, {1, 0, 2}, false, {}},
    };
    for (const Line& l : lines) {
        D3DXVECTOR3 out(9, 9, 9);
        D3DXVECTOR3* result = D3DXPlaneIntersectLine(&out, &z2, &l.v1, &l.v2);
        EXPECT_EQ(result != nullptr, l.meets);
        if (l.meets) {
            EXPECT_TRUE(Near(out, l.at));
        }
    }

    // A plane moves with the inverse transpose of the point transform.
    D3DXMATRIX move, inverse, inverseTranspose;
    // The plane z = 2 moves up by 3 to z = 5, so d becomes -5. Transforming the plane by move
    // itself would change c instead and leave d at -2.
    D3DXMatrixTranslation(&move, 0, 0, 3);
    D3DXMatrixInverse(&inverse, nullptr, &move);
    D3DXMatrixTranspose(&inverseTranspose, &inverse);
    D3DXPLANE moved;
    D3DXPlaneTransform(&moved, &z2, &inverseTranspose);
    EXPECT_EQ(moved, D3DXPLANE(0, 0, 1, -5));
}

TEST(D3DXColor, PackingAndArithmetic)
{
    // The bytes are alpha, red, green, blue from the top: 0x80 = 128, 0xFF = 255, 0x40 = 64 and 0,
    // each divided by 255.
    const D3DXCOLOR unpacked(0x80FF4000u);
    EXPECT_FLOAT_EQ(unpacked.a, 128 / 255.0f);
    EXPECT_FLOAT_EQ(unpacked.r, 1.0f);
    EXPECT_FLOAT_EQ(unpacked.g, 64 / 255.0f);
    EXPECT_FLOAT_EQ(unpacked.b, 0.0f);
    EXPECT_EQ((DWORD)unpacked, 0x80FF4000u);
    // Components are clamped to 0..1 and rounded to the nearest byte: 2 becomes FF, -1 becomes 00,
    // 0.5 * 255 = 127.5 becomes 80 and 0.75 * 255 = 191.25 becomes BF.
    struct Case {
        D3DXCOLOR colour;
        DWORD packed;
    } cases[] = {
        {{1, 1, 1, 1}, 0xFFFFFFFFu},
        {{2, -1, 0.5f, 0}, 0x00FF0080u},
        {{0.25f, 0.75f, 0, 1}, 0xFF40BF00u},
    };
    for (const Case& c : cases)
        EXPECT_EQ((DWORD)c.colour, c.packed);

    const D3DXCOLOR red(1, 0, 0, 1), grey(0.5f, 0.5f, 0.5f, 0.5f);
    D3DXCOLOR out;
    EXPECT_EQ(*D3DXColorModulate(&out, &red, &grey), D3DXCOLOR(0.5f, 0, 0, 0.5f));
    EXPECT_EQ(*D3DXColorLerp(&out, &red, &grey, 0.5f), D3DXCOLOR(0.75f, 0.25f, 0.25f, 0.75f));
    // The negative inverts red, green and blue but keeps alpha at 1, whereas scaling also
    // multiplies alpha.
    EXPECT_EQ(*D3DXColorNegative(&out, &red), D3DXCOLOR(0, 1, 1, 1));
    EXPECT_EQ(*D3DXColorScale(&out, &grey, 2), D3DXCOLOR(1, 1, 1, 1));
    const D3DCOLORVALUE value = red;
    EXPECT_EQ(value.r, 1.0f);
    EXPECT_EQ(value.a, 1.0f);
}

TEST(D3DXBounds, BoxAndSphereOfAStridedVertexArray)
{
    struct Vertex {
        float x, y, z;
        float normal[3];
        float u, v;
    } vertices[] = {
        {1, 2, 3, {}, 0, 0},
        {-1, 0, 5, {}, 0, 0},
        {3, -2, 4, {}, 0, 0},
        {1, 0, 0, {}, 0, 0},
    };
    // The stride is passed as the literal 32 below, so a change to the struct must fail here
    // rather than make the functions read misplaced vertices.
    static_assert(sizeof(Vertex) == 32, "the engine's mesh vertex stride");
    const D3DXVECTOR3* first = reinterpret_cast<const D3DXVECTOR3*>(&vertices[0].x);
    D3DXVECTOR3 min, max, centre;
    float radius = 0;
    EXPECT_EQ(D3DXComputeBoundingBox(first, 4, 32, &min, &max), S_OK);
    EXPECT_EQ(min, D3DXVECTOR3(-1, -2, 0));
    EXPECT_EQ(max, D3DXVECTOR3(3, 2, 5));
    EXPECT_EQ(D3DXComputeBoundingSphere(first, 4, 32, &centre, &radius), S_OK);
    // The centre is the mean of the vertices, not the middle of the box: z is (3 + 5 + 4 + 0) / 4
    // = 3, where the box would give 2.5.
    EXPECT_TRUE(Near(centre, D3DXVECTOR3(1, 0, 3)));
    // The farthest vertices from the mean (1, 0, 3) are (3, -2, 4) and (1, 0, 0), both at 3.
    EXPECT_FLOAT_EQ(radius, 3.0f);

    EXPECT_EQ(D3DXComputeBoundingBox(first, 1, 32, &min, &max), S_OK);
    EXPECT_EQ(min, max);
    // No vertices and a null array are reported as failures, not as an empty box or sphere.
    EXPECT_TRUE(FAILED(D3DXComputeBoundingBox(first, 0, 32, &min, &max)));
    EXPECT_TRUE(FAILED(D3DXComputeBoundingSphere(nullptr, 4, 32, &centre, &radius)));
}

TEST(D3DXBounds, BoxProbeFollowsTheRayForwardOnly)
{
    const D3DXVECTOR3 min(-1, -1, -1), max(1, 1, 1);
    // In the case with direction (1, 0.2, 0), the ray has only risen from y = -4 to -2.8 by the
    // time it leaves the box's x range, so it passes below. A zero direction from outside can't
    // reach the box and counts as a miss.
    struct Case {
        D3DXVECTOR3 origin, direction;
        bool hit;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true},
        {{-5, 0, 0}, {-1, 0, 0}, false},  // the box lies behind the ray
        {{0, 0, 0}, {0, 1, 0}, true},     // starting inside
        {{-5, 2, 0}, {1, 0, 0}, false},   // parallel, beside the box
        {{-5, 1, 0}, {1, 0, 0}, true},    // grazing a face
        {{-5, -5, 0}, {1, 1, 0}, true},
        {{-5, -4, 0}, {1, 0.2f, 0}, false},
        {{3, 3, 3}, {-1, -1, -1}, true},
        {{3, 3, 3}, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3DXBoxBoundProbe(&min, &max, &c.origin, &c.direction) != FALSE, c.hit)
            << c.origin.x << "," << c.origin.y << " dir " << c.direction.x << "," << c.direction.y;
}
