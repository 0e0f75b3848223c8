/*
 * Copies a caller's indices into a Direct3D index buffer and binds it for drawing. Format, usage,
 * pool and lock flags are read when the buffer is created, so setting them later affects only the
 * next creation.
 */
#include "vey/graphics/veyIndexBuffer.h"

#include "vey/core/veyEngine.h"

#include <cstring>

namespace VEY {

veyIndexBuffer::veyIndexBuffer(IDirect3DDevice9* onDevice) : device(onDevice) {}

veyIndexBuffer::~veyIndexBuffer()
{
    Release();
}

HRESULT veyIndexBuffer::Create(UINT count, const DWORD* indices)
{
    indexCount = count;
    // The old buffer goes before the arguments are checked, so a failed call leaves none behind.
    Release();
    if (!device || !indices)
        return E_FAIL;
    UINT bytes = count * sizeof(DWORD);
    if (FAILED(device->CreateIndexBuffer(bytes, usage, format, pool, &buffer, nullptr)))
        return E_FAIL;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, lockFlags)) || !data) {
        Release();
        return E_FAIL;
    }
    std::memcpy(data, indices, bytes);
    if (FAILED(buffer->Unlock())) {
        Release();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT veyIndexBuffer::CreateOnDevice(IDirect3DDevice9* onDevice, UINT count, const DWORD* indices)
{
    // Must be stored first, since Create allocates on the stored device.
    device = onDevice;
    return Create(count, indices);
}

HRESULT veyIndexBuffer::SetIndices(veyEngine* engine)
{
    IDirect3DDevice9* target = engine ? engine->GetDevice() : nullptr;
    if (!target)
        return E_FAIL;
    return target->SetIndices(buffer);
}

void veyIndexBuffer::Release()
{
    if (buffer) {
        buffer->Release();
        // Clearing the pointer lets the destructor follow an explicit Release without releasing
        // twice.
        buffer = nullptr;
    }
}

} // namespace VEY
