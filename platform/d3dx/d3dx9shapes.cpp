// The mesh primitives: box, sphere and a teapot stand-in, all as position-and-normal meshes
// whose faces wind clockwise seen from outside (Direct3D's front faces).
#include "platform/d3dx/d3dx9meshLocal.h"

#include <cmath>
#include <cstring>

namespace {

// Collects vertices and indices in memory and turns them into one mesh in Make. positions and
// normals grow together in Add, so entry i of both describes vertex i, and indices holds three
// entries per face.
struct Builder {
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR3> normals;
    std::vector<DWORD> indices;

    // Returns the index of the new vertex. Equal positions are not merged, which lets faces that
    // meet at an edge keep their own normals.
    DWORD Add(const D3DXVECTOR3& p, const D3DXVECTOR3& n)
    {
        positions.push_back(p);
        normals.push_back(n);
        return (DWORD)positions.size() - 1;
    }

    // Wound so that the face's normal (e1 x e2 in left-handed space) points along outward.
    void Triangle(DWORD a, DWORD b, DWORD c, const D3DXVECTOR3& outward)
    {
        // The corners are read back from positions, so they must be added before this call. Only
        // the sign of the dot product counts, not the length of outward. Corners (0,0,0), (1,0,0),
        // (0,1,0) give the cross product (0,0,1): outward (0,0,1) keeps the order, outward
        // (0,0,-1) stores a, c, b. A face with no area gives 0 and keeps its order.
        D3DXVECTOR3 e1 = positions[b] - positions[a], e2 = positions[c] - positions[a], n;
        D3DXVec3Cross(&n, &e1, &e2);
        if (D3DXVec3Dot(&n, &outward) < 0.0f)
            std::swap(b, c);
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }

    // Splits along the diagonal from a to c, so the corners must follow each other around the
    // edge. Either direction will do, since Triangle settles the winding of each half.
    void Quad(DWORD a, DWORD b, DWORD c, DWORD d, const D3DXVECTOR3& outward)
    {
        Triangle(a, b, c, outward);
        Triangle(a, c, d, outward);
    }

