// Effects of our own format on the recording device: the format parsed, a technique's
// passes setting their states and programs, Begin and End saving and restoring, and
// HLSL, shader assembly and broken files refused with their reasons.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Programs.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3dx/d3dx9.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kEffect = R"(# two techniques
vey-effect 1

program Tint
fragment
uniform sampler2D stage0;
void main() { gl_FragColor = texture2D(stage0, gl_TexCoord[0].xy) * gl_Color; }
end

technique Plain
pass Only
renderstate ZENABLE FALSE

technique Glow
pass Base
renderstate ALPHABLENDENABLE TRUE
renderstate SRCBLEND SRCALPHA
renderstate DESTBLEND 0x2
renderstate FOGSTART 2.5
stage 1 COLOROP modulate2x
stage 1 COLORARG1 TEXTURE|ALPHAREPLICATE
sampler 3 MINFILTER LINEAR
use Tint
pass Second
renderstate cullmode none
renderstate SRCBLEND ONE
)";

class Effects : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                    &device),
                  D3D_OK);
    }
    void TearDown() override
    {
        if (effect)
            effect->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }

    HRESULT Make(const std::string& text, std::string* messages = nullptr)
    {
        if (effect)
            effect->Release();
        effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        HRESULT result = D3DXCreateEffect(device, text.data(), (UINT)text.size(), nullptr, nullptr, 0, nullptr,
                                          &effect, &errors);
        if (messages)
            *messages = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (errors)
            errors->Release();
        return result;
    }

    DWORD Render(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    ID3DXEffect* effect = nullptr;
};

} // namespace

TEST_F(Effects, TheFormatGivesTechniquesAndPasses)
{
    ASSERT_EQ(Make(kEffect), D3D_OK);
    D3DXEFFECT_DESC desc{};
    effect->GetDesc(&desc);
    EXPECT_EQ(desc.Techniques, 2u);
    EXPECT_STREQ(effect->GetCurrentTechnique(), "Plain");
    D3DXHANDLE glow = effect->GetTechniqueByName("Glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(effect->GetTechnique(1), glow);
    EXPECT_EQ(effect->GetTechnique(2), nullptr);
    EXPECT_EQ(effect->GetTechniqueByName("glow"), nullptr);
    D3DXTECHNIQUE_DESC technique{};
    ASSERT_EQ(effect->GetTechniqueDesc(glow, &technique), D3D_OK);
    EXPECT_EQ(technique.Passes, 2u);
    EXPECT_EQ(effect->SetTechnique(glow), D3D_OK);
    EXPECT_EQ(effect->SetTechnique("Plain"), D3D_OK);
    EXPECT_EQ(effect->SetTechnique(nullptr), D3DERR_INVALIDCALL);
    EXPECT_STREQ(effect->GetCurrentTechnique(), "Plain");
    auto created = D3D9GetRecordedCalls(device, "CreateProgram");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(D3D9FormatCall(created[0]), "CreateProgram(0, 1)");
}

TEST_F(Effects, PassesSetTheirStatesAndProgramsAndEndPutsThemBack)
{
    ASSERT_EQ(Make(kEffect), D3D_OK);
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("Glow")), D3D_OK);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    const DWORD cullBefore = Render(D3DRS_CULLMODE);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 2u);
    EXPECT_EQ(effect->SetTechnique("Plain"), D3DERR_INVALIDCALL) << "the technique changed while it runs";
    EXPECT_EQ(effect->CommitChanges(), D3DERR_INVALIDCALL);

    D3D9ClearRecordedCalls(device);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(effect->BeginPass(1), D3DERR_INVALIDCALL) << "a pass inside a pass";
    std::vector<std::string> calls;
    for (const auto& call : D3D9GetRecordedCalls(device))
        calls.push_back(D3D9FormatCall(call).substr(0, D3D9FormatCall(call).find('(')) == "SetProgram"
                            ? "SetProgram"
                            : D3D9FormatCall(call));
    const std::vector<std::string> expected = {
        "SetRenderState(27, 1)",          "SetRenderState(19, 5)",         "SetRenderState(20, 2)",
        "SetRenderState(36, 0x40200000)", "SetTextureStageState(1, 1, 5)", "SetTextureStageState(1, 2, 34)",
        "SetSamplerState(3, 6, 2)",       "SetProgram"};
    EXPECT_EQ(calls, expected);
    EXPECT_NE(D3D9GetProgram(device), nullptr);
    EXPECT_EQ(effect->CommitChanges(), D3D_OK);
    ASSERT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL);

    ASSERT_EQ(effect->BeginPass(1), D3D_OK);
    EXPECT_EQ(Render(D3DRS_CULLMODE), (DWORD)D3DCULL_NONE);
    EXPECT_EQ(Render(D3DRS_SRCBLEND), (DWORD)D3DBLEND_ONE);
    // A pass without a program draws fixed-function.
    EXPECT_EQ(D3D9GetProgram(device), nullptr);
    ASSERT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(Render(D3DRS_SRCBLEND), (DWORD)D3DBLEND_DESTCOLOR);
    EXPECT_EQ(Render(D3DRS_CULLMODE), cullBefore);
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(D3D9GetProgram(device), nullptr);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);

    // Told not to save, the states stay as the last pass left them.
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    effect->BeginPass(1);
    effect->EndPass();
    effect->End();
    EXPECT_EQ(Render(D3DRS_SRCBLEND), (DWORD)D3DBLEND_ONE);
}

