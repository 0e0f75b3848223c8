// The OpenGL device on a real X server (Xvfb, started by the test), read back pixel by pixel.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3d9/d3d9Window.h"
#include "platform/window/hwnd.h"
#include "tests/support/veyGLDeviceFixture.h"
#include "tests/support/veyTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <sys/wait.h>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The member order must match ScreenFVF, because the device reads these 20 bytes per vertex as
// that format describes them. The position is already in pixels, so no matrices apply.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
};
const DWORD ScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Same as ScreenVertex with one pair of texture coordinates after the colour, as TexturedScreenFVF
// says.
struct TexturedScreenVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
const DWORD TexturedScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// This position has no rhw, so it passes through the transforms before it reaches the screen.
struct ColorVertex {
    float x, y, z;
    DWORD color;
};
const DWORD ColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Red, green and blue differ here, so a swap of colour channels would show up in the comparisons.
const D3DCOLOR Background = 0xFF203040;
const D3DCOLOR Red = 0xFFFF0000;
const D3DCOLOR Green = 0xFF00FF00;
const D3DCOLOR Blue = 0xFF0000FF;
const D3DCOLOR White = 0xFFFFFFFF;

// A Direct3D pixel-space rectangle as a clockwise strip: pixels x0..x1-1 and y0..y1-1
// have their centres inside it.
void ScreenQuad(ScreenVertex out[4], int x0, int y0, int x1, int y1, D3DCOLOR color, float z = 0.5f)
{
    // Direct3D 9 puts pixel centres at whole coordinates, so the edges are moved back by half a
    // pixel. For x0 = 8 and x1 = 16 the edges are 7.5 and 15.5, which enclose centres 8 to 15. The
    // order top-left, top-right, bottom-left, bottom-right makes the first triangle clockwise, so
    // the default culling keeps it.
    out[0] = {x0 - 0.5f, y0 - 0.5f, z, 1.0f, color};
    out[1] = {x1 - 0.5f, y0 - 0.5f, z, 1.0f, color};
    out[2] = {x0 - 0.5f, y1 - 0.5f, z, 1.0f, color};
    out[3] = {x1 - 0.5f, y1 - 0.5f, z, 1.0f, color};
}

// Orthographic, left-handed, off-centre: x 0..width, y 0..height upwards, z 0..1.
D3DMATRIX PixelProjection(float width, float height)
{
    D3DMATRIX projection{};
    projection._11 = 2.0f / width;
    projection._22 = 2.0f / height;
    projection._33 = 1.0f;
    projection._41 = -1.0f;
    projection._42 = -1.0f;
    projection._44 = 1.0f;
    return projection;
}

// The top-left corner of the X screen as RGB bytes, rows top-down, taken with ImageMagick.
std::vector<BYTE> ScreenPixels(int w, int h)
{
    // The output is three bytes per pixel with no header. If the command fails, the vector comes
    // back empty or short, which is why the caller checks its size before indexing.
    std::string command = "import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) +
                          "+0+0 -depth 8 rgb:- 2>/dev/null";
    std::vector<BYTE> pixels;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return pixels;
    BYTE buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        pixels.insert(pixels.end(), buffer, buffer + n);
    pclose(pipe);
    return pixels;
}

