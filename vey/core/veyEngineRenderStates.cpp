// Render, sampler and texture-stage state operations of veyEngine, and the screen mapping.
#include "vey/core/veyEngine.h"

#include "vey/core/veyUtil.h"

namespace VEY {

namespace {

// With the step count held between 0 and this limit, the bias sent to the device runs from 0 down
// to 16 * -0.00001 = -0.00016.
const int kMaxDepthBiasStep = 16;
// Each depth-bias step moves the depth a little further towards the viewer.
const float kDepthBiasPerStep = -0.00001f;

// The calls whose results stand in the braces have run before this looks at them, so a failed
// first call does not hold back the second. FAILED tests for negative values, so success codes
// such as S_FALSE pass.
bool AllSucceeded(std::initializer_list<HRESULT> results)
{
    for (HRESULT hr : results)
        if (FAILED(hr))
            return false;
    return true;
}

} // namespace

// Answers from the stored filters, not from the device, so a filter sent with SetTextureFilter
// does not show here. An index other than 0 and 1, negative ones included, gives the mip filter.
D3DTEXTUREFILTERTYPE veyEngine::GetTextureFilter(int index) const
{
    switch (index) {
    case 0:
        return minFilter;
    case 1:
        return magFilter;
    default:
        return mipFilter;
    }
}

// Scales from a virtual screen 1280 units wide to the real width: x = 640 on a screen 1920 wide
// becomes 640 / 1280 * 1920 = 960. At a width of exactly 1280 the value comes back untouched by
// rounding.
float veyEngine::VirtualToScreenX(float x) const
{
    if (screenWidth == 1280.0f)
        return x;
    return x * (1.0f / 1280.0f) * screenWidth;
}

// The virtual height is 1024, so y = 256 on a screen 768 high becomes 192. Width and height scale
// independently, so shapes stretch when the real aspect ratio differs from 1280 to 1024.
float veyEngine::VirtualToScreenY(float y) const
{
    if (screenHeight == 1024.0f)
        return y;
    return y * (1.0f / 1024.0f) * screenHeight;
}

HRESULT veyEngine::SetDefaultRenderStates()
{
    // The chain stops at the first failure and leaves the later states as they were. Order matters
    // for stage 0: SetStageModulate switches the texture transform off, so
    // SetTextureTransformFlags must follow it or the COUNT2 setting would be lost. SetLighting
    // gets the remembered members, which sends the current lighting again instead of replacing it
    // with a default.
    if (FAILED(device->SetRenderState(D3DRS_ZENABLE, TRUE)) ||
        FAILED(device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE)) || FAILED(SetColorModulate(0, 0)) ||
        FAILED(SetStageModulate(0)) || FAILED(SetAlphaBlend(true)) || FAILED(SetSpecular(true)) ||
        FAILED(SetTextureTransformFlags(D3DTTFF_COUNT2)) || FAILED(SetShadeMode(D3DSHADE_GOURAUD)) ||
        FAILED(SetDither(false)) || FAILED(ApplyTextureFilters(0)) || FAILED(SetMipLevels(0, 0.0f, 0)) ||
        FAILED(SetLighting(lighting, ambientColor)) ||
        FAILED(device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, useAA)))
        return E_FAIL;
    return S_OK;
}

// Depth testing and depth writing are switched together. Both calls are made even when the first
// one fails.
HRESULT veyEngine::SetDepthBuffer(bool enable)
{
    HRESULT z = device->SetRenderState(D3DRS_ZENABLE, enable);
    HRESULT write = device->SetRenderState(D3DRS_ZWRITEENABLE, enable);
    return AllSucceeded({z, write}) ? S_OK : E_FAIL;
}

// The blend factors are sent for disabling as well as enabling. They weigh the new pixel by its
// alpha and the old one by the rest: with alpha 0.25 the result is 0.25 * source + 0.75 *
// destination.
HRESULT veyEngine::SetAlphaBlend(bool enable, DWORD)
{
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, enable);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    return device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

HRESULT veyEngine::SetCullMode(D3DCULL mode)
{
    return device->SetRenderState(D3DRS_CULLMODE, mode);
}

HRESULT veyEngine::SetFillMode(D3DFILLMODE mode)
{
    return device->SetRenderState(D3DRS_FILLMODE, mode);
}

HRESULT veyEngine::SetShadeMode(D3DSHADEMODE mode)
{
    return device->SetRenderState(D3DRS_SHADEMODE, mode);
}

HRESULT veyEngine::SetSpecular(bool enable)
{
    return device->SetRenderState(D3DRS_SPECULARENABLE, enable);
}

