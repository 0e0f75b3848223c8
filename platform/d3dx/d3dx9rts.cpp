/*
 * Lets a caller draw into a surface of its own and then puts the device back as it was. The
 * creation function checks the size, builds the helper and has it make its depth buffer at once,
 * so a failure shows there and not at the first scene. BeginScene saves the device's target, depth
 * buffer and viewport before replacing them, and EndScene, a failed BeginScene or the destructor
 * puts them back through Restore. The inScene flag keeps the pairs from nesting.
 */
#include "platform/d3dx/d3dx9rts.h"

#include <atomic>
#include <cstdio>

namespace {

class RenderToSurface final : public ID3DXRenderToSurface {
public:
    RenderToSurface(IDirect3DDevice9* device, const D3DXRTS_DESC& desc) : device(device), desc(desc)
    {
        device->AddRef();
    }

    ~RenderToSurface() override
    {
        // A scene still open is closed first, while the device reference is held, so the device
        // does not stay bound to the helper's depth buffer.
        if (inScene)
            EndScene(0);
        OnLostDevice();
        device->Release();
    }

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The count is kept in a local because refs is gone once the object is deleted.
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetDevice(IDirect3DDevice9** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and has to release it.
        device->AddRef();
        *out = device;
        return D3D_OK;
    }

    HRESULT GetDesc(D3DXRTS_DESC* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = desc;
        return D3D_OK;
    }

    HRESULT OnResetDevice() override
    {
        // Does nothing when no depth buffer is wanted or one exists already, which lets BeginScene
        // call it each time and remake the buffer after OnLostDevice.
        if (!desc.DepthStencil || depth)
            return D3D_OK;
        HRESULT result = device->CreateDepthStencilSurface(desc.Width, desc.Height, desc.DepthStencilFormat,
                                                           D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr);
        if (FAILED(result))
            std::fprintf(stderr, "d3dx: render to surface: no %ux%u depth buffer\n", desc.Width, desc.Height);
        return result;
    }

    // Direct3D 9 refuses to reset a device while surfaces like this depth buffer are alive, so
    // call this before the reset.
    HRESULT OnLostDevice() override
    {
        if (depth)
            depth->Release();
        depth = nullptr;
        return D3D_OK;
    }

    HRESULT BeginScene(IDirect3DSurface9* surface, const D3DVIEWPORT9* viewport) override
    {
        D3DSURFACE_DESC target{};
        if (inScene || !surface || FAILED(surface->GetDesc(&target)) || target.Width != desc.Width ||
            target.Height != desc.Height || target.Format != desc.Format) {
            std::fprintf(stderr, "d3dx: render to surface: BeginScene needs a %ux%u surface of format %u, outside a "
                                 "scene of its own\n",
                         desc.Width, desc.Height, (unsigned)desc.Format);
            return D3DERR_INVALIDCALL;
        }
        HRESULT result = OnResetDevice();
        if (FAILED(result))
            return result;
        device->GetRenderTarget(0, &savedTarget);
        device->GetDepthStencilSurface(&savedDepth);
        device->GetViewport(&savedViewport);
        // Setting render target 0 resets the viewport to the whole surface in Direct3D 9, so the
        // caller's viewport has to come after it, and a null one needs no call.
        result = device->SetRenderTarget(0, surface);
        if (SUCCEEDED(result))
            result = device->SetDepthStencilSurface(depth);
        if (SUCCEEDED(result) && viewport)
            result = device->SetViewport(viewport);
        if (SUCCEEDED(result))
            result = device->BeginScene();
        // Any of the steps above may have changed the device already, so all three saved settings
        // go back.
        if (FAILED(result)) {
            Restore();
            return result;
        }
        inScene = true;
        return D3D_OK;
    }

    HRESULT EndScene(DWORD) override
    {
        if (!inScene)
            return D3DERR_INVALIDCALL;
        inScene = false;
        // The saved state returns even if the device reports a failure here; the caller still gets
        // that result.
        HRESULT result = device->EndScene();
        Restore();
        return result;
    }

private:
    void Restore()
    {
        // Target first, viewport last, as setting the target would overwrite the viewport. The
        // getters in BeginScene added references, which are dropped here; the pointers are then
        // cleared so they cannot be released twice.
        if (savedTarget)
            device->SetRenderTarget(0, savedTarget);
        device->SetDepthStencilSurface(savedDepth);
        device->SetViewport(&savedViewport);
        if (savedTarget)
            savedTarget->Release();
        if (savedDepth)
            savedDepth->Release();
        savedTarget = savedDepth = nullptr;
    }

    IDirect3DDevice9* device;
    const D3DXRTS_DESC desc;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    D3DVIEWPORT9 savedViewport{};
    bool inScene = false;
    std::atomic<ULONG> refs{1};
};

} // namespace

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                                  BOOL depthStencil, D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** result)
{
    if (!result)
        return D3DERR_INVALIDCALL;
    *result = nullptr;
    if (!device || width == 0 || height == 0) {
        std::fprintf(stderr, "d3dx: D3DXCreateRenderToSurface needs a device and a size\n");
        return D3DERR_INVALIDCALL;
    }
    D3DXRTS_DESC desc{width, height, format, depthStencil, depthStencilFormat};
    auto* helper = new RenderToSurface(device, desc);
    HRESULT made = helper->OnResetDevice();
    if (FAILED(made)) {
        // Drops the only reference, and the destructor then gives back the device.
        helper->Release();
        return made;
    }
    *result = helper;
    return D3D_OK;
}
