#pragma once
// A shadow of what GL holds, so that a draw sends only what differs from the last one:
// the bound program and each program's uniforms, the render states, the textures of each
// unit and the vertex attribute set-up. Everything the device sends to GL for drawing goes
// through here; code that changes GL state behind it (clears, presentation, read-back) says
// which part it touched with Forget. Forget(All) after a reset or a lost device makes the
// next draw send everything again.
//
// Render thread only; needs a current GL context for every call but Forget.
#include "platform/d3d9/d3d9FixedFunction.h"
#include "platform/d3d9/d3d9Shaders.h"

#include <array>
#include <cstdint>
#include <vector>

// One value of every generated-half uniform, each at a fixed place in one block, with
// whether it holds one yet.
class D3D9UniformBlock {
public:
    D3D9UniformBlock();
    bool Known(int id) const { return known[id]; }
    const float* At(int id) const { return &pool[offset[id]]; }
    // Whether the uniform holds exactly these bits.
    bool Holds(int id, const float* values) const;
    void Set(int id, const float* values);
    void Clear() { known.fill(false); }

private:
    std::array<int, D3D9U_COUNT> offset{};
    std::array<bool, D3D9U_COUNT> known{};
    std::vector<float> pool;
};

// A linked program and the uniform values GL holds for it.
struct D3D9GLProgram {
    unsigned name = 0;
    std::array<int, D3D9U_COUNT> location{};
    // The uniforms it declares (location >= 0), in id order: a draw looks at these only.
    std::vector<int> active;
    // Values last sent, per uniform.
    D3D9UniformBlock sent;
    // The shadow's generation these values belong to.
    uint64_t generation = 0;
    // The device's uniform group versions this program has seen.
    std::array<uint64_t, 4> seen{};
    // The constants of the shader objects linked in, when there are any.
    D3D9ShaderUniforms shaders;
};

class D3D9GLState {
public:
    enum Part : unsigned {
        Program = 1,
        Capabilities = 2,
        DepthStencil = 4,
        Blend = 8,
        Masks = 16,
        Rasterizer = 32,
        ViewportPart = 64,
        Textures = 128,
        Attributes = 256,
        Buffers = 512,
        All = 0xFFFFFFFFu,
    };
    void Forget(unsigned parts);

    // Looks up the uniforms of a freshly linked program (and points its samplers at their units).
    void Adopt(D3D9GLProgram& program);
    // Clears what a program is known to hold when the shadow was dropped since.
    void Prepare(D3D9GLProgram& program);
    void UseProgram(unsigned name);
    // Sends a uniform only when its value differs from what the program holds.
    void Uniform(D3D9GLProgram& program, int id, const float* values);

    void Enable(unsigned cap, bool on);
    void DepthFunc(unsigned func);
    void DepthMask(bool on);
    void ColorMask(unsigned mask);
    void StencilFunc(unsigned func, int ref, unsigned mask);
    void StencilOp(unsigned fail, unsigned zfail, unsigned pass);
    void StencilMask(unsigned mask);
    void BlendFunc(unsigned src, unsigned dst, unsigned srcAlpha, unsigned dstAlpha);
    void BlendEquation(unsigned color, unsigned alpha);
    void BlendColor(const float color[4]);
    void CullFace(unsigned face);
    void PolygonMode(unsigned mode);
    void ShadeModel(unsigned mode);
    void PolygonOffset(float factor, float units);
    void Viewport(int x, int y, int w, int h);
    void Scissor(int x, int y, int w, int h);
    void DepthRange(float nearZ, float farZ);

    // Leaves that unit active.
    void BindTexture(unsigned unit, unsigned target, unsigned name);
    void ActiveTexture(unsigned unit);

    // Generic vertex attributes; the pointer is a buffer offset when buffer is not 0.
    void BindArrayBuffer(unsigned buffer);
    void BindElementBuffer(unsigned buffer);
    void Attribute(unsigned location, unsigned buffer, int size, unsigned type, bool normalized, int stride,
                   const void* pointer);
    // Disables every enabled generic attribute outside the mask.
    void KeepAttributes(uint32_t mask);

    // How many GL calls the shadow let through, for tests and benchmarks.
    uint64_t Calls() const { return calls; }

private:
    uint64_t generation = 1;
    uint64_t calls = 0;
    bool programKnown = false;
    unsigned program = 0;
    std::array<int8_t, 16> capability{};  // -1 unknown, 0 off, 1 on, by slot
    bool depthFuncKnown = false;
    unsigned depthFunc = 0;
    int8_t depthMask = -1;
    int colorMask = -1;
    bool stencilFuncKnown = false;
    std::array<unsigned, 3> stencilFunc{};
    bool stencilOpKnown = false;
    std::array<unsigned, 3> stencilOp{};
    bool stencilMaskKnown = false;
    unsigned stencilMask = 0;
    bool blendFuncKnown = false;
    std::array<unsigned, 4> blendFunc{};
    bool blendEquationKnown = false;
    std::array<unsigned, 2> blendEquation{};
    bool blendColorKnown = false;
    std::array<float, 4> blendColor{};
    bool cullFaceKnown = false;
    unsigned cullFace = 0;
    bool polygonModeKnown = false;
    unsigned polygonMode = 0;
    bool shadeModelKnown = false;
    unsigned shadeModel = 0;
    bool polygonOffsetKnown = false;
    std::array<float, 2> polygonOffset{};
    bool viewportKnown = false;
    std::array<int, 4> viewport{};
    bool scissorKnown = false;
    std::array<int, 4> scissor{};
    bool depthRangeKnown = false;
    std::array<float, 2> depthRange{};
    bool activeKnown = false;
    unsigned active = 0;
    struct Unit {
        bool known = false;
        unsigned target = 0;
        unsigned name = 0;
    };
    std::array<Unit, 16> units{};
    bool arrayBufferKnown = false;
    unsigned arrayBuffer = 0;
    bool elementBufferKnown = false;
    unsigned elementBuffer = 0;
    struct Pointer {
        bool known = false;
        unsigned buffer = 0;
        int size = 0;
        unsigned type = 0;
        bool normalized = false;
        int stride = 0;
        const void* pointer = nullptr;
    };
    std::array<Pointer, 16> pointers{};
    bool enabledKnown = false;
    uint32_t enabled = 0;
};
