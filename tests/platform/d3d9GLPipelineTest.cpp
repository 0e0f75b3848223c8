// The GL device's fixed-function pipeline against Direct3D 9's formulas, on a real X server
// (Xvfb, started by the test): texture operations, fog, lighting, alpha test and blending,
// mip levels, depth bias and points, each drawn and read back.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Local.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/window/hwnd.h"
#include "tests/support/veyGLDeviceFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Render states are DWORDs, so a float state such as D3DRS_FOGEND takes the float's bit pattern,
// not its converted value: 1.0f goes in as 0x3F800000, where a cast would give 1. The bytes are
// copied because reading a float through a DWORD pointer would break the aliasing rules.
DWORD Bits(float f)
{
    DWORD d;
    memcpy(&d, &f, 4);
    return d;
}

// Index 0 is blue, 1 green, 2 red and 3 alpha, the byte order from the low end of a D3DCOLOR. This
// is not the order of Rgba, where red comes first; of 0xFF203040, channel 0 is 0x40.
int Channel(D3DCOLOR c, int i)
{
    return (int)((c >> (i * 8)) & 255);
}

// Colours as floats r, g, b, a.
struct Rgba {
    // Indices 0 to 2 are the colour and 3 is alpha, so loops that treat alpha apart stop at 3.
    // Values may leave 0..1 while a formula is worked out; Packed clamps them.
    float v[4];
};