// A full-screen device of the screen's size on a window that starts smaller, as the engine
// makes it: the screen shows the presented picture from corner to corner, and so does the
// screenshot path.
void ExpectFullScreenFillsTheScreen(IDirect3D9* d3d, int screenWidth, int screenHeight)
{
    HWND__ window{};
    window.sdl = SDL_CreateWindow("d3d9 test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth * 5 / 8,
                                  screenHeight * 5 / 8, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window.sdl, nullptr) << SDL_GetError();
    D3DPRESENT_PARAMETERS parameters = VEY::Test::WindowedParameters(&window, (UINT)screenWidth, (UINT)screenHeight);
    parameters.Windowed = FALSE;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    std::vector<BYTE> screen;
    auto pixel = [&](int px, int py) {
        const BYTE* p = &screen[((size_t)py * screenWidth + px) * 3];
        return ((DWORD)p[0] << 16) | ((DWORD)p[1] << 8) | (DWORD)p[2];
    };
    // A window manager takes its time; a few frames are enough for it.
    D3DRECT corner{screenWidth - 10, screenHeight - 10, screenWidth, screenHeight};
    for (int frame = 0; frame < 50; ++frame) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Red, 1.0f, 0);
        device->Clear(1, &corner, D3DCLEAR_TARGET, Green, 1.0f, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        SDL_PumpEvents();
        screen = ScreenPixels(screenWidth, screenHeight);
        ASSERT_EQ(screen.size(), (size_t)screenWidth * screenHeight * 3u);
        if (pixel(0, 0) == 0xFF0000u && pixel(screenWidth - 5, screenHeight - 5) == 0x00FF00u)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(pixel(screenWidth - 1, 0), 0xFF0000u);
    EXPECT_EQ(pixel(0, screenHeight - 1), 0xFF0000u);
    EXPECT_EQ(pixel(screenWidth - 5, screenHeight - 5), 0x00FF00u);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface((UINT)screenWidth, (UINT)screenHeight, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    EXPECT_EQ(device->GetFrontBufferData(0, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto front = [&](int px, int py) { return ((const DWORD*)((const BYTE*)locked.pBits + (size_t)py * locked.Pitch))[px]; };
    EXPECT_EQ(front(0, 0), Red);
    EXPECT_EQ(front(screenWidth - 5, screenHeight - 5), Green);
    copy->UnlockRect();
    copy->Release();
    // Leaving full screen gives the window its own size back.
    EXPECT_EQ(device->Release(), 0u);
    int width = 0;
    for (int tries = 0; tries < 100 && width != screenWidth * 5 / 8; ++tries) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        FILE* info = popen("xwininfo -name 'd3d9 test' 2>/dev/null | sed -n 's/^ *Width: //p'", "r");
        ASSERT_NE(info, nullptr);
        if (fscanf(info, "%d", &width) != 1)
            width = 0;
        pclose(info);
    }
    EXPECT_EQ(width, screenWidth * 5 / 8);
    SDL_DestroyWindow(window.sdl);
}

class GLDevice : public VEY::Test::GLDeviceFixture {
protected:
    static void SetUpTestSuite() { StartServer(1280, 1024); }

    void Open(int windowWidth, int windowHeight, UINT backWidth, UINT backHeight)
    {
        OpenDevice("d3d9 test", windowWidth, windowHeight, WindowedParameters(backWidth, backHeight));
    }

    // Must be called between BeginScene and EndScene. Four strip vertices make the two triangles.
    void DrawScreenQuad(int x0, int y0, int x1, int y1, D3DCOLOR color)
    {
        ScreenVertex quad[4];
        ScreenQuad(quad, x0, y0, x1, y1, color);
        ASSERT_EQ(device->SetFVF(ScreenFVF), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    }
};

TEST_F(GLDevice, ClearsToAColourAndReadsItBack)
{
    Open(64, 48, 64, 48);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0), D3D_OK);
    // The right and bottom edges are exclusive: this covers x 10 to 19 and y 5 to 7.
    D3DRECT rect{10, 5, 20, 8};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, Red, 1.0f, 0), D3D_OK);
    auto pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), 64u * 48u);
    struct Case {
        UINT x, y;
        D3DCOLOR expected;
    };
    // The points lie on both sides of the rectangle's edges, so an error of one pixel or a
    // vertical flip fails.
    const Case cases[] = {{0, 0, Background},  {63, 47, Background}, {10, 5, Red},       {19, 7, Red},
                          {20, 7, Background}, {19, 8, Background},  {9, 5, Background}, {10, 4, Background}};
    for (const Case& c : cases)
        EXPECT_EQ(At(pixels, c.x, c.y), c.expected) << c.x << "," << c.y;

    // A clear covers the viewport only.
    D3DVIEWPORT9 viewport{32, 24, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    // The viewport is 8 by 4 pixels at (32, 24), so the cleared pixels are x 32 to 39 and y 24 to
    // 27, even though no rectangle is given.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, Green, 1.0f, 0), D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_EQ(At(pixels, 32, 24), Green);
    EXPECT_EQ(At(pixels, 39, 27), Green);
    EXPECT_EQ(At(pixels, 40, 27), Background);
    EXPECT_EQ(At(pixels, 31, 24), Background);
}

