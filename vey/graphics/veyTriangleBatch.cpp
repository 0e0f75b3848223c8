/*
 * Streams veyVertex data through one dynamic Direct3D vertex buffer, in loads of up to capacity
 * vertices. DrawVertices takes a whole array and AddVertex single vertices, and both share buffer,
 * locked and written: a non-null locked means the buffer is mapped, and written is the next slot
 * to fill. A full buffer is unlocked, drawn and locked again with its old contents discarded.
 * After the last AddVertex, FlushLocked draws the remainder. The buffer is created on first use or
 * by RestoreDeviceObjects, and InvalidateDeviceObjects drops it before a device reset.
 */
#include "vey/graphics/veyTriangleBatch.h"

#include "vey/core/veyEngine.h"

#include <string>

namespace VEY {

// Three vertices per triangle: n = 100 gives a capacity of 300 and 300 * 36 = 10800 bytes. The
// device is not touched until the buffer is first needed.
veyTriangleBatch::veyTriangleBatch(veyEngine* owner, UINT n, D3DPRIMITIVETYPE type)
    : engine(owner), capacity(3 * n), trianglesPerFlush(n), bufferBytes(3 * n * (UINT)sizeof(veyVertex)),
      primitiveType(type)
{
}

veyTriangleBatch::~veyTriangleBatch()
{
    Release();
}

HRESULT veyTriangleBatch::RestoreDeviceObjects()
{
    Release();
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return E_FAIL;
    // LockDiscard's D3DLOCK_DISCARD needs a dynamic buffer, and Direct3D does not allow dynamic
    // buffers in the managed pool.
    return device->CreateVertexBuffer(bufferBytes, D3DUSAGE_DYNAMIC, veyVertex::FVF, D3DPOOL_DEFAULT, &buffer,
                                      nullptr);
}

HRESULT veyTriangleBatch::InvalidateDeviceObjects()
{
    Release();
    return S_OK;
}

void veyTriangleBatch::Release()
{
    if (buffer) {
        if (locked)
            buffer->Unlock();
        buffer->Release();
        buffer = nullptr;
    }
    locked = nullptr;
    written = 0;
}

bool veyTriangleBatch::LockDiscard()
{
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data)
        return false;
    locked = static_cast<veyVertex*>(data);
    return true;
}

HRESULT veyTriangleBatch::Flush(UINT count)
{
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!device || !buffer)
        return E_FAIL;
    engine->GetTextures().SetTexture(texture, 0);
    device->SetFVF(veyVertex::FVF);
    device->SetStreamSource(0, buffer, 0, sizeof(veyVertex));
    return device->DrawPrimitive(primitiveType, 0, count);
}

void veyTriangleBatch::DrawVertices(const veyVertex* vertices, UINT count)
{
    if (!buffer && FAILED(RestoreDeviceObjects()))
        return;
    // Vertices that AddVertex left behind are drawn first rather than thrown away.
    if (locked) {
        locked = nullptr;
        if (FAILED(buffer->Unlock()))
            return;
        if (LeftoverPrimitives() > 0)
            Flush(LeftoverPrimitives());
    }
    if (!LockDiscard())
        return;
    written = 0;
    for (UINT i = 0; i < count; ++i) {
        locked[written++] = vertices[i];
        if (written == capacity) {
            written = 0;
            buffer->Unlock();
            locked = nullptr;
            Flush(trianglesPerFlush);
            // Locks again only while vertices remain, so a count that is an exact multiple of
            // capacity leaves locked null and skips the tail below.
            if (i + 1 < count && !LockDiscard())
                return;
        }
    }
    if (locked) {
        buffer->Unlock();
        locked = nullptr;
        // With a capacity of 6 and a count of 10, the loop draws six vertices and the last four
        // give 4 / 3 = 1 triangle; the tenth vertex is not drawn.
        if (written != 0 && LeftoverPrimitives() > 0)
            Flush(LeftoverPrimitives());
        written = 0;
    }
}

void veyTriangleBatch::AddVertex(const veyVertex& vertex)
{
    if (!buffer && FAILED(RestoreDeviceObjects()))
        return;
    if (!locked) {
        if (!LockDiscard())
            return;
        written = 0;
    }
    locked[written++] = vertex;
    if (written == capacity) {
        written = 0;
        locked = nullptr;
        if (FAILED(buffer->Unlock()))
            return;
        Flush(trianglesPerFlush);
        // Leaves an empty mapped buffer for the next vertex; if none comes, FlushLocked just
        // unlocks it because written is 0.
        LockDiscard();
    }
}

void veyTriangleBatch::FlushLocked()
{
    if (!locked)
        return;
    locked = nullptr;
    if (FAILED(buffer->Unlock())) {
        OutputDebugStringA("Flushing unlock failed!");
        return;
    }
    if (written > 0) {
        OutputDebugStringA(("Drawing: " + std::to_string(written)).c_str());
        IDirect3DDevice9* device = engine->GetDevice();
        device->SetFVF(veyVertex::FVF);
        device->SetStreamSource(0, buffer, 0, sizeof(veyVertex));
        if (LeftoverPrimitives() > 0)
            device->DrawPrimitive(primitiveType, 0, LeftoverPrimitives());
        written = 0;
    }
}

} // namespace VEY
