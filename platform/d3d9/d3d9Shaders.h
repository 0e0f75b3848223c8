#pragma once
// Layer-internal: vertex and pixel shader objects, their translation from Direct3D 9 token
// code to GLSL 1.20, and the GL halves and constants they bring to the device's programs.
//
// Token code is translated with mojoshader's "glsl120" profile. The translated halves talk
// to the rest of the pipeline through GLSL's built-in varyings (gl_Position, gl_FrontColor,
// gl_FrontSecondaryColor, gl_TexCoord[n], gl_FogFragCoord, gl_PointSize), so either half can
// be paired with the fixed-function other half. Vertex inputs are bound by usage to fixed
// attribute locations (D3D9ShaderAttributeLocation).
//
// HLSL compiles elsewhere to GLSL directly (it has no token code here); the compiler wraps
// that GLSL and its constant map in a comment block of an otherwise empty token stream, so
// the result travels as ordinary shader code and CreateVertexShader/CreatePixelShader take it.
#include "platform/d3d9/d3d9.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct D3D9DeviceLink;

constexpr UINT D3D9_VS_FLOAT_CONSTANTS = 256;
constexpr UINT D3D9_PS_FLOAT_CONSTANTS = 224;
constexpr UINT D3D9_INT_CONSTANTS = 16;
constexpr UINT D3D9_BOOL_CONSTANTS = 16;

// One uniform of a translated shader and the constant registers that feed it.
struct D3D9ShaderConstant {
    enum class Set { Float, Int, Bool };
    // Vec4: `count` whole registers; Vector: the first `columns` components of each of
    // `count` registers; Matrix: `elements` GLSL matrices of `matrixColumns` columns and
    // `columns` rows, their registers holding GLSL columns, or rows when `transposed`;
    // IntFromFloat / BoolFromFloat: float registers read as ints or bools.
    enum class Shape { Vec4, Vector, Matrix, IntFromFloat, BoolFromFloat };
    Set set = Set::Float;
    Shape shape = Shape::Vec4;
    UINT reg = 0;
    UINT count = 1; // registers in all
    UINT columns = 4;
    UINT matrixColumns = 0;
    bool transposed = false;
    UINT elements = 1;
    std::string name;     // the GLSL uniform
    std::string variable; // the source's name where it has one (HLSL), for effects
};

struct D3D9TranslatedShader {
    bool pixel = false;
    std::string glsl;
    std::vector<D3D9ShaderConstant> constants;
    std::vector<std::pair<std::string, int>> attributes; // GLSL name, location
    std::vector<std::pair<std::string, int>> samplers;   // GLSL name, sampler (texture stage)
};

// Vertex attribute locations by declaration usage (D3DDECLUSAGE numbers): 0 POSITION(T),
// 1 BLENDWEIGHT, 2 NORMAL, 3 COLOR0, 4 COLOR1, 5 PSIZE, 6 BLENDINDICES, 7 FOG, 8+n TEXCOORDn;
// -1 for a usage no vertex format feeds.
int D3D9ShaderAttributeLocation(int usage, UINT index);

// Length in DWORDs of the code up to and including its end token; 0 when it is not shader
// code of the kind asked for or has no end within `limit` DWORDs.
size_t D3D9ShaderCodeLength(const DWORD* code, bool pixel, size_t limit = 1u << 20);

// Token code (assembled, or the compiler's wrapped GLSL) to GLSL; false with the reason.
bool D3D9TranslateShader(const DWORD* code, size_t length, bool pixel, D3D9TranslatedShader& out,
                         std::string& error);

// The compiler's wrapping: version token, one comment holding the translation, end token.
bool D3D9WrapTranslatedShader(const D3D9TranslatedShader& shader, DWORD versionToken, std::vector<DWORD>& code,
                              std::string& error);

// The device's constant registers of one shader kind. Each register remembers the serial
// number of its last change, so a program sends only registers changed since it last drew.
struct D3D9ShaderRegisters {
    std::vector<std::array<float, 4>> floats;
    std::array<std::array<int, 4>, D3D9_INT_CONSTANTS> ints{};
    std::array<BOOL, D3D9_BOOL_CONSTANTS> bools{};
    std::vector<uint64_t> floatChanged;
    std::array<uint64_t, D3D9_INT_CONSTANTS> intChanged{};
    std::array<uint64_t, D3D9_BOOL_CONSTANTS> boolChanged{};
    uint64_t serial = 1;

