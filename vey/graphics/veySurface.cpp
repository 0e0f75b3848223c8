/*
 * Redirects drawing into level 0 of a texture that the texture manager owns.
 * InitFromDynamicTexture finds the texture by index and builds a D3DX helper matching its size and
 * format; BeginScene and EndScene then bracket the draws through that helper. The members are set
 * only after every step has succeeded, so a failed bind leaves the object empty.
 */
#include "vey/graphics/veySurface.h"

#include "vey/core/veyEngine.h"

namespace VEY {

veySurface::veySurface(veyEngine* engineValue, D3DCOLOR clear) : engine(engineValue), clearColor(clear) {}

veySurface::~veySurface()
{
    Release();
}

void veySurface::Release()
{
    // The helper and the level surface are references owned here; texture is only borrowed and is
    // just cleared. Nulling the pointers lets the destructor follow an explicit Release without
    // releasing twice.
    if (renderToSurface)
        renderToSurface->Release();
    if (surface)
        surface->Release();
    renderToSurface = nullptr;
    surface = nullptr;
    texture = nullptr;
    desc = D3DSURFACE_DESC{};
}

HRESULT veySurface::InitFromDynamicTexture(int textureIndex)
{
    Release();
    if (!engine)
        return E_FAIL;
    IDirect3DBaseTexture9* base = engine->GetTextures().GetTexture(textureIndex);
    // Only a plain texture has levels to draw into.
    if (!base || base->GetType() != D3DRTYPE_TEXTURE) {
        OutputDebugStringA("VEY::veySurface::InitFromDynamicTexture() Dynamic texture number returns NULL texture.");
        return E_FAIL;
    }
    auto* candidate = static_cast<IDirect3DTexture9*>(base);
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference, so every failure path below has to release level.
    if (FAILED(candidate->GetSurfaceLevel(0, &level)) || !level) {
        OutputDebugStringA("VEY::veySurface::InitFromDynamicTexture() DynamicTexture::GetSurfaceLevel() failed.");
        return E_FAIL;
    }
    D3DSURFACE_DESC levelDesc{};
    if (FAILED(level->GetDesc(&levelDesc))) {
        OutputDebugStringA("VEY::veySurface::InitFromDynamicTexture() OffscreenSurface->GetDesc() failed.");
        level->Release();
        return E_FAIL;
    }
    ID3DXRenderToSurface* helper = nullptr;
    HRESULT result = D3DXCreateRenderToSurface(engine->GetDevice(), levelDesc.Width, levelDesc.Height,
                                               levelDesc.Format, TRUE, D3DFMT_D16, &helper);
    if (FAILED(result)) {
        level->Release();
        return result;
    }
    renderToSurface = helper;
    surface = level;
    desc = levelDesc;
    texture = candidate;
    return S_OK;
}

HRESULT veySurface::BeginScene()
{
    if (!renderToSurface || !engine || !engine->GetDevice())
        return E_FAIL;
    if (FAILED(renderToSurface->BeginScene(surface, nullptr)))
        return E_FAIL;
    // The clear must come after the helper's BeginScene has made the texture the current target;
    // earlier it would wipe the previous target.
    return engine->GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColor, 1.0f, 0);
}

HRESULT veySurface::EndScene()
{
    if (!renderToSurface)
        return E_FAIL;
    return renderToSurface->EndScene(0);
}

} // namespace VEY