Rgba Floats(D3DCOLOR c)
{
    return Rgba{{((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f}};
}

// Clamps before it rounds, so a sum above 1 becomes 255 instead of spilling into the neighbouring
// byte, and a negative value becomes 0. Rounding is to the nearest step: 0.5 is 127.5 and packs to
// 0x80.
D3DCOLOR Packed(const Rgba& f)
{
    auto b = [](float x) { return (DWORD)std::lround(std::min(1.0f, std::max(0.0f, x)) * 255.0f); };
    return (b(f.v[3]) << 24) | (b(f.v[0]) << 16) | (b(f.v[1]) << 8) | b(f.v[2]);
}

::testing::AssertionResult Near(D3DCOLOR got, D3DCOLOR expected, int tolerance)
{
    // Each byte is compared by itself, as a difference of the whole words would let one channel's
    // error carry into the next. A difference equal to the tolerance still passes. The message
    // shows both full colours, whichever channel failed first.
    for (int i = 0; i < 4; ++i)
        if (std::abs(Channel(got, i) - Channel(expected, i)) > tolerance)
        {
            char text[64];
            snprintf(text, sizeof(text), "got 0x%08X, expected 0x%08X", got, expected);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

// The member order is the one ScreenFVF dictates: position with rhw, diffuse, specular, then one
// pair of texture coordinates, 32 bytes in all. The draws pass sizeof(ScreenVertex) as the stride,
// so a member added or moved here needs the matching change in the FVF.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};
const DWORD ScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Opaque, and different from the colours the tests expect to see drawn, so a pixel that still
// holds it was not touched. The point tests count on this: they measure a point by the pixels that
// differ from it.
const D3DCOLOR Background = 0xFF203040;

// Each test calls Open first, since the helpers below use the device it makes. The helpers that
// hold an ASSERT return void, as googletest requires; such a failure leaves the helper, not the
// test that called it.
class GLPipeline : public VEY::Test::GLDeviceFixture {
protected:
    // Runs once for the whole suite, so the tests share one server while each opens its own device
    // on it.
    static void SetUpTestSuite() { StartServer(1280, 1024); }

    // The back buffer is asked for with an alpha channel because the destination-alpha blend and
    // the readbacks of alpha depend on it. The depth format is a parameter for the depth bias
    // test, which opens a device for each format it checks.
    void Open(D3DFORMAT depth = D3DFMT_D24X8)
    {
        D3DPRESENT_PARAMETERS wanted = WindowedParameters(W, H);
        wanted.BackBufferFormat = D3DFMT_A8R8G8B8;
        wanted.AutoDepthStencilFormat = depth;
        OpenDevice("d3d9 pipeline", W, H, wanted);
        // A fatal failure inside OpenDevice only returns from that call, so it has to be looked
        // for here before the device pointer is used.
        if (HasFatalFailure())
            return;
        // Direct3D starts with counter-clockwise culling and lighting on. With both off, and no
        // depth test, a quad shows its vertex colours whatever its winding or its z; tests that
        // need lighting or depth turn them on again.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
    }

    // Lets one test go through several devices: the depth bias test closes each before it opens
    // the next.
    void Close() { CloseDevice(); }

    // With no surface given it reads the back buffer; otherwise it reads the render target passed
    // in.
    std::vector<D3DCOLOR> Read(IDirect3DSurface9* from = nullptr)
    {
        return from ? ReadRenderTarget(from) : ReadBackBuffer();
    }

    // A pre-transformed quad over pixels x0..x1-1, y0..y1-1.
    void Quad(int x0, int y0, int x1, int y1, D3DCOLOR diffuse, D3DCOLOR specular = 0, float z = 0.5f)
    {
        // Direct3D 9 puts pixel centres at whole coordinates, so corners moved by half a pixel lie
        // on the pixel borders. Quad(0, 0, 8, 8) spans -0.5 to 7.5 and covers centres 0 to 7
        // exactly. Without the shift the edges would run through centres and coverage would hang
        // on the fill rule. An rhw of 1 leaves out any perspective.
        ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, diffuse, specular, 0, 0},
                             {x1 - 0.5f, y0 - 0.5f, z, 1, diffuse, specular, 1, 0},
                             {x0 - 0.5f, y1 - 0.5f, z, 1, diffuse, specular, 0, 1},
                             {x1 - 0.5f, y1 - 0.5f, z, 1, diffuse, specular, 1, 1}};
        ASSERT_EQ(device->SetFVF(ScreenFVF), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }

    // The caller owns the returned reference and must release it. A failed creation is recorded
    // and gives null, which the caller has to check before use.
    IDirect3DTexture9* SolidTexture(D3DCOLOR color, UINT size = 1, DWORD usage = 0, UINT levels = 1)
    {
        IDirect3DTexture9* texture = nullptr;
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(device->CreateTexture(size, size, levels, usage, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        if (!texture)
            return nullptr;
        // Goes by the count the texture reports and not by the argument, because 0 levels asks for
        // a full chain.
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level)
            Fill(texture, level, [&](UINT, UINT) { return color; });
        return texture;
    }

    // Calls the function once for each texel of the level and stores the result as a 32-bit value,
    // so it fits formats of that size, such as the A8R8G8B8 textures made here.
    void Fill(IDirect3DTexture9* texture, UINT level, const std::function<D3DCOLOR(UINT, UINT)>& colour)
    {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Rows are stepped by the pitch in bytes, which may be larger than the width times four;
        // the cast to DWORD comes after that step for the same reason.
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                ((DWORD*)((BYTE*)locked.pBits + y * locked.Pitch))[x] = colour(x, y);
        texture->UnlockRect(level);
    }

    // Positions as given, in clip space, and the diffuse colour.
    IDirect3DVertexShader9* PassThroughVertexShader()
    {
        // The two declarations match a vertex of D3DFVF_XYZ and D3DFVF_DIFFUSE. Such a position
        // has three floats, and its w reads as 1, so x, y and z reach the rasteriser as given,
        // with no divide to change them.
        const char* text = "vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n";
        ID3DXBuffer* code = nullptr;
        if (FAILED(D3DXAssembleShader(text, (UINT)strlen(text), nullptr, nullptr, 0, &code, nullptr)))
            return nullptr;
        // Stays null if creation fails, so the caller's one null check covers both a text that
        // does not assemble and a shader that cannot be made. The code buffer is released on
        // either outcome of the creation.
        IDirect3DVertexShader9* shader = nullptr;
        device->CreateVertexShader((const DWORD*)code->GetBufferPointer(), &shader);
        code->Release();
        return shader;
    }

    // The sizes enter several expected values: positions in clip space are turned into pixels with
    // W and H, and the scaled point size is worked out from a viewport height of 48.
    static constexpr int W = 64, H = 48;
};

// Runs each operation on one set of inputs and compares the pixel with a formula worked out on the
// CPU, then chains three stages, then checks that unsupported set-ups are refused. The state set
// in one part carries into the next, so the order of the parts matters.
TEST_F(GLPipeline, TextureOperationsFollowTheirFormulas)
{
    Open();
    // The alphas of texture, diffuse, specular, factor and constant all differ (0xC0, 0x60, 0x20,
    // 0x90, 0x50), so a blend that takes its weight from the wrong source gives a visibly
    // different result.
    const D3DCOLOR T = 0xC0A05020, D = 0x6040C0E0, S = 0x20308010, F = 0x90207050, C = 0x50E01090;
    IDirect3DTexture9* texture = SolidTexture(T);
    ASSERT_NE(texture, nullptr);
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    using Formula = std::function<float(float a1, float a2, float a0, int channel)>;
    // Kept outside the table because some formulas need more than their own channel: the alpha
    // blends read the alpha of one source for all channels, and the dot product reads all three
    // colour channels.
    const Rgba t = Floats(T), d = Floats(D), f = Floats(F);
    // Arguments: arg1 texture, arg2 diffuse, arg0 factor; per channel (3 is alpha).
    struct Case {
        // The operation as set on the stage, and the bit of TextureOpCaps that must announce it.
        DWORD op, cap;
        const char* name;
        // Returns the raw result; the loop below clamps it. MODULATE4X on alpha gives 4 x 0.753 x
        // 0.376 = 1.13, which has to come out as 1.
        Formula formula;
        // Marks operations that are not valid for alpha. Their alpha half is set to pass the
        // diffuse alpha through, and the expected alpha follows that.
        bool colorOnly = false;
    };
    const Case cases[] = {
        {D3DTOP_SELECTARG1, D3DTEXOPCAPS_SELECTARG1, "SELECTARG1", [](float a, float, float, int) { return a; }},
        {D3DTOP_SELECTARG2, D3DTEXOPCAPS_SELECTARG2, "SELECTARG2", [](float, float b, float, int) { return b; }},
        {D3DTOP_MODULATE, D3DTEXOPCAPS_MODULATE, "MODULATE", [](float a, float b, float, int) { return a * b; }},
        {D3DTOP_MODULATE2X, D3DTEXOPCAPS_MODULATE2X, "MODULATE2X",
         [](float a, float b, float, int) { return 2 * a * b; }},
        {D3DTOP_MODULATE4X, D3DTEXOPCAPS_MODULATE4X, "MODULATE4X",
         [](float a, float b, float, int) { return 4 * a * b; }},
        {D3DTOP_ADD, D3DTEXOPCAPS_ADD, "ADD", [](float a, float b, float, int) { return a + b; }},
        {D3DTOP_ADDSIGNED, D3DTEXOPCAPS_ADDSIGNED, "ADDSIGNED", [](float a, float b, float, int) { return a + b - 0.5f; }},
        {D3DTOP_ADDSIGNED2X, D3DTEXOPCAPS_ADDSIGNED2X, "ADDSIGNED2X",
         [](float a, float b, float, int) { return 2 * (a + b - 0.5f); }},
        {D3DTOP_SUBTRACT, D3DTEXOPCAPS_SUBTRACT, "SUBTRACT", [](float a, float b, float, int) { return a - b; }},
        {D3DTOP_ADDSMOOTH, D3DTEXOPCAPS_ADDSMOOTH, "ADDSMOOTH",
         [](float a, float b, float, int) { return a + b - a * b; }},
        {D3DTOP_BLENDDIFFUSEALPHA, D3DTEXOPCAPS_BLENDDIFFUSEALPHA, "BLENDDIFFUSEALPHA",
         [&](float a, float b, float, int) { return a * d.v[3] + b * (1 - d.v[3]); }},
        {D3DTOP_BLENDTEXTUREALPHA, D3DTEXOPCAPS_BLENDTEXTUREALPHA, "BLENDTEXTUREALPHA",
         [&](float a, float b, float, int) { return a * t.v[3] + b * (1 - t.v[3]); }},
        {D3DTOP_BLENDFACTORALPHA, D3DTEXOPCAPS_BLENDFACTORALPHA, "BLENDFACTORALPHA",
         [&](float a, float b, float, int) { return a * f.v[3] + b * (1 - f.v[3]); }},
        {D3DTOP_BLENDTEXTUREALPHAPM, D3DTEXOPCAPS_BLENDTEXTUREALPHAPM, "BLENDTEXTUREALPHAPM",
         [&](float a, float b, float, int) { return a + b * (1 - t.v[3]); }},
        // Stage 0's current colour is the diffuse colour.
        {D3DTOP_BLENDCURRENTALPHA, D3DTEXOPCAPS_BLENDCURRENTALPHA, "BLENDCURRENTALPHA",
         [&](float a, float b, float, int) { return a * d.v[3] + b * (1 - d.v[3]); }},
        {D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR, "MODULATEALPHA_ADDCOLOR",
         [&](float a, float b, float, int) { return a + t.v[3] * b; }, true},
        {D3DTOP_MODULATECOLOR_ADDALPHA, D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA, "MODULATECOLOR_ADDALPHA",
         [&](float a, float b, float, int) { return a * b + t.v[3]; }, true},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR, "MODULATEINVALPHA_ADDCOLOR",
         [&](float a, float b, float, int) { return (1 - t.v[3]) * b + a; }, true},
        {D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA, "MODULATEINVCOLOR_ADDALPHA",
         [&](float a, float b, float, int) { return (1 - a) * b + t.v[3]; }, true},
        {D3DTOP_DOTPRODUCT3, D3DTEXOPCAPS_DOTPRODUCT3, "DOTPRODUCT3",
         [&](float, float, float, int) {
             // Each channel is moved from 0..1 to -0.5..0.5, and the factor 4 brings the product
             // of two such halves back to full scale. For T and D the sum is -0.22 and the result
             // -0.88, so the expected pixel is 0 in all four channels after clamping, which still
             // differs from the background.
             float sum = 0;
             for (int k = 0; k < 3; ++k)
                 sum += (t.v[k] - 0.5f) * (d.v[k] - 0.5f);
             return 4 * sum;
         }},
        {D3DTOP_MULTIPLYADD, D3DTEXOPCAPS_MULTIPLYADD, "MULTIPLYADD",
         [](float a, float b, float c, int) { return c + a * b; }},
        {D3DTOP_LERP, D3DTEXOPCAPS_LERP, "LERP", [](float a, float b, float c, int) { return c * a + (1 - c) * b; }},
    };
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, F);
    for (const Case& c : cases) {
        // The table must agree with the caps too: an operation that draws correctly but is not
        // reported fails here.
        EXPECT_TRUE(caps.TextureOpCaps & c.cap) << c.name;
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
        // The alpha half runs the same operation, unless it is one of colour only.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.colorOnly ? D3DTOP_SELECTARG2 : c.op);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_TFACTOR);
        // Cleared for each case, so a draw that puts nothing down shows the background and not the
        // previous operation's result.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        Quad(0, 0, 8, 8, D, S);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        Rgba expected;
        // The red of MODULATE, for example: 0xA0 x 0x40 is 0.627 x 0.251 = 0.157, or 40 of 255.
        // The colour-only operations replace the formula's alpha with the diffuse alpha that
        // SELECTARG2 passes.
        for (int k = 0; k < 4; ++k) {
            float value = c.formula(t.v[k], d.v[k], f.v[k], k);
            if (k == 3 && c.colorOnly)
                value = d.v[3];
            expected.v[k] = std::min(1.0f, std::max(0.0f, value));
        }
        // The dot product goes to alpha as well.
        if (c.op == D3DTOP_DOTPRODUCT3)
            expected.v[3] = expected.v[0] = expected.v[1] = expected.v[2];
        // Two steps of tolerance allow for rounding in the shader and in the 8-bit target, while
        // the inputs lie far enough apart for a wrong source to show.
        EXPECT_TRUE(Near(At(Read(), 4, 4), Packed(expected), 2)) << c.name;
    }
    EXPECT_EQ(caps.TextureOpCaps & (D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM),
              D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM);

    // Argument modifiers, the specular and per-stage constant colours, and the temporary
    // register: stage 0 keeps texture x diffuse in temp, stage 1 selects the constant,
    // stage 2 adds temp to the complemented alpha of the specular colour.
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP);
    // Stage 0 still has the arguments of the last table case, texture and diffuse, for both colour
    // and alpha, so only the operation and the place of the result are set here.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // With the result sent to the temporary register, the current colour passes stage 0 unchanged.
    // Stage 1 can then overwrite it with the constant and the product survives for stage 2.
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CONSTANT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CONSTANT);
    device->SetTextureStageState(1, D3DTSS_CONSTANT, C);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEMP);
    // The modifiers apply in the order replicate, then complement: the specular alpha 0x20 is
    // spread to all channels and becomes 1 - 0.125 = 0.875.
    device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_SPECULAR | D3DTA_ALPHAREPLICATE | D3DTA_COMPLEMENT);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_SUBTRACT);
    // The alpha half subtracts the product from the constant, which proves that both registers are
    // still there. The order counts: 0x50 less 72 leaves 8 of 255, while the other way round would
    // clamp to 0.
    device->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(2, D3DTSS_ALPHAARG2, D3DTA_TEMP);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Quad(0, 0, 8, 8, D, S);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const Rgba s = Floats(S), k = Floats(C);
    Rgba expected;
    // Red is 40 + 223 and clamps to 255; blue is 28 + 223 = 251 and stays below the limit, so it
    // shows the sum itself.
    for (int i = 0; i < 3; ++i)
        expected.v[i] = std::min(1.0f, t.v[i] * d.v[i] + (1 - s.v[3]));
    expected.v[3] = std::max(0.0f, k.v[3] - t.v[3] * d.v[3]);
    EXPECT_TRUE(Near(At(Read(), 4, 4), Packed(expected), 2)) << "temp register";

    DWORD passes = 0;
    // The three stages must fit in one pass, as the draw above used them in one.
    EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
    EXPECT_EQ(passes, 1u);
    // An operation the caps do not report fails validation and is refused at the draw.
    device->SetTextureStageState(2, D3DTSS_COLOROP, 22);
    EXPECT_EQ(device->ValidateDevice(&passes), D3DERR_UNSUPPORTEDCOLOROPERATION);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Zeroed vertices will do, because the return value is all that is checked.
    ScreenVertex v[3] = {};
    device->SetFVF(ScreenFVF);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    // The colour operation is made valid again first, so that the alpha operation is the one
    // reason left for the second refusal.
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_MODULATEALPHA_ADDCOLOR);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3DERR_INVALIDCALL)
        << "a colour-only operation as an alpha operation";
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The device keeps a reference to a bound texture, so it is unbound before the test gives up
    // its own.
    device->SetTexture(0, nullptr);
    texture->Release();
}

