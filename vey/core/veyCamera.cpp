/*
 * Turns an eye, a target and an up vector into Direct3D view and projection state, and answers
 * visibility, projection and collision queries from the same data. Movement and mouse turning
 * change only the vectors, so matrices and frustum planes describe the previous view until LookAt
 * or Begin3D rebuilds them. InitViewport comes first, because SetProjection sizes the 2D
 * projection from the screen and Begin3D, Begin2D and Begin2DNoDepth fail without a device. Moves
 * also add up in a velocity that UpdateSoundListener hands over and clears.
 */
#include "vey/core/veyCamera.h"

#include "vey/core/veyEngine.h"
#include "vey/core/veyMathUtil.h"
#include "vey/core/veyUtil.h"
#include "vey/graphics/veyGeometry.h"
#include "vey/graphics/veySkyBox.h"

#include <cmath>

namespace VEY {

namespace {

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

// The right-handed (Rodrigues) rotation of v about the unit axis.
D3DXVECTOR3 RotateRodrigues(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle)
{
    // With v = (1, 0, 0), axis = (0, 1, 0) and a quarter turn, c is 0 and s is 1, so only the
    // cross product remains and the result is (0, 0, -1).
    float c = std::cos(angle), s = std::sin(angle);
    D3DXVECTOR3 cross = Cross(axis, v);
    float dot = D3DXVec3Dot(&axis, &v);
    return v * c + cross * s + axis * (dot * (1.0f - c));
}

} // namespace

// Identity matrices and zero planes give the getters and queries defined values before the first
// LookAt or Begin3D.
veyCamera::veyCamera()
{
    D3DXMatrixIdentity(&viewProjection);
    D3DXMatrixIdentity(&inverseViewProjection);
    D3DXMatrixIdentity(&projection);
    D3DXMatrixIdentity(&orthographic);
    D3DXMatrixIdentity(&view);
    for (D3DXPLANE& plane : frustum)
        plane = D3DXPLANE(0, 0, 0, 0);
}

IDirect3DDevice9* veyCamera::Device() const
{
    return engine ? engine->GetDevice() : nullptr;
}

// Without an engine the step is 0, so the movement methods leave the camera where it is.
float veyCamera::Step() const
{
    return engine ? (float)engine->GetTimer().GetStep() : 0.0f;
}

// Dereferences engine unchecked; both callers test it first. A 1024 by 768 screen gives the centre
// (512, 384).
void veyCamera::ReadScreenSize()
{
    screenWidth = engine->FractionToScreenX(1.0f);
    screenHeight = engine->FractionToScreenY(1.0f);
    centerX = (int)(screenWidth * 0.5f);
    centerY = (int)(screenHeight * 0.5f);
    // The whole back buffer; nothing else fills the viewport.
    viewport.X = 0;
    viewport.Y = 0;
    viewport.Width = (DWORD)screenWidth;
    viewport.Height = (DWORD)screenHeight;
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
}

void veyCamera::InitViewport(veyEngine* owner)
{
    engine = owner;
    if (engine)
        ReadScreenSize();
}

void veyCamera::UpdateViewport()
{
    if (engine)
        ReadScreenSize();
}

// The screen size must already be read, since the orthographic scale divides by width and height.
// After a size change UpdateViewport alone does not refresh this matrix; SetProjection has to run
// again.
void veyCamera::SetProjection(float nearDistance, float farDistance, float orthoNear, float orthoFar,
                              float fov, float aspectRatio)
{
    fieldOfView = fov;
    aspect = aspectRatio;
    nearPlane = nearDistance;
    farPlane = farDistance;
    D3DXMatrixPerspectiveFovLH(&projection, fov, aspectRatio, nearDistance, farDistance);
    // Bottom is 0 and top is screenHeight, so 2D coordinates start at the lower left corner with y
    // pointing up.
    D3DXMatrixOrthoOffCenterLH(&orthographic, 0.0f, screenWidth, 0.0f, screenHeight, orthoNear, orthoFar);
}

// Takes the vectors as parameters so that Begin3D can pass shifted and rolled ones without
// altering the stored camera.
void veyCamera::RebuildView(const D3DXVECTOR3& viewEye, const D3DXVECTOR3& viewTarget, const D3DXVECTOR3& viewUp)
{
    D3DXMatrixLookAtLH(&view, &viewEye, &viewTarget, &viewUp);
    if (IDirect3DDevice9* device = Device()) {
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
}

// Stores the vectors and builds the view from them directly, ignoring offset and roll. Without a
// device the matrices and frustum are still computed, and the result is S_OK either way.
HRESULT veyCamera::LookAt(const D3DXVECTOR3& newEye, const D3DXVECTOR3& newTarget, const D3DXVECTOR3& newUp)
{
    IDirect3DDevice9* device = Device();
    if (device)
        engine->SetTextureClamp(false);
    eye = newEye;
    target = newTarget;
    up = newUp;
    RebuildView(eye, target, up);
    UpdateAttached();
    // Row vectors put the view before the projection. The inverse and the frustum both derive from
    // this product, so they follow it.
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    D3DXMatrixInverse(&inverseViewProjection, nullptr, &viewProjection);
    UpdateFrustum();
    if (device) {
        engine->SetDepthBuffer(true);
        device->SetViewport(&viewport);
    }
    return S_OK;
}

HRESULT veyCamera::Begin3D()
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return E_FAIL;
    engine->SetTextureClamp(false);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);

