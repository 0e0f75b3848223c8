#include "vey/core/veyCamera.h"

#include "vey/core/veyEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VEY;

namespace {

class TimedEngine : public veyEngine {
public:
    HRESULT Initialize() override { return S_OK; }
};

// A camera bound to an engine without a device, so that only its own arithmetic runs.
struct CameraFixture : ::testing::Test {
    CameraFixture()
    {
        engine.screenWidth = 800;
        engine.screenHeight = 600;
        camera.InitViewport(&engine);
        engine.timer.SetStep(0.02);
    }

    void Place(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
    {
        camera.SetPosition(eye);
        camera.SetTarget(target);
        camera.SetUp(0.0f, 1.0f, 0.0f);
    }

    TimedEngine engine;
    veyCamera camera;
};

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST_F(CameraFixture, MovementUsesPerSecondRatesAndTheTimerStep)
{
    struct Case {
        const char* name;
        D3DXVECTOR3 eye, target;
        void (veyCamera::*move)(float);
        float amount;
        D3DXVECTOR3 moved;
    } cases[] = {
        // Walk: 20 x rate x step along the ground, whatever the pitch.
        {"walk", {0, 0, 0}, {0, 5, 3}, &veyCamera::Walk, 1.0f, {0, 0, 0.4f}},
        {"walk diagonal", {1, 2, 3}, {4, 2, 7}, &veyCamera::Walk, 1.0f, {0.24f, 0, 0.32f}},
        // Fly follows the view, straight up when the target is above.
        {"fly up", {0, 0, 0}, {0, 10, 0}, &veyCamera::Fly, 1.0f, {0, 0.4f, 0}},
        {"rise", {0, 0, 0}, {0, 0, 1}, &veyCamera::Rise, 1.0f, {0, 0.02f, 0}},
        {"rise down", {0, 0, 0}, {0, 0, 1}, &veyCamera::Rise, -2.0f, {0, -0.04f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.eye, c.target);
        camera.SetVelocity(0, 0, 0);
        (camera.*c.move)(c.amount);
        ExpectNear(camera.GetPosition() - c.eye, c.moved);
        ExpectNear(camera.GetTarget() - c.target, c.moved);
        ExpectNear(camera.GetVelocity(), c.moved);
    }
}

TEST_F(CameraFixture, RotateAroundEyeTurnsTheViewAboutTheAxis)
{
    Place({1, 2, 3}, {2, 2, 3});
    const float a = 0.3f;
    camera.RotateAroundEye(a, 0, 1, 0);
    // About +y a direction (x, y, z) goes to (x cos a - z sin a, y, x sin a + z cos a).
    ExpectNear(camera.GetDirection(), {std::cos(a), 0, std::sin(a)});
    ExpectNear(camera.GetPosition(), {1, 2, 3});
}

TEST_F(CameraFixture, MouseLookRefusesAPitchStepPastTheLimitButStillYaws)
{
    // Pitch of 1.19 rad upward.
    const float pitch = 1.19f;
    Place({0, 0, 0}, {0, std::sin(pitch), std::cos(pitch)});
    ASSERT_NEAR(camera.ComputePitch(), pitch, 1e-5f);

    // dy = -20 with sensitivity 1 is a pitch step of -0.02: 1.21 would cross 1.2.
    camera.MouseLook(1.0f, 100.0f, -20.0f);
    EXPECT_NEAR(camera.ComputePitch(), pitch, 1e-4f);
    EXPECT_NE(camera.GetDirection().x, 0.0f) << "the yaw step was not applied";

    // A step inside the limits is taken.
    Place({0, 0, 0}, {0, 0, 1});
    camera.MouseLook(1.0f, 0.0f, -20.0f);
    EXPECT_NEAR(camera.ComputePitch(), 0.02f, 1e-4f);
    EXPECT_FLOAT_EQ(camera.GetPitchStep(), -0.02f);
}

TEST_F(CameraFixture, YawIsMeasuredFromPlusZ)
{
    struct Case {
        D3DXVECTOR3 target;
        float yaw;
    } cases[] = {{{0, 0, 1}, 0.0f}, {{1, 0, 0}, 1.5707964f}, {{-1, 0, 0}, -1.5707964f}, {{1, 3, 1}, 0.7853982f}};
    for (const Case& c : cases) {
        Place({0, 0, 0}, c.target);
        EXPECT_NEAR(camera.ComputeYaw(), c.yaw, 1e-5f);
    }
}

TEST_F(CameraFixture, FrustumAcceptsWhatIsInFrontAndRejectsWhatIsBehind)
{
    camera.SetProjection(1.0f, 100.0f, 0.0f, 1.0f, 0.7853982f, 1.25f);
    camera.LookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    struct Case {
        D3DXVECTOR3 point;
        bool visible;
    } cases[] = {
        {{0, 0, 10}, true},
        {{0, 0, 1}, true}, // on the near plane
        {{0, 0, -1}, false},
        {{0, 0, 0.5f}, false},
        {{0, 0, 101}, false},
        {{50, 0, 10}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera.IsPointVisible(c.point), c.visible) << c.point.x << "," << c.point.y << "," << c.point.z;

    // Just outside the right plane, but the radius covers the difference in clip space.
    D3DXVECTOR3 outside(12, 0, 10);
    ASSERT_FALSE(camera.IsPointVisible(outside));
    EXPECT_TRUE(camera.IsSphereVisible(outside, 15.0f));
    EXPECT_FALSE(camera.IsSphereVisible({0, 0, -50}, 1.0f));
}

TEST_F(CameraFixture, ProjectAndUnprojectRoundTrip)
{
    camera.SetProjection(1.0f, 100.0f, 0.0f, 1.0f, 0.7853982f, 1.25f);
    camera.LookAt({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    D3DXVECTOR3 centre = camera.Project({0, 0, 0});
    EXPECT_NEAR(centre.x, 400.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 300.0f, 1e-3f);
    D3DXVECTOR3 world(1.5f, -2.0f, 7.0f);
    ExpectNear(camera.Unproject(camera.Project(world)), world, 1e-3f);
}

TEST_F(CameraFixture, CollisionSlidePushesTheEyeOutOfEachTouchedTriangle)
{
    Place({0, 0.5f, 0}, {0, 0.5f, 1});
    camera.SetRadius(1.0f);
    EXPECT_FALSE(camera.CollideAndSlide(nullptr, 0));

    // Two coplanar triangles of the floor y = 0 under the eye, facing up.
    const float floor[] = {
        -1, 0, -1, -1, 0, 1, 1, 0, -1,
        1,  0, -1, -1, 0, 1, 1, 0, 1,
    };
    EXPECT_TRUE(camera.CollideAndSlide(floor, 6));
    // The first triangle lifts the sphere to rest on the floor; the second then no longer cuts it.
    EXPECT_NEAR(camera.GetPosition().y, 1.0f, 1e-4f);
    EXPECT_NEAR(camera.GetTarget().y, 1.0f, 1e-4f);

    // Far from the floor nothing happens.
    Place({0, 5, 0}, {0, 5, 1});
    EXPECT_FALSE(camera.CollideAndSlide(floor, 6));
}

TEST_F(CameraFixture, BillboardFacesTheEye)
{
    Place({0, 0, -10}, {0, 0, 0});
    D3DXMATRIX board;
    camera.BuildBillboard(board, {0, 0, 0});
    // +z of the board points at the eye; the board stands at the position.
    ExpectNear({board._31, board._32, board._33}, {0, 0, -1});
    ExpectNear({board._41, board._42, board._43}, {0, 0, 0});
    ExpectNear({board._21, board._22, board._23}, {0, 1, 0});
}
