/*
 * Holds the camera's vectors, matrices and viewport in one object whose setters and movement
 * methods are cheap because they touch only plain state. A frame normally changes that state
 * first, then calls Begin3D to derive the matrices and load them into the device, and only then
 * asks visibility or projection questions. Begin2D switches the device to the orthographic
 * projection while the derived 3D state remains available.
 */
#pragma once
// The engine's one camera: eye, target and up; view, perspective and 2D projections;
// movement at per-second rates; frustum, projection queries and a collision slide.
// Left-handed, row vectors, angles in radians.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"

namespace VEY {

class veyEngine;
class veySkyBox;

class veyCamera {
public:
    // The values index the frustum array; PlaneCount gives its size and is not a plane.
    enum FrustumPlane { Left, Right, Bottom, Top, Near, Far, PlaneCount };

    veyCamera();

    // Set-up and device state.
    void InitViewport(veyEngine* engine);
    void UpdateViewport();
    void SetProjection(float nearPlane, float farPlane, float orthoNear, float orthoFar, float fieldOfView,
                       float aspectRatio);
    // Replaces the stored vectors, while Begin3D works from those already set.
    HRESULT LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& up);
    HRESULT Begin3D();
    HRESULT Begin2D();
    HRESULT Begin2DNoDepth();
    void SetWorldMatrix(const D3DXMATRIX& world);
    void ResetWorldMatrix();
    void Attach(veySkyBox* skyBox);
    void UpdateAttached();

    // Plain accessors; setters rebuild no matrix.
    const D3DXVECTOR3& GetPosition() const { return eye; }
    // Moves the eye alone, so the viewing direction changes unless target is moved by the same
    // amount.
    void SetPosition(float x, float y, float z) { eye = D3DXVECTOR3(x, y, z); }
    void SetPosition(const D3DXVECTOR3& v) { eye = v; }
    const D3DXVECTOR3& GetTarget() const { return target; }
    void SetTarget(float x, float y, float z) { target = D3DXVECTOR3(x, y, z); }
    void SetTarget(const D3DXVECTOR3& v) { target = v; }
    const D3DXVECTOR3& GetUp() const { return up; }
    void SetUp(float x, float y, float z) { up = D3DXVECTOR3(x, y, z); }
    void SetUp(const D3DXVECTOR3& v) { up = v; }
    const D3DXVECTOR3& GetVelocity() const { return velocity; }
    void SetVelocity(float x, float y, float z) { velocity = D3DXVECTOR3(x, y, z); }
    void SetVelocity(const D3DXVECTOR3& v) { velocity = v; }
    void SetOffset(float x, float y, float z) { offset = D3DXVECTOR3(x, y, z); }
    void SetOffset(const D3DXVECTOR3& v) { offset = v; }
    const D3DXVECTOR3& GetRight() const { return right; }
    const D3DXVECTOR3& GetPitchAxis() const { return pitchAxis; }
    float GetFieldOfView() const { return fieldOfView; }
    // The projection matrix keeps its old angle until SetProjection is called with the new one.
    void SetFieldOfView(float value) { fieldOfView = value; }
    float GetAspect() const { return aspect; }
    float GetRadius() const { return radius; }
    void SetRadius(float value) { radius = value; }
    float GetPitchStep() const { return pitchStep; }
    float GetYaw() const { return yaw; }
    // The upper limit comes first. Both are in radians and exclusive, and MouseLook alone enforces
    // them.
    void SetPitchLimits(float upper, float lower)
    {
        upperPitchLimit = upper;
        lowerPitchLimit = lower;
    }
    void SetRoll(float value) { roll = value; }
    D3DXMATRIX GetProjectionMatrix() const { return projection; }
    D3DXMATRIX GetOrthographicMatrix() const { return orthographic; }
    D3DXMATRIX GetViewMatrix() const { return view; }
    D3DXMATRIX GetViewProjection() const { return viewProjection; }
    D3DXMATRIX GetInverseViewProjection() const { return inverseViewProjection; }
    const D3DVIEWPORT9& GetViewport() const { return viewport; }
    // Not normalized: its length is the distance from eye to target.
    D3DXVECTOR3 GetDirection() const { return target - eye; }
    D3DXVECTOR3 GetOffsetPosition() const { return eye + offset; }
    D3DXVECTOR3 GetOffsetTarget() const { return target + offset; }
    // The offset cancels out, so this matches GetDirection apart from rounding.
    D3DXVECTOR3 GetOffsetDirection() const { return (target + offset) - (eye + offset); }
    // The index is not checked and must lie from 0 to PlaneCount - 1.
    const D3DXPLANE& GetFrustumPlane(int plane) const { return frustum[plane]; }

