// Effects in the standard text form on the recording device: techniques and passes read,
// a pass setting its states and shaders, parameters reaching the shaders' registers, Begin
// and End saving and restoring, and broken effects refused with their reasons.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3dx/d3dx9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Plain stands first because the first technique is the one current after loading. Glow mixes the
// ways a value can be written: a symbol, a number in hex, a float, flags joined by |, a D3D
// constant name and a parameter in angle brackets. Its second pass sets fewer states than the
// first and has NULL for a pixel shader, which the restore checks rely on.
const char* const kEffect = R"(// two techniques
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint < string UIName = "tint"; > = {1, 0.5, 0.25, 1};
float Ref = 8;
texture Skin;
sampler2D Base = sampler_state { Texture = <Skin>; MinFilter = Linear; AddressU = Clamp; };

struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
Out Move(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    Out o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    return o;
}
float4 Shade(float2 uv : TEXCOORD0) : COLOR { return tex2D(Base, uv) * Tint; }

technique Plain
{
    pass Only { ZEnable = false; }
}

technique Glow
{
    pass Base
    {
        VertexShader = compile vs_2_0 Move();
        PixelShader = compile ps_2_0 Shade();
        AlphaBlendEnable = TRUE;
        SrcBlend = SrcAlpha;
        DestBlend = 0x2;
        FogStart = 2.5f;
        ColorOp[1] = modulate2x;
        ColorArg1[1] = TEXTURE | ALPHAREPLICATE;
        MinFilter[3] = D3DTEXF_LINEAR;
        AlphaRef = <Ref>;
    }
    pass Second
    {
        VertexShader = asm { vs_1_1
                             dcl_position v0
                             mov oPos, v0 };
        PixelShader = NULL;
        CullMode = None;
        SrcBlend = One;
    }
}
)";

// Holds the device and at most one effect for each test. Make replaces the effect and TearDown
// releases whatever is left, so a test must not release it itself.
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
    // Runs even when an ASSERT in SetUp failed, hence the null checks. Release goes in the reverse
    // order of creation: the effect uses the device, and the device came from d3d.
    void TearDown() override
    {
        if (effect)
            effect->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }

    // Builds an effect from text and keeps it in the fixture. The error buffer is copied into
    // messages and released here; with no buffer, messages becomes empty, so text from an earlier
    // call cannot linger.
    HRESULT Make(const std::string& text, std::string* messages = nullptr)
    {
        if (effect)
            effect->Release();
        // Cleared before the call so that a refused text leaves null. Otherwise the pointer just
        // released would remain, and TearDown would release it a second time.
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

    // The floats of the last SetVertexShaderConstantF / SetPixelShaderConstantF at `reg`.
    std::vector<float> Constants(const char* call, DWORD reg)
    {
        // Each matching call overwrites the result, so the last one wins. Only calls that start
        // exactly at reg match: a write of four registers from 0 is found under 0, not under 2. No
        // match gives an empty vector, which is why the callers compare sizes or whole vectors.
        std::vector<float> out;
        for (const auto& c : D3D9GetRecordedCalls(device, call))
            if (c.args.size() >= 2 && c.args[0] == reg) {
                out.resize(c.data.size() / sizeof(float));
                std::memcpy(out.data(), c.data.data(), c.data.size());
            }
        return out;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    ID3DXEffect* effect = nullptr;
};

} // namespace

