/*
 * Draws wireframe shapes at once, building vertices on the stack and passing them to
 * DrawPrimitiveUP, which is done with them when it returns. Both axis-aligned box calls go through
 * DrawCorners, and spheres and points through DrawStar; oriented boxes share the edge walk in
 * DrawBoxEdges but use another vertex type. The functions differ in the state they touch: some set
 * the vertex format, some the world transform or a material, and none puts the former state back.
 * A caller mixing them with its own drawing has to set again whatever it relies on.
 */
#include "vey/graphics/veyDebugDraw.h"

#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyBoundingSphere.h"
#include "vey/graphics/veyColor.h"
#include "vey/graphics/veyMaterial.h"
#include "vey/graphics/veyOrientedBox.h"
#include "vey/graphics/veySegmentList.h"
#include "vey/graphics/veyVertexFormats.h"

namespace VEY {

namespace {

// The twelve edges as four draws: a strip of 7 lines, a strip of 3 and two single lines.
template <class Vertex, class Make>
void DrawBoxEdges(IDirect3DDevice9* device, const D3DXVECTOR3& a, const D3DXVECTOR3& b, Make make)
{
    // The corners may be any two opposite ones: swapping them changes only the direction in which
    // the edges are walked. DrawDebugBoundingBox relies on this by passing the maximum first.
    const float x1 = a.x, y1 = a.y, z1 = a.z, x2 = b.x, y2 = b.y, z2 = b.z;
    Vertex strip[8];
    // Round the z1 face in four lines, then along z to z2, from y1 to y2 on the x1 side, and back
    // to z1.
    make(strip[0], x1, y1, z1);
    make(strip[1], x2, y1, z1);
    make(strip[2], x2, y2, z1);
    make(strip[3], x1, y2, z1);
    make(strip[4], x1, y1, z1);
    make(strip[5], x1, y1, z2);
    make(strip[6], x1, y2, z2);
    make(strip[7], x1, y2, z1);
    device->DrawPrimitiveUP(D3DPT_LINESTRIP, 7, strip, sizeof(Vertex));
    Vertex back[4];
    // Three sides of the z2 face; the fourth, at x1, is already in the strip above.
    make(back[0], x1, y1, z2);
    make(back[1], x2, y1, z2);
    make(back[2], x2, y2, z2);
    make(back[3], x1, y2, z2);
    device->DrawPrimitiveUP(D3DPT_LINESTRIP, 3, back, sizeof(Vertex));
    Vertex line[2];
    // What remains is the two edges along z at x2.
    make(line[0], x2, y1, z2);
    make(line[1], x2, y1, z1);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(Vertex));
    make(line[0], x2, y2, z2);
    make(line[1], x2, y2, z1);
    device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(Vertex));
}

// Leaves the world transform alone, so the corners are read in whatever space is current.
void DrawCorners(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& c1, const D3DXVECTOR3& c2)
{
    IDirect3DDevice9* device = engine->GetDevice();
    engine->SetFVF(veyVertex::FVF);
    DrawBoxEdges<veyVertex>(device, c1, c2, [color](veyVertex& v, float x, float y, float z) {
        MakeVertex(&v, color, x, y, z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    });
}

// Six separate lines from the centre, one each way along every axis, so the full span is 2 * r:
// centre (1, 0, 0) with r = 2 reaches from x = -1 to x = 3.
void DrawStar(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& centre, float r)
{
    IDirect3DDevice9* device = engine->GetDevice();
    engine->SetFVF(veyVertex::FVF);
    const D3DXVECTOR3 ends[6] = {D3DXVECTOR3(0, r, 0),  D3DXVECTOR3(0, -r, 0), D3DXVECTOR3(r, 0, 0),
                                 D3DXVECTOR3(-r, 0, 0), D3DXVECTOR3(0, 0, r),  D3DXVECTOR3(0, 0, -r)};
    for (const D3DXVECTOR3& end : ends) {
        const D3DXVECTOR3 tip = centre + end;
        veyVertex line[2];
        MakeVertex(&line[0], color, centre.x, centre.y, centre.z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        MakeVertex(&line[1], color, tip.x, tip.y, tip.z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(veyVertex));
    }
}

void MakeFacing(veyVertex& v, D3DCOLOR color, const D3DXVECTOR3& p)
{
    MakeVertex(&v, color, p.x, p.y, p.z, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
}

// A default material with the colour as diffuse and ambient.
veyMaterial ColorMaterial(D3DCOLOR color)
{
    veyMaterial material;
    D3DCOLORVALUE value;
    // Scaled to 0..1 on the way: 0xFFFF0000 gives about 1 for alpha and red and 0 for the rest.
    veyColor(color).ToColorValue(value);
    material.material.Diffuse = value;
    material.material.Ambient = value;
    return material;
}

} // namespace

void DrawDebugBox(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& c1, const D3DXVECTOR3& c2)
{
    // The device applies the view; putting the corners through it here as well would
    // apply it twice, and would move the caller's corners each call.
    DrawCorners(engine, color, c1, c2);
}

void DrawDebugBoundingBox(veyEngine* engine, D3DCOLOR color, const veyBoundingBox& box)
{
    DrawCorners(engine, color, box.maximum, box.minimum);
}

void DrawDebugOrientedBox(veyEngine* engine, D3DCOLOR color, const veyOrientedBox& box)
{
    IDirect3DDevice9* device = engine->GetDevice();
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, box.position.x, box.position.y, box.position.z);
    // With D3DX's row vectors the left factor acts first: the box turns about its own origin and
    // is then moved to position. The reverse order would swing the position round as well.
    engine->GetCamera().SetWorldMatrix(box.rotation * translation);
    engine->SetFVF(veyColorVertex::FVF);
    // These corners are in the box's own space; the world matrix set above carries them out of it.
    const D3DXVECTOR3 low = box.center - box.halfExtents, high = box.center + box.halfExtents;
    DrawBoxEdges<veyColorVertex>(device, low, high, [color](veyColorVertex& v, float x, float y, float z) {
        MakeColorVertex(&v, color, x, y, z);
    });
}

// Marks the centre and radius with three crossing diameters, not a round outline.
void DrawDebugSphere(veyEngine* engine, D3DCOLOR color, const veyBoundingSphere& sphere)
{
    DrawStar(engine, color, sphere.center, sphere.radius);
}

void DrawDebugPoint(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& point, float size)
{
    DrawStar(engine, color, point, size);
}

// Sets no vertex format, so the one for veyVertex must already be in force. The world transform is
// reset first, so one left by an earlier draw does not move the line.
void DrawDebugLine(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    engine->GetCamera().ResetWorldMatrix();
    veyVertex line[2];
    MakeFacing(line[0], color, from);
    MakeFacing(line[1], color, to);
    engine->GetDevice()->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(veyVertex));
}

