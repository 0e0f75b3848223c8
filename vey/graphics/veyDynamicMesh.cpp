/*
 * Owns the buffers, bone tree and playback state of an animated mesh, and moves and draws it.
 * PlayAnimation stores the present pose and requests a blend; Animate turns the clock into a blend
 * factor and walks the tree through UpdateBone, which leaves a combined matrix in each bone it
 * updates; Render then draws with those matrices, so it shows the pose of the last update. A
 * version of 0 marks the mesh empty and stops both Animate and Render.
 */
#include "vey/graphics/veyDynamicMesh.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyMeshFiles.h"

#include <cmath>
#include <cstring>

namespace VEY {

namespace {

// An animation of no length is over as soon as it starts.
float Reciprocal(DWORD milliseconds)
{
    return milliseconds ? 1.0f / (float)milliseconds : INFINITY;
}

} // namespace

// The engine is borrowed and may be null: the clock then reads 0 and cannot pass nextUpdate, so
// Animate does nothing, and Render finds no device.
veyDynamicMesh::veyDynamicMesh(veyEngine* owner) : engine(owner)
{
    nextUpdate = Clock();
}

veyDynamicMesh::~veyDynamicMesh()
{
    Clear();
}

IDirect3DDevice9* veyDynamicMesh::Device() const
{
    return engine ? engine->GetDevice() : nullptr;
}

DWORD veyDynamicMesh::Clock() const
{
    return engine ? engine->GetTimer().GetMilliseconds() : 0;
}

// Playback state such as current, requested and blendFactor stays as it is; Animate brings stale
// indices back into range.
void veyDynamicMesh::Clear()
{
    version = 0;
    vertexCount = 0;
    indexCount = 0;
    boneCount = 0;
    keyframeCount = 0;
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    if (indexBuffer) {
        indexBuffer->Release();
        indexBuffer = nullptr;
    }
    materials.clear();
    root.reset();
    animations.clear();
    boneNames.Clear();
    boundingSphere = veyBoundingSphere();
    boundingBox = veyBoundingBox();
    orientedBox = veyOrientedBox();
}

bool veyDynamicMesh::FillBuffers(const veyMeshVertex* vertices, DWORD vertexTotal, const WORD* indices,
                                 DWORD indexTotal, DWORD lockFlags)
{
    IDirect3DDevice9* device = Device();
    // The byte sizes are computed in 32 bits, so counts whose product would wrap are turned away:
    // for 2-byte indices the limit is 0x7FFFFFFF.
    if (!device || vertexTotal == 0 || indexTotal == 0 || vertexTotal > 0xFFFFFFFFu / sizeof(veyMeshVertex) ||
        indexTotal > 0xFFFFFFFFu / sizeof(WORD))
        return false;
    void* data = nullptr;
    if (FAILED(device->CreateVertexBuffer(vertexTotal * (UINT)sizeof(veyMeshVertex), D3DUSAGE_WRITEONLY,
                                          veyMeshVertex::FVF, D3DPOOL_MANAGED, &vertexBuffer, nullptr)) ||
        FAILED(vertexBuffer->Lock(0, 0, &data, lockFlags)))
        return false;
    std::memcpy(data, vertices, vertexTotal * sizeof(veyMeshVertex));
    vertexBuffer->Unlock();
    if (FAILED(device->CreateIndexBuffer(indexTotal * (UINT)sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &indexBuffer, nullptr)) ||
        FAILED(indexBuffer->Lock(0, 0, &data, lockFlags)))
        return false;
    std::memcpy(data, indices, indexTotal * sizeof(WORD));
    indexBuffer->Unlock();
    vertexCount = vertexTotal;
    indexCount = indexTotal;
    // Measured from the caller's array, as the vertex buffer was created write-only.
    ComputeMeshBounds(vertices, vertexTotal, boundingBox.maximum, boundingBox.minimum, boundingSphere.center,
                      boundingSphere.radius, orientedBox.center, orientedBox.halfExtents);
    return true;
}

bool veyDynamicMesh::TreeFits(const veyBone* bone, const veyIndexMaximum& maxima) const
{
    if (!bone)
        return false;
    // A bone without vertices is never drawn, so its material and ranges are not checked.
    if (bone->vertexCount != 0 &&
        !RangeFits(bone->material, bone->faceCount, bone->faceStart, bone->vertexStart, maxima, indexCount,
                   vertexCount, (DWORD)materials.size()))
        return false;
    if (bone->keyframes.size() != keyframeCount)
        return false;
    for (const auto& child : bone->children) {
        if (!TreeFits(child.get(), maxima))
            return false;
    }
    return true;
}

bool veyDynamicMesh::AnimationsFit() const
{
    for (const veyAnimation& animation : animations) {
        // UpdateBone indexes the keyframes with from and to unchecked, so they must be proved
        // here. With no keyframes, any animation fails.
        if (animation.from >= keyframeCount || animation.to >= keyframeCount || animation.next >= animations.size())
            return false;
    }
    return true;
}

veyBone* veyDynamicMesh::FindBone(const char* name) const
{
    return static_cast<veyBone*>(boneNames.Find(name));
}

DWORD veyDynamicMesh::CapturePose(veyBone* bone)
{
    if (!bone)
        return 0;
    // These are the last update's results, so a blend begun midway through another starts from the
    // rotation and translation already reached.
    bone->pose.rotation = bone->currentRotation;
    bone->pose.translation = bone->currentTranslation;
    bone->pose.scale = 1.0f;
    DWORD count = 1;
    for (auto& child : bone->children)
        count += CapturePose(child.get());
    return count;
}

void veyDynamicMesh::PlayAnimation(DWORD index, DWORD blendMilliseconds)
{
    if (blendMilliseconds == 0 || index >= animations.size())
        return;
    CapturePose(root.get());
    requested = index;
    // kNone makes UpdateBone blend from the stored pose to targetKeyframe; requested takes over
    // once the factor has reached 1. A 200 ms blend advances 0.005 each millisecond, so after 50
    // ms the factor is 0.25.
    current = kNone;
    blendFactor = 0.0f;
    startTime = Clock();
    reciprocalDuration = 1.0f / (float)blendMilliseconds;
    targetKeyframe = animations[index].from;
    nextUpdate = 0;
}

DWORD veyDynamicMesh::Animate(const D3DXMATRIX* world)
{
    const DWORD clock = Clock();
    // After an update at 1000, nextUpdate is 1013, so the next one comes at 1014 at the earliest.
    if (version == 0 || animations.empty() || !root || clock <= nextUpdate)
        return 0;
    const DWORD animationCount = (DWORD)animations.size();
    // The clamp below stores exactly 1.0f for a finished step, so the equality test is reliable.
    // This call then moves on, from the opening blend to the requested animation or from an
    // animation to its successor.
    if (blendFactor == 1.0f) {
        if (current == kNone)
            current = requested;
        else if (current < animationCount)
            current = animations[current].next;
        // A state left from a mesh loaded earlier may name an animation this one lacks.
        if (current >= animationCount)
            current = 0;
        blendFactor = 0.0f;
        startTime = clock;
        reciprocalDuration = Reciprocal(animations[current].duration);
    }
    // kNone is larger than any valid index, so without the first test an opening blend would be
    // cut short.
    if (current != kNone && current >= animationCount)
        current = 0;
    if (targetKeyframe >= keyframeCount)
        targetKeyframe = 0;
    float blend = (float)(DWORD)(clock - startTime) * reciprocalDuration;
    // A zero-length animation has an infinite reciprocal, and at its first update 0 times infinity
    // is NaN. Taking that as 1 puts the bones straight at the end keyframe.
    if (std::isnan(blend) || blend > 1.0f)
        blend = 1.0f;
    else if (blend < 0.0f)
        blend = 0.0f;
    blendFactor = blend;

    veyMatrixStack stack;
    if (world)
        stack.Push(*world);
    const DWORD count = UpdateBone(root.get(), stack);
    nextUpdate = clock + kUpdateMilliseconds;
    return count;
}

DWORD veyDynamicMesh::UpdateBone(veyBone* bone, veyMatrixStack& stack)
{
    if (!bone || bone->keyframes.size() < keyframeCount || keyframeCount == 0)
        return 0;
    stack.GetTop(bone->combinedMatrix);
    const veyKeyframe* from;
    const veyKeyframe* to;
    if (current == kNone) {
        from = &bone->pose;
        to = &bone->keyframes[targetKeyframe];
    } else {
        from = &bone->keyframes[animations[current].from];
        to = &bone->keyframes[animations[current].to];
    }
    const float t = blendFactor;
    const float scale = (1.0f - t) * from->scale + t * to->scale;
    D3DXVECTOR3 pivot;
    // combinedMatrix still holds the stack's top here. The pivot goes through it because the local
    // matrix is applied after it and so turns the bone in that space.
    D3DXVec3TransformCoord(&pivot, &bone->pivot, &bone->combinedMatrix);
    bone->currentTranslation = from->translation + (to->translation - from->translation) * t;
    D3DXQuaternionSlerp(&bone->currentRotation, &from->rotation, &to->rotation, t);
    D3DXMatrixAffineTransformation(&bone->localMatrix, scale, &pivot, &bone->currentRotation,
                                   &bone->currentTranslation);
    D3DXMatrixMultiply(&bone->combinedMatrix, &bone->combinedMatrix, &bone->localMatrix);

    stack.Push(bone->localMatrix);
    DWORD count = 1;
    for (auto& child : bone->children)
        count += UpdateBone(child.get(), stack);
    // Popped only after the last child, so the bone's siblings start from the same top as it did.
    stack.Pop();
    return count;
}

DWORD veyDynamicMesh::Render(const D3DXMATRIX* world)
{
    IDirect3DDevice9* device = Device();
    if (version == 0 || !device || !root)
        return 0;
    if (FAILED(device->SetFVF(veyMeshVertex::FVF)) ||
        FAILED(device->SetStreamSource(0, vertexBuffer, 0, sizeof(veyMeshVertex))) ||
        FAILED(device->SetIndices(indexBuffer)))
        return 0;
    return RenderBone(root.get(), world);
}

DWORD veyDynamicMesh::RenderBone(const veyBone* bone, const D3DXMATRIX* world)
{
    if (!bone)
        return 0;
    DWORD drawn = 0;
    if (bone->vertexCount != 0) {
        // 0xFFFFFFFF means no material; applying a default one keeps the previous bone's from
        // carrying over.
        if (bone->material == 0xFFFFFFFF || bone->material >= materials.size()) {
            veyMaterial standard;
            standard.Apply(engine);
        } else {
            materials[bone->material].Apply(engine);
        }
        D3DXMATRIX transform = bone->combinedMatrix;
        if (world)
            D3DXMatrixMultiply(&transform, &bone->combinedMatrix, world);
        engine->GetCamera().SetWorldMatrix(transform);
        // Direct3D adds vertexStart to each index, and minIndex counts from there. faceStart is in
        // triangles, so face 10 begins at index 30. A failed draw is left out of the count, but
        // the children are still drawn.
        if (SUCCEEDED(Device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (INT)bone->vertexStart, bone->minIndex,
                                                     bone->vertexCount, 3 * bone->faceStart, bone->faceCount)))
            drawn += bone->vertexCount;
    }
    for (const auto& child : bone->children)
        drawn += RenderBone(child.get(), world);
    return drawn;
}

// Locks the whole buffer. Null means nothing was locked; a successful call needs its unlock before
// the mesh is drawn.
void* veyDynamicMesh::LockVertexBuffer(DWORD flags)
{
    void* data = nullptr;
    if (!vertexBuffer || FAILED(vertexBuffer->Lock(0, 0, &data, flags)))
        return nullptr;
    return data;
}

void* veyDynamicMesh::LockIndexBuffer(DWORD flags)
{
    void* data = nullptr;
    if (!indexBuffer || FAILED(indexBuffer->Lock(0, 0, &data, flags)))
        return nullptr;
    return data;
}

void veyDynamicMesh::UnlockVertexBuffer()
{
    if (vertexBuffer)
        vertexBuffer->Unlock();
}

void veyDynamicMesh::UnlockIndexBuffer()
{
    if (indexBuffer)
        indexBuffer->Unlock();
}

} // namespace VEY
