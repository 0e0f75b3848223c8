/*
 * Acts as the factory of the D3DX hierarchy loader: it makes frames and mesh containers and frees
 * them again. CreateMeshContainer hands the mesh bounds to the skin mesh, keeps or clones the
 * mesh, fills materials and adjacency and, for a skinned mesh, has the skin mesh build its skin
 * last. Names and adjacency are owned arrays and COM interfaces are counted references, which the
 * destroy methods give back. Output pointers stay null until the object is complete.
 */
#include "vey/graphics/veyAllocateHierarchy.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyFrame.h"
#include "vey/graphics/veyMeshContainer.h"
#include "vey/graphics/veySkinMesh.h"
#include "vey/graphics/veyTextureManager.h"

#include <cstring>
#include <new>
#include <string>

namespace VEY {

HRESULT veyAllocateHierarchy::CopyName(LPCSTR name, LPSTR* copy)
{
    *copy = nullptr;
    if (!name)
        return S_OK;
    const size_t length = std::strlen(name) + 1;
    // The non-throwing form lets a failure return as an HRESULT instead of an exception passing
    // through the loader.
    char* made = new (std::nothrow) char[length];
    if (!made)
        return E_OUTOFMEMORY;
    std::memcpy(made, name, length);
    *copy = made;
    return S_OK;
}

HRESULT veyAllocateHierarchy::CreateFrame(LPCSTR name, D3DXFRAME** newFrame)
{
    *newFrame = nullptr;
    veyFrame* frame = new (std::nothrow) veyFrame();
    if (!frame)
        return E_OUTOFMEMORY;
    HRESULT hr = CopyName(name, &frame->Name);
    if (FAILED(hr)) {
        // CopyName leaves the name null when it fails, so the frame itself is all there is to
        // free.
        delete frame;
        return hr;
    }
    D3DXMatrixIdentity(&frame->TransformationMatrix);
    D3DXMatrixIdentity(&frame->combined);
    frame->pMeshContainer = nullptr;
    frame->pFrameSibling = nullptr;
    frame->pFrameFirstChild = nullptr;
    *newFrame = frame;
    return S_OK;
}

HRESULT veyAllocateHierarchy::CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                                  const D3DXMATERIAL* givenMaterials, const D3DXEFFECTINSTANCE*,
                                                  DWORD numMaterials, const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                                  D3DXMESHCONTAINER** newMeshContainer)
{
    *newMeshContainer = nullptr;
    // Patch and progressive meshes are refused; the steps below need a plain ID3DXMesh.
    if (!meshData || meshData->Type != D3DXMESHTYPE_MESH || !meshData->pMesh)
        return E_FAIL;
    ID3DXMesh* mesh = meshData->pMesh;

    // Bounds at the mesh's own stride: a skinned mesh need not have the 32-byte layout.
    void* vertices = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
    if (FAILED(hr) || !vertices)
        return FAILED(hr) ? hr : E_FAIL;
    veyBoundingBox meshBox;
    veyOrientedBox meshOrientedBox;
    hr = D3DXComputeBoundingBox(static_cast<const D3DXVECTOR3*>(vertices), mesh->GetNumVertices(),
                                mesh->GetNumBytesPerVertex(), &meshBox.minimum, &meshBox.maximum);
    // Unlocked before the result is checked, so a failed computation does not leave the buffer
    // locked.
    mesh->UnlockVertexBuffer();
    if (FAILED(hr))
        return hr;
    // For a side from -1 to 3 the centre is 1 and the half extent 2.
    meshOrientedBox.center = (meshBox.maximum + meshBox.minimum) * 0.5f;
    meshOrientedBox.halfExtents = meshBox.maximum - meshOrientedBox.center;
    D3DXMatrixIdentity(&meshOrientedBox.rotation);
    D3DXMatrixIdentity(&meshOrientedBox.inverseRotation);
    skinMesh->SetBounds(meshBox, meshOrientedBox);

    // An FVF of 0 means the vertex layout has no FVF code, which the clone and the skin below
    // depend on.
    if (mesh->GetFVF() == 0)
        return E_FAIL;

    veyMeshContainer* container = new (std::nothrow) veyMeshContainer();
    if (!container)
        return E_OUTOFMEMORY;
    // Failures from here on go through DestroyMeshContainer, which skips null members and so can
    // release a half-filled container.
    auto fail = [&](HRESULT result) {
        DestroyMeshContainer(container);
        return result;
    };
    if (FAILED(hr = CopyName(name, &container->Name)))
        return fail(hr);
    container->MeshData.Type = D3DXMESHTYPE_MESH;
    if (!(mesh->GetFVF() & D3DFVF_NORMAL)) {
        ID3DXMesh* withNormals = nullptr;
        IDirect3DDevice9* device = nullptr;
        // GetDevice adds a reference, which is returned right after the clone whether or not that
        // worked.
        mesh->GetDevice(&device);
        hr = mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF() | D3DFVF_NORMAL, device, &withNormals);
        if (device)
            device->Release();
        if (FAILED(hr))
            return fail(hr);
        // Stored before the normals are computed, so that a failure there releases the clone too.
        // The clone arrives with its own reference; the mesh in the other branch needs AddRef
        // because the caller keeps its own.
        container->MeshData.pMesh = withNormals;
        if (FAILED(hr = D3DXComputeNormals(withNormals, nullptr)))
            return fail(hr);
    } else {
        container->MeshData.pMesh = mesh;
        mesh->AddRef();
    }
    ID3DXMesh* held = container->MeshData.pMesh;

    // At least one material exists even when none is given, so the grey fallback below has an
    // entry to fill.
    const DWORD count = numMaterials > 0 ? numMaterials : 1;
    try {
        container->materials.resize(count);
        container->NumMaterials = count;
        // One neighbour for each of a triangle's three edges: 12 faces take 36 entries. A clone
        // has the same faces, so the given adjacency fits it as well. Without one, the 0xFF bytes
        // make every entry 0xFFFFFFFF, the mark for an edge with no neighbour.
        const size_t adjacencyCount = (size_t)held->GetNumFaces() * 3;
        container->pAdjacency = new DWORD[adjacencyCount];
        if (adjacency)
            std::memcpy(container->pAdjacency, adjacency, adjacencyCount * sizeof(DWORD));
        else
            std::memset(container->pAdjacency, 0xFF, adjacencyCount * sizeof(DWORD));
    } catch (...) {
        return fail(E_OUTOFMEMORY);
    }
    if (givenMaterials && numMaterials > 0) {
        for (DWORD i = 0; i < numMaterials; ++i) {
            veyMaterial& material = container->materials[i];
            material.material = givenMaterials[i].MatD3D;
            // The emissive colour from the file is replaced by the diffuse one.
            material.material.Emissive = material.material.Diffuse;
            if (givenMaterials[i].pTextureFilename && givenMaterials[i].pTextureFilename[0]) {
                // The parts are joined with nothing between them, so a non-empty directory has to
                // end in a separator.
                const std::string path = skinMesh->GetTextureDirectory() + givenMaterials[i].pTextureFilename;
                material.textures[0] = engine->GetTextures().LoadTexture(path.c_str(), 0, 1, 0);
            }
        }
    } else {
        D3DMATERIAL9& material = container->materials[0].material;
        material.Diffuse.r = material.Diffuse.g = material.Diffuse.b = 0.5f;
        material.Specular = material.Diffuse;
    }

    if (skinInfo) {
        container->pSkinInfo = skinInfo;
        skinInfo->AddRef();
        // The skin describes the vertices it is applied to.
        if (held->GetFVF() != skinInfo->GetFVF() && FAILED(hr = skinInfo->SetFVF(held->GetFVF())))
            return fail(hr);
        // A second counted reference to the same mesh, released separately from MeshData.pMesh.
        container->sourceMesh = held;
        held->AddRef();
        const DWORD bones = skinInfo->GetNumBones();
        try {
            container->boneOffsetMatrices.resize(bones);
        } catch (...) {
            return fail(E_OUTOFMEMORY);
        }
        for (DWORD b = 0; b < bones; ++b)
            container->boneOffsetMatrices[b] = *skinInfo->GetBoneOffsetMatrix(b);
        // Comes last because the container passed in must already hold its mesh, materials,
        // adjacency and bone offsets.
        if (FAILED(hr = skinMesh->BuildSkin(container)))
            return fail(hr);
    }
    *newMeshContainer = container;
    return S_OK;
}

HRESULT veyAllocateHierarchy::DestroyFrame(D3DXFRAME* frame)
{
    if (!frame)
        return S_OK;
    delete[] frame->Name;
    // D3DXFRAME has no virtual destructor, so the cast is what makes veyFrame's members get
    // destroyed. Siblings, children and the mesh container are left alone.
    delete static_cast<veyFrame*>(frame);
    return S_OK;
}

HRESULT veyAllocateHierarchy::DestroyMeshContainer(D3DXMESHCONTAINER* base)
{
    if (!base)
        return S_OK;
    veyMeshContainer* container = static_cast<veyMeshContainer*>(base);
    delete[] container->Name;
    delete[] container->pAdjacency;
    if (container->boneCombinationTable)
        container->boneCombinationTable->Release();
    if (container->MeshData.pMesh)
        container->MeshData.pMesh->Release();
    if (container->pSkinInfo)
        container->pSkinInfo->Release();
    if (container->sourceMesh)
        container->sourceMesh->Release();
    delete container;
    return S_OK;
}

} // namespace VEY
