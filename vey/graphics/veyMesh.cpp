/*
 * Builds a D3DX mesh from an .x file or as a primitive, converts it to the veyMeshVertex layout
 * and draws it with one subset per material. The loaders first release the old mesh and record
 * their parameters, so Restore can repeat the call even after a failed attempt. File meshes get
 * smoothed normals and an attribute sort; primitives get one material and texture coordinates
 * derived from their normals. The mesh and its materials are stored only once building has
 * succeeded, so a failure leaves the object empty.
 */
#include "vey/graphics/veyMesh.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyEffect.h"
#include "vey/graphics/veyTextureManager.h"
#include "vey/graphics/veyVertexFormats.h"

#include <cmath>
#include <cstring>

namespace VEY {

namespace {

// In model units: vertices nearer to each other than this count as one point when neighbouring
// faces are sought.
constexpr float kAdjacencyEpsilon = 0.01f;
constexpr float kOneByPi = 0.31830987f;

// Adjacency, normals from it and the attribute sort: what every loaded mesh goes through.
bool FinishLoaded(ID3DXMesh* mesh)
{
    // One entry per triangle edge, so 12 faces need 36.
    std::vector<DWORD> adjacency((size_t)mesh->GetNumFaces() * 3);
    if (FAILED(mesh->GenerateAdjacency(kAdjacencyEpsilon, adjacency.data())))
        return false;
    // With adjacency, vertices duplicated at one point share an averaged normal, which hides seams
    // in the lighting. The mesh must already have a normal in its layout, so this runs on the
    // clone.
    if (FAILED(D3DXComputeNormals(mesh, adjacency.data())))
        return false;
    // Groups the faces by attribute, so that DrawSubset finds each subset as one contiguous range.
    return SUCCEEDED(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr, nullptr));
}

} // namespace

veyMesh::veyMesh(veyEngine* owner) : engine(owner) {}

veyMesh::~veyMesh()
{
    Release();
}

void veyMesh::Release()
{
    if (mesh) {
        mesh->Release();
        mesh = nullptr;
    }
    materials.clear();
}

bool veyMesh::LoadFromX(const char* file, const char* textureDirectory)
{
    Release();
    kind = KindFile;
    fileName = file ? file : "";
    directory = textureDirectory ? textureDirectory : "";
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!device || !file)
        return false;

    ID3DXBuffer* materialBuffer = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh* loaded = nullptr;
    if (FAILED(D3DXLoadMeshFromXA(file, D3DXMESH_MANAGED, device, nullptr, &materialBuffer, nullptr, &materialCount,
                                  &loaded)))
        return false;

    std::vector<veyMaterial> made(materialCount);
    const D3DXMATERIAL* given =
        materialBuffer ? static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; given && i < materialCount; ++i) {
        made[i].material = given[i].MatD3D;
        // The .x format carries no ambient colour; without this copy ambient light would add
        // nothing to the mesh.
        made[i].material.Ambient = made[i].material.Diffuse;
        if (given[i].pTextureFilename && given[i].pTextureFilename[0]) {
            // Plain concatenation: "./base/" and "wall.bmp" give "./base/wall.bmp", while "./base"
            // would give "./basewall.bmp".
            const std::string path = directory + given[i].pTextureFilename;
            made[i].textures[0] =
                engine->GetTextures().LoadTexture(path.c_str(), 0, engine->GetDefaultMipLevels(), 0);
        }
    }
    // Only now, because the materials and texture names read above lie inside this buffer.
    if (materialBuffer)
        materialBuffer->Release();

    ID3DXMesh* clone = nullptr;
    HRESULT hr = loaded->CloneMeshFVF(D3DXMESH_MANAGED, veyMeshVertex::FVF, device, &clone);
    loaded->Release();
    if (FAILED(hr))
        return false;
    if (!FinishLoaded(clone)) {
        clone->Release();
        return false;
    }
    mesh = clone;
    materials = std::move(made);
    return true;
}