// No texture is bound, and the first argument is left at its default, D3DTA_TEXTURE. The expected
// pixels need that argument to give the diffuse colour, alpha included, since the alpha test and
// the blends below work on that alpha.
TEST_F(GLPipeline, StagesWithoutATexturePassTheDiffuseColourToAlphaTestAndBlending)
{
    Open();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The alpha 0x80 sits right at the reference values below, so each comparison is tried at its
    // edge.
    const D3DCOLOR colour = 0x80C06020;
    struct Case {
        // The pixel's alpha is on the left of the comparison and the reference on the right: LESS
        // with 0x81 draws because 0x80 < 0x81, and LESS with 0x80 does not.
        DWORD func, ref;
        bool drawn;
    };
    const Case cases[] = {{D3DCMP_LESS, 0x81, true},      {D3DCMP_LESS, 0x80, false},   {D3DCMP_EQUAL, 0x80, true},
                          {D3DCMP_LESSEQUAL, 0x80, true}, {D3DCMP_GREATER, 0x80, false}, {D3DCMP_NOTEQUAL, 0x7F, true},
                          {D3DCMP_GREATEREQUAL, 0x81, false}};
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRS_ALPHAREF, c.ref);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        Quad(0, 0, 8, 8, colour);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // Compared exactly: without blending, a colour of 8-bit channels should come back
        // unchanged from an A8R8G8B8 target.
        EXPECT_EQ(At(Read(), 4, 4), c.drawn ? colour : Background) << c.func << " against " << c.ref;
    }
    // Off again before the blending draws, or the last reference of 0x81 would discard their alpha
    // of 0x80.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // Blending by the vertex alpha, and by the destination's alpha on the back buffer
    // (A8R8G8B8) and on an X8R8G8B8 target, whose alpha reads as one.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Quad(0, 0, 8, 8, colour);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The alpha is blended with the same factors as the colour, as separate alpha blending is off
    // by default. Red gives 192 x 0.502 + 32 x 0.498 = 112, and alpha 128 x 0.502 + 255 x 0.498 =
    // 191.
    Rgba a = Floats(colour), b = Floats(Background), mixed;
    for (int i = 0; i < 4; ++i)
        mixed.v[i] = a.v[i] * a.v[3] + b.v[i] * (1 - a.v[3]);
    EXPECT_TRUE(Near(At(Read(), 4, 4), Packed(mixed), 1));

    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // Clears to an alpha of 0x40, which becomes the source factor: red 192 is scaled by 0.251 to
    // 48. The zero destination factor drops the cleared colour itself.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40000000, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Quad(0, 0, 8, 8, colour);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    Rgba scaled;
    for (int i = 0; i < 4; ++i)
        scaled.v[i] = a.v[i] * (0x40 / 255.0f);
    EXPECT_TRUE(Near(At(Read(), 4, 4), Packed(scaled), 1)) << "back buffer alpha";

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* back = nullptr;
    // This returns a counted reference to the back buffer. It is needed to restore the target
    // further down and has to be released after that.
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    // The same clear value as before, on a target whose format has no alpha. If the 0x40 were used
    // as the factor, red would come out as 48 instead of 192.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40000000, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Quad(0, 0, 8, 8, colour);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The unused byte of X8R8G8B8 carries no meaning, so it is set to 0xFF on both sides and only
    // the colour is compared.
    EXPECT_TRUE(Near(At(Read(surface), 4, 4) | 0xFF000000, colour | 0xFF000000, 1)) << "X8R8G8B8 target";
    // The back buffer goes back in place before the surface and its texture are released, so the
    // device is not left drawing to them.
    device->SetRenderTarget(0, back);
    back->Release();
    surface->Release();
    target->Release();
}

