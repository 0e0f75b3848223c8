// Vectors, planes and colours.
#include "platform/d3dx/d3dx9math.h"

#include <algorithm>
#include <cmath>

FLOAT D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
// Leaves out the square root, which is enough for comparing lengths against a squared limit.
FLOAT D3DXVec2LengthSq(const D3DXVECTOR2* v) { return v->x * v->x + v->y * v->y; }
FLOAT D3DXVec2Dot(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) { return v1->x * v2->x + v1->y * v2->y; }
// The z part of the cross product. With y pointing up it is positive when v2 lies
// counter-clockwise from v1: (1,0) and (0,1) give 1.
FLOAT D3DXVec2CCW(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2) { return v1->x * v2->y - v1->y * v2->x; }

D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = *v1 + *v2;
    return out;
}

D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = *v1 - *v2;
    return out;
}

// Works on each component separately, so the result may equal neither input: (1,5) and (3,2) give
// (1,2). Used with its Maximize counterpart, this grows a bounding box.
D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = D3DXVECTOR2(std::min(v1->x, v2->x), std::min(v1->y, v2->y));
    return out;
}

D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2)
{
    *out = D3DXVECTOR2(std::max(v1->x, v2->x), std::max(v1->y, v2->y));
    return out;
}

D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* out, const D3DXVECTOR2* v, FLOAT s)
{
    *out = *v * s;
    return out;
}

// s = 0 gives v1 and s = 1 gives v2. s is not clamped, so values outside that range extend past
// the end points.
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2, FLOAT s)
{
    *out = *v1 + (*v2 - *v1) * s;
    return out;
}

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v)
{
    const FLOAT length = D3DXVec2Length(v);
    *out = length > 0.0f ? *v / length : D3DXVECTOR2();
    return out;
}

// Treats v as the row vector (x, y, 0, 1) multiplied by m: row 4 of the matrix adds the
// translation and row 3 plays no part. The result keeps its w undivided.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m)
{
    // Copied first because out may point at the same memory as the input.
    const D3DXVECTOR2 p = *v;
    *out = D3DXVECTOR4(p.x * m->_11 + p.y * m->_21 + m->_41, p.x * m->_12 + p.y * m->_22 + m->_42,
                       p.x * m->_13 + p.y * m->_23 + m->_43, p.x * m->_14 + p.y * m->_24 + m->_44);
    return out;
}

// Transforms a position and divides by w, so projection matrices work too. The matrix has to give
// a non-zero w for this point; an affine one gives 1.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 h;
    D3DXVec2Transform(&h, v, m);
    *out = D3DXVECTOR2(h.x / h.w, h.y / h.w);
    return out;
}

// For directions: row 4 is left out, so moving the object does not change the result. The length
// is not restored, so a scaling matrix scales the result.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR2 p = *v;
    *out = D3DXVECTOR2(p.x * m->_11 + p.y * m->_21, p.x * m->_12 + p.y * m->_22);
    return out;
}

FLOAT D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }
FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }

FLOAT D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z;
}

// The result is perpendicular to both inputs, and swapping them flips its sign: (1,0,0) and
// (0,1,0) give (0,0,1). The new vector is complete before out is written, so out may be one of the
// inputs.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(v1->y * v2->z - v1->z * v2->y, v1->z * v2->x - v1->x * v2->z, v1->x * v2->y - v1->y * v2->x);
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = *v1 + *v2;
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = *v1 - *v2;
    return out;
}

D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(std::min(v1->x, v2->x), std::min(v1->y, v2->y), std::min(v1->z, v2->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    *out = D3DXVECTOR3(std::max(v1->x, v2->x), std::max(v1->y, v2->y), std::max(v1->z, v2->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, FLOAT s)
{
    *out = *v * s;
    return out;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2, FLOAT s)
{
    *out = *v1 + (*v2 - *v1) * s;
    return out;
}

// D3DXPlaneFromPoints calls this with out and v being the same vector, so v must be fully read
// before out is written.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const FLOAT length = D3DXVec3Length(v);
    *out = length > 0.0f ? *v / length : D3DXVECTOR3();
    return out;
}

// Same row-vector rule as the 2D version, with w taken as 1. D3DXVec3TransformCoord builds on it
// and does the division.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR3 p = *v;
    *out = D3DXVECTOR4(p.x * m->_11 + p.y * m->_21 + p.z * m->_31 + m->_41,
                       p.x * m->_12 + p.y * m->_22 + p.z * m->_32 + m->_42,
                       p.x * m->_13 + p.y * m->_23 + p.z * m->_33 + m->_43,
                       p.x * m->_14 + p.y * m->_24 + p.z * m->_34 + m->_44);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // A local takes the four components because out has room for only three.
    D3DXVECTOR4 h;
    D3DXVec3Transform(&h, v, m);
    *out = D3DXVECTOR3(h.x / h.w, h.y / h.w, h.z / h.w);
    return out;
}

// Uses the upper 3x3 part as given. To keep surface normals perpendicular under uneven scaling,
// the caller has to pass the inverse transpose.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR3 p = *v;
    *out = D3DXVECTOR3(p.x * m->_11 + p.y * m->_21 + p.z * m->_31, p.x * m->_12 + p.y * m->_22 + p.z * m->_32,
                       p.x * m->_13 + p.y * m->_23 + p.z * m->_33);
    return out;
}

