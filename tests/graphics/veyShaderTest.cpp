// The shader wrapper: assembled and compiled shaders drawing on the OpenGL device with
// their constants, beside fixed-function halves; and broken code refused, drawing nothing.
#include "vey/graphics/veyShader.h"

#include "tests/graphics/veyGLEngine.h"
#include "tests/graphics/veyRecordingEngine.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;

namespace {

// These tests assemble or compile small shaders, draw rectangles and squares with them on an
// OpenGL-backed device, and compare single pixels with worked-out colours. The fixture opens a
// scene over a cleared 128 by 128 target; a test sets constants and draws, and Read closes the
// scene and returns the picture, so drawing has to come before it. Shaders go through a fixed
// order: assemble or compile, CreateFromCode, Apply, and Remove to return to fixed function. Tests
// that need no picture use the recording device, or call the compiler directly.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

// Carries no rhw, so these vertices go through vertex processing, either a vertex shader or the
// fixed-function transforms. ScreenVertex skips that stage.
struct ClipVertex {
    float x, y, z;
    D3DCOLOR color;
};

// Opaque black, matching the alpha that Read forces on, so untouched pixels compare equal to it.
const D3DCOLOR kBackground = 0xFF000000;

void DrawRect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1, D3DCOLOR color)
{
    // Direct3D 9 puts pixel centres on whole coordinates, so the edges move by half a pixel to
    // cover exact pixels. x from 0 to 40 becomes -0.5 to 39.5, which is pixels 0 to 39, and
    // rectangles that share an edge neither overlap nor leave a gap.
    ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, color},
                         {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, color},
                         {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, color},
                         {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, color}};
    // The format flags must describe the struct's fields in their order, because the device reads
    // the raw bytes by them.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

// A white square of half size 0.25 around the origin, in clip space; clockwise as
// Direct3D culls by default.
void DrawSquare(IDirect3DDevice9* device)
{
    // A strip goes top left, top right, bottom left, bottom right. The first triangle is
    // clockwise, and the strip rule flips the test for the second.
    ClipVertex v[4] = {{-0.25f, 0.25f, 0.5f, 0xFFFFFFFF},
                       {0.25f, 0.25f, 0.5f, 0xFFFFFFFF},
                       {-0.25f, -0.25f, 0.5f, 0xFFFFFFFF},
                       {0.25f, -0.25f, 0.5f, 0xFFFFFFFF}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ClipVertex));
}

// Registers c0..c3 for `m4x4 oPos, v0, c0` (or an HLSL float4x4 times a row vector): the
// columns of a translation by (x, y).
void SetTranslation(IDirect3DDevice9* device, float x, float y)
{
    // Each register is dotted with the position, whose missing w is filled with 1. So c0 = (1, 0,
    // 0, x) yields px + x, which is why the offsets sit last in c0 and c1.
    const float columns[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstantF(0, columns, 4);
}

class ShaderOnGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gl.Ready())
            GTEST_SKIP() << "no X server or OpenGL device";
        device = gl.Device();
        // Lighting is on by default and would ignore the plain vertex colours; with depth testing
        // off, later draws simply cover earlier ones.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    }

    // Ends the scene that SetUp began, so a test calls this once, after its last draw. It reads
    // the default target, not a texture.
    std::vector<D3DCOLOR> Read()
    {
        device->EndScene();
        UINT w = 0, h = 0;
        std::vector<D3DCOLOR> pixels = gl.Read(nullptr, w, h);
        EXPECT_EQ(pixels.size(), 128u * 128u);
        // Only red, green and blue are meant to be compared, so whatever alpha was left in the
        // target is overwritten.
        for (D3DCOLOR& p : pixels)
            p |= 0xFF000000;
        return pixels;
    }

    // Rows run from the top, so y grows downwards, opposite to clip space. The width is fixed at
    // 128 to match gl, and at() throws on a coordinate past the end.
    static D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, int x, int y) { return pixels.at((size_t)y * 128 + x); }

    VEY::Test::GLEngine gl{128, 128};
    IDirect3DDevice9* device = nullptr;
};

// Registers c0 to c3 hold the matrix and c4 the tint. The HLSL version below has to end up with
// the same layout.
const char* const kPlaceAndTint = "vs_1_1\n"
                                  "dcl_position v0\n"
                                  "dcl_color v1\n"
                                  "m4x4 oPos, v0, c0\n"
                                  "mul oD0, v1, c4\n";

