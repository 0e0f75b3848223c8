// Frames per second of 2,000 small draws a frame, each after its own world matrix, through
// the Direct3D device on OpenGL and through plain OpenGL doing the same work (one GLSL
// program, a matrix uniform and a draw per object), in alternating rounds on one X server.
// The last line is "ratio: X", engine speed over plain OpenGL speed. Run by hand:
//   build/rel/tests/bench/drawCallBench [seconds per round]
#define GL_GLEXT_PROTOTYPES 1
#include "platform/d3d9/d3d9.h"

#include "tests/support/veyBenchTiming.h"
#include "tests/support/veyGLContextWindow.h"
#include "tests/support/veyGLTestDevice.h"
#include "tests/support/veyTestSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int kWidth = 640;
const int kHeight = 480;
const int kDraws = 2000;

// Three floats and then the colour at byte 12, 16 bytes in all. The order must match D3DFVF_XYZ |
// D3DFVF_DIFFUSE on the engine's side and the attribute offsets in PlainRound.
struct Vertex {
    float x, y, z;
    DWORD color;
};

// A small quad of two triangles, drawn at each object's place.
const Vertex kQuad[4] = {{-1, -1, 0, 0xFFC08040}, {1, -1, 0, 0xFF40C080}, {-1, 1, 0, 0xFF8040C0}, {1, 1, 0, 0xFFFFFFFF}};

