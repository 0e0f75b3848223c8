// The effect and shader wrappers: a loaded effect's pass loop, a failed load running no
// pass, refused shader code; and a pass's GLSL program drawing on the OpenGL device.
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

const char* const kTwoPasses = "vey-effect 1\n"
                               "technique Plain\npass One\nrenderstate LIGHTING FALSE\n"
                               "technique Double\npass First\nrenderstate ZENABLE FALSE\n"
                               "pass Second\nrenderstate FILLMODE WIREFRAME\n";

const char* const kMagenta = "vey-effect 1\n"
                             "program Magenta\n"
                             "fragment\n"
                             "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n"
                             "end\n"
                             "technique Flat\npass Only\nuse Magenta\n";

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

void DrawRect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1, D3DCOLOR color)
{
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
    effect.Release();
    EXPECT_EQ(effect.GetEffect(), nullptr);
    EXPECT_EQ(effect.Begin(0), 0u);
}

TEST(Effect, AFailedLoadRunsNoPassAndSaysWhy)
{
    ScopedTempDir folder;
    VEY::Test::WriteFileText("lit.fx", "float4x4 World;\ntechnique T { pass P { } }\n");
    RecordingEngine r;
    veyEffect effect(&r.engine);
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
    std::string log = r.engine.GetLog().GetBody();
    EXPECT_NE(log.find("Effect lit.fx refused: lit.fx(1): this is an HLSL effect"), std::string::npos) << log;
    EXPECT_NE(log.find("absent.fx: the effect file cannot be opened"), std::string::npos) << log;
}

TEST(EffectOnGL, APassDrawsWithItsProgramAndEndGivesBackFixedFunction)
{
    ScopedTempDir folder;
    VEY::Test::WriteFileText("magenta.fx", kMagenta);
    VEY::Test::GLEngine gl(128, 64);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    IDirect3DDevice9* device = gl.Device();
    veyEffect effect(&gl.Engine());
    ASSERT_EQ(effect.Load("magenta.fx"), S_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(effect.Begin(0), 1u);
    ASSERT_EQ(effect.BeginPass(0), S_OK);
    DrawRect(device, 0, 0, 64, 64, 0xFF00FF00);
    effect.EndPass();
    effect.End();
    DrawRect(device, 64, 0, 128, 64, 0xFF00FF00);
    device->EndScene();
    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(nullptr, w, h);
    ASSERT_EQ(pixels.size(), 128u * 64u);
    EXPECT_EQ(pixels[32 * w + 20] | 0xFF000000, 0xFFFF00FFu);
    EXPECT_EQ(pixels[32 * w + 100] | 0xFF000000, 0xFF00FF00u);
}

TEST(EffectOnGL, AProgramThatDoesNotCompileRefusesTheEffect)
{
    ScopedTempDir folder;
    std::string broken = kMagenta;
    broken.replace(broken.find("vec4(1.0"), 4, "vec9");
    VEY::Test::WriteFileText("broken.fx", broken);
    VEY::Test::GLEngine gl(64, 64);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    veyEffect effect(&gl.Engine());
    EXPECT_EQ(effect.Load("broken.fx"), E_FAIL);
    EXPECT_EQ(effect.Begin(0), 0u);
    EXPECT_NE(gl.Engine().GetLog().GetBody().find("program Magenta does not compile"), std::string::npos);
}