// In a ps_2_0 shader v0 is the interpolated diffuse colour, here multiplied by c0.
const char* const kTintPixels = "ps_2_0\n"
                                "dcl v0\n"
                                "mul r0, v0, c0\n"
                                "mov oC0, r0\n";

// No registers are named, so the tests rely on the compiler giving Move c0 to c3 and Tint c4, in
// order of declaration. The uv line maps the square's -0.25 to 0.25 onto 0 to 1.
const char* const kHlslPlaceAndTint = R"(
float4x4 Move;
float4 Tint;
struct Out { float4 position : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
Out Place(float4 position : POSITION, float4 color : COLOR0)
{
    Out o;
    o.position = mul(position, Move);
    o.color = color * Tint;
    o.uv = position.xy * 2.0 + 0.5;
    return o;
}
)";

// The sampler is tied to stage 0, and Tint is expected in pixel register c0. That is a separate
// set from the vertex registers, so both shaders can have a Tint.
const char* const kHlslTexture = R"(
sampler2D Base : register(s0);
float4 Tint;
float4 Shade(float2 uv : TEXCOORD0, float4 color : COLOR0) : COLOR
{
    return tex2D(Base, uv) * Tint * color;
}
)";

struct TexturedVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

// A 2x1 texture, red on the left and white on the right, sampled at its texel centres.
IDirect3DTexture9* RedWhiteTexture(IDirect3DDevice9* device)
{
    // The caller owns the returned reference. The texture is also left bound to stage 0, so
    // callers unbind it before their release. Null means creation failed and nothing was bound.
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    // There is only one row, so the pitch can be ignored.
    static_cast<DWORD*>(locked.pBits)[0] = 0xFFFF0000;
    static_cast<DWORD*>(locked.pBits)[1] = 0xFFFFFFFF;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    // Point sampling returns one texel or the other; a linear filter would blend red and white
    // between the two centres.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    return texture;
}

} // namespace

TEST_F(ShaderOnGL, AnAssembledVertexShaderPlacesAndTintsWithFixedFunctionPixels)
{
    veyShader shader(&gl.Engine());
    ASSERT_TRUE(shader.AssembleFromString(kPlaceAndTint));
    EXPECT_FALSE(shader.IsPixelShader());
    ASSERT_TRUE(shader.CreateFromCode());
    ASSERT_TRUE(shader.Apply());
    // Up and to the right in clip space is the top right of the picture.
    SetTranslation(device, 0.5f, 0.5f);
    const float magenta[4] = {1, 0, 1, 1};
    device->SetVertexShaderConstantF(4, magenta, 1);
    DrawSquare(device);
    // Without the shader the same square is drawn by the fixed-function transforms (all
    // identity) at the centre, white.
    ASSERT_TRUE(shader.Remove());
    DrawSquare(device);
    std::vector<D3DCOLOR> pixels = Read();
    EXPECT_EQ(At(pixels, 96, 32), 0xFFFF00FFu);
    // (96, 96) is where the square would land if the picture were upside down, and (32, 32) if it
    // were mirrored left to right.
    EXPECT_EQ(At(pixels, 96, 96), kBackground);
    EXPECT_EQ(At(pixels, 32, 32), kBackground);
    EXPECT_EQ(At(pixels, 64, 64), 0xFFFFFFFFu);
}

TEST_F(ShaderOnGL, AnAssembledPixelShaderTintsFixedFunctionVerticesByItsConstant)
{
    veyShader shader(&gl.Engine());
    ASSERT_TRUE(shader.AssembleFromString(kTintPixels));
    EXPECT_TRUE(shader.IsPixelShader());
    ASSERT_TRUE(shader.CreateFromCode());
    ASSERT_TRUE(shader.Apply());
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    // The constant changes between two draws with the same shader bound, so each draw has to use
    // the value current when it was issued.
    device->SetPixelShaderConstantF(0, green, 1);
    DrawRect(device, 0, 0, 40, 128, 0xFFFFFFFF);
    device->SetPixelShaderConstantF(0, blue, 1);
    DrawRect(device, 40, 0, 80, 128, 0xFFFFFFFF);
    shader.Remove();
    // Red vertices, drawn after Remove: if the shader with its blue constant were still active,
    // red times blue would leave this stripe black.
    DrawRect(device, 80, 0, 128, 128, 0xFFFF0000);
    std::vector<D3DCOLOR> pixels = Read();
    EXPECT_EQ(At(pixels, 20, 64), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 60, 64), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 100, 64), 0xFFFF0000u);
}