TEST_F(Effects, TheTextFormGivesTechniquesPassesAndParameters)
{
    ASSERT_EQ(Make(kEffect), D3D_OK);
    D3DXEFFECT_DESC desc{};
    effect->GetDesc(&desc);
    EXPECT_EQ(desc.Techniques, 2u);
    EXPECT_EQ(desc.Parameters, 5u) << "WorldViewProj, Tint, Ref, Skin, Base";
    // Nothing has been selected yet, so the first technique in the text is current.
    EXPECT_STREQ(effect->GetCurrentTechnique(), "Plain");
    D3DXHANDLE glow = effect->GetTechniqueByName("Glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(effect->GetTechnique(1), glow);
    // Indices run from 0 to 1 here; the first one past the end gives null. Names are matched with
    // their case, so "glow" is not found either.
    EXPECT_EQ(effect->GetTechnique(2), nullptr);
    EXPECT_EQ(effect->GetTechniqueByName("glow"), nullptr);
    D3DXTECHNIQUE_DESC technique{};
    ASSERT_EQ(effect->GetTechniqueDesc(glow, &technique), D3D_OK);
    EXPECT_EQ(technique.Passes, 2u);
    EXPECT_EQ(effect->SetTechnique(glow), D3D_OK);
    // A plain name is accepted where a handle is expected, as the parameter calls in the later
    // tests also use it.
    EXPECT_EQ(effect->SetTechnique("Plain"), D3D_OK);
    EXPECT_EQ(effect->SetTechnique(nullptr), D3DERR_INVALIDCALL);
    // Two compiled shaders and one assembled one.
    EXPECT_EQ(D3D9GetRecordedCalls(device, "CreateVertexShader").size(), 2u);
    // Only Shade makes a pixel shader. PixelShader = NULL in the second pass creates none.
    EXPECT_EQ(D3D9GetRecordedCalls(device, "CreatePixelShader").size(), 1u);
    float tint[4] = {};
    // The value is the initialiser from the text, since nothing has set Tint. 0.5 is exact in
    // binary, so plain equality holds.
    ASSERT_EQ(effect->GetFloatArray(effect->GetParameterByName(nullptr, "Tint"), tint, 4), D3D_OK);
    EXPECT_EQ(tint[1], 0.5f);
    EXPECT_EQ(effect->GetParameterByName(nullptr, "Move"), nullptr) << "functions are no parameters";
}

TEST_F(Effects, PassesSetTheirStatesShadersAndParametersAndEndPutsThemBack)
{
    ASSERT_EQ(Make(kEffect), D3D_OK);
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("Glow")), D3D_OK);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 7.0f, 0.0f, 0.0f); // in the engine's row-vector form
    ASSERT_EQ(effect->SetMatrix("WorldViewProj", &m), D3D_OK);
    const D3DXVECTOR4 green(0, 1, 0, 1);
    ASSERT_EQ(effect->SetVector(effect->GetParameterByName(nullptr, "Tint"), &green), D3D_OK);
    // A value that neither pass writes: pass 0 sets SrcAlpha and pass 1 sets One. Finding
    // DESTCOLOR after End therefore proves that the caller's state came back, and not a default or
    // a leftover.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    const DWORD cullBefore = Render(D3DRS_CULLMODE);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 2u);
    // Between Begin and BeginPass the effect is running but has no active pass. Changing the
    // technique is refused because it runs, and CommitChanges because there is no pass to commit
    // to.
    EXPECT_EQ(effect->SetTechnique("Plain"), D3DERR_INVALIDCALL) << "the technique changed while it runs";
    EXPECT_EQ(effect->CommitChanges(), D3DERR_INVALIDCALL);

    // Drops the creation calls and the SetRenderState above, so the log holds only what BeginPass
    // sends.
    D3D9ClearRecordedCalls(device);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(effect->BeginPass(1), D3DERR_INVALIDCALL) << "a pass inside a pass";
    std::vector<std::string> states;
    for (const auto& call : D3D9GetRecordedCalls(device)) {
        std::string text = D3D9FormatCall(call);
        // rfind with position 0 is a prefix test. Sampler calls are kept for stage 3 alone, the
        // one the pass names; the Base sampler adds its own MinFilter and AddressU calls, which
        // are covered by the total of 3 checked further down.
        if (text.rfind("SetRenderState", 0) == 0 || text.rfind("SetTextureStageState", 0) == 0 ||
            text.rfind("SetSamplerState(3", 0) == 0)
            states.push_back(text);
    }
    // The states appear in the order of the pass's text. FogStart travels as the bits of its
    // float: 2.5 is 0x40200000. TEXTURE | ALPHAREPLICATE is 2 + 32 = 34, and the last entry's 8 is
    // the value of the Ref parameter.
    const std::vector<std::string> expected = {
        "SetRenderState(27, 1)",          "SetRenderState(19, 5)",          "SetRenderState(20, 2)",
        "SetRenderState(36, 0x40200000)", "SetTextureStageState(1, 1, 5)", "SetTextureStageState(1, 2, 34)",
        "SetSamplerState(3, 6, 2)",       "SetRenderState(24, 8)"};
    EXPECT_EQ(states, expected);
    // The Get calls add a reference to each shader they return, so these are released at the end
    // of the restore checks.
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    device->GetVertexShader(&vertex);
    device->GetPixelShader(&pixel);
    EXPECT_NE(vertex, nullptr);
    EXPECT_NE(pixel, nullptr);
    // The column-major matrix takes a column a register: the translation ends each one's x row.
    std::vector<float> matrix = Constants("SetVertexShaderConstantF", 0);
    ASSERT_EQ(matrix.size(), 16u);
    EXPECT_EQ(matrix[0], 1.0f);
    // D3DXMatrixTranslation puts the 7 in _41, the fourth row's first element. The first column is
    // then (1, 0, 0, 7), and it fills register 0, so the 7 arrives as float 3, not float 12.
    EXPECT_EQ(matrix[3], 7.0f);
    EXPECT_EQ(Constants("SetPixelShaderConstantF", 0), (std::vector<float>{0, 1, 0, 1}));
    // The sampler's states reach the stage its register names.
    EXPECT_EQ(D3D9GetRecordedCalls(device, "SetSamplerState").size(), 3u);
    // Accepted now, while a pass is active; the same call was refused before BeginPass.
    EXPECT_EQ(effect->CommitChanges(), D3D_OK);
    ASSERT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL);

    ASSERT_EQ(effect->BeginPass(1), D3D_OK);
    EXPECT_EQ(Render(D3DRS_CULLMODE), (DWORD)D3DCULL_NONE);
    EXPECT_EQ(Render(D3DRS_SRCBLEND), (DWORD)D3DBLEND_ONE);
    IDirect3DVertexShader9* second = nullptr;
    device->GetVertexShader(&second);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, vertex);
    // PixelShader = NULL: the fixed-function pixel half.
    IDirect3DPixelShader9* none = reinterpret_cast<IDirect3DPixelShader9*>(1);
    // The pointer starts as a non-null marker that is never dereferenced, so reading null shows
    // that the device wrote it.
    device->GetPixelShader(&none);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
    ASSERT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(Render(D3DRS_SRCBLEND), (DWORD)D3DBLEND_DESTCOLOR);
    EXPECT_EQ(Render(D3DRS_CULLMODE), cullBefore);
    // Pass 0 turned blending on and pass 1 never mentions it. End must therefore undo the states
    // of every pass that ran, not just those of the last one.
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u);
    IDirect3DVertexShader9* after = reinterpret_cast<IDirect3DVertexShader9*>(1);
    device->GetVertexShader(&after);
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
    vertex->Release();
    pixel->Release();
    second->Release();

    // Told not to save, the states stay as the last pass left them.
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    // Pass 1 alone is run. The blend was DESTCOLOR after the previous End, so finding One below
    // means that this End restored nothing.
    effect->BeginPass(1);
    effect->EndPass();
    effect->End();
    EXPECT_EQ(Render(D3DRS_SRCBLEND), (DWORD)D3DBLEND_ONE);
}

