#pragma once
// A vertex buffer of veyVertex that remembers what it draws (primitive type, counts,
// texture) and whether the device lost it.
#include "platform/d3d9/d3d9.h"
#include "vey/graphics/veyVertexFormats.h"

namespace VEY {

class veyEngine;
class veyIndexBuffer;

class veyVertexBuffer {
public:
    // Which preset the creation settings came from.
    enum Mode : DWORD { ModeDynamic = 1, ModeManaged = 2 };

    explicit veyVertexBuffer(veyEngine* engine);
    // Owners release explicitly; this only makes sure a forgotten buffer is not leaked.
    ~veyVertexBuffer();
    veyVertexBuffer(const veyVertexBuffer&) = delete;
    veyVertexBuffer& operator=(const veyVertexBuffer&) = delete;

    HRESULT Create(UINT vertexCount, UINT primitiveCount, const veyVertex* vertices);
    HRESULT CreateEmpty(UINT vertexCount, UINT primitiveCount);
    // size in bytes, 0 meaning all; null when lost, without a buffer or when the lock fails.
    veyVertex* Lock(UINT offset = 0, UINT size = 0);
    HRESULT Unlock();
    // primitiveCount -1: the count of the last create.
    HRESULT Draw(UINT startVertex = 0, int primitiveCount = -1);
    HRESULT DrawIndexed(veyIndexBuffer* indices, INT baseVertexIndex, UINT minIndex, UINT vertexCount,
                        UINT startIndex, UINT primitiveCount);
    void InvalidateDeviceObjects();
    void Release();

    UINT GetVertexCount() const { return vertexCount; }
    UINT GetPrimitiveCount() const { return primitiveCount; }
    UINT GetSizeInBytes() const { return vertexCount * sizeof(veyVertex); }
    bool IsLost() const { return lost; }
    bool IsCreated() const { return created; }
    IDirect3DVertexBuffer9* GetBuffer() const { return buffer; }
    int GetTexture() const { return texture; }
    D3DPRIMITIVETYPE GetPrimitiveType() const { return primitiveType; }
    DWORD GetUsage() const { return usage; }
    D3DPOOL GetPool() const { return pool; }
    DWORD GetLockFlags() const { return lockFlags; }
    DWORD GetMode() const { return mode; }

    void SetPrimitiveType(D3DPRIMITIVETYPE type) { primitiveType = type; }
    void SetTexture(int textureIndex) { texture = textureIndex; }
    void SetUsage(DWORD value) { usage = value; }
    void SetPool(D3DPOOL value) { pool = value; }
    void SetLockFlags(DWORD value) { lockFlags = value; }
    void SetDynamic();
    void SetManaged();
    void ApplyMode();

private:
    bool Drawable() const { return created && !lost && buffer; }
    HRESULT BindForDraw(IDirect3DDevice9* device);

    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    veyEngine* engine;
    UINT vertexCount = 0;
    UINT primitiveCount = 0;
    IDirect3DVertexBuffer9* buffer = nullptr;
    DWORD usage = D3DUSAGE_WRITEONLY;
    DWORD lockFlags = D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY;
    D3DPOOL pool = D3DPOOL_MANAGED;
    int texture = -1;
    bool created = false;
    bool lost = true;
    DWORD mode = ModeManaged;
};

} // namespace VEY