TEST_F(GLPipeline, FogOfEachModeAndSource)
{
    Open();
    const D3DCOLOR colour = 0xFFE08040, fog = 0xFF2060A0;
    // The factor is the share of the object's own colour: 1 is no fog, 0 is all fog. At 0.75 red
    // is 0.75 x 224 + 0.25 x 32 = 176.
    auto fogged = [&](float factor) {
        Rgba c = Floats(colour), f = Floats(fog), r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = factor * c.v[i] + (1 - factor) * f.v[i];
        return Packed(r);
    };
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, fog);
    // The second argument is the current colour by default, which in stage 0 is the diffuse
    // colour, so no texture takes part.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);

    struct Vertex {
        float x, y, z;
        DWORD diffuse;
    };
    // World and view are left at identity, so these positions are eye coordinates as well and
    // their z is the depth that the fog formulas use.
    auto draw = [&](float x0, float y0, float x1, float y1, float z) {
        Vertex v[4] = {{x0, y0, z, colour}, {x1, y0, z, colour}, {x0, y1, z, colour}, {x1, y1, z, colour}};
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    };
    // Under this projection w stays 1 and z itself becomes the depth.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    // Perspective: w is the eye depth; near 1, far 10.
    D3DMATRIX perspective{};
    // Maps eye depth 1 to 0 and 10 to 1, with w equal to the eye depth. A point at z = 3 has a
    // depth value of 0.74 but an eye depth of 3; with fog from 1 to 5 only the latter gives the
    // expected 0.5, while 0.74 would lie before the start and show no fog.
    perspective._11 = perspective._22 = 1;
    perspective._33 = 10.0f / 9.0f;
    perspective._34 = 1;
    perspective._43 = -10.0f / 9.0f;
    struct Case {
        const char* name;
        // The first flag picks the table mode or the vertex mode for the same fog formula; the
        // second asks for distance in place of depth.
        bool table, range, perspective;
        DWORD mode;
        float start, end, density, x, z, factor;
    };
    // At z = 0.25 and density 2 the exponent is 0.5: EXP gives e^-0.5 = 0.607 and EXP2 gives
    // e^-(0.5 x 0.5) = 0.779. For the off-axis point (0.6, 0, 0.8) the distance is 1, so range fog
    // gives (2 - 1) / 2 = 0.5, while its depth gives (2 - 0.8) / 2 = 0.6.
    const float e = std::exp(1.0f);
    const Case cases[] = {
        {"vertex linear", false, false, false, D3DFOG_LINEAR, 0, 1, 0, 0, 0.25f, 0.75f},
        {"vertex exp", false, false, false, D3DFOG_EXP, 0, 0, 2, 0, 0.25f, 1 / std::sqrt(e)},
        {"vertex exp2", false, false, false, D3DFOG_EXP2, 0, 0, 2, 0, 0.25f, std::exp(-0.25f)},
        // Range fog: the distance to the eye, not the depth.
        {"vertex range", false, true, false, D3DFOG_LINEAR, 0, 2, 0, 0.6f, 0.8f, 0.5f},
        {"vertex depth off axis", false, false, false, D3DFOG_LINEAR, 0, 2, 0, 0.6f, 0.8f, 0.6f},
        {"table linear", true, false, false, D3DFOG_LINEAR, 0, 1, 0, 0, 0.25f, 0.75f},
        {"table exp", true, false, false, D3DFOG_EXP, 0, 0, 2, 0, 0.25f, 1 / std::sqrt(e)},
        {"table exp2", true, false, false, D3DFOG_EXP2, 0, 0, 2, 0, 0.25f, std::exp(-0.25f)},
        // Table fog under a perspective projection goes by eye depth.
        {"table linear, eye depth", true, false, true, D3DFOG_LINEAR, 1, 5, 0, 0, 3, 0.5f},
    };
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE);
    for (const Case& c : cases) {
        device->SetTransform(D3DTS_PROJECTION, c.perspective ? &perspective : &identity);
        // The mode not under test is set to none in each case, so the factor can come from one
        // place only.
        device->SetRenderState(D3DRS_FOGTABLEMODE, c.table ? c.mode : D3DFOG_NONE);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, c.table ? D3DFOG_NONE : c.mode);
        device->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
        device->SetRenderState(D3DRS_FOGSTART, Bits(c.start));
        device->SetRenderState(D3DRS_FOGEND, Bits(c.end));
        device->SetRenderState(D3DRS_FOGDENSITY, Bits(c.density));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // The divide by w = 3 shrinks the perspective quad, so it is made three times larger to
        // fill the window as the others do.
        float half = c.perspective ? 3.0f : 1.0f;
        if (c.x != 0)
            // A small quad at (x, 0, z): its corners lie at about one distance from the eye.
            draw(c.x - 0.01f, -0.01f, c.x + 0.01f, 0.01f, c.z);
        else
            draw(-half, -half, half, half, c.z);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // Turns clip-space x into the pixel to read. For 0.6 it gives 51, the one column that the
        // small quad covers: its edges fall at 50.88 and 51.52. For 0 it gives 32, inside the
        // full-window quad.
        UINT px = (UINT)std::lround((c.x + 1) * W / 2 - 0.5f);
        EXPECT_TRUE(Near(At(Read(), px, H / 2), fogged(c.factor), 3)) << c.name;
    }

    // Pre-transformed vertices take their fog factor from the specular alpha.
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    // A vertex fog mode is set, but these vertices are past the transform. The specular alpha 0x40
    // must serve as the factor, so a quarter of the colour is left.
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Quad(0, 0, 8, 8, colour, 0x40000000);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_TRUE(Near(At(Read(), 4, 4), fogged(0x40 / 255.0f), 2)) << "pre-transformed";
}

