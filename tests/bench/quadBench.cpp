// Frames per second of one frame of 2,000 textured, alpha-blended quads, drawn through
// the engine (texture manager, triangle batch, device on OpenGL) and through plain
// OpenGL calls on the same X server and Mesa, and their ratio. Run by hand:
//   build/release/tests/bench/quadBench [seconds per round]
#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyTriangleBatch.h"
#include "vey/graphics/veyVertexFormats.h"

#include "tests/support/veyBenchTiming.h"
#include "tests/support/veyGLContextWindow.h"
#include "tests/support/veyTestSupport.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace VEY;

namespace {

// The X display, the plain OpenGL window, its viewport and the range of quad positions all use
// this size, so both paths fill the same number of pixels.
const int kWidth = 640;
const int kHeight = 480;
const int kQuads = 2000;
// The ramps below rely on 64: the largest colour step is 63 * 4 = 252 and the largest alpha 128 +
// 63 = 191, both within a byte.
const int kTextureSize = 64;

class BenchEngine : public veyEngine {
public:
    // There is nothing to set up here, because main loads the texture and builds the batch itself
    // once Startup has succeeded.
    HRESULT Initialize() override { return S_OK; }
};

// The same quads for both paths: 32 x 32 pixels, scattered deterministically, half transparent.
std::vector<veyVertex> MakeQuadTriangles()
{
    std::vector<veyVertex> vertices;
    vertices.reserve(kQuads * 6);
    unsigned seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps modulo 2^32. The low 8 bits
    // are dropped because they repeat after short periods, which leaves a value from 0 to 65535.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < kQuads; ++i) {
        // x runs from 0 to 607 and y from 0 to 447, so the far edges reach at most 639 and 479: no
        // quad is clipped and each costs its full 1024 pixels.
        float x = (float)(next() % (kWidth - 32)), y = (float)(next() % (kHeight - 32));
        // Alpha is 0x80, about half. The first draw fills red and green, the second blue: draws of
        // 0xABCD and 0x12EF give 0x80ABCDEF.
        D3DCOLOR color = 0x80000000u | (next() << 8) | (next() & 0xFF);
        veyVertex corner[4];
        MakeVertex(&corner[0], color, x, y, 0, 0, 0, -1, 0, 1);
        MakeVertex(&corner[1], color, x + 32, y, 0, 0, 0, -1, 1, 1);
        MakeVertex(&corner[2], color, x, y + 32, 0, 0, 0, -1, 0, 0);
        MakeVertex(&corner[3], color, x + 32, y + 32, 0, 0, 0, -1, 1, 0);
        // Two triangles that share the diagonal from corner 1 to corner 2 and wind the same way,
        // so a culling mode treats both halves alike. Both paths draw without indices, hence six
        // vertices for each quad.
        const int order[6] = {0, 2, 1, 1, 2, 3};
        for (int k : order)
            vertices.push_back(corner[k]);
    }
    return vertices;
}

void WriteTextureFile(const char* name)
{
    // A 32-bit BMP with an alpha ramp, so blending has work to do.
    std::vector<BYTE> file(54 + kTextureSize * kTextureSize * 4, 0);
    // Stores a value in little-endian order, byte by byte because header fields such as the one at
    // offset 2 are not aligned: put(10, 54, 4) writes 36 00 00 00 in hex. Fields that are never
    // put stay zero, which for the compression field means plain pixels.
    auto put = [&](size_t at, DWORD value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = (BYTE)(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, (DWORD)file.size(), 4);
    // The pixels start after the 14-byte file header and the 40-byte info header, 54 in all. The
    // same 54 is in the buffer size and in the pixel offsets below.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, kTextureSize, 4);
    put(22, kTextureSize, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            // Rows of 32-bit pixels need no padding, so the pixel at x = 1, y = 2 is at 54 + (2 *
            // 64 + 1) * 4 = 570. Its bytes are blue, green, red, alpha.
            size_t at = 54 + ((size_t)y * kTextureSize + x) * 4;
            file[at] = (BYTE)(x * 4);
            file[at + 1] = (BYTE)(y * 4);
            file[at + 2] = 200;
            file[at + 3] = (BYTE)(128 + x);
        }
    VEY::Test::WriteFileText(name, std::string(file.begin(), file.end()));
}

// Draws whole frames on the engine's device until the time is up and returns the rate. The state
// calls are inside the timed frame, so they count towards the engine's cost, whereas PlainRound
// sets its state once before timing.
double EngineRound(BenchEngine& engine, veyTriangleBatch& batch, const std::vector<veyVertex>& vertices,
                   double seconds)
{
    IDirect3DDevice9* device = engine.GetDevice();
    return VEY::Test::FramesPerSecond(seconds, [&] {
        MSG message;
        // Empties the message queue without waiting, so that window messages do not pile up over a
        // long round.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        device->BeginScene();
        engine.GetCamera().Begin2D();
        engine.SetAlphaBlend(true);
        engine.SetFVF(veyVertex::FVF);
        engine.GetCamera().ResetWorldMatrix();
        batch.DrawVertices(vertices.data(), (UINT)vertices.size());
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    });
}

struct PlainGL {
    VEY::Test::GLContextWindow surface;
    GLuint texture = 0;
};

// Opens the window and uploads the same colour ramps as WriteTextureFile, here in RGBA order. The
// gl calls need a current context, so they must stay after Open.
bool OpenPlainGL(PlainGL& gl)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    if (!gl.surface.Open("plain", kWidth, kHeight))
        return false;
    std::vector<unsigned char> pixels((size_t)kTextureSize * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
            unsigned char* p = &pixels[((size_t)y * kTextureSize + x) * 4];
            p[0] = 200;
            p[1] = (unsigned char)(y * 4);
            p[2] = (unsigned char)(x * 4);
            p[3] = (unsigned char)(128 + x);
        }
    glGenTextures(1, &gl.texture);
    glBindTexture(GL_TEXTURE_2D, gl.texture);
    // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this line
    // the texture would be incomplete and the quads would be drawn untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return true;
}