TEST_F(GLDevice, PreTransformedQuadCoversExactlyItsPixels)
{
    Open(64, 48, 64, 48);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Covers columns 8 to 15 and rows 4 to 11. The table checks the four corner pixels and their
    // outer neighbours.
    DrawScreenQuad(8, 4, 16, 12, 0xFF80C040);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = ReadBackBuffer();
    struct Case {
        UINT x, y;
        D3DCOLOR expected;
    };
    const Case cases[] = {{8, 4, 0xFF80C040},  {15, 4, 0xFF80C040}, {8, 11, 0xFF80C040}, {15, 11, 0xFF80C040},
                          {7, 4, Background},  {16, 4, Background}, {8, 3, Background},  {8, 12, Background},
                          {16, 12, Background}};
    for (const Case& c : cases)
        EXPECT_EQ(At(pixels, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(GLDevice, CullsCounterClockwiseTrianglesByDefault)
{
    Open(64, 48, 64, 48);
    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    // The cull mode names the winding that is dropped, so D3DCULL_CCW keeps clockwise triangles.
    // Both windings are tried with each mode.
    const Case cases[] = {{D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
                          {D3DCULL_CW, false, true},  {D3DCULL_NONE, false, true}, {D3DCULL_NONE, true, true}};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Screen y grows downwards: top-left, top-right, bottom-left is clockwise.
        ScreenVertex triangle[3] = {{10, 10, 0.5f, 1, Red}, {30, 10, 0.5f, 1, Red}, {10, 30, 0.5f, 1, Red}};
        // Swapping two corners reverses the winding but covers the same area, so one sample point
        // serves all cases.
        if (!c.clockwise)
            std::swap(triangle[1], triangle[2]);
        device->SetFVF(ScreenFVF);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        auto pixels = ReadBackBuffer();
        // The slanted edge runs where x + y = 40, so (14, 14) is well inside the triangle.
        EXPECT_EQ(At(pixels, 14, 14), c.drawn ? Red : Background)
            << "cull " << c.cull << (c.clockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST_F(GLDevice, TexturedQuadShowsTheTextureTheRightWayUp)
{
    Open(64, 48, 64, 48);
    // Filled on another thread, as the scene loader does; uploaded at the first draw.
    IDirect3DTexture9* texture = nullptr;
    std::thread loader([&] {
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        DWORD* top = (DWORD*)locked.pBits;
        DWORD* bottom = (DWORD*)((BYTE*)locked.pBits + locked.Pitch);
        top[0] = Red;
        top[1] = Green;
        bottom[0] = Blue;
        bottom[1] = White;
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    });
    loader.join();
    ASSERT_NE(texture, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    TexturedScreenVertex quad[4] = {{19.5f, 19.5f, 0.5f, 1, White, 0, 0},
                                    {23.5f, 19.5f, 0.5f, 1, White, 1, 0},
                                    {19.5f, 23.5f, 0.5f, 1, White, 0, 1},
                                    {23.5f, 23.5f, 0.5f, 1, White, 1, 1}};
    device->SetTexture(0, texture);
    device->SetFVF(TexturedScreenFVF);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = ReadBackBuffer();
    struct Case {
        UINT x, y;
        D3DCOLOR expected;
    };
    const Case cases[] = {{20, 20, Red},  {21, 21, Red},   {22, 20, Green},     {23, 21, Green},
                          {20, 22, Blue}, {21, 23, Blue},  {22, 22, White},     {23, 23, White},
                          {19, 20, Background}, {24, 23, Background}};
    for (const Case& c : cases)
        EXPECT_EQ(At(pixels, c.x, c.y), c.expected) << c.x << "," << c.y;

    // Pre-transformed vertices meet no texture matrix, not even a zero one.
    D3DMATRIX zero{};
    device->SetTransform(D3DTS_TEXTURE0, &zero);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_EQ(At(pixels, 20, 20), Red);
    EXPECT_EQ(At(pixels, 22, 20), Green);
    EXPECT_EQ(At(pixels, 20, 22), Blue);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);

    // Sampler state belongs to the stage: a linear filter on it blends neighbouring texels.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    pixels = ReadBackBuffer();
    D3DCOLOR mixed = At(pixels, 21, 20);
    EXPECT_GT((mixed >> 16) & 255, 0x40u);
    EXPECT_GT((mixed >> 8) & 255, 0x10u) << std::hex << mixed;

    // Modulating by the diffuse colour: a red-free diffuse takes the red texel to black.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    for (auto& v : quad)
        v.color = 0xFF00FFFF;
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    pixels = ReadBackBuffer();
    EXPECT_EQ(At(pixels, 20, 20), 0xFF000000u);
    EXPECT_EQ(At(pixels, 23, 23), 0xFF00FFFFu);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GLDevice, CubeTextureStageSamplesTheFaceItsCoordinatesPointAt)
{
    Open(64, 48, 64, 48);
    // Each face 2x2: its colour in the top row, the same darkened in the bottom row, so that
    // a coordinate shows both the face and its orientation.
    const D3DCOLOR colours[6] = {Red, 0xFF00FFFF, Green, 0xFFFF00FF, Blue, 0xFFFFFF00};
    auto dark = [](D3DCOLOR c) { return 0xFF000000 | ((c >> 1) & 0x7F7F7F); };
    IDirect3DCubeTexture9* cube = nullptr;
    std::thread loader([&] {
        ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)face, 0, &locked, nullptr, 0), D3D_OK);
            DWORD* top = (DWORD*)locked.pBits;
            DWORD* bottom = (DWORD*)((BYTE*)locked.pBits + locked.Pitch);
            top[0] = top[1] = colours[face];
            bottom[0] = bottom[1] = dark(colours[face]);
            ASSERT_EQ(cube->UnlockRect((D3DCUBEMAP_FACES)face, 0), D3D_OK);
        }
    });
    loader.join();
    ASSERT_NE(cube, nullptr);
    struct CubeVertex {
        float x, y, z, rhw;
        DWORD color;
        float u, v, w;
    };
    struct Case {
        float u, v, w;
        D3DCOLOR expected;
        const char* why;
    };
    // The top row of a side face is towards +y; the top row of +y borders -z, of -y +z.
    const Case cases[] = {
        {1, 0.5f, 0, Red, "+x, upper half"},        {1, -0.5f, 0, dark(Red), "+x, lower half"},
        {-1, 0.5f, 0, 0xFF00FFFF, "-x"},            {-1, -0.5f, 0, dark(0xFF00FFFF), "-x, lower half"},
        {0, 1, -0.5f, Green, "+y, towards -z"},     {0, 1, 0.5f, dark(Green), "+y, towards +z"},
        {0, -1, 0.5f, 0xFFFF00FF, "-y, towards +z"}, {0.5f, 0.5f, 1, Blue, "+z"},
        {-0.5f, -0.5f, -1, dark(0xFFFFFF00), "-z, lower half"},
    };
    device->SetTexture(0, cube);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        float x0 = 4.0f * i - 0.5f, x1 = x0 + 4.0f;
        CubeVertex quad[4] = {{x0, 9.5f, 0.5f, 1, White, c.u, c.v, c.w},
                              {x1, 9.5f, 0.5f, 1, White, c.u, c.v, c.w},
                              {x0, 13.5f, 0.5f, 1, White, c.u, c.v, c.w},
                              {x1, 13.5f, 0.5f, 1, White, c.u, c.v, c.w}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(CubeVertex)), D3D_OK);
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = ReadBackBuffer();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(At(pixels, (UINT)(4 * i + 1), 11), cases[i].expected) << cases[i].why << std::hex;

    // A plain texture on the stage again samples in two dimensions.
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(plain->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *(DWORD*)locked.pBits = White;
    plain->UnlockRect(0);
    device->SetTexture(0, plain);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    DrawScreenQuad(0, 20, 4, 24, 0xFF806040);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(At(ReadBackBuffer(), 1, 21), 0xFF806040u);
    device->SetTexture(0, nullptr);
    plain->Release();
    cube->Release();
}

TEST_F(GLDevice, TransformedGeometryFollowsTheProjectionAndDepth)
{
    Open(64, 48, 64, 48);
    const float W = 64, H = 48;
    D3DMATRIX projection = PixelProjection(W, H);
    ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(ColorFVF);
    auto quad = [&](int x0, int y0, int x1, int y1, float z, D3DCOLOR color) {
        // Pixels x0..x1-1 and rows y0..y1-1 from the top; y runs upwards here.
        ColorVertex v[4] = {{x0 - 0.5f, H - (y0 - 0.5f), z, color},
                            {x1 - 0.5f, H - (y0 - 0.5f), z, color},
                            {x0 - 0.5f, H - (y1 - 0.5f), z, color},
                            {x1 - 0.5f, H - (y1 - 0.5f), z, color}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    quad(32, 10, 40, 18, 0.3f, Green);
    quad(36, 10, 44, 18, 0.7f, Red);
    quad(2, 2, 6, 6, -0.25f, Blue);
    quad(2, 30, 6, 34, 0.99f, Blue);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = ReadBackBuffer();
    struct Case {
        UINT x, y;
        D3DCOLOR expected;
        const char* why;
    };
    const Case cases[] = {
        {32, 10, Green, "first pixel of the quad"},
        {31, 10, Background, "left of it"},
        {32, 9, Background, "above it"},
        {39, 17, Green, "nearer quad wins the overlap"},
        {43, 17, Red, "farther quad where alone"},
        {44, 17, Background, "right of both"},
        {32, 18, Background, "below both"},
        {3, 3, Background, "in front of the near plane: clipped"},
        {3, 31, Blue, "just inside the far plane"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(pixels, c.x, c.y), c.expected) << c.why;
}

TEST_F(GLDevice, LightsShineAlongTheirDirectionOnVertexAndMaterialColours)
{
    Open(64, 48, 64, 48);
    const float W = 64, H = 48;
    D3DMATRIX projection = PixelProjection(W, H);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    struct Vertex {
        float x, y, z, nx, ny, nz;
        DWORD color;
        float u, v;
    };
    struct MeshVertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    // Quads facing the viewer, who looks along +z.
    auto quad = [&](int x0, int x1, DWORD color, bool meshVertex) {
        float y0 = H - 9.5f, y1 = H - 19.5f;
        if (meshVertex) {
            MeshVertex v[4] = {{x0 - 0.5f, y0, 0.5f, 0, 0, -1, 0, 0}, {x1 - 0.5f, y0, 0.5f, 0, 0, -1, 0, 0},
                               {x0 - 0.5f, y1, 0.5f, 0, 0, -1, 0, 0}, {x1 - 0.5f, y1, 0.5f, 0, 0, -1, 0, 0}};
            device->SetFVF(0x112);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(MeshVertex)), D3D_OK);
        } else {
            Vertex v[4] = {{x0 - 0.5f, y0, 0.5f, 0, 0, -1, color, 0, 0}, {x1 - 0.5f, y0, 0.5f, 0, 0, -1, color, 0, 0},
                           {x0 - 0.5f, y1, 0.5f, 0, 0, -1, color, 0, 0}, {x1 - 0.5f, y1, 0.5f, 0, 0, -1, color, 0, 0}};
            device->SetFVF(0x152);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        }
    };
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    D3DMATERIAL9 material{};
    material.Diffuse = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1};
    material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    device->SetMaterial(&material);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    light.Direction = D3DVECTOR{0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    quad(2, 12, 0xFF806040, false);
    light.Direction = D3DVECTOR{0, 0, -1};
    device->SetLight(0, &light);
    quad(14, 24, 0xFF806040, false);
    light.Direction = D3DVECTOR{0, 0, 1};
    device->SetLight(0, &light);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    quad(26, 36, 0, true);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = ReadBackBuffer();
    struct Case {
        UINT x;
        D3DCOLOR expected;
        const char* why;
    };
    const Case cases[] = {
        {6, 0xFF806040, "lit from the front: the vertex colour"},
        {18, 0xFF000000, "lit from behind, no ambient: black"},
        // Material diffuse 0.5 of white light, plus ambient 0x40 on a white material ambient.
        {30, 0xFFC0C0C0, "mesh vertex: the material's colours"},
    };
    for (const Case& c : cases) {
        D3DCOLOR got = At(pixels, c.x, 14);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR((int)((got >> (8 * k)) & 255), (int)((c.expected >> (8 * k)) & 255), 2)
                << c.why << std::hex << " got " << got;
    }
}

TEST_F(GLDevice, TextureStagesCombineAsTheirOperationsSay)
{
    Open(64, 48, 64, 48);
    // A texture of one texel gives the same colour at any coordinate, so filtering and position
    // play no part. The caller owns the returned reference.
    auto solid = [&](D3DCOLOR color) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        t->LockRect(0, &locked, nullptr, 0);
        memcpy(locked.pBits, &color, 4);
        t->UnlockRect(0);
        return t;
    };
    // The first texture has red and half alpha, the second has green, so the result shows which
    // stage contributed.
    IDirect3DTexture9* first = solid(0x80400000);
    IDirect3DTexture9* second = solid(0xFF002000);
    struct Stage {
        DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    };
    struct Case {
        const char* what;
        D3DCOLOR diffuse;
        Stage stage0, stage1;
        bool blend;
        D3DCOLOR expected;
    };
    // Colour is texture times diffuse, while alpha comes from the texture alone. That alpha drives
    // the blending case.
    const Stage modulate{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE};
    // A disabled colour operation ends the chain at that stage.
    const Stage off{D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};
    // Adds the texture to the result of the previous stage and keeps that stage's alpha.
    const Stage add{D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT};
    // Half grey scales 0x40 to about 0x20, and the 2x operation brings it back to 0x40. Adding the
    // stages gives 0x40 red and 0x20 green. In the blending case red is half of 0x40 plus half of
    // 0x20, which is 0x30.
    const Case cases[] = {
        {"modulate by white", 0xFFFFFFFF, modulate, off, false, 0xFF400000},
        {"modulate by half grey", 0xFF808080, modulate, off, false, 0xFF200000},
        {"second stage adds", 0xFFFFFFFF, modulate, add, false, 0xFF402000},
        {"texture factor", 0xFFFFFFFF,
         {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE}, off, false,
         0xFF123456},
        {"complement of diffuse", 0xFF00FF00,
         {D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_TEXTURE},
         off, false, 0xFFFF00FF},
        {"modulate 2x", 0xFF808080,
         {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE}, off, false,
         0xFF400000},
        // Texture alpha 0x80 blends source over the background 0x203040 by half.
        {"alpha blend", 0xFFFFFFFF, modulate, off, true, 0xFF301820},
    };
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456);
    device->SetTexture(0, first);
    device->SetTexture(1, second);
    // The vertices carry one set of coordinates, while stage 1 would by default use the second
    // set.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (const Case& c : cases) {
        // Both stages are written in full for each case, so nothing carries over from the case
        // before.
        const Stage* stages[2] = {&c.stage0, &c.stage1};
        for (DWORD i = 0; i < 2; ++i) {
            device->SetTextureStageState(i, D3DTSS_COLOROP, stages[i]->colorOp);
            device->SetTextureStageState(i, D3DTSS_COLORARG1, stages[i]->colorArg1);
            device->SetTextureStageState(i, D3DTSS_COLORARG2, stages[i]->colorArg2);
            device->SetTextureStageState(i, D3DTSS_ALPHAOP, stages[i]->alphaOp);
            device->SetTextureStageState(i, D3DTSS_ALPHAARG1, stages[i]->alphaArg1);
            device->SetTextureStageState(i, D3DTSS_ALPHAARG2, stages[i]->alphaArg2);
        }
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
        TexturedScreenVertex quad[4] = {{9.5f, 9.5f, 0.5f, 1, c.diffuse, 0, 0},
                                        {17.5f, 9.5f, 0.5f, 1, c.diffuse, 1, 0},
                                        {9.5f, 17.5f, 0.5f, 1, c.diffuse, 0, 1},
                                        {17.5f, 17.5f, 0.5f, 1, c.diffuse, 1, 1}};
        device->SetFVF(TexturedScreenFVF);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        D3DCOLOR got = At(ReadBackBuffer(), 12, 12);
        // Alpha is left out: the table writes 0xFF throughout, while several cases take alpha 0x80
        // from the first texture.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((int)((got >> (8 * k)) & 255), (int)((c.expected >> (8 * k)) & 255), 2)
                << c.what << std::hex << " got " << got;
    }
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    first->Release();
    second->Release();
}