HRESULT veyEngine::SetDither(bool enable)
{
    return device->SetRenderState(D3DRS_DITHERENABLE, enable);
}

// Direct3D needs this when a world matrix scales the model, since scaled normals would otherwise
// make the lighting too bright or too dark.
HRESULT veyEngine::SetNormalizeNormals(bool enable)
{
    return device->SetRenderState(D3DRS_NORMALIZENORMALS, enable);
}

// Does not change useAA, so the next SetDefaultRenderStates puts the stored choice back.
HRESULT veyEngine::SetMultisampleAntialias(bool enable)
{
    return device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, enable);
}

// Goes straight to the device and leaves ambientColor alone. SetDefaultRenderStates will therefore
// bring back the colour last given to SetLighting if lighting is on.
HRESULT veyEngine::SetAmbient(D3DCOLOR color)
{
    return device->SetRenderState(D3DRS_AMBIENT, color);
}

HRESULT veyEngine::SetLighting(bool on, D3DCOLOR ambient)
{
    // Both values are remembered before the device is asked, because SetDefaultRenderStates reads
    // them to restore the lighting.
    lighting = on;
    ambientColor = ambient;
    // The ambient colour is sent only when lighting goes on; switching it off leaves the device's
    // colour as it is.
    if (on && FAILED(device->SetRenderState(D3DRS_AMBIENT, ambient)))
        return E_FAIL;
    return device->SetRenderState(D3DRS_LIGHTING, on);
}

HRESULT veyEngine::SetFog(bool on, D3DCOLOR color, float start, float end, float density, D3DFOGMODE mode)
{
    // Switching fog off touches just the enable flag; colour, distances and density stay in the
    // device.
    if (!on) {
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        return S_OK;
    }
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, color);
    // Render states travel as DWORDs, and Direct3D reads this one as the bits of a float: 1.0f has
    // to arrive as 0x3F800000, not as the integer 1. The same holds for the end, the density and
    // the depth bias.
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(end));
    device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
    // The mode decides which numbers count: linear fog uses start and end, the exponential modes
    // use density.
    device->SetRenderState(D3DRS_FOGTABLEMODE, mode);
    return S_OK;
}

HRESULT veyEngine::SetFogEx(bool on, D3DCOLOR color, D3DFOGMODE mode, float start, float end, float density,
                            bool range)
{
    // The mode comes before the distances in this method's parameters but last in SetFog's, so the
    // arguments are reordered here.
    SetFog(on, color, start, end, density, mode);
    if (on && range)
        device->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    return S_OK;
}

HRESULT veyEngine::SetFVF(DWORD fvf)
{
    return device->SetFVF(fvf);
}

// Filling a slot does not switch the light on; EnableLight with the same index does that.
HRESULT veyEngine::SetLight(DWORD index, const D3DLIGHT9& light)
{
    return device->SetLight(index, &light);
}

HRESULT veyEngine::EnableLight(DWORD index, bool enable)
{
    return device->LightEnable(index, enable);
}

HRESULT veyEngine::IncreaseDepthBias()
{
    // At the limit the device is left alone. S_FALSE is a success code, so a caller testing with
    // FAILED sees no error.
    if (depthBiasStep >= kMaxDepthBiasStep)
        return S_FALSE;
    ++depthBiasStep;
    // The bias is computed from the count instead of being added up, so equal numbers of steps up
    // and down return to the same value without drift. Going from step 2 to 3 sends -0.00003.
    return device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(depthBiasStep * kDepthBiasPerStep));
}

HRESULT veyEngine::DecreaseDepthBias()
{
    // Stopping at zero keeps the bias from turning positive, which would push the geometry away
    // from the viewer.
    if (depthBiasStep <= 0)
        return S_FALSE;
    --depthBiasStep;
    return device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(depthBiasStep * kDepthBiasPerStep));
}

// Changes the minifying and magnifying filters of stage 0 on the device and leaves the mip filter
// and the stored filters alone. ApplyTextureFilters(0) therefore undoes it.
HRESULT veyEngine::SetTextureFilter(D3DTEXTUREFILTERTYPE filter)
{
    HRESULT min = device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    HRESULT mag = device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    return AllSucceeded({min, mag}) ? S_OK : E_FAIL;
}

HRESULT veyEngine::ApplyTextureFilters(DWORD stage)
{
    if (FAILED(device->SetSamplerState(stage, D3DSAMP_MINFILTER, minFilter)) ||
        FAILED(device->SetSamplerState(stage, D3DSAMP_MAGFILTER, magFilter)) ||
        FAILED(device->SetSamplerState(stage, D3DSAMP_MIPFILTER, mipFilter)))
        return E_FAIL;
    return S_OK;
}

