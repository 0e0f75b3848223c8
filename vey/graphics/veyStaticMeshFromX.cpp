// Conversion of an .x file, through D3DX, into a static mesh.
#include "vey/graphics/veyStaticMesh.h"

#include "platform/d3dx/d3dx9mesh.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyMeshFiles.h"
#include "vey/graphics/veyTextureManager.h"

#include <cstring>
#include <string>

namespace VEY {

namespace {

// Loads an .x file with D3DX and rebuilds it as the engine's own mesh. Materials and textures are
// taken out of the loader's buffer first; the geometry is then cloned into the veyMeshVertex
// layout, given computed normals and, on request, sorted by material. Only after that are
// vertices, indices and parts copied out, because sorting reorders the faces. The parts are
// checked against the copied arrays before Fill creates the mesh from them.
constexpr float kAdjacencyEpsilon = 0.01f;

// Takes over one reference without adding its own, so that every return after the clone releases
// the mesh. It must not be copied, as each copy would release again.
struct Released {
    explicit Released(ID3DXMesh* mesh) : mesh(mesh) {}
    ~Released()
    {
        if (mesh)
            mesh->Release();
    }
    ID3DXMesh* mesh;
};

} // namespace

bool veyStaticMesh::ImportFromX(const char* fileName, const char* textureDirectory, bool optimize)
{
    Clear();
    IDirect3DDevice9* device = Device();
    if (!device || !fileName)
        return false;
    ID3DXBuffer* materialBuffer = nullptr;
    DWORD count = 0;
    ID3DXMesh* loaded = nullptr;
    if (FAILED(D3DXLoadMeshFromXA(fileName, D3DXMESH_MANAGED, device, nullptr, &materialBuffer, nullptr, &count,
                                  &loaded)))
        return false;

    // Sized by the reported count even if no material buffer came back; the entries then keep
    // their defaults.
    std::vector<veyMaterial> meshMaterials(count);
    const D3DXMATERIAL* given =
        materialBuffer ? static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer()) : nullptr;
    const std::string directory = textureDirectory && textureDirectory[0] ? textureDirectory : "./";
    for (DWORD i = 0; given && i < count; ++i) {
        meshMaterials[i].material = given[i].MatD3D;
        // D3DX leaves the ambient colour unset when it loads an .x file, so the diffuse colour
        // stands in for it.
        meshMaterials[i].material.Ambient = meshMaterials[i].material.Diffuse;
        if (given[i].pTextureFilename && given[i].pTextureFilename[0]) {
            const std::string path = directory + given[i].pTextureFilename;
            meshMaterials[i].textures[0] = engine->GetTextures().LoadTexture(path.c_str(), 0, 9, 0);
        }
    }
    // Must wait until the loop is done: the materials and their texture names lie inside this
    // buffer.
    if (materialBuffer)
        materialBuffer->Release();

    ID3DXMesh* made = nullptr;
    // The options leave out D3DXMESH_32BIT, so the clone has the 16-bit indices that the WORD copy
    // below relies on.
    HRESULT cloned = loaded->CloneMeshFVF(D3DXMESH_MANAGED, veyMeshVertex::FVF, device, &made);
    loaded->Release();
    if (FAILED(cloned) || !made)
        return false;
    Released clone(made);

    std::vector<DWORD> adjacency;
    // Adjacency takes three entries per face, so 12 faces need 36. It describes the current face
    // order and must be used for the normals before the attribute sort changes that order.
    if (optimize) {
        adjacency.resize((size_t)made->GetNumFaces() * 3);
        if (FAILED(made->GenerateAdjacency(kAdjacencyEpsilon, adjacency.data())) ||
            FAILED(D3DXComputeNormals(made, adjacency.data())) ||
            FAILED(made->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr, nullptr)))
            return false;
    } else if (FAILED(D3DXComputeNormals(made, nullptr))) {
        return false;
    }

    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (FAILED(made->LockVertexBuffer(D3DLOCK_READONLY, &vertexData)) || !vertexData)
        return false;
    std::vector<veyMeshVertex> vertices(made->GetNumVertices());
    // A plain byte copy works because the clone was made with veyMeshVertex's own FVF.
    std::memcpy(vertices.data(), vertexData, vertices.size() * sizeof(veyMeshVertex));
    made->UnlockVertexBuffer();
    if (FAILED(made->LockIndexBuffer(D3DLOCK_READONLY, &indexData)) || !indexData)
        return false;
    std::vector<WORD> indices((size_t)made->GetNumFaces() * 3);
    std::memcpy(indices.data(), indexData, indices.size() * sizeof(WORD));
    made->UnlockIndexBuffer();

    std::vector<veyMeshPart> meshParts;
    if (!PartsFromAttributes(made, indices.data(), meshParts))
        return false;
    // An .x file's face may name a material it does not list; such a part is drawn with the
    // default material rather than read past the array.
    const veyIndexMaximum maxima(indices.data(), indices.size());
    // The material is settled before the range check: with two materials, attribute 5 becomes
    // 0xFFFFFFFF. One part that does not fit fails the whole import.
    for (veyMeshPart& part : meshParts) {
        if (part.material >= meshMaterials.size())
            part.material = 0xFFFFFFFF;
        if (!RangeFits(part.material, part.faceCount, part.faceStart, part.vertexStart, maxima,
                       (DWORD)indices.size(), (DWORD)vertices.size(), (DWORD)meshMaterials.size()))
            return false;
    }
    return Fill(vertices, indices, std::move(meshMaterials), std::move(meshParts));
}

} // namespace VEY