    // The offset shifts eye and target alike, which moves the picture without turning it; the
    // stored eye stays put, and the attached sky box receives that unshifted position.
    D3DXVECTOR3 viewEye = eye + offset;
    D3DXVECTOR3 viewTarget = target + offset;
    D3DXVECTOR3 viewUp = up;
    // Roll tilts up about the viewing direction. The rotation function normalizes its axis, so the
    // distance between eye and target does not matter.
    if (roll != 0.0f) {
        D3DXVECTOR3 axis = viewTarget - viewEye;
        D3DXMATRIX rotation;
        D3DXMatrixRotationAxis(&rotation, &axis, roll);
        D3DXVec3TransformCoord(&viewUp, &up, &rotation);
    }
    RebuildView(viewEye, viewTarget, viewUp);
    // Strafe depends on this vector, which is refreshed only here. Looking along +z with up = (0,
    // 1, 0) it is (-1, 0, 0), so a positive Strafe amount then moves toward -x.
    right = Normalized(Cross(target - eye, up));
    UpdateAttached();
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    D3DXMatrixInverse(&inverseViewProjection, nullptr, &viewProjection);
    UpdateFrustum();
    engine->SetDepthBuffer(true);
    device->SetViewport(&viewport);
    return S_OK;
}

// Sends an identity view to the device but leaves the view and viewProjection members alone, so
// Project and the visibility tests still answer for the last 3D view.
HRESULT veyCamera::Begin2D()
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return E_FAIL;
    engine->SetTextureClamp(true);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &orthographic);
    device->SetViewport(&viewport);
    return S_OK;
}

HRESULT veyCamera::Begin2DNoDepth()
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return E_FAIL;
    engine->SetTextureClamp(true);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &orthographic);
    // This call sets the method apart from Begin2D; LookAt and Begin3D pass true again. A viewport
    // failure is also reported here.
    engine->SetDepthBuffer(false);
    return FAILED(device->SetViewport(&viewport)) ? E_FAIL : S_OK;
}

void veyCamera::SetWorldMatrix(const D3DXMATRIX& world)
{
    if (IDirect3DDevice9* device = Device())
        device->SetTransform(D3DTS_WORLD, &world);
}

void veyCamera::ResetWorldMatrix()
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    SetWorldMatrix(identity);
}

// Keeps the pointer without owning it, so the sky box must stay alive while attached; null
// detaches it. The immediate update places it at the eye before the next frame.
void veyCamera::Attach(veySkyBox* skyBox)
{
    attached = skyBox;
    UpdateAttached();
}

void veyCamera::UpdateAttached()
{
    if (attached)
        attached->SetPosition(eye);
}

void veyCamera::Walk(float amount)
{
    // Dropping y before normalizing keeps the ground speed independent of pitch. With amount 1 and
    // a step of 0.02 the move is 20 * 0.02 = 0.4 units.
    D3DXVECTOR3 d = Normalized(D3DXVECTOR3(target.x - eye.x, 0.0f, target.z - eye.z));
    float s = 20.0f * amount * Step();
    D3DXVECTOR3 move(d.x * s, 0.0f, d.z * s);
    // Eye and target move together, which keeps the viewing direction; velocity collects the same
    // displacement for the sound listener.
    eye += move;
    target += move;
    velocity += move;
}

void veyCamera::Fly(float amount)
{
    D3DXVECTOR3 move = Normalized(target - eye) * (20.0f * amount * Step());
    eye += move;
    target += move;
    velocity += move;
}

void veyCamera::Strafe(float amount)
{
    float s = 10.0f * amount * Step();
    D3DXVECTOR3 move(right.x * s, 0.0f, right.z * s);
    eye += move;
    target += move;
    velocity += move;
}

void veyCamera::Rise(float amount)
{
    float s = amount * Step();
    eye.y += s;
    target.y += s;
    velocity.y += s;
}

// The axis must have unit length, because RotateRodrigues does not normalize it. Only target
// changes, so the eye stays fixed.
void veyCamera::RotateView(float angle, float x, float y, float z)
{
    target = eye + RotateRodrigues(target - eye, D3DXVECTOR3(x, y, z), angle);
}