double PlainRound(PlainGL& gl, const std::vector<veyVertex>& vertices, double seconds)
{
    // OpenGL calls act on whichever context is current, and an engine round may have run since the
    // last plain one.
    SDL_GL_MakeCurrent(gl.surface.window, gl.surface.context);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel and y grows upwards, so the engine's vertex positions can be used
    // unchanged.
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gl.texture);
    // Multiplies texel and vertex colour: a texel alpha of 160 with the vertex alpha of 128 blends
    // at about 0.31.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The packed colour is 0xAARRGGBB, bytes B, G, R, A: the GL side takes the same bytes
    // as RGBA, which swaps red and blue; the cost is the same.
    const GLsizei stride = sizeof(veyVertex);
    // These pointers refer straight into the vector and are read again at each draw, so the vector
    // must be non-empty and must not be reallocated during the round.
    glVertexPointer(3, GL_FLOAT, stride, &vertices[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, &vertices[0].diffuse);
    glTexCoordPointer(2, GL_FLOAT, stride, &vertices[0].u);
    return VEY::Test::FramesPerSecond(seconds, [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)vertices.size());
        SDL_GL_SwapWindow(gl.surface.window);
    });
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
    VEY::Test::XvfbServer display(kWidth, kHeight, 20.0);
    if (!display.Started()) {
        std::fprintf(stderr, "quadBench: Xvfb did not start\n");
        return 1;
    }
    VEY::Test::ScopedTempDir folder;
    // A value inherited from the shell must not reach the engine, so this has to come before
    // Startup.
    unsetenv("VEY_D3D9_DEVICE");
    // Full screen, as the game starts: the back buffer has the window's size, as the plain
    // OpenGL window has.
    VEY::Test::WriteFileText("vey.cfg", "[VEY]\nIsSetup=1\nFullScreen=1\nResolution=-1\nFormat=22\nBackBuffer=22\n");
    WriteTextureFile("quad.bmp");
    const std::vector<veyVertex> vertices = MakeQuadTriangles();

    BenchEngine engine;
    veyInitParams params;
    params.caption = "Quad Bench";
    params.enableSound = false;
    params.enableFader = false;
    if (FAILED(engine.Startup(params))) {
        std::fprintf(stderr, "quadBench: the engine did not start\n");
        return 1;
    }
    int texture = engine.GetTextures().LoadTextureNoMip("quad.bmp");
    veyTriangleBatch batch(&engine, 500, D3DPT_TRIANGLELIST);
    batch.RestoreDeviceObjects();
    batch.SetTexture(texture);

    PlainGL gl;
    if (!OpenPlainGL(gl)) {
        std::fprintf(stderr, "quadBench: plain OpenGL window failed: %s\n", SDL_GetError());
        return 1;
    }

    double bestEngine = 0.0, bestPlain = 0.0;
    // Alternate rounds so that both paths see the same machine load; on a shared machine the
    // best of ten short rounds is what each path can do when it gets the processor.
    const int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        // With ten rounds of 1.5 seconds for each path, a default run measures for about 30
        // seconds.
        bestPlain = std::max(bestPlain, PlainRound(gl, vertices, seconds));
        bestEngine = std::max(bestEngine, EngineRound(engine, batch, vertices, seconds));
    }
    std::printf("2000 textured alpha-blended quads, %dx%d, best of %d rounds of %.1f s\n", kWidth, kHeight, rounds,
                seconds);
    std::printf("engine:       %8.1f frames/s\n", bestEngine);
    std::printf("plain OpenGL: %8.1f frames/s\n", bestPlain);
    // Above 1 the engine is the faster: 300 frames against 600 prints 0.500.
    std::printf("ratio: %.3f\n", bestPlain > 0 ? bestEngine / bestPlain : 0.0);

    gl.surface.Close();
    // The batch was built on the engine, so it lets go of its device objects while the engine
    // still exists.
    batch.Release();
    return 0;
}
