#pragma once
// An index buffer and a vertex buffer drawn together.
#include "vey/graphics/veyIndexBuffer.h"
#include "vey/graphics/veyVertexBuffer.h"

#include <memory>

namespace VEY {

class veyEngine;

class veyIndexedGeometry {
public:
    explicit veyIndexedGeometry(veyEngine* engine);
    ~veyIndexedGeometry();
    veyIndexedGeometry(const veyIndexedGeometry&) = delete;
    veyIndexedGeometry& operator=(const veyIndexedGeometry&) = delete;

    // The index buffer's result; the vertex buffer's is not looked at.
    HRESULT Create(UINT vertexCount, UINT primitiveCount, const veyVertex* vertices, UINT indexCount,
                   const DWORD* indices);
    HRESULT Draw();
    // The vertex buffer as at a device loss (kept when managed); the index buffer always.
    void Release();

    veyVertexBuffer& GetVertexBuffer() { return *vertices; }
    veyIndexBuffer& GetIndexBuffer() { return *indices; }

private:
    std::unique_ptr<veyIndexBuffer> indices;
    std::unique_ptr<veyVertexBuffer> vertices;
};

} // namespace VEY