// Affects stage 0. With wrapping, u = 1.25 samples at 0.25; with clamping it samples the edge
// texel.
HRESULT veyEngine::SetTextureClamp(bool clamp)
{
    DWORD mode = clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    HRESULT u = device->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
    HRESULT v = device->SetSamplerState(0, D3DSAMP_ADDRESSV, mode);
    return AllSucceeded({u, v}) ? S_OK : E_FAIL;
}

HRESULT veyEngine::SetMipLevels(DWORD stage, float lodBias, DWORD maxMipLevel)
{
    // This is the index of the largest mip level that may be used, not a number of levels: 0
    // permits the full-size image, 2 skips the two largest.
    if (FAILED(device->SetSamplerState(stage, D3DSAMP_MAXMIPLEVEL, maxMipLevel)))
        return E_FAIL;
    return device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, FloatBits(lodBias));
}

// The value has an effect only while the stage uses an anisotropic filter.
HRESULT veyEngine::SetMaxAnisotropy(DWORD stage, DWORD value)
{
    return device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, value);
}

HRESULT veyEngine::SetBorderColor(D3DCOLOR color)
{
    return device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, color);
}

HRESULT veyEngine::SetColorModulate(int mode, DWORD stage)
{
    // Mode 2 doubles the product, mode 3 quadruples it, and other values give the plain product.
    // Texture 0.5 times diffuse 0.5 yields 0.25, 0.5 with mode 2 and 1.0 with mode 3. The alpha
    // operation is not touched.
    DWORD op = mode == 2 ? D3DTOP_MODULATE2X : mode == 3 ? D3DTOP_MODULATE4X : D3DTOP_MODULATE;
    if (FAILED(device->SetTextureStageState(stage, D3DTSS_COLOROP, op)) ||
        FAILED(device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE)) ||
        FAILED(device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE)))
        return E_FAIL;
    return S_OK;
}

// Multiplies both colour and alpha by the vertex values, and also returns the stage to coordinate
// set 0 with no texture transform. A transform wanted on this stage has to be set afterwards.
HRESULT veyEngine::SetStageModulate(DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    return S_OK;
}

HRESULT veyEngine::SetStageModulateTextureAlpha(DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha comes from the texture alone, so vertex alpha cannot fade what is drawn with this
    // setup.
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    return device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
}

HRESULT veyEngine::SetStageModulateInverse(DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The complement is 1 minus the previous stage's colour, so bright results darken the texture:
    // current 0.75 and texture 0.8 give 0.8 * 0.25 = 0.2.
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_COMPLEMENT);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    return S_OK;
}

// Colour starts again from the vertex colour, dropping the previous stage's colour, while alpha
// carries the previous stage's result on. The coordinate set stays as it was.
HRESULT veyEngine::SetStageModulateDiffuse(DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    return S_OK;
}

HRESULT veyEngine::SetStagesDot3(DWORD stage, DWORD secondStage, DWORD, DWORD, DWORD)
{
    // The dot product treats 0.5 as zero in each channel: (1, 0.5, 0.5) with itself gives 1. The
    // second operand is the device's texture factor, which is not set here and must be in place
    // before drawing. The second stage then multiplies its texture by the complement, so a product
    // of 1 gives black.
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    return SetStageModulateInverse(secondStage);
}

// Adds the texture to the previous stage's colour, and sums above 1 saturate: 0.75 + 0.5 shows as
// 1. The alpha operation is left as it was.
HRESULT veyEngine::SetStageAdd(DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    return device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

// The same sum as SetStageAdd, but the stage keeps its own texture coordinate set.
HRESULT veyEngine::SetStageAddKeepIndex(DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    return S_OK;
}

// Direct3D stops at the first stage whose colour operation is disabled, so higher stages drop out
// as well.
HRESULT veyEngine::DisableStage(DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    return S_OK;
}

HRESULT veyEngine::SetStageOperation(DWORD stage, const StageOperation& op)
{
    // Kind 0 sets the colour half of the stage and kind 1 the alpha half. Another kind changes
    // nothing and still reports S_OK.
    if (op.kind == 0) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, op.operation);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, op.argument1);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, op.argument2);
    } else if (op.kind == 1) {
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, op.operation);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, op.argument1);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, op.argument2);
    }
    return S_OK;
}

HRESULT veyEngine::SetTextureTransformFlags(DWORD value)
{
    return device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, value);
}

} // namespace VEY