    // Movement at per-second rates, scaled by the timer's current step.
    void Walk(float amount);
    void Fly(float amount);
    void Strafe(float amount);
    void Rise(float amount);
    void RotateView(float angle, float x, float y, float z);
    void RotateAroundEye(float angle, float x, float y, float z);
    // The mouse movement (dx, dy) of the last input poll turns the view.
    void MouseLook(float sensitivity, float dx, float dy);
    float ComputePitch() const;
    float ComputeYaw() const;
    // Position, angles and pitch limits as console lines.
    void DumpToConsole() const;
    // Hands eye, velocity and orientation to the 3D sound listener, then clears the velocity.
    void UpdateSoundListener();

    // Frustum and projection queries.
    void UpdateFrustum();
    bool IsPointVisible(const D3DXVECTOR3& point) const;
    bool IsSphereVisible(const D3DXVECTOR3& centre, float sphereRadius) const;
    bool IsSphereVisible(const D3DXVECTOR4& sphere) const;
    D3DXVECTOR3 Project(const D3DXVECTOR3& world) const;
    D3DXVECTOR3 Unproject(const D3DXVECTOR3& screen) const;
    D3DXMATRIX& BuildBillboard(D3DXMATRIX& out, const D3DXVECTOR3& position) const;
    void TransformToView(D3DXVECTOR3& point) const;
    // Returns true if at least one triangle pushed the camera; null vertices give false.
    bool CollideAndSlide(const float* vertices, int vertexCount);
    // Performs no test: boxes and meshes count as visible, so callers cull nothing through these
    // two.
    bool IsBoxVisible(const void*) const { return true; }
    bool IsMeshVisible(const void*) const { return true; }

private:
    IDirect3DDevice9* Device() const;
    float Step() const;
    void RebuildView(const D3DXVECTOR3& viewEye, const D3DXVECTOR3& viewTarget, const D3DXVECTOR3& viewUp);
    void ReadScreenSize();

    // Not owned, and null until InitViewport.
    veyEngine* engine = nullptr;
    veySkyBox* attached = nullptr;
    D3DXVECTOR3 target{0, 0, 0};
    // The position without offset; movement, collision and sound all use this one.
    D3DXVECTOR3 eye{0, 0, 0};
    // Starts at zero, which defines no orientation, so LookAt or SetUp must supply a direction
    // before Begin3D.
    D3DXVECTOR3 up{0, 0, 0};
    // Horizontal movement axis for Strafe, zero until the first Begin3D; LookAt does not update
    // it.
    D3DXVECTOR3 right{0, 0, 0};
    // Axis of the last pitch turn MouseLook accepted; a refused turn leaves it and pitchStep
    // unchanged.
    D3DXVECTOR3 pitchAxis{0, 0, 0};
    // Sum of the moves since the last UpdateSoundListener, unless SetVelocity replaced it.
    D3DXVECTOR3 velocity{0, 0, 0};
    // Added to both eye and target when Begin3D builds the view.
    D3DXVECTOR3 offset{0, 0, 0};
    float fieldOfView = 3.1415927f;
    float aspect = 0.75f;
    float nearPlane = 0.0f;
    float farPlane = 1.0f;
    // Collision sphere radius around the eye, used by CollideAndSlide.
    float radius = 1.0f;
    float pitchStep = 0.0f;
    // Written only by MouseLook; ComputeYaw gives the current heading.
    float yaw = 0.0f;
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    float upperPitchLimit = 1.2f;
    float lowerPitchLimit = -1.2f;
    // Radians about the viewing direction; 0 skips the rotation in Begin3D.
    float roll = 0.0f;
    int centerX = 0;
    int centerY = 0;
    D3DXPLANE frustum[PlaneCount];
    // This matrix, its inverse and the frustum are refreshed together by LookAt and Begin3D;
    // changing view or projection alone leaves them behind.
    D3DXMATRIX viewProjection;
    D3DXMATRIX inverseViewProjection;
    D3DXMATRIX projection;
    D3DXMATRIX orthographic;
    // After Begin3D it includes offset and roll, so it can differ from what eye, target and up
    // alone would give.
    D3DXMATRIX view;
    D3DVIEWPORT9 viewport{};
};

} // namespace VEY
