// An .x mesh written as a static-mesh file.
#include "vey/graphics/veyMesh.h"

#include "vey/core/veyEngine.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyMeshFiles.h"
#include "vey/graphics/veyStaticMesh.h"

namespace VEY {

// The format test comes first because the locked vertices are handed on as veyMeshVertex records
// without conversion.
bool veyMesh::ExportStatic(const char* file)
{
    if (!mesh || !engine || !file || mesh->GetFVF() != veyMeshVertex::FVF)
        return false;
    veyStaticMeshContents contents;
    veyOrientedBox orientedBox;
    // ComputeBounds locks and unlocks the vertex buffer itself, so it runs before the locks taken
    // here.
    if (!ComputeBounds(contents.box, orientedBox, &contents.radius))
        return false;
    contents.boxCenter = orientedBox.center;
    contents.halfExtents = orientedBox.halfExtents;

    void* vertices = nullptr;
    void* indices = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices)) || !vertices)
        return false;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices)) || !indices) {
        // The first lock must be undone by hand when the second one fails.
        mesh->UnlockVertexBuffer();
        return false;
    }
    std::vector<veyMeshPart> parts;
    const bool made = PartsFromAttributes(mesh, (const WORD*)indices, parts);
    std::vector<BYTE> bytes;
    // contents only points into the locked buffers and the local parts list, so encoding has to
    // finish before the unlocks below.
    if (made) {
        contents.vertexCount = mesh->GetNumVertices();
        contents.vertices = (const veyMeshVertex*)vertices;
        contents.indexCount = 3 * mesh->GetNumFaces();
        contents.indices = (const WORD*)indices;
        contents.partCount = (DWORD)parts.size();
        contents.parts = parts.data();
        contents.materialCount = (DWORD)materials.size();
        contents.materials = materials.data();
        bytes = EncodeStaticMesh(contents, engine->GetTextures());
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    // The encoded bytes are a separate copy, so the file is written with both buffers already
    // unlocked. When the parts could not be made, no file is written.
    return made && WriteWholeFile(file, bytes.data(), (DWORD)bytes.size());
}

} // namespace VEY