TEST_F(Effects, ForeignAndBrokenTextsAreRefusedWithTheirReason)
{
    struct Case {
        const char* what;
        std::string text;
        std::string reason;
    };
    const std::string head = "vey-effect 1\n";
    const Case cases[] = {
        {"HLSL", "float4x4 World;\ntechnique T { pass P { VertexShader = compile vs_2_0 VS(); } }\n", "HLSL"},
        {"assembly", "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n", "shader assembly"},
        {"no header", "technique A\npass B\n", "begins with the line \"vey-effect 1\""},
        {"empty", "", "empty"},
        {"wrong version", "vey-effect 2\ntechnique A\npass B\n", "begins with"},
        {"no technique", head, "no technique"},
        {"technique without pass", head + "technique A\n", "has no pass"},
        {"pass outside technique", head + "pass P\n", "(2): a pass outside a technique"},
        {"state outside pass", head + "technique A\nrenderstate ZENABLE TRUE\npass P\n", "outside a pass"},
        {"unknown state", head + "technique A\npass P\nrenderstate NOSUCH 1\n", "(4): no renderstate state NOSUCH"},
        {"unknown value", head + "technique A\npass P\nrenderstate CULLMODE SIDEWAYS\n", "not a value of CULLMODE"},
        {"value of another kind", head + "technique A\npass P\nrenderstate CULLMODE SRCALPHA\n", "not a value"},
        {"stage out of range", head + "technique A\npass P\nstage 8 COLOROP MODULATE\n", "is not one of 0..7"},
        {"negative number", head + "technique A\npass P\nrenderstate ALPHAREF -1\n", "not a value"},
        {"number too large", head + "technique A\npass P\nrenderstate ALPHAREF 0x100000000\n", "not a value"},
        {"missing value", head + "technique A\npass P\nrenderstate ALPHAREF\n", "renderstate STATE VALUE"},
        {"undefined program", head + "technique A\npass P\nuse Ghost\n", "which is not defined"},
        {"two programs", head + "program X\nvertex\nend\ntechnique A\npass P\nuse X\nuse X\n", "uses two programs"},
        {"unended shader", head + "program X\nfragment\nvoid main() {}\ntechnique A\npass P\n", "has no \"end\""},
        {"empty program", head + "program X\ntechnique A\npass P\n", "neither a vertex nor a fragment"},
        {"program twice", head + "program X\nvertex\nend\nprogram X\nvertex\nend\ntechnique A\npass P\n",
         "defined twice"},
        {"stray end", head + "end\ntechnique A\npass P\n", "outside a program"},
        {"stray words", head + "technique A\npass P\nblend it\n", "is not a line of an effect"},
    };
    for (const Case& c : cases) {
        std::string messages;
        EXPECT_TRUE(FAILED(Make(c.text, &messages))) << c.what;
        EXPECT_EQ(effect, nullptr) << c.what;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << c.what << ": " << messages;
    }
    // The effect file calls fail the same way and name the file.
    ID3DXEffect* fromFile = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(device, "no such effect.fx", nullptr, nullptr, 0, nullptr, &fromFile, &errors),
              D3DERR_NOTFOUND);
    EXPECT_EQ(fromFile, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("no such effect.fx"),
              std::string::npos);
    errors->Release();
}