TEST_F(GLDevice, BackBufferLargerThanTheWindowIsScaledIntoIt)
{
    Open(64, 48, 128, 96);
    EXPECT_EQ(parameters.BackBufferWidth, 128u);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Blue, 1.0f, 0);
    // One quarter of the back buffer. At half scale it fills columns 0 to 31 and rows 0 to 23 of
    // the window.
    D3DRECT topLeft{0, 0, 64, 48};
    device->Clear(1, &topLeft, D3DCLEAR_TARGET, Red, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // The window as the X server shows it (no window manager: it sits at 0, 0).
    std::vector<BYTE> window = ScreenPixels(64, 48);
    ASSERT_EQ(window.size(), 64u * 48u * 3u);
    // Packs the three bytes as 0xRRGGBB, without alpha, to match the table.
    auto windowPixel = [&](int x, int y) {
        const BYTE* p = &window[((size_t)y * 64 + x) * 3];
        return ((DWORD)p[0] << 16) | ((DWORD)p[1] << 8) | (DWORD)p[2];
    };
    struct Case {
        int x, y;
        DWORD expected;
    };
    // The points keep at least four pixels away from the colour borders at 32 and 24, so smoothing
    // during scaling does not affect them.
    const Case cases[] = {{4, 4, 0xFF0000}, {28, 20, 0xFF0000}, {36, 4, 0x0000FF}, {4, 28, 0x0000FF}, {60, 44, 0x0000FF}};
    for (const Case& c : cases)
        EXPECT_EQ(windowPixel(c.x, c.y), c.expected) << c.x << "," << c.y;

    // The screenshot path reads the presented picture at back-buffer size.
    auto front = ReadFrontBuffer();
    // At full size the border is sharp: column 63 is still red and column 64 is blue.
    ASSERT_EQ(front.size(), 128u * 96u);
    EXPECT_EQ(At(front, 10, 10), Red);
    EXPECT_EQ(At(front, 63, 47), Red);
    EXPECT_EQ(At(front, 64, 47), Blue);
    EXPECT_EQ(At(front, 63, 48), Blue);
}