    HRESULT Make(IDirect3DDevice9* device, const char* call, ID3DXMesh** mesh, ID3DXBuffer** adjacency)
    {
        // Cleared ahead of the first return, so a failed call leaves null here and not a stale
        // pointer.
        if (adjacency)
            *adjacency = nullptr;
        if (!mesh)
            return D3DERR_INVALIDCALL;
        *mesh = nullptr;
        D3DXMeshObject* made = nullptr;
        // No 32-bit flag is passed, so the indices are written as WORDs below and the vertex count
        // must fit them. The sphere checks this beforehand; the box has 24 vertices and the teapot
        // 1486.
        HRESULT hr = D3DXMeshObject::Create((DWORD)(indices.size() / 3), (DWORD)positions.size(), D3DXMESH_MANAGED,
                                            D3DFVF_XYZ | D3DFVF_NORMAL, device, &made);
        if (FAILED(hr)) {
            D3DXLayerFail(call, "no mesh could be made");
            return hr;
        }
        void* vertexData = nullptr;
        void* indexData = nullptr;
        // When only the index lock fails, the vertex buffer is already locked and has to be
        // unlocked before the mesh is released.
        if (FAILED(made->LockVertexBuffer(0, &vertexData)) || FAILED(made->LockIndexBuffer(0, &indexData))) {
            if (vertexData)
                made->UnlockVertexBuffer();
            made->Release();
            return D3DERR_INVALIDCALL;
        }
        float* v = static_cast<float*>(vertexData);
        for (size_t i = 0; i < positions.size(); ++i) {
            // A vertex is six floats, position then normal, as the FVF given to Create lays them
            // out.
            std::memcpy(v + i * 6, &positions[i].x, 12);
            std::memcpy(v + i * 6 + 3, &normals[i].x, 12);
        }
        WORD* w = static_cast<WORD*>(indexData);
        for (size_t i = 0; i < indices.size(); ++i)
            w[i] = (WORD)indices[i];
        made->UnlockIndexBuffer();
        made->UnlockVertexBuffer();
        made->RebuildAttributeTable();
        if (adjacency) {
            // One DWORD for each edge of each face. If this or the adjacency step fails, buffer
            // and mesh are both released, so the caller gets all of the results or none.
            hr = D3DXCreateBuffer(made->GetNumFaces() * 3 * sizeof(DWORD), adjacency);
            if (SUCCEEDED(hr))
                hr = made->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacency)->GetBufferPointer()));
            if (FAILED(hr)) {
                if (*adjacency)
                    (*adjacency)->Release();
                *adjacency = nullptr;
                made->Release();
                return hr;
            }
        }
        *mesh = made;
        return S_OK;
    }

    // A surface of revolution about the y axis through the profile (radius, height) points,
    // the solid lying to the right of the profile as it is walked.
    void Lathe(const std::vector<D3DXVECTOR2>& profile, UINT sides)
    {
        const float step = 2.0f * D3DX_PI / (float)sides;
        for (size_t s = 0; s + 1 < profile.size(); ++s) {
            const D3DXVECTOR2 a = profile[s], b = profile[s + 1];
            // The segment's direction turned a quarter to the right: (dx, dy) becomes (dy, -dx). A
            // segment going straight up gives (1, 0), away from the axis. The teapot's first
            // segment runs outward along the bottom and gives (0, -1). Walking the profile the
            // other way would turn the normals inward.
            D3DXVECTOR2 outward2(b.y - a.y, -(b.x - a.x));
            D3DXVec2Normalize(&outward2, &outward2);
            for (UINT k = 0; k < sides; ++k) {
                // One normal, taken at the middle of the side, serves all four corners, so each
                // facet is shaded flat and shares no vertices. With 24 sides a side spans 15
                // degrees and the first normal points at 7.5.
                float p0 = step * (float)k, p1 = step * (float)(k + 1), mid = (p0 + p1) * 0.5f;
                D3DXVECTOR3 outward(outward2.x * std::cos(mid), outward2.y, outward2.x * std::sin(mid));
                auto at = [](const D3DXVECTOR2& q, float phi) {
                    return D3DXVECTOR3(q.x * std::cos(phi), q.y, q.x * std::sin(phi));
                };
                DWORD i0 = Add(at(a, p0), outward), i1 = Add(at(a, p1), outward);
                DWORD i2 = Add(at(b, p1), outward), i3 = Add(at(b, p0), outward);
                // A radius of 0 puts two corners on the same point of the axis, where half of a
                // quad would have no area, so a single triangle is made. A segment with both ends
                // on the axis gets no faces.
                if (a.x > 0.0f && b.x > 0.0f)
                    Quad(i0, i1, i2, i3, outward);
                else if (a.x > 0.0f)
                    Triangle(i0, i1, i2, outward);
                else if (b.x > 0.0f)
                    Triangle(i0, i2, i3, outward);
            }
        }
    }

    // A tube of the given radii along a centre line in the z = 0 plane; its ends stay open.
    void Tube(const std::vector<D3DXVECTOR3>& centre, const std::vector<float>& radii, UINT sides)
    {
        std::vector<DWORD> first;
        const D3DXVECTOR3 across(0.0f, 0.0f, 1.0f);
        for (size_t i = 0; i < centre.size(); ++i) {
            // Runs from the previous point to the next; at the two ends the clamped index makes it
            // one-sided. The centre line needs at least two distinct points, or the tangent is
            // zero.
            D3DXVECTOR3 tangent = centre[std::min(i + 1, centre.size() - 1)] - centre[i > 0 ? i - 1 : 0], side;
            D3DXVec3Normalize(&tangent, &tangent);
            D3DXVec3Cross(&side, &tangent, &across);
            // Rings are numbered from the builder's current vertex count, so a tube can be added
            // after other shapes.
            first.push_back((DWORD)positions.size());
            for (UINT k = 0; k < sides; ++k) {
                float a = 2.0f * D3DX_PI * (float)k / (float)sides;
                D3DXVECTOR3 n = side * std::cos(a) + across * std::sin(a);
                Add(centre[i] + n * radii[i], n);
            }
        }
        for (size_t i = 0; i + 1 < centre.size(); ++i)
            for (UINT k = 0; k < sides; ++k) {
                // The last side wraps to the ring's first vertex. Neighbouring quads share their
                // vertices, which shades the tube smoothly, unlike Lathe.
                UINT j = (k + 1) % sides;
                DWORD a = first[i] + k, b = first[i] + j, c = first[i + 1] + j, d = first[i + 1] + k;
                D3DXVECTOR3 outward = normals[a] + normals[b] + normals[c] + normals[d];
                Quad(a, b, c, d, outward);
            }
    }
};

} // namespace

HRESULT D3DXCreateBox(IDirect3DDevice9* device, FLOAT width, FLOAT height, FLOAT depth, ID3DXMesh** mesh,
                      ID3DXBuffer** adjacency)
{
    // Written as a negated test so that NaN is refused too. A size of 0 passes and gives a flat
    // box.
    if (!(width >= 0.0f && height >= 0.0f && depth >= 0.0f)) {
        D3DXLayerFail("D3DXCreateBox", "negative size");
        return D3DERR_INVALIDCALL;
    }
    Builder b;
    const D3DXVECTOR3 half(width * 0.5f, height * 0.5f, depth * 0.5f);
    const D3DXVECTOR3 axes[3] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            const D3DXVECTOR3 n = axes[axis] * (float)sign;
            const D3DXVECTOR3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
            DWORD corner[4];
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                // A corner of the cube from -1 to 1, then scaled by the half sizes. On the +x face
                // k = 0 gives (1,-1,-1), which a 2 by 4 by 6 box places at (1,-2,-3). The su and
                // sv pairs go around the face, as Quad needs.
                D3DXVECTOR3 unit = n + u * su[k] + v * sv[k];
                corner[k] = b.Add(D3DXVECTOR3(unit.x * half.x, unit.y * half.y, unit.z * half.z), n);
            }
            b.Quad(corner[0], corner[1], corner[2], corner[3], n);
        }
    return b.Make(device, "D3DXCreateBox", mesh, adjacency);
}

