/*
 * Creates, fills, locks and draws one Direct3D vertex buffer of veyVertex. The usage, pool and
 * lock flags are plain settings that take part in the next create or lock, so a preset has to be
 * chosen before Create or CreateEmpty. Drawing needs a buffer that was created and is not marked
 * lost. For a pool other than the managed one, InvalidateDeviceObjects releases the buffer and
 * marks it lost, and a successful create makes it usable again.
 */
#include "vey/graphics/veyVertexBuffer.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyIndexBuffer.h"

#include <cstring>

namespace VEY {

veyVertexBuffer::veyVertexBuffer(veyEngine* owner) : engine(owner) {}

veyVertexBuffer::~veyVertexBuffer()
{
    Release();
}

HRESULT veyVertexBuffer::Create(UINT count, UINT primitives, const veyVertex* vertices)
{
    // The old buffer goes first, and the new counts are stored even if creation then fails. In
    // that case the null buffer keeps Draw and DrawIndexed from using them.
    Release();
    vertexCount = count;
    primitiveCount = primitives;
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!device || !vertices)
        return E_FAIL;
    if (FAILED(device->CreateVertexBuffer(GetSizeInBytes(), usage, veyVertex::FVF, pool, &buffer, nullptr)))
        return E_FAIL;
    // The data is written whole, so the lock ignores the stored (possibly read-only) flags.
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)) || !data) {
        Release();
        return E_FAIL;
    }
    std::memcpy(data, vertices, GetSizeInBytes());
    if (FAILED(buffer->Unlock())) {
        Release();
        return E_FAIL;
    }
    lost = false;
    created = true;
    return S_OK;
}

// The contents are undefined until the caller fills them through Lock and Unlock.
HRESULT veyVertexBuffer::CreateEmpty(UINT count, UINT primitives)
{
    Release();
    vertexCount = count;
    primitiveCount = primitives;
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return E_FAIL;
    HRESULT result = device->CreateVertexBuffer(GetSizeInBytes(), usage, veyVertex::FVF, pool, &buffer, nullptr);
    if (FAILED(result)) {
        engine->GetLog().CheckDirect3D(result);
        return result;
    }
    lost = false;
    created = true;
    return result;
}

veyVertex* veyVertexBuffer::Lock(UINT offset, UINT size)
{
    if (lost || !buffer)
        return nullptr;
    void* data = nullptr;
    if (FAILED(buffer->Lock(offset, size, &data, lockFlags)))
        return nullptr;
    return static_cast<veyVertex*>(data);
}

HRESULT veyVertexBuffer::Unlock()
{
    if (lost || !buffer)
        return E_FAIL;
    return buffer->Unlock();
}

HRESULT veyVertexBuffer::BindForDraw(IDirect3DDevice9* device)
{
    // engine is used unchecked because both callers have already obtained their device through it.
    engine->GetTextures().SetTexture(texture, 0);
    device->SetFVF(veyVertex::FVF);
    return device->SetStreamSource(0, buffer, 0, sizeof(veyVertex));
}

HRESULT veyVertexBuffer::Draw(UINT startVertex, int primitives)
{
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!Drawable() || !device)
        return E_FAIL;
    BindForDraw(device);
    // Only -1 selects the stored count; any other value is passed on as unsigned.
    UINT count = primitives == -1 ? primitiveCount : (UINT)primitives;
    return device->DrawPrimitive(primitiveType, startVertex, count);
}

HRESULT veyVertexBuffer::DrawIndexed(veyIndexBuffer* indices, INT baseVertexIndex, UINT minIndex,
                                     UINT count, UINT startIndex, UINT primitives)
{
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!indices || !indices->GetBuffer() || !Drawable() || !device)
        return E_FAIL;
    BindForDraw(device);
    device->SetIndices(indices->GetBuffer());
    return device->DrawIndexedPrimitive(primitiveType, baseVertexIndex, minIndex, count, startIndex, primitives);
}

void veyVertexBuffer::InvalidateDeviceObjects()
{
    // Direct3D keeps a system memory copy of managed resources and restores them itself, while a
    // default pool buffer must be released before the device can be reset.
    if (pool == D3DPOOL_MANAGED)
        return;
    lost = true;
    Release();
}

// Leaves created and lost as they are; the null pointer alone is enough to make Lock, Unlock and
// the draw calls fail.
void veyVertexBuffer::Release()
{
    if (buffer) {
        buffer->Release();
        buffer = nullptr;
    }
}

void veyVertexBuffer::SetDynamic()
{
    mode = ModeDynamic;
    usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    pool = D3DPOOL_DEFAULT;
    // D3DLOCK_DISCARD is valid only on a buffer made with D3DUSAGE_DYNAMIC, so the flags and the
    // usage have to change together.
    lockFlags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
}

void veyVertexBuffer::SetManaged()
{
    mode = ModeManaged;
    usage = D3DUSAGE_WRITEONLY;
    pool = D3DPOOL_MANAGED;
    lockFlags = D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY;
}

// Puts back the whole preset of the current mode, overwriting what SetUsage, SetPool or
// SetLockFlags changed since. An existing buffer keeps the usage and pool it was created with.
void veyVertexBuffer::ApplyMode()
{
    if (mode == ModeDynamic)
        SetDynamic();
    else if (mode == ModeManaged)
        SetManaged();
}

} // namespace VEY