void DrawDebugColoredLine(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    veyMaterial material = ColorMaterial(color);
    // DrawDebugLine leaves the material alone, so it is applied beforehand, and it is not put back
    // afterwards.
    material.Apply(engine);
    DrawDebugLine(engine, color, from, to);
}

void DrawDebugTriangle(veyEngine* engine, D3DCOLOR color, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                       const D3DXVECTOR3& c)
{
    veyMaterial material = ColorMaterial(color);
    material.Apply(engine);
    engine->GetCamera().ResetWorldMatrix();
    veyVertex outline[4];
    MakeFacing(outline[0], color, a);
    MakeFacing(outline[1], color, b);
    MakeFacing(outline[2], color, c);
    // Repeating the first corner closes the strip: 4 points make 3 lines.
    MakeFacing(outline[3], color, a);
    engine->GetDevice()->DrawPrimitiveUP(D3DPT_LINESTRIP, 3, outline, sizeof(veyVertex));
}

void DrawDebugAxes(veyEngine* engine, float length)
{
    engine->SetFVF(veyVertex::FVF);
    engine->GetCamera().ResetWorldMatrix();
    veyMaterial material;
    material.material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Apply(engine);
    // Y, X and Z in that order, all drawn in white, so only their direction tells them apart.
    const D3DXVECTOR3 ends[3] = {D3DXVECTOR3(0, length, 0), D3DXVECTOR3(length, 0, 0), D3DXVECTOR3(0, 0, length)};
    for (const D3DXVECTOR3& end : ends) {
        veyVertex line[2];
        MakeVertex(&line[0], 0xFFFFFFFF, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        MakeVertex(&line[1], 0xFFFFFFFF, end.x, end.y, end.z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        engine->GetDevice()->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(veyVertex));
    }
}

void DrawDebugSegmentList(veyEngine* engine, const veySegmentList& list)
{
    if (list.IsEmpty())
        return;
    // Unlike the axes, the segments go through whatever world transform is current. An empty list
    // has returned before this, leaving the vertex format untouched.
    engine->SetFVF(veyVertex::FVF);
    for (const veySegmentList::Node* node = list.GetHead(); node; node = node->next) {
        const veySegment& segment = node->value;
        veyVertex line[2];
        MakeVertex(&line[0], 0xFFFFFFFF, segment.start.x, segment.start.y, segment.start.z, 0.0f, 0.0f, -1.0f, 1.0f,
                   1.0f);
        MakeVertex(&line[1], 0xFFFFFFFF, segment.end.x, segment.end.y, segment.end.z, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f);
        engine->GetDevice()->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(veyVertex));
    }
}

void DrawDebugSegmentListNodes(veyEngine*, const veySegmentList& list)
{
    // It only walks the list: a node has nothing of its own to draw.
    for (const veySegmentList::Node* node = list.GetHead(); node; node = node->next)
        continue;
}

} // namespace VEY