HRESULT D3DXCreateSphere(IDirect3DDevice9* device, FLOAT radius, UINT slices, UINT stacks, ID3DXMesh** mesh,
                         ID3DXBuffer** adjacency)
{
    // Two poles and stacks - 1 rings must fit 16-bit indices. 256 slices and 256 stacks need 65282
    // vertices and pass; 257 stacks need 65538 and fail. The 64-bit product keeps large counts
    // from wrapping.
    if (!(radius >= 0.0f) || slices < 2 || stacks < 2 || (uint64_t)slices * (stacks - 1) + 2 > 0xFFFF) {
        D3DXLayerFail("D3DXCreateSphere", "radius %g with %u slices and %u stacks cannot be made", radius, slices,
                      stacks);
        return D3DERR_INVALIDCALL;
    }
    // Poles on the z axis; rings of slices vertices between them.
    Builder b;
    DWORD top = b.Add(D3DXVECTOR3(0, 0, radius), D3DXVECTOR3(0, 0, 1));
    for (UINT i = 1; i < stacks; ++i) {
        float theta = D3DX_PI * (float)i / (float)stacks;
        for (UINT j = 0; j < slices; ++j) {
            float phi = 2.0f * D3DX_PI * (float)j / (float)slices;
            D3DXVECTOR3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            b.Add(n * radius, n);
        }
    }
    DWORD bottom = b.Add(D3DXVECTOR3(0, 0, -radius), D3DXVECTOR3(0, 0, -1));
    // Vertex 0 is the top pole, so the rings start at 1, and the modulo closes each ring. With 8
    // slices ring(2, 8) is 1 + 8 + 0 = 9, the same as ring(2, 0).
    auto ring = [&](UINT i, UINT j) { return 1 + (i - 1) * slices + j % slices; };
    for (UINT j = 0; j < slices; ++j) {
        DWORD a = ring(1, j), c = ring(1, j + 1);
        b.Triangle(top, a, c, b.normals[a] + b.normals[c] + b.normals[top]);
    }
    // With two stacks there is a single ring and no quads; the two pole fans make up the whole
    // sphere.
    for (UINT i = 1; i + 1 < stacks; ++i)
        for (UINT j = 0; j < slices; ++j) {
            DWORD p = ring(i, j), q = ring(i, j + 1), r = ring(i + 1, j + 1), s = ring(i + 1, j);
            b.Quad(p, q, r, s, b.normals[p] + b.normals[q] + b.normals[r] + b.normals[s]);
        }
    for (UINT j = 0; j < slices; ++j) {
        DWORD a = ring(stacks - 1, j), c = ring(stacks - 1, j + 1);
        b.Triangle(bottom, c, a, b.normals[a] + b.normals[c] + b.normals[bottom]);
    }
    return b.Make(device, "D3DXCreateSphere", mesh, adjacency);
}

HRESULT D3DXCreateTeapot(IDirect3DDevice9* device, ID3DXMesh** mesh, ID3DXBuffer** adjacency)
{
    Builder b;
    // Body, lid and knob in one profile from the bottom centre to the top of the knob.
    const std::vector<D3DXVECTOR2> profile = {
        {0.0f, -0.75f}, {0.85f, -0.75f}, {1.05f, -0.6f},  {1.2f, -0.35f}, {1.25f, -0.05f}, {1.18f, 0.25f},
        {1.0f, 0.45f},  {0.8f, 0.55f},   {0.6f, 0.58f},   {0.3f, 0.62f},  {0.12f, 0.66f},  {0.16f, 0.76f},
        {0.1f, 0.84f},  {0.0f, 0.86f},
    };
    b.Lathe(profile, 24);
    std::vector<D3DXVECTOR3> spout;
    std::vector<float> spoutRadii;
    for (int i = 0; i <= 8; ++i) {
        float t = (float)i / 8.0f;
        // The centre line climbs from (1, -0.3) to (1.7, 0.45) while the radius shrinks from 0.24
        // to 0.09. It starts inside the body, about 1.2 wide at that height, which hides the open
        // end.
        spout.push_back(D3DXVECTOR3(1.0f + 0.7f * t, -0.3f + 0.75f * t * t, 0.0f));
        spoutRadii.push_back(0.24f - 0.15f * t);
    }
    b.Tube(spout, spoutRadii, 12);
    std::vector<D3DXVECTOR3> handle;
    for (int i = 0; i <= 12; ++i) {
        // Half a circle from -90 to 90 degrees: x goes from -1.1 out to -1.5 and back, y falls
        // from 0.35 to -0.45.
        float a = -D3DX_PI * 0.5f + D3DX_PI * (float)i / 12.0f;
        handle.push_back(D3DXVECTOR3(-1.1f - 0.4f * std::cos(a), -0.05f - 0.4f * std::sin(a), 0.0f));
    }
    b.Tube(handle, std::vector<float>(handle.size(), 0.08f), 10);
    return b.Make(device, "D3DXCreateTeapot", mesh, adjacency);
}
