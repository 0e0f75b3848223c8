#pragma once
// A mesh held in a D3DX mesh object, loaded from an .x file or made as a sphere, teapot or
// box. Whatever its source it ends in the veyMeshVertex layout with 16-bit indices in the
// managed pool, with one material per subset, drawn subset by subset.
#include "platform/d3dx/d3dx9.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyMaterial.h"
#include "vey/graphics/veyOrientedBox.h"

#include <string>
#include <vector>

namespace VEY {

class veyEngine;
class veyEffect;

class veyMesh {
public:
    enum Kind : DWORD {
        KindNone = 0,
        KindFile = 1,
        KindSphere = 2,
        KindTeapot = 3,
        KindBox = 4,
    };

    explicit veyMesh(veyEngine* engine);
    ~veyMesh();
    veyMesh(const veyMesh&) = delete;
    veyMesh& operator=(const veyMesh&) = delete;

    // Releases the mesh and the materials; the description stays for Restore.
    void Release();

    // directory is put in front of each texture name and ends with its separator
    // ("./base/"); null counts as empty.
    bool LoadFromX(const char* fileName, const char* directory);
    bool CreateSphere(float radius, UINT slices, UINT stacks, int texture, bool arcsineMapping);
    bool CreateTeapot(int texture, bool arcsineMapping);
    bool CreateBox(float width, float height, float depth, int texture);
    // Re-creates the mesh from the stored description; false for an empty one.
    bool Restore();

    // The face count, 0 without a mesh, -1 when a subset fails to draw.
    int Render(veyEffect* effect = nullptr);
    // radius may be null. The oriented box's position and angles are left alone.
    bool ComputeBounds(veyBoundingBox& box, veyOrientedBox& orientedBox, float* radius) const;
    // Positions only; normals are left as they are.
    void Transform(const D3DXMATRIX& matrix);
    void Optimize();

    void* LockVertexBuffer(DWORD flags);
    void* LockIndexBuffer(DWORD flags);
    void UnlockVertexBuffer();
    void UnlockIndexBuffer();
    DWORD GetNumVertices() const;
    DWORD GetNumFaces() const;
    DWORD GetMaterialCount() const { return (DWORD)materials.size(); }
    veyMaterial* GetMaterials() { return materials.empty() ? nullptr : materials.data(); }
    const veyMaterial* GetMaterials() const { return materials.empty() ? nullptr : materials.data(); }
    // Borrowed; null when empty.
    ID3DXMesh* GetD3DXMesh() const { return mesh; }
    DWORD GetKind() const { return kind; }
    const std::string& GetFileName() const { return fileName; }
    const std::string& GetDirectory() const { return directory; }

    void SetMaterialTexture(int texture, DWORD materialIndex);
    void DeleteMaterialTexture(DWORD materialIndex);

    // Writes the mesh as a static-mesh file.
    bool ExportStatic(const char* fileName);

private:
    bool FinishPrimitive(ID3DXMesh* made, int texture, bool arcsineMapping, bool sphericalRule);

    veyEngine* engine;
    ID3DXMesh* mesh = nullptr;
    DWORD kind = KindNone;
    std::vector<veyMaterial> materials;
    std::string fileName;
    std::string directory;
    float radius = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float depth = 0.0f;
    UINT slices = 0;
    UINT stacks = 0;
    bool arcsineMapping = false;
    int texture = -1;
};

} // namespace VEY