    explicit D3D9ShaderRegisters(UINT floatCount)
        : floats(floatCount, std::array<float, 4>{}), floatChanged(floatCount, 1)
    {
    }
    HRESULT SetF(UINT start, const float* data, UINT count);
    HRESULT SetI(UINT start, const int* data, UINT count);
    HRESULT SetB(UINT start, const BOOL* data, UINT count);
    HRESULT GetF(UINT start, float* data, UINT count) const;
    HRESULT GetI(UINT start, int* data, UINT count) const;
    HRESULT GetB(UINT start, BOOL* data, UINT count) const;
};

// What the vertex and pixel shader objects share: the code, its translation and, on the
// render thread, the compiled GL shader.
struct D3D9ShaderData {
    D3D9ShaderData(std::shared_ptr<D3D9DeviceLink> link, bool pixel);
    ~D3D9ShaderData();

    const bool pixel;
    std::vector<DWORD> code;
    D3D9TranslatedShader translated;
    // Render thread only.
    unsigned glName = 0;
    bool failed = false;
    bool reported = false;
    std::shared_ptr<D3D9DeviceLink> link;
};

// GetFunction of a shader object: its token code, or the size it needs.
HRESULT D3D9CopyShaderCode(const D3D9ShaderData& data, void* code, UINT* size);

// A shader object of either kind: its code and, once compiled, its GL half.
template <typename Interface, bool Pixel>
class D3D9ShaderObject final : public Interface {
public:
    explicit D3D9ShaderObject(std::shared_ptr<D3D9DeviceLink> link) : data(std::move(link), Pixel) {}
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetFunction(void* code, UINT* size) override { return D3D9CopyShaderCode(data, code, size); }

    D3D9ShaderData data;

private:
    std::atomic<ULONG> refs{1};
};

using D3D9VertexShader = D3D9ShaderObject<IDirect3DVertexShader9, false>;
using D3D9PixelShader = D3D9ShaderObject<IDirect3DPixelShader9, true>;

// What a linked program with shader halves holds of their constants: the uniform
// locations and the register serials last sent. Part of the program's entry in the GL state
// shadow (d3d9GLState.h), which forgets them with everything else.
struct D3D9ShaderUniforms {
    std::vector<int> vertexLocations;
    std::vector<int> pixelLocations;
    int clipLocation = -1;
    uint64_t vertexSent = 0;
    uint64_t pixelSent = 0;
    std::array<float, 4> clip{};
    bool clipKnown = false;
    int postLocation = -1;
    std::array<float, 4> post{};
    bool postKnown = false;

    void Forget()
    {
        vertexSent = pixelSent = 0;
        clipKnown = postKnown = false;
    }
};

// Render thread only, with the device's context current.
// Compiles GLSL text: the GL shader, or 0 with GL's log, on one line, in `log`.
unsigned D3D9CompileGLSL(unsigned kind, const std::string& text, std::string& log);
// GL's log of a program that did not link, on one line.
std::string D3D9LinkLog(unsigned program);
// Compiles a shader's GL half once; false (the log on stderr, once) when GL refuses it.
bool D3D9CompileShaderHalf(D3D9ShaderData& shader);
// Before linking: a vertex shader's inputs at their attribute locations.
void D3D9BindShaderAttributes(unsigned program, const D3D9ShaderData& vertex);
// After linking: the samplers at their stages' units and the constants' locations. Leaves
// the program current.
void D3D9AdoptShaderUniforms(unsigned program, D3D9ShaderUniforms& uniforms, const D3D9ShaderData* vertex,
                             const D3D9ShaderData* pixel);
// With the program current: the registers changed since it last drew, and the remap of a
// vertex shader's position to the render target (x += w * clip.x, y = y * clip.y + w * clip.z,
// depth 0..1 to -1..1), which the fixed-function projection applies as well; and what
// follows a pixel shader (D3D9PixelShaderPost).
void D3D9SendShaderUniforms(D3D9ShaderUniforms& uniforms, const D3D9ShaderData* vertex, const D3D9ShaderData* pixel,
                            const D3D9ShaderRegisters& vertexRegisters, const D3D9ShaderRegisters& pixelRegisters,
                            const float clip[4], const float post[4]);
// The fixed-function work after a pixel shader, from the render states: the alpha test's
// function (0: none), the fog (0: none, 1: the vertex's factor, 2..4: table fog linear, exp,
// exp2; none after shader model 3), and 1 when table fog reads w.
void D3D9PixelShaderPost(const D3D9ShaderData& pixel, const DWORD* renderStates, bool tableFogReadsW,
                         float post[4]);
