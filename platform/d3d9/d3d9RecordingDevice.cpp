/*
 * Answers the device's backend hooks with no graphics work: setup, clears, draws, presents and
 * uploads do nothing or report success, and read-backs give zeros. Calls reach these hooks through
 * the D3D9Device base, which holds the device state. The factory function at the end builds the
 * device, initialises it and hands it over only if that succeeded.
 */
#include "platform/d3d9/d3d9Local.h"

#include <cstring>

namespace {

// Every call is kept by the shared device code; this backend only answers what a real
// device would answer without pixels.
class D3D9RecordingDevice final : public D3D9Device {
public:
    D3D9RecordingDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                        const D3DPRESENT_PARAMETERS& parameters)
        : D3D9Device(direct3d, adapter, type, focusWindow, flags, parameters, true)
    {
    }

protected:
    HRESULT BackendCreateSwapChain() override { return D3D_OK; }
    void BackendClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {}
    void BackendDraw(const D3D9DrawCall&) override {}
    HRESULT BackendPresent(const RECT*, const RECT*) override { return D3D_OK; }
    void UploadTexture(D3D9Texture&) override {}
    void UploadCubeTexture(D3D9CubeTexture&) override {}
    void UploadVertexBuffer(D3D9VertexBuffer&) override {}
    void UploadIndexBuffer(D3D9IndexBuffer&) override {}
    // Nothing was ever drawn, so the destination is overwritten with zero bytes instead of keeping
    // stale contents.
    HRESULT BackendReadSurface(D3D9Surface&, D3D9Surface& destination) override
    {
        std::fill(destination.bytes.begin(), destination.bytes.end(), 0);
        return D3D_OK;
    }
    HRESULT BackendReadFrontBuffer(D3D9Surface& destination) override
    {
        std::fill(destination.bytes.begin(), destination.bytes.end(), 0);
        return D3D_OK;
    }
};

} // namespace

// Initialise runs after construction because it can fail. On failure the device is released, null
// is returned and the caller's parameters stay as they were; result holds the reason.
IDirect3DDevice9* D3D9CreateRecordingDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                            DWORD behaviorFlags, D3DPRESENT_PARAMETERS& parameters, HRESULT& result)
{
    auto* device = new D3D9RecordingDevice(direct3d, adapter, type, focusWindow, behaviorFlags, parameters);
    result = device->Initialise();
    if (FAILED(result)) {
        device->Release();
        return nullptr;
    }
    parameters = device->PresentParameters();
    return device;
}