// Lights a single vertex drawn as a point and reads its pixel, so each value is that of one
// evaluation of the lighting formula, with no interpolation between vertices.
TEST_F(GLPipeline, LightingByHandWorkedValues)
{
    Open();
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // A point of three pixels covers the pixel that is read and its neighbours, so the result does
    // not hang on how one centre rounds.
    device->SetRenderState(D3DRS_POINTSIZE, Bits(3.0f));
    D3DMATERIAL9 material{};
    // The vertices carry no colours, so the material supplies them. Its ambient and emissive parts
    // stay zero, which leaves nothing in the pixel but the diffuse and specular terms.
    material.Diffuse = D3DCOLORVALUE{1, 0, 0, 1};
    material.Specular = D3DCOLORVALUE{1, 1, 1, 1};
    material.Power = 4;
    device->SetMaterial(&material);
    // Diffuse light red, specular light blue: each shows in its own channel.
    D3DLIGHT9 light{};
    light.Diffuse = D3DCOLORVALUE{1, 0, 0, 1};
    light.Specular = D3DCOLORVALUE{0, 0, 1, 1};
    light.Range = 100;
    light.Attenuation0 = 1;
    const float r = 0.70710678f;
    struct Case {
        const char* name;
        D3DLIGHTTYPE type;
        D3DVECTOR position, direction;
        // Theta and phi are the full angles of the inner and outer cone, which is why the spot
        // factor uses the cosines of their halves.
        float attenuation0, attenuation1, theta, phi;
        bool localViewer;
        // The vertex's x, in clip space as well as in the world, since the transforms are
        // identity.
        float x;
        // Red is expected from the diffuse term and blue from the specular one, before clamping.
        float red, blue;
    };
    // The vertex faces the eye (normal -z). With the light 45 degrees above, N.L = 0.7071;
    // the half vector towards the non-local viewer (0, 0, -1) is 22.5 degrees from N:
    // cos^4 = 0.7286. From (0.5, 0, 0.5) the local viewer sees N.H = 0.8165, ^4 = 0.4444.
    // The point light at distance 0.7071 with attenuation 0.5 + 0.5 d gives 1.1716; the spot
    // aimed 0.25 rad off the vertex, theta 0.2 and phi 0.8 rad: (cos .25 - cos .4) /
    // (cos .1 - cos .4) = 0.6468.
    const float spot = (std::cos(0.25f) - std::cos(0.4f)) / (std::cos(0.1f) - std::cos(0.4f));
    // The attenuation is above 1 here and brightens both terms, but they stay below the clamp: red
    // 0.7071 x 1.1716 = 0.828 and blue 0.7286 x 1.1716 = 0.854.
    const float att = 1 / (0.5f + 0.5f * r);
    // The point and spot lights stand at (0, 0.5, 0) and their vertex at (0, 0, 0.5), so the
    // direction to the light is the same 45 degrees as for the directional one. The base values
    // repeat, and only the attenuation or cone factor changes them. The spot's local viewer makes
    // no difference at x = 0, where the eye lies straight along the normal.
    const Case cases[] = {
        {"directional", D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, -r, r}, 1, 0, 0, 0, false, 0, r, 0.7286f},
        {"directional, local viewer", D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, -r, r}, 1, 0, 0, 0, true, 0.5f, r,
         0.4444f},
        {"directional, off axis, non-local", D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, -r, r}, 1, 0, 0, 0, false, 0.5f, r,
         0.7286f},
        {"point", D3DLIGHT_POINT, {0, 0.5f, 0}, {0, 0, 1}, 0.5f, 0.5f, 0, 0, false, 0, r * att, 0.7286f * att},
        {"spot", D3DLIGHT_SPOT,
         {0, 0.5f, 0},
         {0, -std::sin(0.7854f + 0.25f), std::cos(0.7854f + 0.25f)},
         1, 0, 0.2f, 0.8f, true, 0, r * spot, 0.7286f * spot},
    };
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    // The one light structure is reused, so every field that differs between cases is written each
    // time; otherwise a cone or attenuation would carry over into the next case.
    for (const Case& c : cases) {
        light.Type = c.type;
        light.Position = c.position;
        light.Direction = c.direction;
        light.Attenuation0 = c.attenuation0;
        light.Attenuation1 = c.attenuation1;
        light.Theta = c.theta;
        light.Phi = c.phi;
        // An exponent of 1 makes the spot's falloff linear in the cosines, as the expected factor
        // assumes.
        light.Falloff = 1;
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        Vertex v{c.x, 0, 0.5f, 0, 0, -1};
        device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        UINT px = (UINT)std::lround((c.x + 1) * W / 2);
        // Neither the light nor the material's lit terms give green, so any green in the pixel is
        // an error.
        Rgba expected{{std::min(1.0f, c.red), 0, std::min(1.0f, c.blue), 1}};
        EXPECT_TRUE(Near(At(Read(), px, H / 2), Packed(expected), 2)) << c.name;
    }

    // A change of the world matrix alone turns the normal with it: rotated 45 degrees about
    // x, the normal faces the directional light (N.L = 1), and N.H is 22.5 degrees again.
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = D3DVECTOR{0, -r, r};
    light.Attenuation0 = 1;
    light.Attenuation1 = 0;
    device->SetLight(0, &light);
    device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    // Moves a vertex at the origin to (0, 0, 0.5), where the table's centred cases had theirs.
    D3DMATRIX placed = identity;
    placed._43 = 0.5f;
    D3DMATRIX turned = placed;
    // With row vectors the normal (0, 0, -1) becomes (0, r, -r), which points straight back along
    // the light's direction. The vertex is at the origin, so the rotation leaves its place alone
    // and changes only the normal.
    turned._22 = r;
    turned._23 = r;
    turned._32 = -r;
    turned._33 = r;
    const Vertex v{0, 0, 0, 0, 0, -1};
    const float reds[2] = {r, 1};
    // Between the two draws nothing but the world matrix is set. If the normal were still turned
    // by the first matrix, the second draw would show red 0.7071 instead of 1.
    for (int i = 0; i < 2; ++i) {
        device->SetTransform(D3DTS_WORLD, i ? &turned : &placed);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        Rgba expected{{reds[i], 0, 0.7286f, 1}};
        EXPECT_TRUE(Near(At(Read(), W / 2, H / 2), Packed(expected), 2)) << (i ? "turned" : "placed");
    }
    device->SetTransform(D3DTS_WORLD, &identity);
}

