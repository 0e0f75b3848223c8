// The effect wrapper: a loaded effect's pass loop and a failed load running no pass; on the
// OpenGL device, both passes of an effect drawing, a parameter reaching its shader, and a
// shader that does not compile refusing the effect.
#include "vey/graphics/veyEffect.h"

#include "tests/graphics/veyGLEngine.h"
#include "tests/graphics/veyRecordingEngine.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace VEY;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;

namespace {

// The pass counts, 1 for Plain and 2 for Double, are what the first test's table expects.
const char* const kTwoPasses = "technique Plain { pass One { Lighting = false; } }\n"
                               "technique Double\n"
                               "{\n"
                               "    pass First { ZEnable = false; }\n"
                               "    pass Second { FillMode = Wireframe; }\n"
                               "}\n";

// Red, then blue added over it: where both passes draw, magenta.
const char* const kRedThenBlue = R"(
float4 Tint = {1, 0, 0, 1};
float4 Red() : COLOR { return Tint; }
float4 Blue() : COLOR { return float4(0, 0, 1, 1); }
technique Both
{
    pass Base { PixelShader = compile ps_2_0 Red(); }
    pass Added
    {
        PixelShader = compile ps_2_0 Blue();
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
    }
}
)";

// The field order must match the FVF in DrawRect: a transformed position with rhw, then the
// diffuse colour. The stride is 20 bytes.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

// Draws through the user-pointer call, so no vertex buffer is needed. The texture stages, blending
// and shaders are left as the caller or the current pass set them.
void DrawRect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1, D3DCOLOR color)
{
    // Direct3D 9 puts pixel centres on whole coordinates, so the corners move by half a pixel. A
    // rectangle from 0 to 64 then spans -0.5 to 63.5 and covers pixels 0 to 63 exactly. The
    // corners go top left, top right, bottom left, bottom right, as a strip of two triangles
    // needs.
    ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, color},
                         {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, color},
                         {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, color},
                         {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, color}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

} // namespace

TEST(Effect, ARendererRunsOnePassLoopPerTechniquePass)
{
    ScopedTempDir folder;
    VEY::Test::WriteFileText("double.fx", kTwoPasses);
    RecordingEngine r;
    veyEffect effect(&r.engine);
    ASSERT_EQ(effect.Load("double.fx"), S_OK);
    ASSERT_NE(effect.GetEffect(), nullptr);
    struct Case {
        const char* technique;
        UINT passes;
    };
    for (const Case& c : {Case{"Plain", 1}, Case{"Double", 2}}) {
        ASSERT_EQ(effect.SetTechnique(c.technique), S_OK);
        // Begin's return value bounds the loop, which is how a renderer drives the wrapper: Begin,
        // then BeginPass, CommitChanges and EndPass for each pass, then End.
        UINT passes = effect.Begin(0);
        EXPECT_EQ(passes, c.passes) << c.technique;
        EXPECT_EQ(effect.GetPassCount(), c.passes);
        for (UINT pass = 0; pass < passes; ++pass) {
            EXPECT_EQ(effect.BeginPass(pass), S_OK);
            EXPECT_EQ(effect.CommitChanges(), S_OK);
            EXPECT_EQ(effect.EndPass(), S_OK);
        }
        EXPECT_EQ(effect.End(), S_OK);
    }
    EXPECT_NE(effect.SetTechnique("Missing"), S_OK);
    // After Release the wrapper must act as if nothing were loaded: Begin gives 0, so a renderer's
    // pass loop simply does not run.
    effect.Release();
    EXPECT_EQ(effect.GetEffect(), nullptr);
    EXPECT_EQ(effect.Begin(0), 0u);
}

