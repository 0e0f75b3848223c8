/*
 * Pairs a vertex buffer with an index buffer: Create fills the vertices first and goes on to the
 * indices only if that succeeds, and Draw takes its vertex and primitive counts from the vertex
 * buffer.
 */
#include "vey/graphics/veyIndexedGeometry.h"

#include "vey/core/veyEngine.h"

namespace VEY {

// The index buffer gets the device the engine has at this moment, or null without an engine; the
// vertex buffer gets the engine itself.
veyIndexedGeometry::veyIndexedGeometry(veyEngine* engine)
    : indices(std::make_unique<veyIndexBuffer>(engine ? engine->GetDevice() : nullptr)),
      vertices(std::make_unique<veyVertexBuffer>(engine))
{
}

veyIndexedGeometry::~veyIndexedGeometry()
{
    vertices->Release();
    indices->Release();
}

HRESULT veyIndexedGeometry::Create(UINT vertexCount, UINT primitiveCount, const veyVertex* vertexData,
                                   UINT indexCount, const DWORD* indexData)
{
    HRESULT result = vertices->Create(vertexCount, primitiveCount, vertexData);
    if (FAILED(result))
        return result;
    return indices->Create(indexCount, indexData);
}

HRESULT veyIndexedGeometry::Draw()
{
    return vertices->DrawIndexed(indices.get(), 0, 0, vertices->GetVertexCount(), 0, vertices->GetPrimitiveCount());
}

void veyIndexedGeometry::Release()
{
    vertices->InvalidateDeviceObjects();
    indices->Release();
}

} // namespace VEY