// Takes over the caller's reference to made and releases it on success and failure alike. The
// clone is needed because D3DX primitives have only positions and normals, with no room for
// texture coordinates.
bool veyMesh::FinishPrimitive(ID3DXMesh* made, int textureIndex, bool arcsine, bool sphericalRule)
{
    IDirect3DDevice9* device = engine->GetDevice();
    ID3DXMesh* clone = nullptr;
    HRESULT hr = made->CloneMeshFVF(D3DXMESH_MANAGED, veyMeshVertex::FVF, device, &clone);
    made->Release();
    if (FAILED(hr))
        return false;
    void* data = nullptr;
    // No adjacency is passed, so normals are not averaged across duplicated vertices and a box
    // keeps its hard edges.
    if (FAILED(D3DXComputeNormals(clone, nullptr)) || FAILED(clone->LockVertexBuffer(0, &data)) || !data) {
        clone->Release();
        return false;
    }
    veyMeshVertex* vertices = static_cast<veyMeshVertex*>(data);
    for (DWORD i = 0; i < clone->GetNumVertices(); ++i) {
        veyMeshVertex& v = vertices[i];
        if (arcsine && sphericalRule) {
            // Rounding can push a normal's component slightly past 1, where asin gives NaN, hence
            // the clamp. The result spans 0..1 evenly by angle: nx = 0.5 gives 1/6 + 0.5 = 0.667,
            // against 0.75 by the linear rule below.
            v.u = std::asin(std::fmax(-1.0f, std::fmin(1.0f, v.nx))) * kOneByPi + 0.5f;
            v.v = std::asin(std::fmax(-1.0f, std::fmin(1.0f, v.ny))) * kOneByPi + 0.5f;
        } else {
            v.u = v.nx * 0.5f + 0.5f;
            v.v = v.ny * 0.5f + 0.5f;
        }
    }
    clone->UnlockVertexBuffer();
    mesh = clone;
    materials.assign(1, veyMaterial());
    materials[0].textures[0] = textureIndex;
    return true;
}

bool veyMesh::CreateSphere(float sphereRadius, UINT sphereSlices, UINT sphereStacks, int textureIndex, bool arcsine)
{
    Release();
    kind = KindSphere;
    radius = sphereRadius;
    slices = sphereSlices;
    stacks = sphereStacks;
    texture = textureIndex;
    arcsineMapping = arcsine;
    ID3DXMesh* made = nullptr;
    if (!engine || !engine->GetDevice() ||
        FAILED(D3DXCreateSphere(engine->GetDevice(), radius, slices, stacks, &made, nullptr)))
        return false;
    return FinishPrimitive(made, textureIndex, arcsine, true);
}

bool veyMesh::CreateTeapot(int textureIndex, bool arcsine)
{
    Release();
    kind = KindTeapot;
    texture = textureIndex;
    arcsineMapping = arcsine;
    ID3DXMesh* made = nullptr;
    if (!engine || !engine->GetDevice() || FAILED(D3DXCreateTeapot(engine->GetDevice(), &made, nullptr)))
        return false;
    return FinishPrimitive(made, textureIndex, arcsine, true);
}

bool veyMesh::CreateBox(float boxWidth, float boxHeight, float boxDepth, int textureIndex)
{
    Release();
    kind = KindBox;
    width = boxWidth;
    height = boxHeight;
    depth = boxDepth;
    texture = textureIndex;
    ID3DXMesh* made = nullptr;
    if (!engine || !engine->GetDevice() ||
        FAILED(D3DXCreateBox(engine->GetDevice(), width, height, depth, &made, nullptr)))
        return false;
    return FinishPrimitive(made, textureIndex, false, false);
}

// Rebuilds from the recorded parameters alone, so vertices moved by Transform and textures set by
// SetMaterialTexture return to their loaded state.
bool veyMesh::Restore()
{
    switch (kind) {
    case KindFile: {
        // LoadFromX overwrites the stored names; pass copies.
        const std::string file = fileName, folder = directory;
        return LoadFromX(file.c_str(), folder.c_str());
    }
    case KindSphere:
        return CreateSphere(radius, slices, stacks, texture, arcsineMapping);
    case KindTeapot:
        return CreateTeapot(texture, arcsineMapping);
    case KindBox:
        return CreateBox(width, height, depth, texture);
    default:
        return false;
    }
}

int veyMesh::Render(veyEffect* effect)
{
    if (!mesh)
        return 0;
    IDirect3DDevice9* device = engine->GetDevice();
    engine->SetFVF(veyMeshVertex::FVF);
    UINT passes = 1;
    // Begin can give 0 passes; then nothing is drawn, yet End is still called and the face count
    // is still returned.
    if (effect)
        passes = (UINT)effect->Begin(0);
    const DWORD subsets = (DWORD)materials.size();
    for (UINT pass = 0; pass < passes; ++pass) {
        if (effect)
            effect->BeginPass(pass);
        // The subset number is also the material index, so the list must keep the order in which
        // the mesh's attributes were numbered.
        for (DWORD i = 0; i < subsets; ++i) {
            device->SetMaterial(&materials[i].material);
            engine->GetTextures().SetTexture(materials[i].textures[0], 0);
            if (FAILED(mesh->DrawSubset(i))) {
                // Closes the open pass and the effect before leaving, so that the next Begin does
                // not find them still active.
                if (effect) {
                    effect->EndPass();
                    effect->End();
                }
                return -1;
            }
        }
        if (effect)
            effect->EndPass();
    }
    if (effect)
        effect->End();
    // Faces of the mesh, not faces drawn: a 12-face box rendered in two passes still returns 12.
    return (int)mesh->GetNumFaces();
}