TEST_F(GLPipeline, MipLevelsAndGeneratedLevels)
{
    Open();
    // One colour for each level, so the pixel read back tells which level was sampled.
    const D3DCOLOR levels[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    for (UINT l = 0; l < 3; ++l)
        Fill(texture, l, [&](UINT, UINT) { return levels[l]; });
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    struct Case {
        DWORD mipFilter, maxLevel;
        // The quad's side in pixels against a texture of 4 texels: side 4 is one texel a pixel and
        // level 0, side 1 is four texels a pixel and level 2.
        int size;
        D3DCOLOR expected;
        const char* why;
    };
    const Case cases[] = {
        {D3DTEXF_POINT, 0, 4, levels[0], "full size reads level 0"},
        {D3DTEXF_POINT, 0, 1, levels[2], "a quarter size reads level 2"},
        {D3DTEXF_POINT, 1, 4, levels[1], "the largest level allowed is 1"},
        {D3DTEXF_NONE, 1, 4, levels[0], "no mipmapping samples level 0 whatever the largest level"},
        {D3DTEXF_NONE, 2, 1, levels[0], "no mipmapping, minified"},
    };
    for (const Case& c : cases) {
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        // Despite its name the state gives the most detailed level that may be used, so 1 shuts
        // out level 0 and a full-size quad reads level 1.
        device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.maxLevel);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        Quad(0, 0, c.size, c.size, 0xFFFFFFFF);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // Pixel (0, 0) is inside both sizes of quad; it is the only pixel of the smaller one.
        EXPECT_EQ(At(Read(), 0, 0), c.expected) << c.why;
    }
    device->SetTexture(0, nullptr);
    texture->Release();

    // Automatically mipmapped: one level to fill, the rest made by the device.
    IDirect3DTexture9* automatic = nullptr;
    // An explicit count of 2 must be refused with automatic mipmaps, while 0 is accepted just
    // below.
    EXPECT_EQ(device->CreateTexture(4, 4, 2, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &automatic,
                                    nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &automatic,
                                    nullptr),
              D3D_OK);
    // The generated levels are not shown to the application, so the count stays 1 although a chain
    // exists.
    EXPECT_EQ(automatic->GetLevelCount(), 1u);
    // Writes level 0 alone. The one-pixel draw below selects a smaller level, so it can show this
    // colour only if the levels were made from what was written.
    Fill(automatic, 0, [](UINT, UINT) { return 0xFF30C090; });
    device->SetTexture(0, automatic);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    // The last table case left the limit at 2.
    device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Quad(0, 0, 1, 1, 0xFFFFFFFF);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(At(Read(), 0, 0), 0xFF30C090u) << "a minified draw reads a generated level";
    device->SetTexture(0, nullptr);
    automatic->Release();

    // An automatically mipmapped render target: what is drawn into it reaches its levels.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    device->SetRenderTarget(0, surface);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4080C0, 1.0f, 0);
    // The target is taken off the device before it is bound as a texture, since a surface must not
    // be drawn to and sampled at once. One pixel for 16 texels then asks for level 4, far from the
    // level that the clear wrote.
    device->SetRenderTarget(0, back);
    device->SetTexture(0, target);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Quad(0, 0, 1, 1, 0xFFFFFFFF);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(At(Read(), 0, 0), 0xFF4080C0u) << "a minified draw of a drawn target";
    device->SetTexture(0, nullptr);
    back->Release();
    surface->Release();
    target->Release();
}