TEST(Effect, AFailedLoadRunsNoPassAndSaysWhy)
{
    ScopedTempDir folder;
    // The unknown state stands on the second line of the file, which is the line number the log
    // check below looks for. Technique T is in the text, yet SetTechnique must still fail because
    // the effect as a whole was refused.
    VEY::Test::WriteFileText("lit.fx", "float4x4 World;\ntechnique T { pass P { NoSuch = 1; } }\n");
    RecordingEngine r;
    veyEffect effect(&r.engine);
    // One wrapper takes both failures in turn, a file with an error and a file that does not
    // exist, so the second Load starts from a failed one. The calls after each must fail without
    // an effect behind them.
    for (const char* file : {"lit.fx", "absent.fx"}) {
        EXPECT_EQ(effect.Load(file), E_FAIL) << file;
        EXPECT_EQ(effect.GetEffect(), nullptr);
        EXPECT_EQ(effect.Begin(0), 0u);
        EXPECT_EQ(effect.GetPassCount(), 0u);
        EXPECT_EQ(effect.SetTechnique("T"), E_FAIL);
        EXPECT_EQ(effect.BeginPass(0), E_FAIL);
        EXPECT_EQ(effect.EndPass(), E_FAIL);
        EXPECT_EQ(effect.CommitChanges(), E_FAIL);
        EXPECT_EQ(effect.End(), E_FAIL);
    }
    // Read after both loads, so the log must hold both messages.
    std::string log = r.engine.GetLog().GetBody();
    EXPECT_NE(log.find("Effect lit.fx refused: lit.fx(2): no state NoSuch"), std::string::npos) << log;
    EXPECT_NE(log.find("absent.fx: the effect file cannot be opened"), std::string::npos) << log;
}

