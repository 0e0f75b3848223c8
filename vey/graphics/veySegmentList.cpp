/*
 * Gathers the segments that indexed triangles leave on a plane of constant z, moves such outlines
 * by a matrix and compares two by distance. SliceMesh appends, so several meshes can share one
 * list, while Transform replaces what its target held. IsNear compares coordinates as they stand,
 * so both lists must be in the same space.
 */
#include "vey/graphics/veySegmentList.h"

#include "vey/graphics/veyTriangle.h"

#include <cstring>

namespace VEY {

namespace {

D3DXVECTOR3 PositionOf(const void* vertices, uint16_t index)
{
    float position[3];
    // The 32-byte stride puts vertex 3 at byte 96; copying the bytes asks no float alignment of
    // the buffer.
    std::memcpy(position, static_cast<const unsigned char*>(vertices) + index * size_t(32), sizeof(position));
    return D3DXVECTOR3(position);
}

} // namespace

void veySegmentList::SliceMesh(const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                               uint32_t indexCount, float d)
{
    if (indexCount == 0 || !vertices || !indices)
        return;
    const D3DXPLANE plane(0.0f, 0.0f, -1.0f, d);
    for (uint32_t i = 0; i + 3 <= indexCount; i += 3) {
        const uint16_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const veyTriangle triangle(PositionOf(vertices, i0), PositionOf(vertices, i1), PositionOf(vertices, i2));
        int code = 0;
        const veySegment cut = triangle.ClipToPlane(plane, code);
        if (code == veyTriangle::kClipCut) {
            PushBack(cut);
        } else if (code == veyTriangle::kClipParallel) {
            // The whole outline goes in here, so two such triangles with a common edge add that
            // edge twice.
            PushBack(veySegment(triangle.a, triangle.b));
            PushBack(veySegment(triangle.b, triangle.c));
            PushBack(veySegment(triangle.c, triangle.a));
        }
    }
}

void veySegmentList::Transform(veySegmentList& out, const D3DXMATRIX& matrix) const
{
    // Clearing out would empty the list being read, so an in-place transform reads from a copy.
    if (&out == this) {
        veySegmentList copy(*this);
        copy.Transform(out, matrix);
        return;
    }
    out.Clear();
    for (const Node* node = GetHead(); node; node = node->next) {
        veySegment moved;
        D3DXVec3TransformCoord(&moved.start, &node->value.start, &matrix);
        D3DXVec3TransformCoord(&moved.end, &node->value.end, &matrix);
        out.PushBack(moved);
    }
}

bool veySegmentList::IsNear(const veySegmentList& other, float tolerance) const
{
    // The first hit ends the search; without one, every pair is tried. An empty list on either
    // side gives false.
    for (const Node* s = GetHead(); s; s = s->next) {
        for (const Node* u = other.GetHead(); u; u = u->next) {
            D3DXVECTOR3 p;
            s->value.ClosestPointOnOther(p, u->value);
            if (s->value.DistanceToPoint(p) < tolerance)
                return true;
        }
    }
    return false;
}

} // namespace VEY