TEST_F(GLDevice, BackBufferOfTheWindowsSizeShowsUprightAndReadsBackAfterAResize)
{
    Open(64, 48, 64, 48);
    auto windowPixels = [](int w, int h) {
        std::vector<BYTE> rgb = ScreenPixels(w, h);
        std::vector<DWORD> pixels;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            pixels.push_back(((DWORD)rgb[i] << 16) | ((DWORD)rgb[i + 1] << 8) | (DWORD)rgb[i + 2]);
        return pixels;
    };
    // Red in the top-left quarter, a green triangle pointing down in the bottom right.
    auto draw = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Blue, 1.0f, 0);
        D3DRECT topLeft{0, 0, 32, 24};
        device->Clear(1, &topLeft, D3DCLEAR_TARGET, Red, 1.0f, 0);
        ScreenVertex triangle[3] = {{40, 30, 0.5f, 1, Green}, {60, 30, 0.5f, 1, Green}, {50, 46, 0.5f, 1, Green}};
        device->SetFVF(ScreenFVF);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };
    struct Case {
        UINT x, y;
        D3DCOLOR expected;
    };
    const Case cases[] = {{2, 2, Red},    {31, 23, Red},   {32, 23, Blue}, {31, 24, Blue},
                          {50, 32, Green}, {44, 44, Blue}, {41, 31, Green}, {62, 46, Blue}};
    draw();
    auto back = ReadBackBuffer();
    for (const Case& c : cases)
        EXPECT_EQ(At(back, c.x, c.y), c.expected) << "back buffer " << c.x << "," << c.y;
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    auto shown = windowPixels(64, 48);
    ASSERT_EQ(shown.size(), 64u * 48u);
    for (const Case& c : cases)
        EXPECT_EQ(shown[c.y * 64 + c.x], c.expected & 0xFFFFFF) << "window " << c.x << "," << c.y;
    auto front = ReadFrontBuffer();
    for (const Case& c : cases)
        EXPECT_EQ(At(front, c.x, c.y), c.expected) << "front buffer " << c.x << "," << c.y;

    // A window made smaller gets the picture scaled into it from the next frame on.
    SDL_SetWindowSize(window.sdl, 32, 24);
    int w = 0, h = 0;
    for (int tries = 0; tries < 200 && (w != 32 || h != 24); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SDL_PumpEvents();
        SDL_GetWindowSize(window.sdl, &w, &h);
    }
    ASSERT_EQ(w, 32);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    draw();
    back = ReadBackBuffer();
    for (const Case& c : cases)
        EXPECT_EQ(At(back, c.x, c.y), c.expected) << "back buffer after the resize " << c.x << "," << c.y;
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    shown = windowPixels(32, 24);
    ASSERT_EQ(shown.size(), 32u * 24u);
    EXPECT_EQ(shown[2 * 32 + 2], Red & 0xFFFFFF);
    EXPECT_EQ(shown[20 * 32 + 4], Blue & 0xFFFFFF);
    EXPECT_EQ(shown[16 * 32 + 25], Green & 0xFFFFFF);
    front = ReadFrontBuffer();
    for (const Case& c : cases)
        EXPECT_EQ(At(front, c.x, c.y), c.expected) << "front buffer after the resize " << c.x << "," << c.y;
}

