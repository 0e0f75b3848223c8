#pragma once
// A small dynamic vertex buffer that streams triangles n at a time (the GUI's drawing path).
#include "platform/d3d9/d3d9.h"
#include "vey/graphics/veyVertexFormats.h"

namespace VEY {

class veyEngine;

class veyTriangleBatch {
public:
    veyTriangleBatch(veyEngine* engine, UINT trianglesPerFlush, D3DPRIMITIVETYPE primitiveType);
    ~veyTriangleBatch();
    veyTriangleBatch(const veyTriangleBatch&) = delete;
    veyTriangleBatch& operator=(const veyTriangleBatch&) = delete;

    HRESULT RestoreDeviceObjects();
    HRESULT InvalidateDeviceObjects();
    void Release();
    void SetTexture(int textureIndex) { texture = textureIndex; }

    // Binds the texture and draws count primitives from vertex 0.
    HRESULT Flush(UINT count);
    void DrawVertices(const veyVertex* vertices, UINT count);
    void AddVertex(const veyVertex& vertex);
    // Draws what AddVertex left in the buffer, with whatever texture is bound.
    void FlushLocked();

    UINT GetCapacity() const { return capacity; }
    UINT GetWritten() const { return written; }
    bool IsLocked() const { return locked != nullptr; }
    int GetTexture() const { return texture; }

private:
    bool LockDiscard();
    // Whole triangles of a partly filled buffer: a vertex past `written` holds old data.
    UINT LeftoverPrimitives() const { return written / 3; }

    veyEngine* engine;
    UINT capacity;
    UINT trianglesPerFlush;
    UINT bufferBytes;
    UINT written = 0;
    int texture = -1;
    IDirect3DVertexBuffer9* buffer = nullptr;
    veyVertex* locked = nullptr;
    D3DPRIMITIVETYPE primitiveType;
};

} // namespace VEY
