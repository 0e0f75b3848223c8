#pragma once
// Drawing into a render-target texture of the texture manager instead of the back buffer:
// BeginScene, the scene's draws, EndScene; the texture's index then draws the result.
// A render target does not survive a device reset: release the surface before it and,
// once the texture manager has reloaded the index, bind it again.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"

namespace VEY {

class veyEngine;

class veySurface {
public:
    veySurface(veyEngine* engine, D3DCOLOR clearColor);
    ~veySurface();
    veySurface(const veySurface&) = delete;
    veySurface& operator=(const veySurface&) = delete;

    // 0, E_FAIL, or the result of making the render-to-surface object.
    HRESULT InitFromDynamicTexture(int textureIndex);
    // Opens the scene on the texture and clears it and its depth buffer; Clear's result.
    HRESULT BeginScene();
    HRESULT EndScene();

    void SetClearColor(D3DCOLOR color) { clearColor = color; }
    ID3DXRenderToSurface* GetRenderToSurface() const { return renderToSurface; }
    veyEngine* GetEngine() const { return engine; }
    IDirect3DSurface9* GetSurface() const { return surface; }
    const D3DSURFACE_DESC& GetDesc() const { return desc; }
    void Release();

private:
    veyEngine* engine;
    ID3DXRenderToSurface* renderToSurface = nullptr;
    IDirect3DSurface9* surface = nullptr;
    D3DSURFACE_DESC desc{};
    IDirect3DTexture9* texture = nullptr;
    D3DCOLOR clearColor;
};

} // namespace VEY
