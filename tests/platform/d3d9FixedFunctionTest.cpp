// The fixed-function program keys, without GL: which states make a new program and which
// only change a uniform, and which stage set-ups the device refuses.
#include "platform/d3d9/d3d9FixedFunction.h"
#include "platform/d3d9/d3d9Local.h"

#include <gtest/gtest.h>

namespace {

D3D9State DefaultState()
{
    D3D9State state;
    for (D3DMATRIX& m : state.transforms)
        m._11 = m._22 = m._33 = m._44 = 1;
    state.render[D3DRS_LIGHTING] = TRUE;
    state.render[D3DRS_COLORVERTEX] = TRUE;
    state.render[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    for (DWORD i = 0; i < D3D9_STAGE_COUNT; ++i) {
        state.stage[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        state.stage[i][D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        state.stage[i][D3DTSS_COLORARG1] = state.stage[i][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        state.stage[i][D3DTSS_COLORARG2] = state.stage[i][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        state.stage[i][D3DTSS_COLORARG0] = state.stage[i][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        state.stage[i][D3DTSS_RESULTARG] = D3DTA_CURRENT;
        state.stage[i][D3DTSS_TEXCOORDINDEX] = i;
    }
    return state;
}

D3D9VertexLayout Layout(DWORD fvf)
{
    D3D9VertexLayout layout;
    EXPECT_TRUE(D3D9DecodeFVF(fvf, layout));
    return layout;
}

struct Keys {
    D3D9VertexKey vertex;
    D3D9FragmentKey fragment;
};

Keys KeysOf(const D3D9State& state, DWORD fvf, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST, bool textured = true)
{
    Keys keys;
    D3D9VertexLayout layout = Layout(fvf);
    D3D9StageTextures textures;
    textures.kind[0] = textured ? 1 : 0;
    D3D9MakeVertexKey(state, layout, keys.vertex);
    D3D9MakeFragmentKey(state, layout, textures, type, true, keys.fragment);
    return keys;
}

const DWORD MeshFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
const DWORD ScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

TEST(FixedFunctionKeys, UniformValuesShareAProgramAndShapingStatesMakeANewOne)
{
    const D3D9State base = DefaultState();
    const Keys reference = KeysOf(base, MeshFVF);
    struct Case {
        const char* name;
        void (*change)(D3D9State&);
        bool newProgram;
    };
    const Case cases[] = {
        {"world matrix", [](D3D9State& s) { s.transforms[256]._41 = 3; }, false},
        {"fog colour", [](D3D9State& s) { s.render[D3DRS_FOGCOLOR] = 0xFF00FF00; }, false},
        {"texture factor", [](D3D9State& s) { s.render[D3DRS_TEXTUREFACTOR] = 0x12345678; }, false},
        {"alpha reference", [](D3D9State& s) { s.render[D3DRS_ALPHAREF] = 0x80; }, false},
        {"material", [](D3D9State& s) { s.material.Power = 7; }, false},
        {"local viewer, lit", [](D3D9State& s) { s.render[D3DRS_LOCALVIEWER] = TRUE; }, true},
        {"a light", [](D3D9State& s) { s.lights[0].enabled = TRUE; s.lights[0].light.Type = D3DLIGHT_SPOT; }, true},
        {"table fog", [](D3D9State& s) { s.render[D3DRS_FOGENABLE] = TRUE; s.render[D3DRS_FOGTABLEMODE] = D3DFOG_EXP; },
         true},
        {"alpha test", [](D3D9State& s) { s.render[D3DRS_ALPHATESTENABLE] = TRUE; s.render[D3DRS_ALPHAFUNC] = 2; }, true},
        {"stage operation", [](D3D9State& s) { s.stage[0][D3DTSS_COLOROP] = D3DTOP_ADDSMOOTH; }, true},
        {"temporary register", [](D3D9State& s) { s.stage[0][D3DTSS_RESULTARG] = D3DTA_TEMP; }, true},
        {"identity texture transform",
         [](D3D9State& s) { s.stage[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2; }, false},
        {"texture transform",
         [](D3D9State& s) {
             s.stage[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
             s.transforms[D3DTS_TEXTURE0]._31 = 0.5f;
         },
         true},
    };
    for (const Case& c : cases) {
        D3D9State changed = base;
        c.change(changed);
        Keys keys = KeysOf(changed, MeshFVF);
        bool same = keys.vertex == reference.vertex && keys.fragment == reference.fragment;
        EXPECT_EQ(!same, c.newProgram) << c.name;
    }
}

TEST(FixedFunctionKeys, PreTransformedVerticesAreNeitherLitNorTextureTransformedAndFogBySpecularAlpha)
{
    D3D9State state = DefaultState();
    state.stage[0][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
    state.transforms[D3DTS_TEXTURE0]._11 = 2;
    state.render[D3DRS_FOGENABLE] = TRUE;
    state.render[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
    Keys screen = KeysOf(state, ScreenFVF);
    EXPECT_FALSE(screen.vertex.lighting);
    EXPECT_EQ(screen.vertex.coord[0].count, 0);
    EXPECT_TRUE(screen.vertex.fogFromSpecular);
    Keys mesh = KeysOf(state, MeshFVF);
    EXPECT_TRUE(mesh.vertex.lighting);
    EXPECT_EQ(mesh.vertex.coord[0].count, 2);
    EXPECT_EQ(mesh.vertex.fogMode, D3DFOG_LINEAR);
    // Point sprites only shape the fragment half of a point draw.
    state.render[D3DRS_POINTSPRITEENABLE] = TRUE;
    EXPECT_FALSE(KeysOf(state, ScreenFVF).fragment.pointSprite);
    EXPECT_TRUE(KeysOf(state, ScreenFVF, D3DPT_POINTLIST).fragment.pointSprite);
}

// Unlit, and the one stage selects the diffuse colour.
void Plain(D3D9State& s)
{
    s.render[D3DRS_LIGHTING] = FALSE;
    s.stage[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    s.stage[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
    s.stage[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
}

TEST(FixedFunctionKeys, TheVertexHalfWritesOnlyWhatTheDrawReads)
{
    // Unlit, untextured, unfogged triangles write position (in one product) and diffuse only.
    const DWORD ColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    struct Case {
        const char* name;
        void (*change)(D3D9State&);
        D3DPRIMITIVETYPE type;
        bool shaderReads;  // a pixel shader, not the generated fragment half, reads the outputs
        const char* written[5];
        const char* notWritten[5];
    };
    const Case cases[] = {
        {"plain triangles", Plain, D3DPT_TRIANGLELIST, false, {"gl_FrontColor", "uWorldViewProjection *"},
         {"gl_PointSize", "gl_FrontSecondaryColor", "gl_TexCoord", "gl_FogFragCoord", "uDepthBias *"}},
        {"points", Plain, D3DPT_POINTLIST, false, {"gl_PointSize"}, {"gl_TexCoord"}},
        {"triangles filled as points",
         [](D3D9State& s) {
             Plain(s);
             s.render[D3DRS_FILLMODE] = D3DFILL_POINT;
         },
         D3DPT_TRIANGLESTRIP, false, {"gl_PointSize"}, {}},
        {"a stage reading specular",
         [](D3D9State& s) {
             Plain(s);
             s.stage[0][D3DTSS_ALPHAARG1] = D3DTA_SPECULAR;
         },
         D3DPT_TRIANGLELIST, false, {"gl_FrontSecondaryColor"}, {"gl_PointSize"}},
        {"specular added",
         [](D3D9State& s) {
             Plain(s);
             s.render[D3DRS_SPECULARENABLE] = TRUE;
         },
         D3DPT_TRIANGLELIST, false, {"gl_FrontSecondaryColor"}, {}},
        {"vertex fog",
         [](D3D9State& s) {
             Plain(s);
             s.render[D3DRS_FOGENABLE] = TRUE;
             s.render[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
         },
         D3DPT_TRIANGLELIST, false, {"gl_FogFragCoord"}, {"gl_FrontSecondaryColor"}},
        {"a texture", [](D3D9State& s) { s.render[D3DRS_LIGHTING] = FALSE; }, D3DPT_TRIANGLELIST, false,
         {"gl_TexCoord[0]"}, {"gl_FrontSecondaryColor"}},
        {"depth bias",
         [](D3D9State& s) {
             Plain(s);
             const float bias = -0.001f;
             memcpy(&s.render[D3DRS_DEPTHBIAS], &bias, 4);
         },
         D3DPT_TRIANGLELIST, false, {"uDepthBias *"}, {}},
        {"lit, so in eye space", [](D3D9State&) {}, D3DPT_TRIANGLELIST, false, {"uProjection * eye"},
         {"uWorldViewProjection *"}},
        {"a pixel shader", Plain, D3DPT_TRIANGLELIST, true,
         {"gl_FrontSecondaryColor", "gl_TexCoord[0]", "gl_FogFragCoord"}, {"gl_PointSize"}},
    };
    for (const Case& c : cases) {
        D3D9State state = DefaultState();
        c.change(state);
        bool textured = state.stage[0][D3DTSS_COLORARG1] == D3DTA_TEXTURE;
        Keys keys = KeysOf(state, ColorFVF, c.type, textured);
        D3D9TrimVertexOutputs(state, c.type, c.shaderReads ? nullptr : &keys.fragment, keys.vertex);
        const std::string source = D3D9VertexSource(keys.vertex);
        for (const char* text : c.written) {
            if (text) {
                EXPECT_NE(source.find(text), std::string::npos) << c.name << ": " << text << "\n" << source;
            }
        }
        for (const char* text : c.notWritten) {
            if (text) {
                EXPECT_EQ(source.find(text), std::string::npos) << c.name << ": " << text << "\n" << source;
            }
        }
    }
}

TEST(FixedFunctionStages, OperationsAndArgumentsOutsideTheCapsAreRefused)
{
    struct Case {
        D3DTEXTURESTAGESTATETYPE which;
        DWORD value;
        HRESULT expected;
    };
    const Case cases[] = {
        {D3DTSS_COLOROP, D3DTOP_MULTIPLYADD, D3D_OK},
        {D3DTSS_COLOROP, D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3D_OK},
        {D3DTSS_ALPHAOP, D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DERR_UNSUPPORTEDALPHAOPERATION},
        {D3DTSS_COLOROP, 17, D3DERR_UNSUPPORTEDCOLOROPERATION},
        {D3DTSS_COLOROP, 22, D3DERR_UNSUPPORTEDCOLOROPERATION},
        {D3DTSS_COLOROP, 27, D3DERR_UNSUPPORTEDCOLOROPERATION},
        {D3DTSS_COLORARG1, D3DTA_TEMP | D3DTA_COMPLEMENT, D3D_OK},
        {D3DTSS_COLORARG1, 7, D3DERR_UNSUPPORTEDCOLORARG},
        {D3DTSS_ALPHAARG2, D3DTA_CONSTANT | D3DTA_ALPHAREPLICATE, D3D_OK},
        {D3DTSS_ALPHAARG2, 0x40, D3DERR_UNSUPPORTEDALPHAARG},
        {D3DTSS_RESULTARG, D3DTA_TEMP, D3D_OK},
        {D3DTSS_RESULTARG, D3DTA_TFACTOR, D3DERR_UNSUPPORTEDCOLORARG},
    };
    for (const Case& c : cases) {
        D3D9State state = DefaultState();
        state.stage[0][c.which] = c.value;
        std::string why;
        EXPECT_EQ(D3D9ValidateStages(state, why), c.expected) << c.which << " = " << c.value;
        EXPECT_EQ(why.empty(), c.expected == D3D_OK) << why;
    }
    // Stages after the first disabled one are never looked at.
    D3D9State state = DefaultState();
    state.stage[2][D3DTSS_COLOROP] = 22;
    std::string why;
    EXPECT_EQ(D3D9ValidateStages(state, why), D3D_OK) << why;
}

} // namespace