TEST_F(ShaderOnGL, BrokenCodeIsRefusedWithItsMessageAndDrawsNothing)
{
    veyShader shader(&gl.Engine());
    ::testing::internal::CaptureStderr();
    // The third line holds a word that is no instruction. Stderr is captured because the failure
    // is reported there as well as by the return value.
    EXPECT_FALSE(shader.AssembleFromString("vs_1_1\ndcl_position v0\nfrobnicate oPos, v0\n"));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("shader assembly failed"), std::string::npos) << said;
    // A refused assembly leaves no code, so the next two steps in the chain have to fail as well.
    EXPECT_FALSE(shader.CreateFromCode());
    EXPECT_FALSE(shader.Apply());

    // Code that is not shader code makes no shader object.
    const DWORD garbage[] = {0x12345678, 0x0000FFFF};
    // Starts as a non-null marker, so the check for null below proves that the device wrote to it
    // on failure.
    IDirect3DVertexShader9* made = reinterpret_cast<IDirect3DVertexShader9*>(1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(device->CreateVertexShader(garbage, &made), D3DERR_INVALIDCALL);
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(said.find("CreateVertexShader"), std::string::npos) << said;
    // Pixel code is not vertex code.
    ASSERT_TRUE(shader.AssembleFromString(kTintPixels));
    // The code itself is valid; it is refused because its version token says pixel shader.
    EXPECT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(shader.GetCode()->GetBufferPointer()), &made),
              D3DERR_INVALIDCALL);
    DrawRect(device, 0, 0, 128, 128, 0xFFFFFFFF);
    EXPECT_EQ(At(Read(), 64, 64), 0xFFFFFFFFu) << "fixed function still draws";
}