// The same bias values must work for each format, because the bias is a fraction of the depth
// range and not a count of the format's steps.
TEST_F(GLPipeline, DepthBiasMovesDepthByAFractionOfTheRangeOnEachFormat)
{
    const D3DFORMAT formats[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24S8};
    for (D3DFORMAT format : formats) {
        // The depth format is chosen when the device is opened, so each one needs a device of its
        // own, closed at the end of the round.
        Open(format);
        D3DCAPS9 caps{};
        device->GetDeviceCaps(&caps);
        EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_DEPTHBIAS);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        struct Step {
            float z, bias;
            D3DCOLOR colour;
        };
        // Each quad covers the ones before and a strip of its own. Depths after bias:
        // 0.5, 0.3, 0.32 and 0.35.
        const Step steps[] = {{0.5f, 0, 0xFFFF0000}, {0.5f, -0.2f, 0xFF00FF00}, {0.4f, -0.08f, 0xFF808080},
                              {0.25f, 0.1f, 0xFF0000FF}};
        // Step i covers 8 + 8i by 4 + 4i pixels. Green at 0.3 beats red at 0.5; grey at 0.32 and
        // blue at 0.35 both lose to green and remain only on their own strips. Without the bias
        // blue, at 0.25, would win everywhere, so the order seen comes from the bias.
        for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
            device->SetRenderState(D3DRS_DEPTHBIAS, Bits(steps[i].bias));
            Quad(0, 0, 8 + 8 * (int)i, 4 + 4 * (int)i, steps[i].colour, 0, steps[i].z);
        }
        ASSERT_EQ(device->EndScene(), D3D_OK);
        auto pixels = Read();
        EXPECT_EQ(At(pixels, 2, 2), 0xFF00FF00u) << "format " << format;
        EXPECT_EQ(At(pixels, 12, 6), 0xFF00FF00u) << "format " << format;
        EXPECT_EQ(At(pixels, 20, 10), 0xFF808080u) << "format " << format;
        EXPECT_EQ(At(pixels, 28, 14), 0xFF0000FFu) << "format " << format << ": alone on its strip";
        // A vertex shader's positions move by the bias too.
        IDirect3DVertexShader9* shader = PassThroughVertexShader();
        ASSERT_NE(shader, nullptr);
        struct Vertex {
            float x, y, z;
            DWORD color;
        };
        // Covers the top right quarter of the window, from column 48 and down to row 12. The quads
        // above end at column 32, so the depth here is still the cleared 1.0.
        auto quad = [&](float z, DWORD colour) {
            Vertex v[4] = {{0.5f, 0.5f, z, colour}, {1, 0.5f, z, colour}, {0.5f, 1, z, colour}, {1, 1, z, colour}};
            device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        };
        device->SetVertexShader(shader);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        // Both quads have z 0.5. Under D3DCMP_LESS the second is rejected as equal unless the bias
        // brings it to 0.3, so green in the pixel proves that the bias was applied.
        quad(0.5f, 0xFFFF0000);
        device->SetRenderState(D3DRS_DEPTHBIAS, Bits(-0.2f));
        quad(0.5f, 0xFF00FF00);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(At(Read(), W * 7 / 8, H / 8), 0xFF00FF00u) << "format " << format << ", vertex shader";
        // Unbound before its release, so the device no longer refers to it.
        device->SetVertexShader(nullptr);
        shader->Release();
        device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        Close();
    }
}

TEST_F(GLPipeline, PreTransformedDepthOutsideTheRangeIsClampedNotClipped)
{
    Open();
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    // The rest of the test holds only for a device that does not report clipping of
    // pre-transformed vertices, so it stops here otherwise.
    ASSERT_FALSE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // One quad lies beyond the far end and one before the near end, side by side. With the depth
    // test off, clipping is all that could remove them, and the background would then show.
    Quad(0, 0, 8, 8, 0xFFFF0000, 0, 1.5f);
    Quad(8, 0, 16, 8, 0xFF00FF00, 0, -0.5f);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = Read();
    EXPECT_EQ(At(pixels, 4, 4), 0xFFFF0000u) << "z 1.5";
    EXPECT_EQ(At(pixels, 12, 4), 0xFF00FF00u) << "z -0.5";
}

// Direct3D takes a flat triangle's colour from its first vertex, where OpenGL by default takes the
// last. Here that would turn the triangle from red to blue.
TEST_F(GLPipeline, FlatShadingTakesTheFirstVertexColour)
{
    Open();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    ScreenVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                         {32, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                         {0, 32, 0.5f, 1, 0xFF0000FF, 0, 0, 0}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetFVF(ScreenFVF);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = Read();
    // One sample near each corner: interpolated colours would differ between the three.
    EXPECT_EQ(At(pixels, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 20, 4), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 4, 20), 0xFFFF0000u);
}