TEST_F(Effects, BrokenTextsAreRefusedWithTheirReason)
{
    // One refused text: what labels a failure, and reason is a fragment that the message must
    // contain, not the whole message.
    struct Case {
        const char* what;
        std::string text;
        std::string reason;
    };
    // Gives the profile and entry cases a function that is itself valid, so the refusal can only
    // come from the pass's compile line.
    const std::string shade = "float4 PS() : COLOR { return 1; }\n";
    const Case cases[] = {
        {"empty", "", "no technique"},
        {"no technique", "float4 Tint;\n", "no technique"},
        {"technique without pass", "technique A { }\n", "has no pass"},
        {"stray words in a technique", "technique A { blend it; }\n", "holds passes"},
        {"unended technique", "technique A { pass P { ZEnable = true; }\n", "expected before the end"},
        {"unknown state", "technique A {\npass P {\nNoSuch = 1;\n} }\n", "memory(3): no state NoSuch"},
        {"unknown value", "technique A { pass P { CullMode = Sideways; } }\n", "not a value of CullMode"},
        {"value of another kind", "technique A { pass P { CullMode = SrcAlpha; } }\n", "not a value"},
        {"stage out of range", "technique A { pass P { ColorOp[8] = Modulate; } }\n", "is not one of 0..7"},
        {"negative number", "technique A { pass P { AlphaRef = -1; } }\n", "not a value"},
        {"missing value", "technique A { pass P { AlphaRef = ; } }\n", "has no value"},
        {"texture of no texture", "float4 T;\ntechnique A { pass P { Texture[0] = <T>; } }\n", "texture parameter"},
        {"wrong profile", shade + "technique A { pass P { PixelShader = compile vs_2_0 PS(); } }\n",
         "not a pixel shader profile"},
        {"absent entry", shade + "technique A { pass P { PixelShader = compile ps_2_0 Gone(); } }\n", "Gone"},
        {"HLSL error", "float4 PS() : COLOR\n{\n    return nothing;\n}\n"
                       "technique A { pass P { PixelShader = compile ps_2_0 PS(); } }\n",
         "memory:3"},
        {"assembly error", "technique A { pass P { VertexShader = asm { vs_1_1\nfrob oPos, v0 }; } }\n",
         "memory"},
        {"shader of no form", "technique A { pass P { VertexShader = 3; } }\n", "compile PROFILE ENTRY()"},
    };
    for (const Case& c : cases) {
        std::string messages;
        // Make clears the fixture's pointer first, so the null check after it speaks for this text
        // and not the one before.
        EXPECT_TRUE(FAILED(Make(c.text, &messages))) << c.what;
        EXPECT_EQ(effect, nullptr) << c.what;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << c.what << ": " << messages;
    }
    // The effect file calls fail the same way and name the file.
    ID3DXEffect* fromFile = nullptr;
    // The file call gets its own pointers, leaving the fixture's effect out of it. The errors
    // buffer must be released here, since Make is not involved.
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(device, "no such effect.fx", nullptr, nullptr, 0, nullptr, &fromFile, &errors),
              D3DERR_NOTFOUND);
    EXPECT_EQ(fromFile, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("no such effect.fx"),
              std::string::npos);
    errors->Release();
}