TEST(Shader, TheRecordingDeviceTakesShadersAndConstantsWithoutDrawing)
{
    RecordingEngine r;
    veyShader shader(&r.engine);
    // Out of order, the calls return false: Apply needs a created shader, and creating needs code.
    EXPECT_FALSE(shader.Apply()) << "nothing created yet";
    EXPECT_FALSE(shader.CreateFromCode()) << "no code yet";
    ASSERT_TRUE(shader.AssembleFromString(kTintPixels));
    ASSERT_TRUE(shader.CreateFromCode());
    r.Clear();
    ASSERT_TRUE(shader.Apply());
    const float one[4] = {1, 1, 1, 1};
    r.engine.GetDevice()->SetPixelShaderConstantF(3, one, 1);
    EXPECT_TRUE(shader.Remove());
    // Three calls in all: Apply binding the shader, the constant, and Remove unbinding it. A
    // needless SetVertexShader would make it four.
    EXPECT_EQ(r.Formatted({"SetVertexShader", "SetPixelShader", "SetPixelShaderConstantF"}).size(), 3u);
    // The getter would add a reference to a bound shader; as null is expected, there is nothing to
    // release.
    IDirect3DPixelShader9* bound = nullptr;
    EXPECT_EQ(r.engine.GetDevice()->GetPixelShader(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    float back[4] = {};
    EXPECT_EQ(r.engine.GetDevice()->GetPixelShaderConstantF(3, back, 1), D3D_OK);
    EXPECT_EQ(back[2], 1.0f);
    // Pixel constants run from c0 to c223, so 224 is the first register out of range.
    EXPECT_EQ(r.engine.GetDevice()->SetPixelShaderConstantF(224, one, 1), D3DERR_INVALIDCALL);
    // A failed compile keeps its kind for the next create.
    EXPECT_FALSE(shader.CompileFromResource(7, "main", false));
    // The object held a pixel shader until this call. The false passed to the failed compile is
    // what changed its kind.
    EXPECT_FALSE(shader.IsPixelShader());
}

TEST(Shader, ACompiledPixelShaderTakesTheEnginesPixelProfileAndThePixelShaderCall)
{
    ScopedTempDir folder;
    VEY::Test::WriteFileText("glow.fx", "float4 Glow : register(c2);\nfloat4 Main() : COLOR { return Glow; }\n");
    RecordingEngine r;
    // Fixes what the recording device offers, because the version check below depends on it.
    ASSERT_STREQ(r.engine.GetShaderProfile(true), "ps_3_0");
    veyShader shader(&r.engine);
    EXPECT_FALSE(shader.Apply()) << "before CreateFromCode";
    ASSERT_TRUE(shader.CompileFromFile("glow.fx", "Main", true));
    // Shader code opens with its version token, which shows that the profile came from the engine
    // and was not a lower default.
    EXPECT_EQ(static_cast<const DWORD*>(shader.GetCode()->GetBufferPointer())[0], D3DPS_VERSION(3, 0));
    ASSERT_TRUE(shader.CreateFromCode());
    r.Clear();
    ASSERT_TRUE(shader.Apply());
    EXPECT_EQ(r.Calls("SetPixelShader").size(), 1u);
    // The kind chosen at compile time decides which device call Apply makes, and the other half of
    // the pipeline is left alone.
    EXPECT_TRUE(r.Calls("SetVertexShader").empty());
}

TEST_F(ShaderOnGL, AnHlslVertexShaderTakesItsMatrixAndTintFromTheRegistersAsAssemblyDoes)
{
    veyShader shader(&gl.Engine());
    ASSERT_TRUE(shader.CompileFromString(kHlslPlaceAndTint, "Place", false));
    ASSERT_TRUE(shader.CreateFromCode());
    ASSERT_TRUE(shader.Apply());
    SetTranslation(device, 0.5f, 0.5f);
    const float magenta[4] = {1, 0, 1, 1};
    device->SetVertexShaderConstantF(4, magenta, 1);
    DrawSquare(device);
    // The matrix changes while the shader stays bound. (-0.5, -0.5) lands at pixel (32, 96), so
    // the two squares sit in opposite corners.
    SetTranslation(device, -0.5f, -0.5f);
    DrawSquare(device);
    std::vector<D3DCOLOR> pixels = Read();
    EXPECT_EQ(At(pixels, 96, 32), 0xFFFF00FFu);
    EXPECT_EQ(At(pixels, 32, 96), 0xFFFF00FFu);
    EXPECT_EQ(At(pixels, 96, 96), kBackground);
    // The squares cover roughly pixels 80 to 112 and 16 to 48 across, so the centre stays clear; a
    // square there would mean the matrix was ignored.
    EXPECT_EQ(At(pixels, 64, 64), kBackground);
}

TEST_F(ShaderOnGL, AnHlslPixelShaderSamplesItsStageAndTintsFixedFunctionVertices)
{
    IDirect3DTexture9* texture = RedWhiteTexture(device);
    ASSERT_NE(texture, nullptr);
    veyShader shader(&gl.Engine());
    ASSERT_TRUE(shader.CompileFromString(kHlslTexture, "Shade", true));
    ASSERT_TRUE(shader.CreateFromCode());
    ASSERT_TRUE(shader.Apply());
    const float yellow[4] = {1, 1, 0, 1};
    device->SetPixelShaderConstantF(0, yellow, 1);
    // The quad fills the target with u from 0 to 1. Pixel 32 has u of about 0.25, in the red
    // texel, and pixel 96 about 0.75, in the white one.
    TexturedVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                           {127.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                           {-0.5f, 127.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                           {127.5f, 127.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexturedVertex));
    std::vector<D3DCOLOR> pixels = Read();
    // Unbinds the texture before the reference is given up, after the drawing that needed it has
    // been read back.
    device->SetTexture(0, nullptr);
    texture->Release();
    EXPECT_EQ(At(pixels, 32, 64), 0xFFFF0000u);
    // White times yellow is yellow. The red half stays red, because yellow keeps the red channel
    // whole.
    EXPECT_EQ(At(pixels, 96, 64), 0xFFFFFF00u);
}

TEST_F(ShaderOnGL, AnHlslPairPassesItsTextureCoordinatesBetweenTheHalves)
{
    IDirect3DTexture9* texture = RedWhiteTexture(device);
    ASSERT_NE(texture, nullptr);
    veyShader vertex(&gl.Engine()), pixel(&gl.Engine());
    ASSERT_TRUE(vertex.CompileFromString(kHlslPlaceAndTint, "Place", false));
    ASSERT_TRUE(pixel.CompileFromString(kHlslTexture, "Shade", true));
    ASSERT_TRUE(vertex.CreateFromCode() && pixel.CreateFromCode());
    ASSERT_TRUE(vertex.Apply() && pixel.Apply());
    // A zero offset still has to be set: it writes the identity matrix that the vertex shader
    // multiplies by.
    SetTranslation(device, 0.0f, 0.0f);
    const float white[4] = {1, 1, 1, 1};
    device->SetVertexShaderConstantF(4, white, 1);
    device->SetPixelShaderConstantF(0, white, 1);
    DrawSquare(device);
    std::vector<D3DCOLOR> pixels = Read();
    device->SetTexture(0, nullptr);
    texture->Release();
    // The square spans u 0..1 from left to right: red, then white.
    EXPECT_EQ(At(pixels, 56, 64), 0xFFFF0000u);
    // The square covers pixels 48 to 79, so 56 has u of about 0.27 and 72 about 0.77, one on each
    // side of the texel boundary.
    EXPECT_EQ(At(pixels, 72, 64), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 20, 64), kBackground);
}

TEST(ShaderCompile, ErrorsNameTheLineAndMakeNoCode)
{
    struct Case {
        const char* what;
        const char* source;
        const char* entry;
        const char* profile;
        const char* message;
    };
    const Case cases[] = {
        {"syntax", "float4 Main() : COLOR\n{\n    return oops;\n}\n", "Main", "ps_2_0", "memory:3"},
        {"entry", "float4 Main() : COLOR { return 1; }", "Absent", "ps_2_0", "Absent"},
        {"profile", "float4 Main() : COLOR { return 1; }", "Main", "xs_9_9", "not a shader profile"},
    };
    for (const Case& c : cases) {
        // A non-null marker again, to show that the compiler clears the output when it fails.
        ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
        ID3DXBuffer* errors = nullptr;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(D3DXCompileShader(c.source, (UINT)std::strlen(c.source), nullptr, nullptr, c.entry, c.profile, 0,
                                    &code, &errors, nullptr),
                  E_FAIL)
            << c.what;
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, nullptr) << c.what;
        // Asserted, since the next line reads the buffer as text.
        ASSERT_NE(errors, nullptr) << c.what;
        std::string text = static_cast<const char*>(errors->GetBufferPointer());
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(said.find("HLSL compilation failed"), std::string::npos) << said;
        // The error buffer belongs to the caller even though the compile failed.
        errors->Release();
    }
}

TEST_F(ShaderOnGL, ARegisterSetWhileAnotherShaderIsBoundReachesTheFirstWhenItReturns)
{
    veyShader first(&gl.Engine()), second(&gl.Engine());
    ASSERT_TRUE(first.AssembleFromString("ps_2_0\nmov oC0, c0\n"));
    ASSERT_TRUE(second.AssembleFromString("ps_2_0\nadd r0, c0, c1\nmov oC0, r0\n"));
    ASSERT_TRUE(first.CreateFromCode() && second.CreateFromCode());
    // Blue has alpha 0, so that adding it to green gives cyan with an alpha of exactly 1.
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 0};
    device->SetPixelShaderConstantF(0, red, 1);
    ASSERT_TRUE(first.Apply());
    DrawRect(device, 0, 0, 32, 128, 0xFFFFFFFF);
    ASSERT_TRUE(second.Apply());
    // Constant registers belong to the device and not to a shader, so this also replaces the red
    // that the first shader drew with.
    device->SetPixelShaderConstantF(0, green, 1);
    device->SetPixelShaderConstantF(1, blue, 1);
    DrawRect(device, 32, 0, 64, 128, 0xFFFFFFFF);
    // No constant is set after this Apply. The stripe must come out green, the present c0; red
    // would mean the shader had kept its old value.
    ASSERT_TRUE(first.Apply());
    DrawRect(device, 64, 0, 96, 128, 0xFFFFFFFF);
    ASSERT_TRUE(second.Apply());
    DrawRect(device, 96, 0, 128, 128, 0xFFFFFFFF);
    std::vector<D3DCOLOR> pixels = Read();
    EXPECT_EQ(At(pixels, 16, 64), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 48, 64), 0xFF00FFFFu);
    EXPECT_EQ(At(pixels, 80, 64), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 112, 64), 0xFF00FFFFu);
}

