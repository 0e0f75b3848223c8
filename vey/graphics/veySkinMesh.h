#pragma once
// An animated frame hierarchy from an .x file, drawn with every mesh skinned to its bones.
// This platform's device has no vertex blending, so the mesh skins on the CPU (method 2)
// unless the device reports blend matrices.
#include "platform/d3dx/d3dx9.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyFrame.h"
#include "vey/graphics/veyMeshContainer.h"
#include "vey/graphics/veyOrientedBox.h"

#include <string>
#include <vector>

namespace VEY {

class veyEngine;

class veySkinMesh : public ID3DXAnimationCallbackHandler {
public:
    enum SkinningMethod : DWORD {
        SkinBlended = 0,
        SkinIndexedBlended = 1,
        SkinSoftware = 2,
        SkinIndexedShader = 3,
        SkinIndexedHighLevelShader = 4,
    };

    explicit veySkinMesh(veyEngine* engine);
    virtual ~veySkinMesh();
    veySkinMesh(const veySkinMesh&) = delete;
    veySkinMesh& operator=(const veySkinMesh&) = delete;

    // 0, or the first failure; on failure nothing stays loaded.
    HRESULT Load(const char* fileName, const char* textureDirectory);
    void Render(const D3DXMATRIX* world);
    void Animate();
    bool IsLoaded() const { return frameRoot != nullptr; }
    HRESULT RebuildSkins(D3DXFRAME* frame);
    // Rebuilds every skin with the new method.
    HRESULT SetSkinningMethod(DWORD method);
    DWORD GetSkinningMethod() const { return skinningMethod; }

    HRESULT HandleCallback(UINT track, LPVOID callbackData) override;

    HRESULT BuildSkin(veyMeshContainer* container);
    HRESULT BindBones(D3DXFRAME* frame);
    void ComputeCombinedTransforms(D3DXFRAME* frame, const D3DXMATRIX* parent);
    void DrawFrames(D3DXFRAME* frame);
    void DrawContainer(veyMeshContainer* container, veyFrame* frame);

    veyFrame* GetFrameRoot() const { return frameRoot; }
    ID3DXAnimationController* GetAnimationController() const { return animationController; }
    const std::string& GetTextureDirectory() const { return textureDirectory; }
    const veyBoundingBox& GetBox() const { return box; }
    const veyOrientedBox& GetOrientedBox() const { return orientedBox; }
    const D3DXVECTOR3& GetSphereCenter() const { return sphereCenter; }
    float GetSphereRadius() const { return sphereRadius; }
    // The last mesh container made sets both.
    void SetBounds(const veyBoundingBox& meshBox, const veyOrientedBox& meshOrientedBox);

private:
    void Destroy();
    // Grows the scratch matrices to hold count bones.
    void ReserveBoneMatrices(DWORD count);

    veyEngine* engine;
    DWORD skinningMethod = SkinBlended;
    std::vector<D3DXMATRIXA16> boneMatrices;
    veyFrame* frameRoot = nullptr;
    ID3DXAnimationController* animationController = nullptr;
    std::string textureDirectory;
    veyBoundingBox box;
    veyOrientedBox orientedBox;
    D3DXVECTOR3 sphereCenter;
    float sphereRadius = 0.0f;
};

} // namespace VEY
