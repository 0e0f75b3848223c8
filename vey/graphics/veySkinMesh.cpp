/*
 * Loads an animated frame hierarchy, ties its skins to bone frames and draws it by a selectable
 * skinning method. Load creates frames and mesh containers through an allocator, then BindBones
 * points each skin at the combined matrices of its bones. Animate moves the local transforms;
 * Render turns them into combined ones for the whole tree before anything is drawn. BuildSkin
 * converts a container's source mesh to the form the current method needs, and DrawContainer
 * switches on the same method, so the two must agree. SetSkinningMethod therefore rebuilds the
 * skins of a loaded hierarchy.
 */
#include "vey/graphics/veySkinMesh.h"

#include "vey/core/veyEngine.h"
#include "vey/graphics/veyAllocateHierarchy.h"

#include <algorithm>

namespace VEY {

namespace {

// Both option sets reorder faces for the vertex cache. They differ in the memory pool: BuildSkin
// takes the system memory one where vertices will be processed in software.
constexpr DWORD kManagedVertexCache = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED;
constexpr DWORD kSystemVertexCache = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_SYSTEMMEM;
// D3DX fills the unused BoneId slots of a bone combination with this value, so it has to be tested
// before a slot is used as a bone index.
constexpr DWORD kNoBone = 0xFFFFFFFF;
// The D3DVBF_0WEIGHTS value: one matrix per vertex, picked by index, with an implied weight of 1.
// Plain 0 would switch blending off instead.
constexpr DWORD kZeroWeights = 0x100;

// Views the table buffer as an array with one record per attribute group. The memory belongs to
// the buffer, so the pointer dies when BuildSkin releases the table. The result is null after a
// software build, which makes no table.
const D3DXBONECOMBINATION* Combinations(const veyMeshContainer* container)
{
    if (!container->boneCombinationTable)
        return nullptr;
    return static_cast<const D3DXBONECOMBINATION*>(container->boneCombinationTable->GetBufferPointer());
}

} // namespace

// The caps are read here once, so the engine must have filled them before this object is made.
// Blending two bones takes at least two matrices, hence the limit of 2; a null owner also selects
// the software method.
veySkinMesh::veySkinMesh(veyEngine* owner) : engine(owner)
{
    // Without fixed-function blending the CPU skins.
    if (!engine || engine->caps.MaxVertexBlendMatrices < 2)
        skinningMethod = SkinSoftware;
}

veySkinMesh::~veySkinMesh()
{
    Destroy();
}

// Frames have to be freed by the same kind of allocator that made them, so a temporary one is
// handed to D3DX. Both pointers are nulled afterwards, which makes a repeated call harmless: Load,
// its failure path and the destructor all come through here.
void veySkinMesh::Destroy()
{
    if (frameRoot) {
        veyAllocateHierarchy allocator(this, engine);
        D3DXFrameDestroy(frameRoot, &allocator);
        frameRoot = nullptr;
    }
    if (animationController) {
        animationController->Release();
        animationController = nullptr;
    }
}

void veySkinMesh::SetBounds(const veyBoundingBox& meshBox, const veyOrientedBox& meshOrientedBox)
{
    box = meshBox;
    orientedBox.center = meshOrientedBox.center;
    orientedBox.halfExtents = meshOrientedBox.halfExtents;
    orientedBox.rotation = meshOrientedBox.rotation;
    orientedBox.inverseRotation = meshOrientedBox.inverseRotation;
}

HRESULT veySkinMesh::Load(const char* fileName, const char* directory)
{
    // A second load replaces the first rather than leaking it.
    Destroy();
    // Set before the hierarchy is read, because the allocator receives this object and can ask for
    // the directory during the load. A null directory becomes an empty string.
    textureDirectory = directory ? directory : "";
    IDirect3DDevice9* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return E_FAIL;
    veyAllocateHierarchy allocator(this, engine);
    D3DXFRAME* root = nullptr;
    HRESULT hr = D3DXLoadMeshHierarchyFromXA(fileName, D3DXMESH_MANAGED, device, &allocator, nullptr, &root,
                                             &animationController);
    if (FAILED(hr))
        return hr;
    // D3DX hands back the base type. This cast, like those in the tree walks below, holds only
    // while the allocator creates each frame as a veyFrame.
    frameRoot = static_cast<veyFrame*>(root);
    // A hierarchy with unbound bones would draw through null matrices: it is not kept.
    hr = BindBones(frameRoot);
    if (SUCCEEDED(hr))
        hr = D3DXFrameCalculateBoundingSphere(frameRoot, &sphereCenter, &sphereRadius);
    if (FAILED(hr)) {
        // Drops the frames and the controller together, so IsLoaded is false after a failed bind
        // or a failed sphere calculation.
        Destroy();
        return hr;
    }
    return S_OK;
}

// AdvanceTime needs a handler for animation key events and gets this object. The events are
// accepted and ignored.
HRESULT veySkinMesh::HandleCallback(UINT, LPVOID)
{
    return S_OK;
}

void veySkinMesh::Render(const D3DXMATRIX* world)
{
    if (!frameRoot)
        return;
    // The whole tree is computed before the first draw because a skin may use bones from any
    // branch, including frames visited after its own. Mixing the two walks would draw some bones
    // with the previous frame's matrices.
    ComputeCombinedTransforms(frameRoot, world);
    DrawFrames(frameRoot);
}

// The controller writes each animated frame's TransformationMatrix. The new pose shows only at the
// next Render, which derives the combined matrices from it.
void veySkinMesh::Animate()
{
    if (animationController)
        animationController->AdvanceTime(engine->GetTimer().GetStep(), this);
}

// Before a load this only stores the choice. With a hierarchy present, each skin is converted
// again from its source mesh, and the first failure ends the walk, leaving later containers as
// they were.
HRESULT veySkinMesh::SetSkinningMethod(DWORD method)
{
    skinningMethod = method;
    return frameRoot ? RebuildSkins(frameRoot) : S_OK;
}

// Loops over siblings and recurses into children, so the recursion depth follows the depth of the
// tree and not the number of frames side by side. A null frame ends it with S_OK.
HRESULT veySkinMesh::RebuildSkins(D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling) {
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer) {
            HRESULT hr = BuildSkin(static_cast<veyMeshContainer*>(c));
            if (FAILED(hr))
                return hr;
        }
        HRESULT hr = RebuildSkins(frame->pFrameFirstChild);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Stores the address of each bone's combined matrix, not its value, so one binding serves every
// later pose. The addresses stay valid as long as the hierarchy lives, and BuildSkin leaves them
// alone, so a change of method needs no new binding.
HRESULT veySkinMesh::BindBones(D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling) {
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer) {
            veyMeshContainer* container = static_cast<veyMeshContainer*>(c);
            if (!container->pSkinInfo)
                continue;
            const DWORD bones = container->pSkinInfo->GetNumBones();
            try {
                container->boneMatrixPointers.assign(bones, nullptr);
            } catch (...) {
                // No exception leaves this method. Load sees an ordinary failure code and destroys
                // the hierarchy.
                return E_OUTOFMEMORY;
            }
            // The search starts at the root and not at the current frame, since a bone may sit in
            // a different branch from the mesh it moves. One name without a frame fails the whole
            // binding.
            for (DWORD b = 0; b < bones; ++b) {
                veyFrame* bone =
                    static_cast<veyFrame*>(D3DXFrameFind(frameRoot, container->pSkinInfo->GetBoneName(b)));
                if (!bone)
                    return E_FAIL;
                container->boneMatrixPointers[b] = &bone->combined;
            }
        }
        HRESULT hr = BindBones(frame->pFrameFirstChild);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The scratch array is shared by all containers and only grows, so it ends up as large as the
// biggest skin. A smaller skin uses just the front of it.
void veySkinMesh::ReserveBoneMatrices(DWORD count)
{
    if (count > boneMatrices.size())
        boneMatrices.resize(count);
}

// Rebuilds the drawable mesh for the current skinning method. Every conversion starts from
// sourceMesh, which is left unchanged, so methods can be switched repeatedly without losing data.
// A container without skin info is left as it is and counts as success.
HRESULT veySkinMesh::BuildSkin(veyMeshContainer* container)
{
    ID3DXSkinInfo* skin = container->pSkinInfo;
    if (!skin)
        return S_OK;
    // The conversions below overwrite these pointers, so the old objects must be released first or
    // they would leak. Nulling them also keeps a failed conversion from leaving dangling pointers;
    // DrawContainer skips a container without a mesh.
    if (container->MeshData.pMesh) {
        container->MeshData.pMesh->Release();
        container->MeshData.pMesh = nullptr;
    }
    if (container->boneCombinationTable) {
        container->boneCombinationTable->Release();
        container->boneCombinationTable = nullptr;
    }
    container->attributeTable.clear();
    ID3DXMesh* source = container->sourceMesh;
    const D3DCAPS9& caps = engine->caps;
    const DWORD bones = skin->GetNumBones();
    HRESULT hr = S_OK;
    try {
        switch (skinningMethod) {
        case SkinBlended: {
            hr = skin->ConvertToBlendedMesh(source, kManagedVertexCache, container->pAdjacency, nullptr, nullptr,
                                            nullptr, &container->influenceCount, &container->attributeGroupCount,
                                            &container->boneCombinationTable, &container->MeshData.pMesh);
            if (FAILED(hr))
                return hr;
            const D3DXBONECOMBINATION* groups = Combinations(container);
            // The group count stands for no such group, which makes the second drawing loop in
            // DrawContainer empty. The scan lowers it to the first group using more bones than the
            // device can blend: with a limit of 2, groups using 2, 2 and 3 bones give index 2.
            container->firstSoftwareGroup = container->attributeGroupCount;
            for (DWORD g = 0; g < container->attributeGroupCount; ++g) {
                DWORD used = 0;
                for (DWORD i = 0; i < container->influenceCount; ++i)
                    if (groups[g].BoneId[i] != kNoBone)
                        ++used;
                if (used > caps.MaxVertexBlendMatrices) {
                    container->firstSoftwareGroup = g;
                    break;
                }
            }
            // A single group over the limit is enough to clone the mesh with the software
            // processing option, as all groups share its buffers. The blended mesh is released
            // only after the clone succeeds, so a failure leaves the container owning a valid
            // mesh.
            if (container->firstSoftwareGroup < container->attributeGroupCount) {
                ID3DXMesh* blended = container->MeshData.pMesh;
                ID3DXMesh* clone = nullptr;
                IDirect3DDevice9* device = engine->GetDevice();
                hr = blended->CloneMeshFVF(blended->GetOptions() | D3DXMESH_SOFTWAREPROCESSING, blended->GetFVF(),
                                           device, &clone);
                if (FAILED(hr))
                    return hr;
                blended->Release();
                container->MeshData.pMesh = clone;
            }
            return S_OK;
        }
        case SkinIndexedBlended: {
            DWORD faceInfluences = 0;
            IDirect3DIndexBuffer9* indices = nullptr;
            if (FAILED(hr = source->GetIndexBuffer(&indices)))
                return hr;
            hr = skin->GetMaxFaceInfluences(indices, source->GetNumFaces(), &faceInfluences);
            indices->Release();
            if (FAILED(hr))
                return hr;
            // A triangle has three vertices with at most four weights each, so 12 matrices cover
            // any face.
            faceInfluences = std::min<DWORD>(faceInfluences, 12);
            DWORD options;
            // The highest matrix index plus one is the number of matrices the device can address.
            // If a single face needs more, no split into groups can help. An index limit of 0
            // gives 1 matrix, so a face with 2 influences takes the software branch.
            if (caps.MaxVertexBlendMatrixIndex + 1 < faceInfluences) {
                container->paletteEntries = std::min<DWORD>(256, bones);
                container->softwareVertexProcessing = true;
                options = kSystemVertexCache;
            } else {
                // Only half the matrices are used, because blending normals for lighting takes up
                // the other half. With an index limit of 37 and 60 bones the palette is min(38 /
                // 2, 60) = 19 entries, and D3DX splits the mesh into groups that fit.
                container->paletteEntries = std::min<DWORD>((caps.MaxVertexBlendMatrixIndex + 1) / 2, bones);
                container->softwareVertexProcessing = false;
                options = kManagedVertexCache;
            }
            return skin->ConvertToIndexedBlendedMesh(source, options, container->paletteEntries,
                                                     container->pAdjacency, nullptr, nullptr, nullptr,
                                                     &container->influenceCount, &container->attributeGroupCount,
                                                     &container->boneCombinationTable, &container->MeshData.pMesh);
        }
        case SkinIndexedShader:
        case SkinIndexedHighLevelShader: {
            // The palette stops at 26 entries however many bones the skin has; D3DX makes more
            // groups for the rest. The scratch matrices reserved below still cover all bones.
            container->paletteEntries = std::min<DWORD>(bones, 26);
            DWORD options;
            if (caps.VertexShaderVersion >= D3DVS_VERSION(1, 1)) {
                container->softwareVertexProcessing = false;
                options = kManagedVertexCache;
            } else {
                container->softwareVertexProcessing = true;
                options = kSystemVertexCache;
            }
            hr = skin->ConvertToIndexedBlendedMesh(source, options, container->paletteEntries, container->pAdjacency,
                                                   nullptr, nullptr, nullptr, &container->influenceCount,
                                                   &container->attributeGroupCount, &container->boneCombinationTable,
                                                   &container->MeshData.pMesh);
            if (FAILED(hr))
                return hr;
            ID3DXMesh* mesh = container->MeshData.pMesh;
            // Keeps the position and weight part of the format and forces a normal, one texture
            // coordinate set and byte indices in the last weight. The mesh is cloned only if its
            // format differs from that.
            const DWORD fvf = (mesh->GetFVF() & D3DFVF_POSITION_MASK) | D3DFVF_NORMAL | D3DFVF_TEX1 |
                              D3DFVF_LASTBETA_UBYTE4;
            if (fvf != mesh->GetFVF()) {
                ID3DXMesh* clone = nullptr;
                if (FAILED(hr = mesh->CloneMeshFVF(mesh->GetOptions(), fvf, engine->GetDevice(), &clone)))
                    return hr;
                mesh->Release();
                container->MeshData.pMesh = mesh = clone;
            }
            D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
            if (FAILED(hr = mesh->GetDeclaration(declaration)))
                return hr;
            // Relabels the blend indices from four bytes to a colour, which a vertex shader reads
            // as four scaled floats. Both types take four bytes, so UpdateSemantics changes only
            // the description; a clone would convert the data itself. Stream 0xFF marks the end of
            // the declaration.
            for (int i = 0; i < MAX_FVF_DECL_SIZE && declaration[i].Stream != 0xFF; ++i)
                if (declaration[i].Usage == D3DDECLUSAGE_BLENDINDICES && declaration[i].UsageIndex == 0)
                    declaration[i].Type = D3DDECLTYPE_D3DCOLOR;
            if (FAILED(hr = mesh->UpdateSemantics(declaration)))
                return hr;
            ReserveBoneMatrices(bones);
            return S_OK;
        }
        case SkinSoftware: {
            IDirect3DDevice9* device = engine->GetDevice();
            hr = source->CloneMeshFVF(D3DXMESH_MANAGED, source->GetFVF(), device, &container->MeshData.pMesh);
            if (FAILED(hr))
                return hr;
            // The first call, with a null table, only asks for the number of ranges; the second
            // fills the table once it has that size. DrawContainer uses these ranges in place of
            // bone combinations.
            DWORD ranges = 0;
            if (FAILED(hr = container->MeshData.pMesh->GetAttributeTable(nullptr, &ranges)))
                return hr;
            container->attributeTable.resize(ranges);
            hr = container->MeshData.pMesh->GetAttributeTable(container->attributeTable.data(), &ranges);
            container->attributeGroupCount = ranges;
            ReserveBoneMatrices(bones);
            return hr;
        }
        default:
            return E_INVALIDARG;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Matrices act on row vectors, so the local transform comes first and the parent's second.
// Siblings share one parent matrix, and a frame is finished before its children use it. The world
// matrix enters at the root, so every combined matrix already includes it; a null parent leaves
// the root's local transform as it is.
void veySkinMesh::ComputeCombinedTransforms(D3DXFRAME* base, const D3DXMATRIX* parent)
{
    for (; base; base = base->pFrameSibling) {
        veyFrame* frame = static_cast<veyFrame*>(base);
        if (parent)
            D3DXMatrixMultiply(&frame->combined, &frame->TransformationMatrix, parent);
        else
            frame->combined = frame->TransformationMatrix;
        ComputeCombinedTransforms(frame->pFrameFirstChild, &frame->combined);
    }
}

void veySkinMesh::DrawFrames(D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling) {
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
            DrawContainer(static_cast<veyMeshContainer*>(c), static_cast<veyFrame*>(frame));
        DrawFrames(frame->pFrameFirstChild);
    }
}

// Draws one container, either rigidly or by the current skinning method. The combined matrices
// must be up to date, and the mesh must have been built for that same method.
void veySkinMesh::DrawContainer(veyMeshContainer* container, veyFrame* frame)
{
    IDirect3DDevice9* device = engine->GetDevice();
    ID3DXMesh* mesh = container->MeshData.pMesh;
    if (!device || !mesh)
        return;
    const D3DCAPS9& caps = engine->caps;
    const D3DXMATRIX view = engine->GetCamera().GetViewMatrix();
    // An id beyond the material list applies nothing, so the group is drawn with the material set
    // before it.
    auto applyMaterial = [&](DWORD id) {
        if (id < container->materials.size())
            container->materials[id].Apply(engine);
    };
    // The offset matrix takes a vertex from mesh space into the bone's own space, and the bone's
    // combined matrix then carries it to where the bone is now. The size check below ensures that
    // both arrays have the same length before this is called.
    auto boneMatrix = [&](DWORD bone, bool withView) {
        D3DXMATRIX m = container->boneOffsetMatrices[bone] * *container->boneMatrixPointers[bone];
        return withView ? m * view : m;
    };

    // A rigid mesh follows its frame alone. Subset i is drawn with material i, so subsets beyond
    // the material list are not drawn.
    if (!container->pSkinInfo) {
        engine->GetCamera().SetWorldMatrix(frame->combined);
        for (DWORD i = 0; i < container->materials.size(); ++i) {
            container->materials[i].Apply(engine);
            mesh->DrawSubset(i);
        }
        return;
    }
    // Bones bind after the containers are made; an unbound skin draws nothing.
    if (container->boneMatrixPointers.size() != container->boneOffsetMatrices.size())
        return;
    const D3DXBONECOMBINATION* groups = Combinations(container);

    switch (skinningMethod) {
    case SkinBlended: {
        if (!groups)
            return;
        // The marker doubles as no material yet, so the first group applies its own. After that,
        // neighbouring groups with the same attribute share one Apply.
        DWORD lastAttribute = kNoBone;
        auto drawGroup = [&](DWORD g) {
            DWORD highest = 0;
            for (DWORD i = 0; i < container->influenceCount; ++i) {
                const DWORD bone = groups[g].BoneId[i];
                if (bone == kNoBone)
                    continue;
                const D3DXMATRIX m = boneMatrix(bone, true);
                device->SetTransform(D3DTS_WORLDMATRIX(i), &m);
                highest = i;
            }
            // Blending n matrices takes n - 1 stored weights, and the last weight is implied, so
            // the highest used slot is the value to set. Slots 0 to 2 give 2, which blends three
            // matrices; slot 0 alone gives 0, plain drawing with one matrix.
            device->SetRenderState(D3DRS_VERTEXBLEND, highest);
            if (groups[g].AttribId != lastAttribute) {
                applyMaterial(groups[g].AttribId);
                lastAttribute = groups[g].AttribId;
            }
            mesh->DrawSubset(g);
        };
        auto highestSlot = [&](DWORD g) {
            DWORD highest = 0;
            for (DWORD i = 0; i < container->influenceCount; ++i)
                if (groups[g].BoneId[i] != kNoBone)
                    highest = i;
            return highest;
        };
        // Groups within the device's matrix limit go first and the others follow in the second
        // loop. With a limit of 2, a group reaching slot 2 needs 3 matrices and waits.
        for (DWORD g = 0; g < container->attributeGroupCount; ++g)
            if (highestSlot(g) + 1 <= caps.MaxVertexBlendMatrices)
                drawGroup(g);
        // This layer has no software vertex processing switch: the device draws these
        // groups as it draws the others.
        for (DWORD g = container->firstSoftwareGroup; g < container->attributeGroupCount; ++g)
            if (highestSlot(g) + 1 > caps.MaxVertexBlendMatrices)
                drawGroup(g);
        device->SetRenderState(D3DRS_VERTEXBLEND, 0);
        return;
    }
    case SkinIndexedBlended: {
        if (!groups)
            return;
        // Three influences need two stored weights, so the state is the count less one. One
        // influence would give 0 and turn blending off, so it takes the special value.
        device->SetRenderState(D3DRS_VERTEXBLEND,
                               container->influenceCount == 1 ? kZeroWeights : container->influenceCount - 1);
        if (container->influenceCount)
            device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
        for (DWORD g = 0; g < container->attributeGroupCount; ++g) {
            // Here BoneId lists the group's whole palette and the vertices carry indices into it.
            // The loop therefore runs over the palette size and not over the influences per
            // vertex.
            for (DWORD i = 0; i < container->paletteEntries; ++i) {
                const DWORD bone = groups[g].BoneId[i];
                if (bone == kNoBone)
                    continue;
                const D3DXMATRIX m = boneMatrix(bone, true);
                device->SetTransform(D3DTS_WORLDMATRIX(i), &m);
            }
            applyMaterial(groups[g].AttribId);
            mesh->DrawSubset(g);
        }
        // Both states must be cleared, or meshes drawn later would also be blended.
        device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_VERTEXBLEND, 0);
        return;
    }
    case SkinSoftware: {
        const DWORD bones = (DWORD)container->boneOffsetMatrices.size();
        ReserveBoneMatrices(bones);
        for (DWORD b = 0; b < bones; ++b)
            boneMatrices[b] = boneMatrix(b, false);
        // The bone matrices already contain the world transform, so the skinned vertices come out
        // in world space. A world matrix left set would move them a second time.
        engine->GetCamera().ResetWorldMatrix();
        void* source = nullptr;
        void* target = nullptr;
        if (FAILED(container->sourceMesh->LockVertexBuffer(D3DLOCK_READONLY, &source)))
            return;
        if (FAILED(mesh->LockVertexBuffer(0, &target))) {
            container->sourceMesh->UnlockVertexBuffer();
            return;
        }
        // Reads the rest pose from the source mesh and writes the result into the drawn one.
        // Starting from the source each time keeps one pose from building on the last.
        container->pSkinInfo->UpdateSkinnedMesh(boneMatrices.data(), nullptr, source, target);
        mesh->UnlockVertexBuffer();
        container->sourceMesh->UnlockVertexBuffer();
        for (const D3DXATTRIBUTERANGE& range : container->attributeTable) {
            applyMaterial(range.AttribId);
            mesh->DrawSubset(range.AttribId);
        }
        return;
    }
    default:
        // No shader path is provided.
        return;
    }
}

} // namespace VEY