// Each object's world matrix: a small square scattered over the screen.
std::vector<D3DMATRIX> MakeWorlds()
{
    std::vector<D3DMATRIX> worlds(kDraws);
    // The fixed seed gives the same places in every run, and both paths draw the same list.
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Drops the lowest 8 bits and maps the next 16, 0 to 65535, onto 0 to 1.
        return ((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (D3DMATRIX& m : worlds) {
        memset(&m, 0, sizeof(m));
        m._11 = m._22 = m._33 = 0.02f;
        m._44 = 1.0f;
        // Maps 0 to 1 onto -0.95 to 0.95. The quad reaches 0.02 to each side after scaling, so it
        // stays within 0.97 of the centre and is never clipped.
        m._41 = next() * 1.9f - 0.95f;
        m._42 = next() * 1.9f - 0.95f;
        m._43 = 0.5f;
    }
    return worlds;
}

struct Engine {
    VEY::Test::GLTestDevice gl;
    IDirect3DVertexBuffer9* buffer = nullptr;
};

// Opens in order of dependence: window, Direct3D, device, then the vertex buffer, which is filled
// once here and only read by the rounds.
bool OpenEngine(Engine& e)
{
    if (!e.gl.OpenWindow("engine", kWidth, kHeight) || !e.gl.CreateDirect3D())
        return false;
    if (FAILED(e.gl.CreateDevice(e.gl.WindowedParameters(kWidth, kHeight))))
        return false;
    if (FAILED(e.gl.device->CreateVertexBuffer(sizeof(kQuad), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                               D3DPOOL_MANAGED, &e.buffer, nullptr)))
        return false;
    void* data = nullptr;
    e.buffer->Lock(0, 0, &data, 0);
    memcpy(data, kQuad, sizeof(kQuad));
    e.buffer->Unlock();
    return true;
}

double EngineRound(Engine& e, const std::vector<D3DMATRIX>& worlds, double seconds)
{
    IDirect3DDevice9* device = e.gl.device;
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    return VEY::Test::FramesPerSecond(seconds, [&] {
        // Events are taken off the queue and dropped, so they do not pile up during a round;
        // PlainRound does the same to keep the work equal.
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // With view and projection as identity, the world matrix alone places the quad, just as
        // the single matrix does in the plain shader.
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        // Takes the colour from the vertex alone, without a texture, which matches the plain
        // fragment shader.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->SetStreamSource(0, e.buffer, 0, sizeof(Vertex));
        for (const D3DMATRIX& world : worlds) {
            device->SetTransform(D3DTS_WORLD, &world);
            // Two triangles of a strip use four vertices, the same count that glDrawArrays gets in
            // PlainRound.
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    });
}

void CloseEngine(Engine& e)
{
    // The buffer was created by the device and goes before it; then the device, Direct3D and the
    // window close in the reverse of their opening order.
    if (e.buffer)
        e.buffer->Release();
    e.gl.ReleaseDevice();
    e.gl.ReleaseDirect3D();
    e.gl.CloseWindow();
}

struct PlainGL {
    VEY::Test::GLContextWindow surface;
    GLuint program = 0;
    GLuint buffer = 0;
    GLint world = -1;
};

// The compile status is not read here: a shader that did not compile makes the link fail, and
// OpenPlainGL tests that.
GLuint Shader(GLenum kind, const char* text)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

bool OpenPlainGL(PlainGL& gl)
{
    if (!gl.surface.Open("plain", kWidth, kHeight))
        return false;
    const char* vertex = "#version 120\n"
                         "attribute vec3 position;\n"
                         "attribute vec4 color;\n"
                         "uniform mat4 world;\n"
                         "void main() { gl_Position = world * vec4(position, 1.0); gl_FrontColor = color; }\n";
    const char* fragment = "#version 120\nvoid main() { gl_FragColor = gl_Color; }\n";
    gl.program = glCreateProgram();
    glAttachShader(gl.program, Shader(GL_VERTEX_SHADER, vertex));
    glAttachShader(gl.program, Shader(GL_FRAGMENT_SHADER, fragment));
    // Bindings take effect only at the next link, so they must come before glLinkProgram.
    // PlainRound relies on 0 for the position and 1 for the colour.
    glBindAttribLocation(gl.program, 0, "position");
    glBindAttribLocation(gl.program, 1, "color");
    glLinkProgram(gl.program);
    GLint linked = GL_FALSE;
    glGetProgramiv(gl.program, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    gl.world = glGetUniformLocation(gl.program, "world");
    glGenBuffers(1, &gl.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, gl.buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    return true;
}

double PlainRound(PlainGL& gl, const std::vector<D3DMATRIX>& worlds, double seconds)
{
    // The engine has a context of its own and rounds alternate, so this one must be current before
    // any GL call below; otherwise the state would go to the wrong context.
    SDL_GL_MakeCurrent(gl.surface.window, gl.surface.context);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(gl.program);
    glBindBuffer(GL_ARRAY_BUFFER, gl.buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)0);
    // A colour such as 0xFFC08040 lies in little-endian memory as 40 80 C0 FF, that is blue,
    // green, red, alpha. GL_BGRA reads it in that order, and normalizing turns C0 into about 0.75
    // red. The last argument is an offset into the bound buffer.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (const void*)12);
    return VEY::Test::FramesPerSecond(seconds, [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        // The engine's clear colour 0xFF203040 as fractions: 0x20 / 255 is about 0.125, 0x30 about
        // 0.19 and 0x40 about 0.25.
        glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const D3DMATRIX& world : worlds) {
            // No transpose: Direct3D keeps the translation in the fourth row, elements 12 to 14 in
            // memory, which is where OpenGL's column order expects it.
            glUniformMatrix4fv(gl.world, 1, GL_FALSE, &world.m[0][0]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        SDL_GL_SwapWindow(gl.surface.window);
    });
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    // Its own X server unless a display is there already.
    std::unique_ptr<VEY::Test::XvfbServer> display;
    // An empty DISPLAY counts as none. The server object lives until main returns, so it outlasts
    // both windows.
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) {
        display = std::make_unique<VEY::Test::XvfbServer>(kWidth, kHeight, 20.0);
        if (!display->Started()) {
            std::fprintf(stderr, "drawCallBench: Xvfb did not start\n");
            return 1;
        }
    }
    // Removed before the device is created, so that a value inherited from the shell cannot reach
    // it.
    unsetenv("VEY_D3D9_DEVICE");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "drawCallBench: no video: %s\n", SDL_GetError());
        return 1;
    }
    const std::vector<D3DMATRIX> worlds = MakeWorlds();
    Engine engine;
    if (!OpenEngine(engine)) {
        std::fprintf(stderr, "drawCallBench: the device did not start\n");
        return 1;
    }
    PlainGL gl;
    if (!OpenPlainGL(gl)) {
        std::fprintf(stderr, "drawCallBench: plain OpenGL failed: %s\n", SDL_GetError());
        return 1;
    }
    double bestEngine = 0.0, bestPlain = 0.0;
    // Alternate rounds so that both paths see the same machine load.
    for (int round = 0; round < 3; ++round) {
        // The best round counts, since other load on the machine can only lower a round's speed.
        bestPlain = std::max(bestPlain, PlainRound(gl, worlds, seconds));
        bestEngine = std::max(bestEngine, EngineRound(engine, worlds, seconds));
    }
    std::printf("%d draws a frame, each after its own world matrix, %dx%d, best of 3 rounds of %.1f s\n", kDraws,
                kWidth, kHeight, seconds);
    // Microseconds per draw: 100 frames/s of 2,000 draws make 200,000 draws a second, or 5 us
    // each.
    std::printf("engine:       %8.1f frames/s (%.2f us a draw)\n", bestEngine, 1e6 / (bestEngine * kDraws));
    std::printf("plain OpenGL: %8.1f frames/s (%.2f us a draw)\n", bestPlain, 1e6 / (bestPlain * kDraws));
    gl.surface.Close();
    CloseEngine(engine);
    // 80 engine frames against 100 plain ones give 0.800; above 1 the engine's path is the faster.
    std::printf("ratio: %.3f\n", bestPlain > 0 ? bestEngine / bestPlain : 0.0);
    return 0;
}