TEST_F(GLDevice, OffersTheImplementationsMultisampleTypes)
{
    DWORD levels = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);
    DWORD offered = 0;
    for (DWORD type = 2; type <= 16; ++type) {
        DWORD back = 0, depth = 0;
        HRESULT onBack = d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                         (D3DMULTISAMPLE_TYPE)type, &back);
        HRESULT onDepth = d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24X8, TRUE,
                                                          (D3DMULTISAMPLE_TYPE)type, &depth);
        EXPECT_EQ(onBack, onDepth) << type;
        if (onBack == D3D_OK) {
            ++offered;
            EXPECT_EQ(back, 1u) << type;
        } else {
            EXPECT_EQ(onBack, D3DERR_NOTAVAILABLE) << type;
            EXPECT_EQ(back, 0u) << type;
        }
    }
    // Mesa's software rasteriser has at least 4 samples.
    EXPECT_GE(offered, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                              &levels),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                              &levels),
              D3D_OK);
    EXPECT_EQ(levels, offered) << "one non-maskable quality for each sample count";
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8, TRUE, D3DMULTISAMPLE_4_SAMPLES, &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES,
                                              &levels),
              D3DERR_NOTAVAILABLE);
}

TEST_F(GLDevice, MultisampledBackBufferSmoothsEdgesWhenPresented)
{
    // The fraction of a sloped edge's pixels that come out between the two colours.
    auto smoothness = [&](D3DMULTISAMPLE_TYPE type, DWORD quality, HRESULT created = D3D_OK, BOOL antialias = TRUE) {
        CloseDevice();
        OpenWindow("d3d9 test", 64, 48);
        D3DPRESENT_PARAMETERS wanted = WindowedParameters(64, 48);
        wanted.MultiSampleType = type;
        wanted.MultiSampleQuality = quality;
        EXPECT_EQ(CreateDevice(wanted, 0), created);
        if (!device)
            return -1.0;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ScreenVertex triangle[3] = {{4, 4, 0.5f, 1, White}, {60, 20, 0.5f, 1, White}, {4, 44, 0.5f, 1, White}};
        device->SetFVF(ScreenFVF);
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, antialias);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        auto front = ReadFrontBuffer();
        if (front.size() != 64u * 48u)
            return -1.0;
        int between = 0, edge = 0;
        for (UINT y = 6; y < 42; ++y) {
            // The first dark pixel along the row and the one before it straddle the edge.
            UINT x = 4;
            while (x < 63 && (At(front, x, y) & 0xFF) > 0x80)
                ++x;
            for (UINT k : {x - 1, x}) {
                DWORD level = At(front, k, y) & 0xFF;
                ++edge;
                if (level > 0x10 && level < 0xF0)
                    ++between;
            }
        }
        return (double)between / edge;
    };
    EXPECT_EQ(smoothness(D3DMULTISAMPLE_NONE, 0), 0.0) << "without samples an edge is hard";
    EXPECT_EQ(smoothness(D3DMULTISAMPLE_4_SAMPLES, 0, D3D_OK, FALSE), 0.0) << "multisample antialiasing off";
    EXPECT_GT(smoothness(D3DMULTISAMPLE_4_SAMPLES, 0), 0.3);
    // A multisampled back buffer is resolved at Present, not read before.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 48, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(back, copy), D3DERR_INVALIDCALL);
    copy->Release();
    // Render targets and depth surfaces take samples too, and draw with the back buffer's.
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D24X8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &depth,
                                                nullptr),
              D3D_OK);
    target->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Red, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    IDirect3DSurface9* tooFine = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D24X8, D3DMULTISAMPLE_4_SAMPLES, 1, FALSE, &tooFine,
                                                nullptr),
              D3DERR_INVALIDCALL);
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
    target->Release();
    back->Release();
    DWORD kinds = 0;
    ASSERT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                              &kinds),
              D3D_OK);
    EXPECT_GT(smoothness(D3DMULTISAMPLE_NONMASKABLE, kinds - 1), 0.3);

    // What the implementation does not offer, and a quality beyond the levels, fail.
    EXPECT_LT(smoothness(D3DMULTISAMPLE_4_SAMPLES, 1, D3DERR_INVALIDCALL), 0.0);
    EXPECT_LT(smoothness(D3DMULTISAMPLE_NONMASKABLE, kinds, D3DERR_INVALIDCALL), 0.0);
    EXPECT_LT(smoothness((D3DMULTISAMPLE_TYPE)17, 0, D3DERR_INVALIDCALL), 0.0);
}

