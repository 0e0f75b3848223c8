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

    // The vertex buffer's failure, else the index buffer's result.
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
