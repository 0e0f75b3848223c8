#pragma once
// Builders of the engine's plain records: vertices of the four layouts, a textured quad,
// a cube and a box, lights and a material. They allocate nothing; each writes the
// caller's record and returns it.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veyColor.h"
#include "vey/graphics/veyVertexFormats.h"

namespace VEY {

// The colour comes first among the arguments but is stored after the normal.
veyVertex* MakeVertex(veyVertex* out, D3DCOLOR color, float x, float y, float z, float nx, float ny, float nz,
                      float u, float v);
veyVertex* MakeVertexInOrder(veyVertex* out, float x, float y, float z, float nx, float ny, float nz,
                             D3DCOLOR color, float u, float v);
veyMeshVertex* MakeMeshVertex(veyMeshVertex* out, float x, float y, float z, float nx, float ny, float nz, float u,
                              float v);
veyColorVertex* MakeColorVertex(veyColorVertex* out, D3DCOLOR color, float x, float y, float z);
veyFontVertex* MakeColorTexVertex(veyFontVertex* out, D3DCOLOR color, float x, float y, float z, float u, float v);

// Vertices first..first+3: a width x height quad in the x-y plane centred on the origin,
// facing -z, in triangle-strip order. Returns vertex first.
veyVertex* MakeQuad(veyVertex* vertices, int first, float width, float height, D3DCOLOR color);
// The texture sub-rectangle of vertices first..first+3. Returns vertex first.
veyVertex* SetQuadTexCoords(veyVertex* vertices, int first, float left, float width, float top, float height);
// 36 vertices: the six faces of the cube from -1 to 1 as triangle lists, seen from inside.
veyVertex* MakeCube(veyVertex* vertices, D3DCOLOR color);
// 8 vertices from firstVertex and 36 indices (offset by firstVertex) from firstIndex of a
// box size wide and deep and height high around centre. Returns firstIndex.
int MakeBox(veyMeshVertex* vertices, int firstVertex, WORD* indices, int firstIndex, float size, float height,
            const D3DXVECTOR3& centre);
// The smallest index of [first, end); 0xFFFFFFFF for an empty range.
DWORD FindMinIndex(const WORD* indices, UINT first, UINT end);

D3DLIGHT9* MakePointLight(D3DLIGHT9* out, const D3DXVECTOR3& position, const veyColor& color, float attenuation1,
                          float range);
D3DLIGHT9* MakeSpotLight(D3DLIGHT9* out, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                         const veyColor& color, float attenuation1, float range, float theta, float phi);
D3DLIGHT9* MakeDirectionalLight(D3DLIGHT9* out, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                                const veyColor& color, float range);
// Note the argument order: ambient first, while the record holds diffuse first.
D3DMATERIAL9* MakeMaterial(D3DMATERIAL9* out, const veyColor& ambient, const veyColor& diffuse,
                           const veyColor& emissive, const veyColor& specular, float power);

// A unit vector packed into a colour for normal maps (each axis to 1..255, alpha 255).
D3DCOLOR VectorToColor(const D3DXVECTOR3& vector);

} // namespace VEY