TEST_F(ShaderOnGL, AVertexShaderPlacesItsSquareAlikeInARenderTarget)
{
    IDirect3DTexture9* texture = nullptr;
    // A render target texture must live in the default pool.
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* target = nullptr, *back = nullptr;
    // Both getters add a reference, and these are released at the end together with the texture's
    // own.
    texture->GetSurfaceLevel(0, &target);
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    // SetUp cleared only the back buffer; the new target has undefined contents until this clear.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    veyShader shader(&gl.Engine());
    ASSERT_TRUE(shader.AssembleFromString(kPlaceAndTint));
    ASSERT_TRUE(shader.CreateFromCode() && shader.Apply());
    SetTranslation(device, 0.5f, 0.5f);
    const float white[4] = {1, 1, 1, 1};
    device->SetVertexShaderConstantF(4, white, 1);
    DrawSquare(device);
    shader.Remove();
    // The back buffer goes back in place before the scene ends, so the texture is no longer the
    // target when it is read.
    device->SetRenderTarget(0, back);
    // The fixture's Read would fetch the 128 by 128 back buffer, so this test ends the scene
    // itself and reads the texture's surface.
    device->EndScene();
    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(target, w, h);
    back->Release();
    target->Release();
    texture->Release();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    // On 64 by 64 the centre is at x = 1.5 / 2 * 64 = 48 and y = 0.5 / 2 * 64 = 16. OpenGL counts
    // rows from the bottom, so a target drawn upside down would light (48, 48) instead.
    EXPECT_EQ(pixels[16 * 64 + 48] | 0xFF000000, 0xFFFFFFFFu) << "top right";
    EXPECT_EQ(pixels[48 * 64 + 48] | 0xFF000000, kBackground);
}