TEST_F(GLDevice, FrontBufferOfAWindowPartlyOffTheScreenFailsWithoutEndingTheProgram)
{
    Open(64, 48, 64, 48);
    SDL_SetWindowPosition(window.sdl, -32, 0);
    int x = 0;
    for (int tries = 0; tries < 200 && x != -32; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SDL_PumpEvents();
        SDL_GetWindowPosition(window.sdl, &x, nullptr);
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Red, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 48, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    EXPECT_EQ(device->GetFrontBufferData(0, copy), D3DERR_INVALIDCALL);
    copy->Release();
    // The device goes on drawing.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Green, 1.0f, 0);
    EXPECT_EQ(At(ReadBackBuffer(), 10, 10), Green);
}

TEST_F(GLDevice, RenderTargetTextureSamplesTheRightWayUp)
{
    Open(64, 48, 64, 48);
    IDirect3DTexture9* target = nullptr;
    // Direct3D allows render targets in the default pool, not in the managed one.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    // Keeps the original target so that it can be set again. The call adds a reference, which is
    // released at the end.
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Blue, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Red fills the upper four rows and blue is left below. The halves differ because OpenGL
    // counts rows from the bottom, and a flip would otherwise go unnoticed.
    DrawScreenQuad(0, 0, 8, 4, Red);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Switched back before the texture is sampled, since a texture must not be read while it is
    // being drawn to.
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    TexturedScreenVertex quad[4] = {{9.5f, 9.5f, 0.5f, 1, White, 0, 0},
                                    {17.5f, 9.5f, 0.5f, 1, White, 1, 0},
                                    {9.5f, 17.5f, 0.5f, 1, White, 0, 1},
                                    {17.5f, 17.5f, 0.5f, 1, White, 1, 1}};
    device->SetTexture(0, target);
    device->SetFVF(TexturedScreenFVF);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = ReadBackBuffer();
    // Row 10 gives v = 0.5 / 8 = 0.0625, in the red half; row 16 gives 6.5 / 8 = 0.8125, in the
    // blue half.
    EXPECT_EQ(At(pixels, 12, 10), Red);
    EXPECT_EQ(At(pixels, 12, 16), Blue);
    device->SetTexture(0, nullptr);
    back->Release();
    level->Release();
    target->Release();
}

TEST_F(GLDevice, FullScreenFillsTheScreenOfABareXServer)
{
    ExpectFullScreenFillsTheScreen(d3d, 1280, 1024);
}

TEST_F(GLDevice, MinimisedWindowLosesAndRegainsTheDeviceAndResetResizes)
{
    Open(64, 48, 64, 48);
    // In this window state Present reports a lost device. After the second state change it works
    // again without a Reset.
    D3D9SetWindowState(&window, true, false);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3D9SetWindowState(&window, false, true);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    D3D9LoseDevice(device);
    // The two calls give different answers: the first reports the loss, the next that a Reset is
    // now possible. Their order is part of the check.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A copy, so the fixture's parameters keep the size the device was opened with.
    D3DPRESENT_PARAMETERS p = parameters;
    p.BackBufferWidth = 96;
    p.BackBufferHeight = 72;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Green, 1.0f, 0);
    auto pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), 96u * 72u);
    // This is the last pixel of the new size and lies outside the old 64 by 48 buffer.
    EXPECT_EQ(At(pixels, 95, 71), Green);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GLDevice, DrawsFromBuffersWithIndices)
{
    Open(64, 48, 64, 48);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, ScreenFVF, D3DPOOL_MANAGED, &vb,
                                         nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    ScreenVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, (void**)&v, 0), D3D_OK);
    ScreenQuad(v, 0, 0, 4, 4, Red);
    // The second quad occupies vertices 4 to 7 of the same buffer.
    ScreenQuad(v + 4, 10, 10, 14, 14, Green);
    vb->Unlock();
    uint16_t* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, (void**)&indices, 0), D3D_OK);
    // Two triangles that share the diagonal from corner 1 to corner 2. Both run clockwise, so
    // neither is culled.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    memcpy(indices, quad, sizeof(quad));
    ib->Unlock();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    device->SetFVF(ScreenFVF);
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    device->SetIndices(ib);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The second quad through the base vertex index, as mesh parts draw.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    // Draws vertices 0 to 3 without indices. The base of 4 from the draw before, which turned
    // index 3 into vertex 7, must not carry over.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = ReadBackBuffer();
    EXPECT_EQ(At(pixels, 1, 1), Red);
    EXPECT_EQ(At(pixels, 12, 12), Green);
    EXPECT_EQ(At(pixels, 7, 7), Background);
    // The buffers are unbound before the test releases its own references to them.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

