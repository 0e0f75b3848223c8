/*
 * Draws a textured cube around the viewer and a small screen overlay from two vertex buffers that
 * Build fills once. Render and DrawFace both wrap their drawing between SetStates, which places
 * the cube and changes device states, and RestoreStates, which sets fixed values again. Only
 * Render advances the rotation angle. The overlay needs SetOverlay first and sets its own world
 * matrix.
 */
#include "vey/graphics/veySkyBox.h"

#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace VEY {

namespace {

// True when the pattern has exactly one integer conversion and no other ('%%' aside).
bool HasOneIntegerConversion(const char* pattern)
{
    // The pattern is later used as a format string with a single int argument. "%d", "%03d" and
    // "100%%_%d" pass; "%s", "%ld", "%*d" and "%d%d" fail, as they expect another argument type or
    // more arguments.
    int conversions = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating zero, so *p is tested first; otherwise a pattern
        // ending in "%" would be read past its end. The conversion test below does the same.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (*p && std::isdigit((unsigned char)*p))
            ++p;
        if (*p == '.') {
            ++p;
            while (*p && std::isdigit((unsigned char)*p))
                ++p;
        }
        if (!*p || !std::strchr("diuxXo", *p))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

} // namespace

// Build runs at once and reads the screen size, so the owner must not be null. The initialisers
// create both buffers before it needs them.
veySkyBox::veySkyBox(veyEngine* owner)
    : engine(owner), cube(std::make_unique<veyVertexBuffer>(owner)), overlay(std::make_unique<veyVertexBuffer>(owner))
{
    D3DXMatrixIdentity(&world);
    Build();
    angle = 0.0f;
    rotationSpeed = 0.0f;
}

veySkyBox::~veySkyBox()
{
    cube->Release();
    overlay->Release();
}

HRESULT veySkyBox::Build()
{
    halfWidth = engine->screenWidth / 2.0f;
    halfHeight = engine->screenHeight / 2.0f;

    // Four corners per face in strip order, each face seen from inside.
    struct Face {
        float corner[4][3];
        float normal[3];
    };
    static const Face faceTable[kFaces] = {
        {{{-2, 2, 2}, {2, 2, 2}, {-2, -2, 2}, {2, -2, 2}}, {0, 0, -1}},
        {{{-2, -2, 2}, {2, -2, 2}, {-2, -2, -2}, {2, -2, -2}}, {0, 1, 0}},
        {{{2, 2, -2}, {-2, 2, -2}, {2, -2, -2}, {-2, -2, -2}}, {0, 0, 1}},
        {{{-2, 2, -2}, {2, 2, -2}, {-2, 2, 2}, {2, 2, 2}}, {0, -1, 0}},
        {{{-2, 2, -2}, {-2, 2, 2}, {-2, -2, -2}, {-2, -2, 2}}, {1, 0, 0}},
        {{{2, 2, 2}, {2, 2, -2}, {2, -2, 2}, {2, -2, -2}}, {-1, 0, 0}},
    };
    // Follows the corner order of the face table: upper left, upper right, lower left, lower
    // right. Changing one table without the other would flip or twist the images.
    static const float texture[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    veyVertex cubeVertices[4 * kFaces];
    for (int f = 0; f < kFaces; ++f) {
        const Face& face = faceTable[f];
        for (int k = 0; k < 4; ++k) {
            const float* p = face.corner[k];
            MakeVertex(&cubeVertices[4 * f + k], 0xFFFFFFFF, p[0], p[1], p[2], face.normal[0], face.normal[1],
                       face.normal[2], texture[k][0], texture[k][1]);
        }
    }
    // Six faces of four corners make 24 vertices and 12 triangles. Corners are not shared between
    // faces, because each face has its own normal and texture coordinates.
    HRESULT result = cube->Create(4 * kFaces, 12, cubeVertices);

    // Four quads on one place, each showing its quarter of the texture.
    veyVertex overlayVertices[16];
    for (int k = 0; k < 4; ++k) {
        MakeQuad(overlayVertices, 4 * k, 150.0f, 150.0f, 0xFFFFFFFF);
        // Quad 1, for example, starts at vertex 4 and shows u from 0.25 to 0.5.
        veyVertex* quad = overlayVertices + 4 * k;
        quad[0].u = quad[2].u = k / 4.0f;
        quad[1].u = quad[3].u = (k + 1) / 4.0f;
        quad[0].v = quad[1].v = 0.0f;
        quad[2].v = quad[3].v = 1.0f;
    }
    HRESULT overlayResult = overlay->Create(16, 4, overlayVertices);
    // The overlay is created even if the cube failed, and the cube's error is the one reported.
    return FAILED(result) ? result : overlayResult;
}

void veySkyBox::InvalidateDeviceObjects()
{
    cube->InvalidateDeviceObjects();
    overlay->InvalidateDeviceObjects();
}

// The matrix holds only the position. The rotation is kept in angle and joined in SetStates, so
// moving the box does not reset its turn.
void veySkyBox::SetPosition(float x, float y, float z)
{
    D3DXMatrixTranslation(&world, x, y, z);
}

void veySkyBox::SetFaces(const int faceTextures[kFaces])
{
    for (int i = 0; i < kFaces; ++i)
        faces[i] = faceTextures[i];
}

// The check comes first because snprintf would read missing or mistyped arguments for a bad
// pattern. Names longer than 255 characters are cut off.
HRESULT veySkyBox::LoadFaces(const char* pattern)
{
    if (!pattern || !HasOneIntegerConversion(pattern))
        return E_FAIL;
    for (int i = 0; i < kFaces; ++i) {
        char name[256];
        std::snprintf(name, sizeof(name), pattern, i);
        faces[i] = engine->GetTextures().LoadTexture(name, 0, 1, 1);
    }
    return S_OK;
}

void veySkyBox::SetOverlay(float x, float y, float divisor, int textureIndex)
{
    overlayX = x;
    overlayY = y;
    overlayDivisor = divisor;
    overlay->SetTexture(textureIndex);
}

// Rotating before translating turns the cube about its own centre; the other order would swing it
// around the world origin. With depth writes off, later geometry covers the box although it
// reaches only 2 units from its centre. Clamping stops the filter from blending in the opposite
// texture edge, which would show as seams.
void veySkyBox::SetStates()
{
    D3DXMATRIX rotation, turned;
    D3DXMatrixRotationY(&rotation, angle);
    D3DXMatrixMultiply(&turned, &rotation, &world);
    engine->GetCamera().SetWorldMatrix(turned);

    IDirect3DDevice9* device = engine->GetDevice();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    engine->SetTextureFilter(D3DTEXF_LINEAR);
}

// Sets fixed values and does not bring back what was active before, so callers get wrapping, depth
// writes, lighting and alpha blending switched on.
void veySkyBox::RestoreStates()
{
    IDirect3DDevice9* device = engine->GetDevice();
    engine->ApplyTextureFilters(0);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

// Face 2 starts at vertex 8, and its strip of four vertices gives two triangles. States and world
// matrix must already be set.
void veySkyBox::DrawCubeFace(int face)
{
    cube->SetTexture(faces[face]);
    cube->Draw((UINT)(4 * face), 2);
}

// Each call advances the angle, so drawing twice in one frame also turns the box twice as far.
HRESULT veySkyBox::Render(bool drawBottom)
{
    if (!engine->GetDevice())
        return E_FAIL;
    if (rotationSpeed != 0.0f)
        angle += (float)engine->GetTimer().Scale(rotationSpeed);
    SetStates();
    for (int face = 0; face < kFaces; ++face) {
        if (face == kBottomFace && !drawBottom)
            continue;
        DrawCubeFace(face);
    }
    RestoreStates();
    return S_OK;
}

// Draws at the angle the last Render left, without advancing it.
HRESULT veySkyBox::DrawFace(int face)
{
    if (face < 0 || face >= kFaces || !engine->GetDevice())
        return E_FAIL;
    SetStates();
    DrawCubeFace(face);
    RestoreStates();
    return S_OK;
}

HRESULT veySkyBox::DrawOverlay()
{
    // Without SetOverlay there is no place to draw it.
    if (overlayDivisor == 0.0f)
        return E_FAIL;
    D3DXMATRIX translation;
    // Dividing by the divisor gives a fraction of the screen: x = 200 with a divisor of 800 is
    // 0.25 of the full width.
    D3DXMatrixTranslation(&translation, overlayX / overlayDivisor * engine->FractionToScreenX(1.0f),
                          overlayY / overlayDivisor * engine->FractionToScreenY(1.0f), 0.0f);
    engine->GetCamera().SetWorldMatrix(translation);
    for (UINT first = 0; first < 16; first += 4)
        overlay->Draw(first, 2);
    return S_OK;
}

} // namespace VEY