// Strides are in bytes, so positions can be read from and written to vertex structures; the bytes
// between them are not touched. Transforming in place works when both strides are equal, since
// each element is read before it is written.
D3DXVECTOR3* D3DXVec3TransformCoordArray(D3DXVECTOR3* out, UINT outStride, const D3DXVECTOR3* v, UINT vStride,
                                         const D3DXMATRIX* m, UINT n)
{
    for (UINT i = 0; i < n; ++i) {
        const D3DXVECTOR3* in = reinterpret_cast<const D3DXVECTOR3*>(reinterpret_cast<const BYTE*>(v) + i * vStride);
        D3DXVECTOR3* to = reinterpret_cast<D3DXVECTOR3*>(reinterpret_cast<BYTE*>(out) + i * outStride);
        D3DXVec3TransformCoord(to, in, m);
    }
    return out;
}

namespace {

// Multiplies in the order world, view, projection, which row vectors need, although the parameters
// come the other way round. A null matrix counts as identity and is skipped.
D3DXMATRIX WorldViewProjection(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    D3DXMATRIX combined;
    D3DXMatrixIdentity(&combined);
    if (world)
        combined = *world;
    if (view)
        combined *= *view;
    if (projection)
        combined *= *projection;
    return combined;
}

} // namespace

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    const D3DXMATRIX combined = WorldViewProjection(projection, view, world);
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, v, &combined);
    if (viewport) {
        // Maps x from -1..1 to the viewport's width: with X = 0 and Width = 640, 0 becomes 320.
        // Without a viewport the coordinates stay as they are after the division by w.
        p.x = viewport->X + (1.0f + p.x) * viewport->Width * 0.5f;
        // Flipped because screen rows count downwards: y = 1 lands on the top edge, y = -1 on the
        // bottom one.
        p.y = viewport->Y + (1.0f - p.y) * viewport->Height * 0.5f;
        p.z = viewport->MinZ + p.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = p;
    return out;
}

// Undoes D3DXVec3Project: first the viewport mapping, then the combined matrix through its
// inverse. If that matrix cannot be inverted it returns null and leaves out unwritten, so callers
// must check the return value.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world)
{
    D3DXMATRIX inverse = WorldViewProjection(projection, view, world);
    if (!D3DXMatrixInverse(&inverse, nullptr, &inverse))
        return nullptr;
    D3DXVECTOR3 p = *v;
    if (viewport) {
        // An empty rectangle or depth range leaves that coordinate where it is.
        if (viewport->Width != 0)
            p.x = (p.x - viewport->X) * 2.0f / viewport->Width - 1.0f;
        if (viewport->Height != 0)
            p.y = 1.0f - (p.y - viewport->Y) * 2.0f / viewport->Height;
        const FLOAT depth = viewport->MaxZ - viewport->MinZ;
        // When MinZ equals MaxZ only the division is skipped; MinZ is still subtracted.
        p.z = depth != 0.0f ? (p.z - viewport->MinZ) / depth : p.z - viewport->MinZ;
    }
    D3DXVec3TransformCoord(out, &p, &inverse);
    return out;
}

FLOAT D3DXVec4Length(const D3DXVECTOR4* v) { return std::sqrt(D3DXVec4LengthSq(v)); }
FLOAT D3DXVec4LengthSq(const D3DXVECTOR4* v) { return D3DXVec4Dot(v, v); }

FLOAT D3DXVec4Dot(const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z + v1->w * v2->w;
}

D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = *v1 + *v2;
    return out;
}

D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = *v1 - *v2;
    return out;
}

D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = D3DXVECTOR4(std::min(v1->x, v2->x), std::min(v1->y, v2->y), std::min(v1->z, v2->z),
                       std::min(v1->w, v2->w));
    return out;
}

D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    *out = D3DXVECTOR4(std::max(v1->x, v2->x), std::max(v1->y, v2->y), std::max(v1->z, v2->z),
                       std::max(v1->w, v2->w));
    return out;
}

D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* out, const D3DXVECTOR4* v, FLOAT s)
{
    *out = *v * s;
    return out;
}

D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2, FLOAT s)
{
    *out = *v1 + (*v2 - *v1) * s;
    return out;
}

