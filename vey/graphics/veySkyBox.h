#pragma once
// A textured cube of six faces around the viewer, optionally turning about the vertical
// axis, and a small 2D overlay strip. The camera keeps it centred on the eye.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veyVertexBuffer.h"

#include <memory>

namespace VEY {

class veyEngine;

class veySkyBox {
public:
    static constexpr int kFaces = 6;
    // The face left out by Render(false).
    static constexpr int kBottomFace = 1;

    explicit veySkyBox(veyEngine* engine);
    ~veySkyBox();
    veySkyBox(const veySkyBox&) = delete;
    veySkyBox& operator=(const veySkyBox&) = delete;

    // Takes the current screen size and fills and creates both buffers.
    HRESULT Build();
    void InvalidateDeviceObjects();
    void SetPosition(float x, float y, float z);
    void SetPosition(const D3DXVECTOR3& position) { SetPosition(position.x, position.y, position.z); }
    void SetRotationSpeed(float radiansPerSecond) { rotationSpeed = radiansPerSecond; }
    void SetFaces(const int faceTextures[kFaces]);
    // pattern holds one integer conversion (for example "./base/sky%d.tex"); the names
    // for 0..5 become faces 0..5. E_FAIL, loading nothing, for any other pattern.
    HRESULT LoadFaces(const char* pattern);
    void SetOverlay(float x, float y, float divisor, int textureIndex);

    HRESULT Render(bool drawBottom);
    HRESULT DrawFace(int face);
    HRESULT DrawOverlay();

    const D3DXMATRIX& GetWorld() const { return world; }
    float GetAngle() const { return angle; }
    int GetFace(int face) const { return face >= 0 && face < kFaces ? faces[face] : -1; }
    const veyVertexBuffer& GetCube() const { return *cube; }
    const veyVertexBuffer& GetOverlay() const { return *overlay; }

private:
    void SetStates();
    void RestoreStates();
    void DrawCubeFace(int face);

    veyEngine* engine;
    D3DXMATRIX world;
    std::unique_ptr<veyVertexBuffer> cube;
    std::unique_ptr<veyVertexBuffer> overlay;
    float overlayX = 0.0f;
    float overlayY = 0.0f;
    float overlayDivisor = 0.0f;
    int faces[kFaces] = {-1, -1, -1, -1, -1, -1};
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float angle = 0.0f;
    float rotationSpeed = 0.0f;
};

} // namespace VEY