TEST(EffectOnGL, BothPassesDrawAndEndGivesBackFixedFunction)
{
    ScopedTempDir folder;
    VEY::Test::WriteFileText("both.fx", kRedThenBlue);
    VEY::Test::GLEngine gl(128, 64);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    IDirect3DDevice9* device = gl.Device();
    // Declared after gl and so destroyed before it, while the engine and its device still exist.
    veyEffect effect(&gl.Engine());
    ASSERT_EQ(effect.Load("both.fx"), S_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    UINT passes = effect.Begin(0);
    ASSERT_EQ(passes, 2u);
    for (UINT pass = 0; pass < passes; ++pass) {
        ASSERT_EQ(effect.BeginPass(pass), S_OK);
        // The vertex colour is green, which neither pixel shader returns, so green in this half
        // would mean that fixed function drew it.
        DrawRect(device, 0, 0, 64, 64, 0xFF00FF00);
        effect.EndPass();
    }
    effect.End();
    // Drawn after End, to the right of the first rectangle. Were the second pass's shader still
    // bound, this would come out blue and not in the green of its vertices.
    DrawRect(device, 64, 0, 128, 64, 0xFF00FF00);
    device->EndScene();
    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(nullptr, w, h);
    ASSERT_EQ(pixels.size(), 128u * 64u);
    // The back buffer has no alpha channel of its own, so alpha is forced to FF before comparing.
    // Red 0xFF0000 plus blue 0x0000FF gives magenta, 0xFF00FF, at pixel (20, 32).
    EXPECT_EQ(pixels[32 * w + 20] | 0xFF000000, 0xFFFF00FFu);
    EXPECT_EQ(pixels[32 * w + 100] | 0xFF000000, 0xFF00FF00u) << "fixed function after End, unblended";
}

TEST(EffectOnGL, AParameterSetThroughTheEffectReachesItsShader)
{
    ScopedTempDir folder;
    VEY::Test::WriteFileText("both.fx", kRedThenBlue);
    VEY::Test::GLEngine gl(64, 64);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    IDirect3DDevice9* device = gl.Device();
    veyEffect effect(&gl.Engine());
    ASSERT_EQ(effect.Load("both.fx"), S_OK);
    const D3DXVECTOR4 green(0, 1, 0, 1);
    // Set before Begin, so the first draw must already use green in place of the red default in
    // the file.
    ASSERT_EQ(effect.GetEffect()->SetVector("Tint", &green), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(effect.Begin(0), 2u);
    ASSERT_EQ(effect.BeginPass(0), S_OK);
    // The vertices are white, but Red() returns Tint alone, so the colour on screen shows which
    // value the shader had at that draw.
    DrawRect(device, 0, 0, 32, 64, 0xFFFFFFFF);
    // Changed inside the pass, the value goes out with CommitChanges.
    const D3DXVECTOR4 red(1, 0, 0, 1);
    effect.GetEffect()->SetVector("Tint", &red);
    ASSERT_EQ(effect.CommitChanges(), S_OK);
    DrawRect(device, 32, 0, 64, 64, 0xFFFFFFFF);
    effect.EndPass();
    effect.End();
    device->EndScene();
    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(nullptr, w, h);
    ASSERT_EQ(pixels.size(), 64u * 64u);
    // Column 16 lies in the left half, drawn with green, and column 48 in the right half, drawn
    // after the change to red. The earlier draw must keep its colour.
    EXPECT_EQ(pixels[32 * w + 16] | 0xFF000000, 0xFF00FF00u);
    EXPECT_EQ(pixels[32 * w + 48] | 0xFF000000, 0xFFFF0000u);
}

TEST(EffectOnGL, AShaderThatDoesNotCompileRefusesTheEffectAndNothingIsDrawn)
{
    ScopedTempDir folder;
    std::string broken = kRedThenBlue;
    broken.replace(broken.find("return Tint;"), 12, "return Tnit;");
    VEY::Test::WriteFileText("broken.fx", broken);
    VEY::Test::GLEngine gl(64, 64);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    IDirect3DDevice9* device = gl.Device();
    veyEffect effect(&gl.Engine());
    EXPECT_EQ(effect.Load("broken.fx"), E_FAIL);
    std::string log = gl.Engine().GetLog().GetBody();
    EXPECT_NE(log.find("broken.fx:3"), std::string::npos) << log;
    EXPECT_NE(log.find("Tnit"), std::string::npos) << log;
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Begin is the loop condition itself. With no effect loaded it gives 0, so the body never runs
    // and no End is needed.
    for (UINT pass = 0; pass < effect.Begin(0); ++pass)
        DrawRect(device, 0, 0, 64, 64, 0xFFFFFFFF);
    device->EndScene();
    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(nullptr, w, h);
    ASSERT_EQ(pixels.size(), 64u * 64u);
    // The centre pixel must still be the black of the Clear, as a white rectangle would have
    // covered it.
    EXPECT_EQ(pixels[32 * w + 32] | 0xFF000000, 0xFF000000u);
}

TEST(EffectOnGL, ATextureSetThroughTheEffectIsSampledWithItsSamplerStates)
{
    ScopedTempDir folder;
    VEY::Test::WriteFileText("skin.fx", R"(
texture Skin;
sampler2D Base = sampler_state { Texture = <Skin>; MinFilter = Point; MagFilter = Point; };
float4 Shade(float2 uv : TEXCOORD0) : COLOR { return tex2D(Base, uv); }
technique T { pass P { PixelShader = compile ps_2_0 Shade(); } }
)");
    VEY::Test::GLEngine gl(64, 64);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    IDirect3DDevice9* device = gl.Device();
    veyEffect effect(&gl.Engine());
    ASSERT_EQ(effect.Load("skin.fx"), S_OK);
    IDirect3DTexture9* texture = nullptr;
    // One level of two texels side by side: red on the left, blue on the right.
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    static_cast<DWORD*>(locked.pBits)[0] = 0xFFFF0000;
    static_cast<DWORD*>(locked.pBits)[1] = 0xFF0000FF;
    texture->UnlockRect(0);
    ASSERT_EQ(effect.GetEffect()->SetTexture("Skin", texture), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // u runs from 0 to 1 across 64 pixels, with the same half-pixel shift as DrawRect. Pixel 16
    // samples at 16.5 / 64 = 0.258, in the red texel, and pixel 48 at 48.5 / 64 = 0.758, in the
    // blue one. Linear filtering would mix a little of the other colour into both, so the exact
    // comparisons below also test the Point filters.
    struct TexturedVertex {
        float x, y, z, rhw;
        float u, v;
    } v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
              {63.5f, -0.5f, 0.5f, 1, 1, 0},
              {-0.5f, 63.5f, 0.5f, 1, 0, 1},
              {63.5f, 63.5f, 0.5f, 1, 1, 1}};
    ASSERT_EQ(effect.Begin(0), 1u);
    ASSERT_EQ(effect.BeginPass(0), S_OK);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexturedVertex));
    effect.EndPass();
    effect.End();
    device->EndScene();
    // Starts as a non-null dummy, so a null afterwards must have been written by GetTexture. The
    // stage had no texture before Begin, and that is what End has to restore.
    IDirect3DBaseTexture9* after = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &after);
    EXPECT_EQ(after, nullptr) << "End gives the stage back its texture";
    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(nullptr, w, h);
    texture->Release();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(pixels[32 * w + 16] | 0xFF000000, 0xFFFF0000u);
    EXPECT_EQ(pixels[32 * w + 48] | 0xFF000000, 0xFF0000FFu);
}
