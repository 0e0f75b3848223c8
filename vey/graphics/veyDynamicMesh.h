#pragma once
// The engine's animated mesh: one vertex buffer of veyMeshVertex and one 16-bit index
// buffer whose triangles are shared out among a tree of bones, each drawn rigidly with its
// own transform. Every bone has the same number of keyframes; an animation blends each bone
// from one keyframe to another and names the animation after it. Its file is the VDM file
// (format version 396).
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "vey/graphics/veyAnimation.h"
#include "vey/graphics/veyBone.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyBoundingSphere.h"
#include "vey/graphics/veyMaterial.h"
#include "vey/graphics/veyMatrixStack.h"
#include "vey/graphics/veyNameTable.h"
#include "vey/graphics/veyOrientedBox.h"
#include "vey/graphics/veyVertexFormats.h"

#include <memory>
#include <vector>

namespace VEY {

class veyEngine;
class veyByteReader;
class veyByteWriter;
class veyIndexMaximum;

class veyDynamicMesh {
public:
    static constexpr WORD kVersion = 396;
    static constexpr DWORD kNone = 0xFFFFFFFF;
    // Bones are rebuilt at most this often.
    static constexpr DWORD kUpdateMilliseconds = 13;
    // Deeper trees in a file are taken as damage.
    static constexpr DWORD kMaxBoneDepth = 256;

    explicit veyDynamicMesh(veyEngine* engine);
    ~veyDynamicMesh();
    veyDynamicMesh(const veyDynamicMesh&) = delete;
    veyDynamicMesh& operator=(const veyDynamicMesh&) = delete;

    void Clear();

    bool Load(const char* fileName, const char* textureDirectory);
    // The same from a file's bytes already in memory; fileName only names it in the log.
    bool LoadFromMemory(const BYTE* data, size_t size, const char* textureDirectory, const char* fileName);
    // Replaces the file whole or leaves it as it was.
    bool Save(const char* fileName);
    // Copies everything given. Each bone gets keyframeCount keyframes, as many of them as
    // the source bone has copied. False, and the mesh empty, when a drawn bone's material or
    // ranges or an animation's keyframes or successor do not fit.
    bool ImportFromMemory(DWORD vertexCount, const veyMeshVertex* vertices, DWORD indexCount, const WORD* indices,
                          DWORD materialCount, const veyMaterial* materials, DWORD keyframeCount,
                          const veyBone* root, DWORD animationCount, const veyAnimation* animations);

    veyBone* FindBone(const char* name) const;
    // Blends from the present pose into the animation over the given time; 0 ms, or an
    // animation the mesh does not have, is ignored.
    void PlayAnimation(DWORD index, DWORD blendMilliseconds);
    // The bones updated; 0 when it did nothing. world (or null) applies before the bones.
    DWORD Animate(const D3DXMATRIX* world);
    // The vertices drawn. world (or null) applies after the bones.
    DWORD Render(const D3DXMATRIX* world);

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
    DWORD GetBoneCount() const { return boneCount; }
    DWORD GetMaterialCount() const { return (DWORD)materials.size(); }
    DWORD GetKeyframeCount() const { return keyframeCount; }
    DWORD GetAnimationCount() const { return (DWORD)animations.size(); }
    const veyBone* GetRoot() const { return root.get(); }
    const veyMaterial* GetMaterials() const { return materials.empty() ? nullptr : materials.data(); }
    const veyAnimation* GetAnimations() const { return animations.empty() ? nullptr : animations.data(); }
    DWORD GetCurrentAnimation() const { return current; }
    float GetBlendFactor() const { return blendFactor; }

    // Bone by bone, for the operations above; each returns the bones it handled.
    DWORD CapturePose(veyBone* bone);
    DWORD UpdateBone(veyBone* bone, veyMatrixStack& stack);
    DWORD RenderBone(const veyBone* bone, const D3DXMATRIX* world);
    DWORD WriteBone(const veyBone* bone, veyByteWriter& writer) const;
    // 0 when the record is damaged.
    DWORD ReadBone(veyBone* bone, veyByteReader& reader, DWORD depth);
    // 0 when the tree is deeper than kMaxBoneDepth.
    DWORD ImportBone(veyBone* bone, const veyBone* source, DWORD depth);

private:
    // Creates and fills both buffers and the bounds; false leaves the buffers released.
    bool FillBuffers(const veyMeshVertex* vertices, DWORD vertexTotal, const WORD* indices, DWORD indexTotal,
                     DWORD lockFlags);
    bool TreeFits(const veyBone* bone, const veyIndexMaximum& maxima) const;
    bool AnimationsFit() const;
    IDirect3DDevice9* Device() const;
    DWORD Clock() const;

    veyEngine* engine;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::unique_ptr<veyBone> root;
    std::vector<veyMaterial> materials;
    std::vector<veyAnimation> animations;
    veyNameTable boneNames;
    WORD version = 0;
    DWORD vertexCount = 0;
    DWORD indexCount = 0;
    DWORD boneCount = 0;
    DWORD keyframeCount = 0;
    DWORD nextUpdate = 0;
    DWORD targetKeyframe = 0;
    DWORD requested = 0;
    DWORD current = 0;
    float blendFactor = 1.0f;
    DWORD startTime = 0;
    float reciprocalDuration = 100.0f;
    veyBoundingSphere boundingSphere{};
    veyBoundingBox boundingBox{};
    veyOrientedBox orientedBox;
};

} // namespace VEY
