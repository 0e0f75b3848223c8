/*
 * Fills vertices, indices, lights and materials in memory the caller provides, without checking
 * pointers or capacity. The shape builders compute corner positions and pass them to the vertex
 * builders, so the order in which they write decides how the result must be drawn: MakeQuad as a
 * strip, MakeCube as a plain list, MakeBox through its indices. The light and material builders
 * clear the record first, which leaves every field they don't set at zero.
 */
#include "vey/core/veyBuilders.h"

#include <cstring>

namespace VEY {

veyVertex* MakeVertex(veyVertex* out, D3DCOLOR color, float x, float y, float z, float nx, float ny, float nz,
                      float u, float v)
{
    *out = veyVertex{x, y, z, nx, ny, nz, color, u, v};
    return out;
}

veyVertex* MakeVertexInOrder(veyVertex* out, float x, float y, float z, float nx, float ny, float nz,
                             D3DCOLOR color, float u, float v)
{
    *out = veyVertex{x, y, z, nx, ny, nz, color, u, v};
    return out;
}

veyMeshVertex* MakeMeshVertex(veyMeshVertex* out, float x, float y, float z, float nx, float ny, float nz, float u,
                              float v)
{
    *out = veyMeshVertex{x, y, z, nx, ny, nz, u, v};
    return out;
}

veyColorVertex* MakeColorVertex(veyColorVertex* out, D3DCOLOR color, float x, float y, float z)
{
    *out = veyColorVertex{x, y, z, color};
    return out;
}

veyFontVertex* MakeColorTexVertex(veyFontVertex* out, D3DCOLOR color, float x, float y, float z, float u, float v)
{
    *out = veyFontVertex{x, y, z, color, u, v};
    return out;
}

// The origin is the centre, so width 4 and height 2 give corners at x = -2 and 2, y = -1 and 1. v
// runs from 0 at the top edge to 1 at the bottom.
veyVertex* MakeQuad(veyVertex* vertices, int first, float width, float height, D3DCOLOR color)
{
    float w = width / 2.0f;
    float h = height / 2.0f;
    veyVertex* quad = vertices + first;
    MakeVertex(&quad[0], color, -w, h, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    MakeVertex(&quad[1], color, w, h, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f);
    MakeVertex(&quad[2], color, -w, -h, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f);
    MakeVertex(&quad[3], color, w, -h, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f);
    return quad;
}

veyVertex* SetQuadTexCoords(veyVertex* vertices, int first, float left, float width, float top, float height)
{
    veyVertex* quad = vertices + first;
    // Same corner order as MakeQuad: top left, top right, bottom left, bottom right. With left
    // 0.25 and width 0.5, u is 0.25 on the left and 0.75 on the right. Positions, normals and
    // colour stay as they were.
    const float corners[4][2] = {
        {left, top}, {left + width, top}, {left, top + height}, {left + width, top + height}};
    for (int i = 0; i < 4; ++i) {
        quad[i].u = corners[i][0];
        quad[i].v = corners[i][1];
    }
    return quad;
}

veyVertex* MakeCube(veyVertex* vertices, D3DCOLOR color)
{
    // Each face as four corners in strip order (top left, top right, bottom left, bottom
    // right seen from inside) with its inward normal.
    struct Face {
        float corner[4][3];
        float normal[3];
    };
    static const Face faces[6] = {
        {{{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}, {0, 0, -1}},
        {{{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}, {0, 1, 0}},
        {{{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}, {0, 0, 1}},
        {{{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}, {0, -1, 0}},
        {{{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}}, {1, 0, 0}},
        {{{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}}, {-1, 0, 0}},
    };
    static const float texture[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The strip's two triangles as a list, keeping its winding.
    static const int order[6] = {0, 1, 2, 2, 1, 3};
    // out advances through the array while vertices keeps the start for the return value.
    veyVertex* out = vertices;
    for (const Face& face : faces) {
        // Corners 1 and 2 are written twice, since a list shares no vertices between triangles: 6
        // faces times 6 gives the 36 vertices the caller must have room for.
        for (int corner : order) {
            const float* p = face.corner[corner];
            MakeVertex(out++, color, p[0], p[1], p[2], face.normal[0], face.normal[1], face.normal[2],
                       texture[corner][0], texture[corner][1]);
        }
    }
    return vertices;
}

int MakeBox(veyMeshVertex* vertices, int firstVertex, WORD* indices, int firstIndex, float size, float height,
            const D3DXVECTOR3& c)
{
    const float a = size / 2.0f;
    const float e = height / 2.0f;
    // Roughly 1 / sqrt(3), so a normal with all three components at this size has a length of
    // about 0.996. Each corner is shared by three faces and therefore points diagonally outwards.
    const float n = 0.575f;
    struct Corner {
        float x, y, z, u, v;
    };
    // Signs of x, y, z for each corner; the normal points the same way.
    const Corner corners[8] = {
        {-1, 1, 1, 1, 0}, {1, 1, 1, 0, 0},   {-1, -1, 1, 1, 1}, {1, -1, 1, 0, 1},
        {-1, 1, -1, 0, 0}, {1, 1, -1, 1, 0}, {-1, -1, -1, 0, 1}, {1, -1, -1, 1, 1},
    };
    veyMeshVertex* out = vertices + firstVertex;
    for (int i = 0; i < 8; ++i) {
        const Corner& k = corners[i];
        // With size 2 and height 4 the first corner lies at c.x - 1, c.y + 2, c.z + 1.
        MakeMeshVertex(&out[i], c.x + k.x * a, c.y + k.y * e, c.z + k.z * a, k.x * n, k.y * n, k.z * n, k.u, k.v);
    }
    static const WORD order[36] = {1, 0, 3, 2, 3, 0, 0, 4, 2, 6, 2, 4, 4, 5, 6, 7, 6, 5,
                                   5, 1, 7, 3, 7, 1, 0, 1, 4, 5, 4, 1, 6, 7, 2, 3, 2, 7};
    // The order table counts from 0, so with firstVertex 8 its index 1 becomes 9. firstVertex + 7
    // must fit in a WORD, or the cast cuts it off.
    for (int i = 0; i < 36; ++i)
        indices[firstIndex + i] = (WORD)(order[i] + firstVertex);
    return firstIndex;
}

DWORD FindMinIndex(const WORD* indices, UINT first, UINT end)
{
    // Larger than any WORD, so the first index examined replaces it, even 65535.
    DWORD smallest = 0xFFFFFFFF;
    for (UINT i = first; i < end; ++i) {
        if (indices[i] < smallest)
            smallest = indices[i];
    }
    return smallest;
}

D3DLIGHT9* MakePointLight(D3DLIGHT9* out, const D3DXVECTOR3& position, const veyColor& color, float attenuation1,
                          float range)
{
    std::memset(out, 0, sizeof(*out));
    out->Type = D3DLIGHT_POINT;
    color.ToColorValue(out->Diffuse);
    out->Position = position;
    out->Range = range;
    // The constant and quadratic terms stay zero, so Direct3D divides the light by attenuation1
    // times the distance: with 0.1 it has full strength at 10 units and half at 20. As the sole
    // term it must be above zero.
    out->Attenuation1 = attenuation1;
    return out;
}

D3DLIGHT9* MakeSpotLight(D3DLIGHT9* out, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                         const veyColor& color, float attenuation1, float range, float theta, float phi)
{
    std::memset(out, 0, sizeof(*out));
    out->Type = D3DLIGHT_SPOT;
    color.ToColorValue(out->Diffuse);
    out->Position = position;
    out->Direction = direction;
    out->Range = range;
    out->Attenuation1 = attenuation1;
    // theta is the angle of the fully lit inner cone and phi that of the outer edge, both in
    // radians; theta must not exceed phi. Falloff shapes the fade between the two.
    out->Falloff = 1.0f;
    out->Theta = theta;
    out->Phi = phi;
    return out;
}

D3DLIGHT9* MakeDirectionalLight(D3DLIGHT9* out, const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                                const veyColor& color, float range)
{
    std::memset(out, 0, sizeof(*out));
    out->Type = D3DLIGHT_DIRECTIONAL;
    color.ToColorValue(out->Diffuse);
    // Direct3D lights by direction alone for this type; position, range and attenuation have no
    // influence on it.
    out->Position = position;
    out->Direction = direction;
    out->Range = range;
    out->Attenuation1 = 1.0f;
    return out;
}

D3DMATERIAL9* MakeMaterial(D3DMATERIAL9* out, const veyColor& ambient, const veyColor& diffuse,
                           const veyColor& emissive, const veyColor& specular, float power)
{
    std::memset(out, 0, sizeof(*out));
    diffuse.ToColorValue(out->Diffuse);
    ambient.ToColorValue(out->Ambient);
    // The arguments pass emissive before specular, the reverse of the record's order. All four
    // colours have the same type, so the compiler does not notice a mix-up.
    specular.ToColorValue(out->Specular);
    emissive.ToColorValue(out->Emissive);
    out->Power = power;
    return out;
}

namespace {

// Components outside -1..1 are held to the byte so that they cannot spill into the
// neighbouring channel.
DWORD NormalByte(float component)
{
    // Maps -1 to 1, 0 to 128 and 1 to 255.
    float value = component * 127.0f + 128.0f;
    // Written as a negation so that NaN also ends up here; converting NaN or a negative value to
    // DWORD would be undefined.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return (DWORD)value;
}

} // namespace

D3DCOLOR VectorToColor(const D3DXVECTOR3& vector)
{
    // No channel exceeds 255, so the additions cannot carry into the next one. The vector (0, 0,
    // 1) becomes 0xFF8080FF.
    return 0xFF000000u + (NormalByte(vector.x) << 16) + (NormalByte(vector.y) << 8) + NormalByte(vector.z);
}

} // namespace VEY
