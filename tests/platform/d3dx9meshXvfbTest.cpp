// Meshes drawn by the OpenGL device on a real X server (Xvfb, started by the test) land on
// the pixels the transforms put them on, front faces towards the camera.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/window/hwnd.h"
#include "tests/support/veyGLDeviceFixture.h"
#include "tests/support/veyXFileText.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// ExpectCoverage forces the alpha byte to FF before comparing, so this colour must keep FF as its
// own alpha or no uncovered pixel would match it.
const D3DCOLOR Background = 0xFF203040;
// Window, back buffer and read-back surface share this size. The probe coordinates in the tests
// assume 64 pixels across 4 units, so changing it moves every expected edge.
const UINT Size = 64;

class MeshOnGL : public VEY::Test::GLDeviceFixture {
protected:
    static void SetUpTestSuite() { StartServer(320, 240); }

    void SetUp() override
    {
        expectDeviceFreed = false;
        GLDeviceFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        OpenDevice("mesh test", Size, Size, WindowedParameters(Size, Size));
        if (HasFatalFailure())
            return;
        // A 4 x 4 window onto the plane: one unit is 16 pixels, the origin at the centre.
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        D3DXMatrixOrthoLH(&projection, 4.0f, 4.0f, 0.1f, 100.0f);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
    }

    // The mesh in position-and-colour form, every vertex of the one colour.
    ID3DXMesh* Coloured(ID3DXMesh* mesh, D3DCOLOR color)
    {
        // Takes over the caller's reference: the mesh passed in is released here and must not be
        // used again. The caller releases the clone.
        ID3DXMesh* clone = nullptr;
        EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_DIFFUSE, device, &clone), S_OK);
        mesh->Release();
        BYTE* v = nullptr;
        clone->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
        // A vertex is 12 bytes of position followed by 4 bytes of colour, 16 in all, so the colour
        // of vertex 2 starts at byte 2 * 16 + 12 = 44.
        for (DWORD i = 0; i < clone->GetNumVertices(); ++i)
            std::memcpy(v + (size_t)i * 16 + 12, &color, 4);
        clone->UnlockVertexBuffer();
        return clone;
    }

    std::vector<D3DCOLOR> Draw(ID3DXMesh* mesh, DWORD subsets, float x, float y)
    {
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, x, y, 5.0f);
        device->SetTransform(D3DTS_WORLD, &world);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        for (DWORD s = 0; s < subsets; ++s)
            EXPECT_EQ(mesh->DrawSubset(s), S_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return ReadBackBuffer();
    }
};

struct Pixel {
    UINT x, y;
    bool covered;
};

// The size assertion must come first, because the probes index the vector directly: probe (40, 8)
// reads element 8 * 64 + 40 = 552.
void ExpectCoverage(const std::vector<D3DCOLOR>& pixels, const std::vector<Pixel>& probes, D3DCOLOR color,
                    const char* what)
{
    ASSERT_EQ(pixels.size(), (size_t)Size * Size) << what;
    for (const Pixel& p : probes)
        EXPECT_EQ(pixels[(size_t)p.y * Size + p.x] | 0xFF000000u, p.covered ? color : Background)
            << what << " at " << p.x << "," << p.y;
}

TEST_F(MeshOnGL, AnXQuadAndABoxLandOnTheirPixels)
{
    const std::string text = VEY::Test::QuadMeshText();
    ID3DXMesh* loaded = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromXInMemory(text.data(), (DWORD)text.size(), D3DXMESH_MANAGED, device, nullptr, nullptr,
                                        nullptr, nullptr, &loaded),
              S_OK);
    ID3DXMesh* quad = Coloured(loaded, 0xFF00FF00);
    // The quad covers x and y from -1 to 1, pixels 16 to 47; moved right by 1, 32 to 63.
    ExpectCoverage(Draw(quad, 2, 0.0f, 0.0f),
                   {{32, 32, true}, {16, 16, true}, {47, 47, true}, {15, 32, false}, {48, 32, false}, {5, 5, false}},
                   0xFF00FF00, "quad");
    // y up: a quad moved up by 1 covers rows 0 to 31.
    ExpectCoverage(Draw(quad, 2, 1.0f, 1.0f), {{40, 8, true}, {40, 40, false}, {20, 8, false}, {63, 0, true}},
                   0xFF00FF00, "moved quad");
    quad->Release();

    ID3DXMesh* made = nullptr;
    // The box is 1 wide, 2 high and 1 deep. At 16 pixels a unit it covers columns 24 to 39 and
    // rows 16 to 47, and the probes sit on both sides of those edges.
    ASSERT_EQ(D3DXCreateBox(device, 1.0f, 2.0f, 1.0f, &made, nullptr), S_OK);
    ID3DXMesh* box = Coloured(made, 0xFFFF0000);
    // Its near face, wound for the default culling, spans 8 pixels either side of x = 32
    // and 16 either side of y = 32.
    ExpectCoverage(Draw(box, 1, 0.0f, 0.0f),
                   {{32, 32, true}, {24, 16, true}, {39, 47, true}, {23, 32, false}, {40, 32, false}, {32, 15, false},
                    {32, 48, false}},
                   0xFFFF0000, "box");
    box->Release();
}

} // namespace