TEST_F(Effects, BoolGlobalsAreParametersAndLeaveLaterAssemblyWhereItWas)
{
    // UseTint and Tint are read by PS, while Other is declared and never used. The assembled
    // vertex shader uses none of the globals and must still build with the bools declared ahead of
    // it.
    const std::string text = "bool UseTint = true;\nbool Other;\nfloat4 Tint = {1, 0, 0, 1};\n"
                             "float4 PS() : COLOR { return UseTint ? Tint : float4(0, 0, 0, 1); }\n"
                             "technique T { pass P {\n"
                             "    VertexShader = asm { vs_1_1\n dcl_position v0\n mov oPos, v0 };\n"
                             "    PixelShader = compile ps_2_0 PS();\n} }\n";
    std::string messages;
    ASSERT_EQ(Make(text, &messages), D3D_OK) << messages;
    // The text sets the flag to true, so a 0 in the register can only come from this call.
    ASSERT_EQ(effect->SetBool("UseTint", FALSE), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    // UseTint and Tint are read: two registers, the bool as the float 0.
    std::vector<float> flag = Constants("SetPixelShaderConstantF", 0);
    ASSERT_EQ(flag.size(), 4u);
    EXPECT_EQ(flag[0], 0.0f);
    // Tint has register 1 to itself and is uploaded even though the flag turns it off: which
    // constants are sent depends on what the shader reads, not on the branch its values choose.
    EXPECT_EQ(Constants("SetPixelShaderConstantF", 1), (std::vector<float>{1, 0, 0, 1}));
    effect->EndPass();
    effect->End();
}