// w counts towards the length like the other three components, so this is not a way to divide a
// position by w.
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v)
{
    const FLOAT length = D3DXVec4Length(v);
    *out = length > 0.0f ? *v / length : D3DXVECTOR4();
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    // D3DXPlaneTransform passes one vector as both input and output, which this copy allows for.
    const D3DXVECTOR4 p = *v;
    *out = D3DXVECTOR4(p.x * m->_11 + p.y * m->_21 + p.z * m->_31 + p.w * m->_41,
                       p.x * m->_12 + p.y * m->_22 + p.z * m->_32 + p.w * m->_42,
                       p.x * m->_13 + p.y * m->_23 + p.z * m->_33 + p.w * m->_43,
                       p.x * m->_14 + p.y * m->_24 + p.z * m->_34 + p.w * m->_44);
    return out;
}

// The three plane products differ in how they treat d: here it is multiplied by the vector's w,
// for points it is added whole, and for directions it is left out.
FLOAT D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}

// For a normalized plane this is the signed distance of the point, positive on the side the normal
// points to.
FLOAT D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

FLOAT D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p)
{
    // Only the normal part sets the length, but d is divided by it as well; otherwise the plane
    // would move. (0,0,2,-10) becomes (0,0,1,-5), still the plane z = 5.
    const FLOAT length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (length > 0.0f)
        *out = D3DXPLANE(p->a / length, p->b / length, p->c / length, p->d / length);
    else
        *out = D3DXPLANE();
    return out;
}

// The normal is the cross product of the edges from v1 to v2 and v1 to v3, so swapping two points
// turns the plane round. Points (0,0,5), (1,0,5), (0,1,5) give (0,0,1,-5). Points on one line have
// no normal, and D3DXVec3Normalize then supplies its fallback.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                               const D3DXVECTOR3* v3)
{
    const D3DXVECTOR3 e1 = *v2 - *v1;
    const D3DXVECTOR3 e2 = *v3 - *v1;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    return D3DXPlaneFromPointNormal(out, v1, &normal);
}

// Picks d so that the given point yields 0 in D3DXPlaneDotCoord. The normal is stored at the
// length it has, so a unit normal is needed if distances are to be read off later.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(normal, point));
    return out;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                    const D3DXVECTOR3* v2)
{
    const D3DXVECTOR3 direction = *v2 - *v1;
    const FLOAT denominator = D3DXPlaneDotNormal(p, &direction);
    // The line runs parallel to the plane, or v1 and v2 are the same point. The call returns null
    // and out is not written.
    if (denominator == 0.0f)
        return nullptr;
    // Fraction of the way from v1 to v2, not limited to 0..1, so the hit may lie outside the
    // segment. For plane (0,0,1,-5) and a line from z = 0 to z = 10, t is 5 / 10 = 0.5.
    const FLOAT t = -D3DXPlaneDotCoord(p, v1) / denominator;
    *out = *v1 + direction * t;
    return out;
}

// Multiplies the four plane coefficients by m as they come. To move a plane along with points
// transformed by some matrix, pass the inverse transpose of that matrix.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m)
{
    D3DXVECTOR4 v(p->a, p->b, p->c, p->d);
    D3DXVec4Transform(&v, &v, m);
    *out = D3DXPLANE(v.x, v.y, v.z, v.w);
    return out;
}

// Unpacks 0xAARRGGBB into floats from 0 to 1. 0x80FF0000 gives r = 1, g = b = 0 and a = 128 / 255,
// about 0.502.
D3DXCOLOR::D3DXCOLOR(DWORD argb)
    : r(((argb >> 16) & 0xff) / 255.0f), g(((argb >> 8) & 0xff) / 255.0f), b((argb & 0xff) / 255.0f),
      a(((argb >> 24) & 0xff) / 255.0f)
{
}

D3DXCOLOR::operator DWORD() const
{
    auto channel = [](FLOAT value) -> DWORD {
        // Written as a negated test so that NaN also lands here and becomes 0, rather than
        // reaching the integer cast.
        if (!(value > 0.0f))
            return 0;
        if (value >= 1.0f)
            return 0xff;
        // Adding 0.5 rounds to nearest: 0.5 becomes 128. Bytes unpacked by the constructor above
        // therefore come back unchanged.
        return (DWORD)(value * 255.0f + 0.5f);
    };
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2)
{
    *out = *c1 + *c2;
    return out;
}

D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2)
{
    *out = *c1 - *c2;
    return out;
}

D3DXCOLOR* D3DXColorScale(D3DXCOLOR* out, const D3DXCOLOR* c, FLOAT s)
{
    *out = *c * s;
    return out;
}

// Multiplies channel by channel, alpha included, so white with alpha 1 leaves the other colour as
// it was.
D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2)
{
    *out = D3DXCOLOR(c1->r * c2->r, c1->g * c2->g, c1->b * c2->b, c1->a * c2->a);
    return out;
}

D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2, FLOAT s)
{
    *out = *c1 + (*c2 - *c1) * s;
    return out;
}

// Inverts the colour channels and keeps alpha, so transparency stays the same.
D3DXCOLOR* D3DXColorNegative(D3DXCOLOR* out, const D3DXCOLOR* c)
{
    *out = D3DXCOLOR(1.0f - c->r, 1.0f - c->g, 1.0f - c->b, c->a);
    return out;
}