void veyCamera::RotateAroundEye(float angle, float x, float y, float z)
{
    D3DXMATRIX rotation;
    MatrixFromAxisAngle(rotation, x, y, z, angle);
    D3DXVECTOR3 direction = target - eye;
    D3DXVECTOR3 turned;
    D3DXVec3TransformCoord(&turned, &direction, &rotation);
    target = eye + turned;
}

void veyCamera::MouseLook(float sensitivity, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    // Pitch is derived from the vectors each time, so changes made through SetTarget or RotateView
    // count toward the limits.
    float pitch = ComputePitch();
    float yawStep = dx * -0.001f * sensitivity;
    float step = dy * 0.001f * sensitivity;
    float next = pitch - step;
    // A step that would reach or pass a limit is dropped whole, not shortened: at pitch 1.15 with
    // sensitivity 1, dy = -100 gives next = 1.25 and is refused under the default limit of 1.2.
    // Yaw still turns.
    if (lowerPitchLimit < next && next < upperPitchLimit) {
        // Computed afresh because the stored right vector may date from before earlier turns.
        pitchAxis = Normalized(Cross(target - eye, up));
        pitchStep = step;
        RotateAroundEye(step, pitchAxis.x, pitchAxis.y, pitchAxis.z);
    }
    // Read before the horizontal turn below, so the stored yaw is the heading this call started
    // from.
    yaw = ComputeYaw();
    RotateAroundEye(yawStep, 0.0f, 1.0f, 0.0f);
}

void veyCamera::DumpToConsole() const
{
    if (!engine)
        return;
    veyConsole& console = engine->GetConsole();
    const D3DCOLOR color = veyConsole::ColorInfo;
    const float pitch = ComputePitch();
    console.Printf(color, "=== Camera Position ===");
    console.Printf(color, "Position: (%.3f, %.3f, %.3f)", eye.x, eye.y, eye.z);
    // This is the yaw stored by the last MouseLook, whereas pitch is computed now.
    console.Printf(color, "Angle Y: %.3fr / %.3f*", yaw, RadiansToDegrees(yaw));
    console.Printf(color, "Angle X: %.3fr / %.3f*", pitch, RadiansToDegrees(pitch));
    console.Printf(color, "Limit X: Lower: %.4f, Upper: %.4f", lowerPitchLimit, upperPitchLimit);
    // The two empty lines print nothing: the console drops empty text.
    console.Printf(color, "%s", "");
    console.Printf(color, "%s", "");
}

float veyCamera::ComputePitch() const
{
    D3DXVECTOR3 d = target - eye;
    D3DXVECTOR3 h = Normalized(D3DXVECTOR3(d.x, 0.0f, d.z));
    float angle = (float)AngleOfTwoVectors(h, d);
    // The angle to the horizontal gives the size and d.y the sign: direction (0, -1, 1) yields
    // about -0.785.
    return d.y < 0.0f ? -angle : angle;
}