TEST_F(GLDevice, DisplayModesComeSortedFromTheDisplay)
{
    auto modes = ListDisplayModes(0, D3DFMT_X8R8G8B8);
    ASSERT_FALSE(modes.empty());
    bool hasScreen = false;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].Width == 1280 && modes[i].Height == 1024)
            hasScreen = true;
        if (i == 0)
            continue;
        const auto& a = modes[i - 1];
        const auto& b = modes[i];
        // Orders by width, then height, then refresh rate. The last comparison is strict, so a
        // repeated mode fails as well.
        EXPECT_TRUE(a.Width < b.Width || (a.Width == b.Width && a.Height < b.Height) ||
                    (a.Width == b.Width && a.Height == b.Height && a.RefreshRate < b.RefreshRate));
    }
    EXPECT_TRUE(hasScreen);
    D3DDISPLAYMODE desktop = CurrentDisplayMode(0);
    EXPECT_EQ(desktop.Width, 1280u);
    EXPECT_EQ(desktop.Height, 1024u);
    // The Direct3D object must report as many modes as the list holds.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), modes.size());
}

TEST_F(GLDevice, CreationWithoutAWindowFails)
{
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Neither the call nor the parameters name a window. The device pointer must stay null, which
    // also lets TearDown skip releasing it.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
}

// The same under a window manager, which is asked for full screen and grants it.
TEST(GLDeviceUnderAWindowManager, FullScreenFillsTheScreen)
{
    VEY::Test::XvfbServer server(1024, 768, 15.0);
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    pid_t manager = fork();
    if (manager == 0) {
        execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(manager, 0);
    bool managed = false;
    for (int tries = 0; tries < 500 && !managed; ++tries) {
        managed = std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0;
        if (!managed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(managed) << "openbox did not come up";
    if (managed) {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        EXPECT_NE(d3d, nullptr);
        if (d3d) {
            ExpectFullScreenFillsTheScreen(d3d, 1024, 768);
            d3d->Release();
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    kill(manager, SIGTERM);
    int status = 0;
    waitpid(manager, &status, 0);
}

} // namespace