TEST_F(ShaderOnGL, TheAlphaTestAndFogFollowAPixelShaderAsTheyFollowFixedFunction)
{
    veyShader shader(&gl.Engine());
    ASSERT_TRUE(shader.AssembleFromString("ps_2_0\nmov oC0, c0\n"));
    ASSERT_TRUE(shader.CreateFromCode() && shader.Apply());
    // An alpha of 0.25 becomes 64 out of 255 and fails the test against 128; an alpha of 1 becomes
    // 255 and passes.
    const float faint[4] = {1, 1, 1, 0.25f}, solid[4] = {1, 1, 1, 1};
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 128);
    device->SetPixelShaderConstantF(0, faint, 1);
    DrawRect(device, 0, 0, 40, 128, 0xFFFFFFFF);
    device->SetPixelShaderConstantF(0, solid, 1);
    DrawRect(device, 40, 0, 80, 128, 0xFFFFFFFF);
    // Turned off before the fog part, so that each stripe tests one state.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Pre-transformed vertices carry their fog factor in the specular alpha: 0 is all fog.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    struct FoggedVertex {
        float x, y, z, rhw;
        D3DCOLOR diffuse, specular;
    } v[4] = {{79.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0},
              {127.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0},
              {79.5f, 127.5f, 0.5f, 1, 0xFFFFFFFF, 0},
              {127.5f, 127.5f, 0.5f, 1, 0xFFFFFFFF, 0}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    // The shader still outputs solid white, so a red stripe can only come from fog applied after
    // the pixel shader.
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(FoggedVertex));
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    std::vector<D3DCOLOR> pixels = Read();
    EXPECT_EQ(At(pixels, 20, 64), kBackground) << "alpha 64 is not above 128";
    EXPECT_EQ(At(pixels, 60, 64), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 104, 64), 0xFFFF0000u);
}

TEST_F(ShaderOnGL, APixelShaderReadsTheCoordinatesOfAStageWhoseOperationIsOff)
{
    veyShader shader(&gl.Engine());
    // Reads only the second coordinate set and shows it as a colour; no texture is involved.
    ASSERT_TRUE(shader.AssembleFromString("ps_2_0\ndcl t1.xy\nmov r0, t1\nmov oC0, r0\n"));
    ASSERT_TRUE(shader.CreateFromCode() && shader.Apply());
    struct TwoSets {
        float x, y, z, rhw;
        float u0, v0, u1, v1;
    } v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, 1, 0},
              {127.5f, -0.5f, 0.5f, 1, 0, 0, 1, 0},
              {-0.5f, 127.5f, 0.5f, 1, 0, 0, 1, 0},
              {127.5f, 127.5f, 0.5f, 1, 0, 0, 1, 0}};
    // In fixed function a disabled stage takes no part in texturing. Its coordinates must still
    // reach a pixel shader that declares them.
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TwoSets));
    // The vertices supply two components only, so blue and alpha are masked out of the comparison.
    EXPECT_EQ(At(Read(), 64, 64) & 0x00FFFF00u, 0x00FF0000u) << "the second set's (1, 0) in red and green";
}