bool veyMesh::ComputeBounds(veyBoundingBox& box, veyOrientedBox& orientedBox, float* sphereRadius) const
{
    if (!mesh)
        return false;
    void* data = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)) || !data)
        return false;
    // The bounds functions step by stride from here, which relies on the position being the first
    // member of the vertex.
    const D3DXVECTOR3* first = static_cast<const D3DXVECTOR3*>(data);
    const DWORD count = mesh->GetNumVertices();
    const DWORD stride = mesh->GetNumBytesPerVertex();
    bool ok = SUCCEEDED(D3DXComputeBoundingBox(first, count, stride, &box.minimum, &box.maximum));
    if (ok && sphereRadius) {
        // The radius belongs to the sphere's own centre, which is dropped here and need not equal
        // the box centre.
        D3DXVECTOR3 centre;
        ok = SUCCEEDED(D3DXComputeBoundingSphere(first, count, stride, &centre, sphereRadius));
    }
    mesh->UnlockVertexBuffer();
    if (!ok)
        return false;
    // A box from (-1, 0, 0) to (3, 2, 2) gives centre (1, 1, 1) and half extents (2, 1, 1); the
    // identity rotations below keep it aligned to the axes.
    orientedBox.center = (box.maximum + box.minimum) * 0.5f;
    orientedBox.halfExtents = box.maximum - orientedBox.center;
    D3DXMatrixIdentity(&orientedBox.rotation);
    D3DXMatrixIdentity(&orientedBox.inverseRotation);
    return true;
}

// Rewrites the vertices in place, so calls accumulate and bounds computed earlier no longer fit.
void veyMesh::Transform(const D3DXMATRIX& matrix)
{
    veyMeshVertex* vertices = static_cast<veyMeshVertex*>(LockVertexBuffer(0));
    if (!vertices)
        return;
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        D3DXVECTOR3 p(vertices[i].x, vertices[i].y, vertices[i].z);
        D3DXVec3TransformCoord(&p, &p, &matrix);
        vertices[i].x = p.x;
        vertices[i].y = p.y;
        vertices[i].z = p.z;
    }
    UnlockVertexBuffer();
}

// Adjacency is not kept after loading, so it is generated anew; if that fails, the mesh stays in
// its present order.
void veyMesh::Optimize()
{
    if (!mesh)
        return;
    std::vector<DWORD> adjacency((size_t)mesh->GetNumFaces() * 3);
    if (SUCCEEDED(mesh->GenerateAdjacency(kAdjacencyEpsilon, adjacency.data())))
        mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr, nullptr);
}

// Null means that nothing was locked; after any other result the caller must call
// UnlockVertexBuffer before drawing.
void* veyMesh::LockVertexBuffer(DWORD flags)
{
    void* data = nullptr;
    if (!mesh || FAILED(mesh->LockVertexBuffer(flags, &data)))
        return nullptr;
    return data;
}

// Indices are 16 bits wide, since the clones are made without the 32-bit option.
void* veyMesh::LockIndexBuffer(DWORD flags)
{
    void* data = nullptr;
    if (!mesh || FAILED(mesh->LockIndexBuffer(flags, &data)))
        return nullptr;
    return data;
}

void veyMesh::UnlockVertexBuffer()
{
    if (mesh)
        mesh->UnlockVertexBuffer();
}

void veyMesh::UnlockIndexBuffer()
{
    if (mesh)
        mesh->UnlockIndexBuffer();
}

DWORD veyMesh::GetNumVertices() const
{
    return mesh ? mesh->GetNumVertices() : 0;
}

DWORD veyMesh::GetNumFaces() const
{
    return mesh ? mesh->GetNumFaces() : 0;
}

// Changes layer 0 only; an index past the last material is ignored.
void veyMesh::SetMaterialTexture(int textureIndex, DWORD materialIndex)
{
    if (materialIndex < materials.size())
        materials[materialIndex].textures[0] = textureIndex;
}

void veyMesh::DeleteMaterialTexture(DWORD materialIndex)
{
    if (materialIndex < materials.size())
        engine->GetTextures().DeleteTexture(materials[materialIndex].textures[0]);
}

} // namespace VEY