float veyCamera::ComputeYaw() const
{
    D3DXVECTOR3 d = target - eye;
    D3DXVECTOR3 h = Normalized(D3DXVECTOR3(d.x, 0.0f, d.z));
    // Yaw is measured from +z and takes the sign of d.x, so looking along +x gives about 1.571 and
    // along -x the negative of that.
    float angle = (float)AngleOfTwoVectors(h, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    return d.x < 0.0f ? -angle : angle;
}

void veyCamera::UpdateSoundListener()
{
    if (IDirectSound3DListener* listener = engine ? engine->GetSound().GetListener() : nullptr) {
        D3DXVECTOR3 front = Normalized(target - eye);
        // Deferred settings take effect together at the commit, so the listener is not heard with
        // a new position and an old orientation.
        listener->SetPosition(eye.x, eye.y, eye.z, DS3D_DEFERRED);
        listener->SetVelocity(velocity.x, velocity.y, velocity.z, DS3D_DEFERRED);
        listener->SetOrientation(front.x, front.y, front.z, up.x, up.y, up.z, DS3D_DEFERRED);
        listener->CommitDeferredSettings();
    }
    // Cleared even without a listener, so that old moves do not pile up until one exists.
    velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// With row vectors each clip coordinate is a dot product with a matrix column, so x + w >= 0
// becomes column 1 plus column 4. Inside points give non-negative values on all six planes. The
// planes are not normalized, so those values are not plain distances.
void veyCamera::UpdateFrustum()
{
    const D3DXMATRIX& m = viewProjection;
    frustum[Left] = D3DXPLANE(m._11 + m._14, m._21 + m._24, m._31 + m._34, m._41 + m._44);
    frustum[Right] = D3DXPLANE(m._14 - m._11, m._24 - m._21, m._34 - m._31, m._44 - m._41);
    frustum[Bottom] = D3DXPLANE(m._12 + m._14, m._22 + m._24, m._32 + m._34, m._42 + m._44);
    frustum[Top] = D3DXPLANE(m._14 - m._12, m._24 - m._22, m._34 - m._32, m._44 - m._42);
    // Direct3D depth runs from 0 to w, so the near plane is the third column alone.
    frustum[Near] = D3DXPLANE(m._13, m._23, m._33, m._43);
    frustum[Far] = D3DXPLANE(m._14 - m._13, m._24 - m._23, m._34 - m._33, m._44 - m._43);
}

bool veyCamera::IsPointVisible(const D3DXVECTOR3& p) const
{
    D3DXVECTOR4 c;
    D3DXVECTOR4 point(p.x, p.y, p.z, 1.0f);
    D3DXVec4Transform(&c, &point, &viewProjection);
    float w = std::fabs(c.w);
    // Testing against w avoids the perspective divide. A point behind the eye has negative w under
    // the perspective projection and cannot satisfy both depth conditions.
    return std::fabs(c.x) <= w && std::fabs(c.y) <= w && c.z >= 0.0f && c.z <= c.w;
}

bool veyCamera::IsSphereVisible(const D3DXVECTOR3& centre, float r) const
{
    D3DXVECTOR4 c;
    D3DXVECTOR4 point(centre.x, centre.y, centre.z, 1.0f);
    D3DXVec4Transform(&c, &point, &viewProjection);
    float w = std::fabs(c.w);
    // The radius widens each clip-space bound as it stands: with w = 10 and r = 2, x passes up to
    // 12.
    return std::fabs(c.x) - r <= w && std::fabs(c.y) - r <= w && c.z + r >= 0.0f && c.z - r <= c.w;
}

bool veyCamera::IsSphereVisible(const D3DXVECTOR4& sphere) const
{
    return IsSphereVisible(D3DXVECTOR3(sphere.x, sphere.y, sphere.z), sphere.w);
}

D3DXVECTOR3 veyCamera::Project(const D3DXVECTOR3& world) const
{
    // An identity world matrix means the input is taken as world coordinates.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &world, &viewport, &projection, &view, &identity);
    return out;
}

// Screen z selects the depth: 0 lies on the near plane and 1 on the far plane, so two calls at one
// pixel give a picking ray.
D3DXVECTOR3 veyCamera::Unproject(const D3DXVECTOR3& screen) const
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 out;
    D3DXVec3Unproject(&out, &screen, &viewport, &projection, &view, &identity);
    return out;
}

D3DXMATRIX& veyCamera::BuildBillboard(D3DXMATRIX& out, const D3DXVECTOR3& p) const
{
    D3DXVECTOR3 d = Normalized(eye - p);
    D3DXVECTOR3 r = Cross(up, d);
    D3DXVECTOR3 u = Cross(d, r);
    // The rows are the billboard's x, y and z axes and then its position; z points from p to the
    // eye.
    out = D3DXMATRIX(r.x, r.y, r.z, 0.0f, u.x, u.y, u.z, 0.0f, d.x, d.y, d.z, 0.0f, p.x, p.y, p.z, 1.0f);
    return out;
}

void veyCamera::TransformToView(D3DXVECTOR3& point) const
{
    D3DXVECTOR3 in = point;
    D3DXVec3TransformCoord(&point, &in, &view);
}

bool veyCamera::CollideAndSlide(const float* vertices, int vertexCount)
{
    bool hit = false;
    if (!vertices)
        return false;
    // Each triangle takes three consecutive vertices of three floats. Leftover vertices are
    // ignored: a count of 7 handles two triangles.
    for (int i = 0; i + 2 < vertexCount; i += 3) {
        D3DXVECTOR3 triangle[3];
        for (int k = 0; k < 3; ++k)
            triangle[k] = D3DXVECTOR3(vertices[(i + k) * 3], vertices[(i + k) * 3 + 1], vertices[(i + k) * 3 + 2]);
        D3DXVECTOR3 normal;
        TriangleNormal(normal, triangle[0], triangle[1], triangle[2]);
        float distance = 0.0f;
        if (SphereSideOfPlane(eye, normal, triangle[0], radius, distance) != kSphereIntersecting)
            continue;
        // Dropping the centre onto the plane lets the polygon test detect contact with the face;
        // the edge test, at half the radius, covers a foot that lands just outside.
        D3DXVECTOR3 foot = eye - normal * distance;
        bool touched = IsPointInPolygon(foot, triangle, 3) || SphereNearPolygonEdge(eye, triangle, 3, radius * 0.5f);
        if (!touched)
            continue;
        hit = true;
        D3DXVECTOR3 push;
        SpherePushOut(push, normal, radius, distance);
        // The push applies at once, so later triangles test the corrected position and their order
        // can affect the result. Moving target too keeps the view direction.
        eye += push;
        target += push;
    }
    return hit;
}

} // namespace VEY