TEST_F(GLPipeline, PointSizesAndSprites)
{
    Open();
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    ASSERT_GE(caps.MaxPointSize, 16.0f);
    struct PointVertex {
        float x, y, z, rhw;
        DWORD diffuse;
    };
    // Counts the drawn pixels over the whole row, not one unbroken run, so two points on the same
    // row add up.
    auto extent = [&](const std::vector<D3DCOLOR>& pixels, int cx, int cy) {
        int n = 0;
        for (int x = 0; x < W; ++x)
            if (At(pixels, (UINT)x, (UINT)cy) != Background)
                ++n;
        (void)cx;
        return n;
    };
    struct Case {
        // The size asked for is held between the limits: 8 within 1..4 draws 4 pixels, and 2
        // within 6..64 draws 6.
        float size, min, max;
        int expected;
    };
    const Case cases[] = {{8, 1, 64, 8}, {8, 1, 4, 4}, {2, 6, 64, 6}};
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_POINTSIZE, Bits(c.size));
        device->SetRenderState(D3DRS_POINTSIZE_MIN, Bits(c.min));
        device->SetRenderState(D3DRS_POINTSIZE_MAX, Bits(c.max));
        device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        PointVertex v{20, 20, 0.5f, 1, 0xFFFFFFFF};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(extent(Read(), 20, 20), c.expected) << c.size << " in " << c.min << ".." << c.max;
    }
    // The last case left a minimum of 6; the limits are widened so that they do not affect the
    // sizes below.
    device->SetRenderState(D3DRS_POINTSIZE_MIN, Bits(1));
    device->SetRenderState(D3DRS_POINTSIZE_MAX, Bits(64));

    // A triangle filled as points draws its corners at the point size.
    {
        device->SetRenderState(D3DRS_POINTSIZE, Bits(6));
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // Two corners lie on row 20 and the third, at y = 40, is well clear of it, so the row
        // holds 6 + 6 pixels. A filled triangle would cover far more of it.
        const PointVertex corners[3] = {{20, 20, 0.5f, 1, 0xFFFFFFFF}, {44, 20, 0.5f, 1, 0xFFFFFFFF},
                                        {20, 40, 0.5f, 1, 0xFFFFFFFF}};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corners, sizeof(PointVertex)), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(extent(Read(), 20, 20), 12) << "two corners of 6 pixels on the row";
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }

    // A sprite carries the whole texture, top left at the top left; its size from the vertex.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    const D3DCOLOR quarters[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Fill(texture, 0, [&](UINT x, UINT y) { return quarters[y * 2 + x]; });
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    struct SizedVertex {
        // The size stands between rhw and the colour because the FVF order puts D3DFVF_PSIZE
        // before D3DFVF_DIFFUSE.
        float x, y, z, rhw, size;
        DWORD diffuse;
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The render state still says 6, so a width of 8 shows that the vertex's own size is used.
    SizedVertex sprite{20, 20, 0.5f, 1, 8, 0xFFFFFFFF};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &sprite, sizeof(sprite)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    auto pixels = Read();
    // The sprite covers pixels 16 to 23 each way, so 17 and 22 fall in opposite halves and each
    // pair of them reads a different texel.
    EXPECT_EQ(At(pixels, 17, 17), quarters[0]);
    EXPECT_EQ(At(pixels, 22, 17), quarters[1]);
    EXPECT_EQ(At(pixels, 17, 22), quarters[2]);
    EXPECT_EQ(At(pixels, 22, 22), quarters[3]);
    EXPECT_EQ(extent(pixels, 20, 17), 8);

    // Scaled by distance: size = viewport height x S / sqrt(A + B d + C d^2).
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    device->SetTransform(D3DTS_PROJECTION, &identity);
    // Distance scaling works on points that go through the transforms, hence a vertex without rhw.
    // With A and B at 0 and C at 1 the divisor is the distance itself, 0.5, and the size is a
    // fraction of the viewport height, not pixels.
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSCALE_A, Bits(0));
    device->SetRenderState(D3DRS_POINTSCALE_B, Bits(0));
    device->SetRenderState(D3DRS_POINTSCALE_C, Bits(1));
    device->SetRenderState(D3DRS_POINTSIZE, Bits(0.125f));
    struct WorldVertex {
        float x, y, z;
        DWORD diffuse;
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    WorldVertex far{0, 0, 0.5f, 0xFFFFFFFF};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &far, sizeof(far)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(extent(Read(), 32, 24), 12) << "48 x 0.125 / 0.5";
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Counts the GL calls that a state change and the draw after it cause, to show that unchanged
// state is not sent again.
TEST_F(GLPipeline, TheStateShadowSendsOnlyWhatChanged)
{
    Open();
    struct Vertex {
        float x, y, z;
        DWORD diffuse;
    };
    const Vertex quad[4] = {{-1, -1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFFFF0000}, {-1, 1, 0.5f, 0xFFFF0000},
                            {1, 1, 0.5f, 0xFFFF0000}};
    // The vertices are kept in a buffer so that a repeated draw has no vertex data to pass on; the
    // count of 0 below depends on it.
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(quad), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer,
                                         nullptr),
              D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 0.5f;
    // The difference covers both the change and the draw, so it does not matter which of them
    // sends the state. The expected 0 for a repeated draw means that the draw call itself is not
    // part of the count.
    auto sentBy = [&](const std::function<void()>& change) {
        uint64_t before = D3D9GLCallsSent(device);
        change();
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        return D3D9GLCallsSent(device) - before;
    };
    auto setOp = [&](DWORD op) { device->SetTextureStageState(0, D3DTSS_COLOROP, op); };
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Both programs made once.
    sentBy([&] { setOp(D3DTOP_SELECTARG2); });
    sentBy([&] { setOp(D3DTOP_ADD); });
    EXPECT_EQ(sentBy([] {}), 0u) << "the same draw again sends nothing";
    EXPECT_EQ(sentBy([&] { device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); }), 0u)
        << "a state set to its value";
    world._41 = 0.25f;
    EXPECT_EQ(sentBy([&] { device->SetTransform(D3DTS_WORLD, &world); }), 1u) << "a world matrix is one upload";
    EXPECT_EQ(sentBy([&] { device->SetTransform(D3DTS_WORLD, &world); }), 0u);
    // Each program holds its own world matrix. The matrix changed while the ADD program was in
    // use, so going back to SELECTARG2 costs the bind and an upload. The return to ADD finds its
    // matrix up to date and costs the bind alone.
    EXPECT_EQ(sentBy([&] { setOp(D3DTOP_SELECTARG2); }), 2u) << "a bind, and the world matrix it had not seen";
    EXPECT_EQ(sentBy([&] { setOp(D3DTOP_ADD); }), 1u) << "a program change is one bind";
    ASSERT_EQ(device->EndScene(), D3D_OK);

    // A reset drops the shadow: the next draw sends everything again.
    buffer->Release();
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(W, H);
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    ASSERT_EQ(D3D9LoseDevice(device), D3D_OK);
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    // Reset puts the states back to their defaults, so what Open and this test had set must be set
    // again. Culling follows only before the second draw, as the first is there to be counted and
    // its pixels are not read.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    uint64_t before = D3D9GLCallsSent(device);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    // Compared with the 0 to 2 calls of the draws above, this many can only mean that the state
    // was sent afresh.
    EXPECT_GT(D3D9GLCallsSent(device) - before, 20u);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The depth test was not turned off again after the reset, so the depth left by the counted
    // draw is cleared along with the colour.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(At(Read(), W / 2, H / 2), 0xFFFF0000u) << "and draws as before";
}

} // namespace