TEST_F(ShaderOnGL, AssemblyWithRelativeAddressingReadsTheRegisterItsIndexNames)
{
    veyShader shader(&gl.Engine());
    // c8.x is 1, so c4[a0.x] reads c5, which is green. Red would mean the offset was ignored and
    // c4 itself was read.
    ASSERT_TRUE(shader.AssembleFromString("vs_2_0\n"
                                          "dcl_position v0\n"
                                          "mova a0.x, c8.x\n"
                                          "mov oPos, v0\n"
                                          "mov oD0, c4[a0.x]\n"));
    ASSERT_TRUE(shader.CreateFromCode() && shader.Apply());
    const float choices[8] = {1, 0, 0, 1, 0, 1, 0, 1}; // c4 red, c5 green
    const float index[4] = {1, 0, 0, 0};
    device->SetVertexShaderConstantF(4, choices, 2);
    device->SetVertexShaderConstantF(8, index, 1);
    DrawSquare(device);
    EXPECT_EQ(At(Read(), 64, 64), 0xFF00FF00u);
}

TEST_F(ShaderOnGL, EveryShaderModelAssemblesAndDraws)
{
    struct Case {
        const char* source;
        bool pixel;
    };
    // The sources differ where the models do: vs_3_0 declares its outputs, ps_1_x leaves its
    // result in r0, and later pixel models write oC0.
    const Case cases[] = {
        {"vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n", false},
        {"vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n", false},
        {"vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_color o1\nmov o0, v0\nmov o1, c0\n", false},
        {"ps_1_1\nmov r0, c0\n", true},
        {"ps_1_4\nmov r0, c0\n", true},
        {"ps_2_0\nmov oC0, c0\n", true},
        {"ps_3_0\nmov oC0, c0\n", true},
    };
    const float green[4] = {0, 1, 0, 1};
    // Vertex and pixel shaders have separate c0 registers, so both are set. The geometry is white,
    // and green therefore proves that the shader supplied the colour.
    device->SetVertexShaderConstantF(0, green, 1);
    device->SetPixelShaderConstantF(0, green, 1);
    int slot = 0;
    for (const Case& c : cases) {
        veyShader shader(&gl.Engine());
        ASSERT_TRUE(shader.AssembleFromString(c.source)) << c.source;
        EXPECT_EQ(shader.IsPixelShader(), c.pixel) << c.source;
        ASSERT_TRUE(shader.CreateFromCode() && shader.Apply()) << c.source;
        // Each case gets its own strip 16 pixels wide; seven of them use 112 of the 128 columns.
        float x = (float)(slot * 16);
        if (c.pixel) {
            DrawRect(device, x, 0, x + 16, 128, 0xFFFFFFFF);
        } else {
            // The strip in clip space that covers this slot.
            ClipVertex v[4] = {{x / 64 - 1, 1, 0.5f, 0xFFFFFFFF},
                               {(x + 16) / 64 - 1, 1, 0.5f, 0xFFFFFFFF},
                               {x / 64 - 1, -1, 0.5f, 0xFFFFFFFF},
                               {(x + 16) / 64 - 1, -1, 0.5f, 0xFFFFFFFF}};
            device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ClipVertex));
        }
        // Without this a vertex shader would stay bound for the next case, and the object goes out
        // of scope here.
        shader.Remove();
        ++slot;
    }
    std::vector<D3DCOLOR> pixels = Read();
    // Samples the middle column of a strip, well away from the edges, where clip-space rounding
    // could favour a neighbour.
    for (int i = 0; i < slot; ++i)
        EXPECT_EQ(At(pixels, i * 16 + 8, 64), 0xFF00FF00u) << cases[i].source;
}
