#pragma once
// The engine's own indexed triangle mesh: one vertex buffer of veyMeshVertex, one 16-bit
// index buffer and a list of parts, each a range of triangles with one material. It has a
// binary file of its own (format version 20) and can be converted from an .x file, built
// from arrays or imported from 3DS and OBJ files. Every builder clears first and leaves the
// mesh empty (version 0) when it fails; an empty mesh draws nothing and is not saved.
#include "platform/d3d9/d3d9.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyBoundingSphere.h"
#include "vey/graphics/veyMaterial.h"
#include "vey/graphics/veyMeshPart.h"
#include "vey/graphics/veyOrientedBox.h"
#include "vey/graphics/veyVertexFormats.h"

#include <vector>

namespace VEY {

class veyEngine;
class veyEffect;
class veyTextureManager;

class veyStaticMesh {
public:
    static constexpr WORD kVersion = 20;

    explicit veyStaticMesh(veyEngine* engine);
    ~veyStaticMesh();
    veyStaticMesh(const veyStaticMesh&) = delete;
    veyStaticMesh& operator=(const veyStaticMesh&) = delete;

    void Clear();

    // textureDirectory is put in front of every stored texture name ("./base/").
    bool Load(const char* fileName, const char* textureDirectory);
    // The same from a file's bytes already in memory; fileName only names it in the log.
    bool LoadFromMemory(const BYTE* data, size_t size, const char* textureDirectory, const char* fileName);
    // Replaces the file whole or leaves it as it was.
    bool Save(const char* fileName);
    bool ImportFromX(const char* fileName, const char* textureDirectory, bool optimize);
    // Copies everything given. False, and the mesh empty, for a part whose material or
    // ranges do not fit the arrays and buffers given.
    bool Create(DWORD vertexCount, const veyMeshVertex* vertices, DWORD indexCount, const WORD* indices,
                DWORD materialCount, const veyMaterial* materials, DWORD partCount, const veyMeshPart* parts);
    bool Import3ds(const char* fileName, const char* textureDirectory);
    bool Import3dsFromMemory(const BYTE* data, size_t size, const char* textureDirectory);
    bool ImportObj(const char* fileName, const char* textureDirectory);
    bool ImportObjFromMemory(const char* text, size_t size);

    // The vertices of the successful draws, summed over passes and parts.
    DWORD Render(veyEffect* effect);

    void GetOrientedBox(veyOrientedBox& out) const { out = orientedBox; }
    void GetBoundingBox(veyBoundingBox& out) const { out = boundingBox; }
    void GetBoundingSphere(veyBoundingSphere& out) const { out = boundingSphere; }

    void* LockVertexBuffer(DWORD flags);
    void* LockIndexBuffer(DWORD flags);
    void UnlockVertexBuffer();
    void UnlockIndexBuffer();

    WORD GetVersion() const { return version; }
    bool IsEmpty() const { return version == 0; }
    DWORD GetVertexCount() const { return vertexCount; }
    DWORD GetIndexCount() const { return indexCount; }
    DWORD GetPartCount() const { return (DWORD)parts.size(); }
    DWORD GetMaterialCount() const { return (DWORD)materials.size(); }
    const veyMeshPart* GetParts() const { return parts.empty() ? nullptr : parts.data(); }
    const veyMaterial* GetMaterials() const { return materials.empty() ? nullptr : materials.data(); }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return vertexBuffer; }
    IDirect3DIndexBuffer9* GetIndexBuffer() const { return indexBuffer; }

private:
    // Fills the mesh from checked arrays; on failure the mesh is left empty and failedStep,
    // when given, names the step that failed.
    bool Fill(const std::vector<veyMeshVertex>& vertices, const std::vector<WORD>& indices,
              std::vector<veyMaterial> meshMaterials, std::vector<veyMeshPart> meshParts,
              const char** failedStep = nullptr);
    void ComputeBounds(const veyMeshVertex* vertices);
    IDirect3DDevice9* Device() const;

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::vector<veyMeshPart> parts;
    std::vector<veyMaterial> materials;
    veyEngine* engine;
    DWORD vertexCount = 0;
    DWORD indexCount = 0;
    WORD version = 0;
    veyOrientedBox orientedBox;
    veyBoundingBox boundingBox{};
    veyBoundingSphere boundingSphere{};
};

// The static-mesh file's bytes, as both writers (veyStaticMesh::Save and the .x mesh's
// export) store them. Texture names come from the texture manager.
struct veyStaticMeshContents {
    DWORD vertexCount = 0;
    const veyMeshVertex* vertices = nullptr;
    DWORD indexCount = 0;
    const WORD* indices = nullptr;
    DWORD partCount = 0;
    const veyMeshPart* parts = nullptr;
    DWORD materialCount = 0;
    const veyMaterial* materials = nullptr;
    veyBoundingBox box{};
    D3DXVECTOR3 boxCenter{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 halfExtents{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
};
std::vector<BYTE> EncodeStaticMesh(const veyStaticMeshContents& contents, const veyTextureManager& textures);

} // namespace VEY
