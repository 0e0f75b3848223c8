// Skin information: bones and their weighted vertices, CPU skinning and the conversion to
// blended meshes with bone combination tables.
#include "platform/d3dx/d3dx9meshLocal.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// weights[i] belongs to vertices[i]. SetBoneInfluence replaces both lists together, which keeps
// them equally long.
struct Bone {
    std::string name;
    D3DXMATRIX offset;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
};

// One entry of the per-vertex view that PerVertex builds from the bones' lists.
struct Influence {
    DWORD bone;
    float weight;
};

// Stores the weights by bone, the way they are set. Questions about vertices or faces go through
// PerVertex, which regroups the lists on each call; nothing derived is kept, so the setters have
// nothing to refresh. The numbers of bones and vertices are fixed at construction.
class SkinObject final : public ID3DXSkinInfo {
public:
    SkinObject(DWORD numVertices, DWORD fvf, DWORD numBones) : vertexCount(numVertices), format(fvf), bones(numBones)
    {
        // A bone whose offset is never set reads back as the identity.
        for (Bone& bone : bones)
            D3DXMatrixIdentity(&bone.offset);
    }

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because no member may be read once the object has
        // deleted itself.
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    DWORD GetNumBones() override { return (DWORD)bones.size(); }
    // The pointer refers to the stored string, so it holds only until the name is set again or the
    // object is gone.
    LPCSTR GetBoneName(DWORD bone) override { return bone < bones.size() ? bones[bone].name.c_str() : nullptr; }
    HRESULT SetBoneName(DWORD bone, LPCSTR name) override
    {
        if (bone >= bones.size() || !name)
            return D3DERR_INVALIDCALL;
        bones[bone].name = name;
        return S_OK;
    }
    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* offset) override
    {
        if (bone >= bones.size() || !offset)
            return D3DERR_INVALIDCALL;
        bones[bone].offset = *offset;
        return S_OK;
    }
    HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const FLOAT* weights) override
    {
        // Null arrays are allowed with a count of 0, which empties the bone's list.
        if (bone >= bones.size() || (count && (!vertices || !weights)))
            return D3DERR_INVALIDCALL;
        // Every index is checked before anything is stored, so a refused call leaves the old
        // influences in place. PerVertex and UpdateSkinnedMesh rely on this check when they index
        // by these numbers.
        for (DWORD i = 0; i < count; ++i)
            if (vertices[i] >= vertexCount) {
                D3DXLayerFail("ID3DXSkinInfo::SetBoneInfluence", "vertex %u of %u", vertices[i], vertexCount);
                return D3DERR_INVALIDCALL;
            }
        bones[bone].vertices.assign(vertices, vertices + count);
        bones[bone].weights.assign(weights, weights + count);
        return S_OK;
    }
    // Points into the object, so writing through it changes the stored offset. bones is not
    // resized after construction, so the pointer lasts as long as the object.
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override { return bone < bones.size() ? &bones[bone].offset : nullptr; }
    DWORD GetNumBoneInfluences(DWORD bone) override
    {
        return bone < bones.size() ? (DWORD)bones[bone].vertices.size() : 0;
    }
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) override
    {
        // No array length is passed in: the caller must make room for GetNumBoneInfluences entries
        // in both arrays.
        if (bone >= bones.size() || !vertices || !weights)
            return D3DERR_INVALIDCALL;
        std::copy(bones[bone].vertices.begin(), bones[bone].vertices.end(), vertices);
        std::copy(bones[bone].weights.begin(), bones[bone].weights.end(), weights);
        return S_OK;
    }
    HRESULT GetMaxVertexInfluences(DWORD* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        DWORD most = 0;
        for (const auto& list : PerVertex())
            most = std::max(most, (DWORD)list.size());
        *out = most;
        return S_OK;
    }
    HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* indices, DWORD numFaces, DWORD* out) override;
    DWORD GetFVF() override { return format; }
    HRESULT SetFVF(DWORD fvf) override
    {
        // A size of 0 marks an FVF that cannot be used. The accepted one sets the stride and
        // offsets that UpdateSkinnedMesh reads with.
        if (D3DXGetFVFVertexSize(fvf) == 0)
            return D3DERR_INVALIDCALL;
        format = fvf;
        return S_OK;
    }
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInvTransposeTransforms,
                              LPCVOID source, LPVOID destination) override;
    HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                 DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxFaceInfluences,
                                 DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                                 ID3DXMesh** blendedMesh) override
    {
        // The palette size of 0 is not used: without indices Convert takes the largest number of
        // bones on one face instead.
        return Convert(mesh, options, 0, false, adjacencyIn, adjacencyOut, faceRemap, vertexRemap, maxFaceInfluences,
                       numBoneCombinations, boneCombinationTable, blendedMesh);
    }
    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize, const DWORD* adjacencyIn,
                                        DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                        DWORD* maxVertexInfluences, DWORD* numBoneCombinations,
                                        ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh) override
    {
        return Convert(mesh, options, paletteSize, true, adjacencyIn, adjacencyOut, faceRemap, vertexRemap,
                       maxVertexInfluences, numBoneCombinations, boneCombinationTable, blendedMesh);
    }

private:
    // Private, so that code holding a SkinObject can end it only through Release.
    ~SkinObject() override = default;

    // Per vertex its bones, heaviest first.
    std::vector<std::vector<Influence>> PerVertex() const
    {
        std::vector<std::vector<Influence>> out(vertexCount);
        // Bones are visited in ascending order and the sort is stable, so equal weights stay in
        // bone order. Weights 0.25, 0.5 and 0.25 for bones 0, 1 and 2 give the order 1, 0, 2. A
        // vertex that no bone holds gets an empty list.
        for (DWORD b = 0; b < bones.size(); ++b)
            for (size_t i = 0; i < bones[b].vertices.size(); ++i)
                out[bones[b].vertices[i]].push_back(Influence{b, bones[b].weights[i]});
        for (auto& list : out)
            std::stable_sort(list.begin(), list.end(),
                             [](const Influence& x, const Influence& y) { return x.weight > y.weight; });
        return out;
    }

    HRESULT Convert(ID3DXMesh* mesh, DWORD options, DWORD paletteSize, bool indexed, const DWORD* adjacencyIn,
                    DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxInfluences,
                    DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh);

    // Starts at 1, the reference handed to whoever creates the object.
    std::atomic<ULONG> refs{1};
    DWORD vertexCount;
    DWORD format;
    std::vector<Bone> bones;
};

// Widens 16-bit indices, so callers handle both index sizes with one loop.
DWORD IndexAt(const void* indices, bool wide, size_t i)
{
    if (wide)
        return static_cast<const DWORD*>(indices)[i];
    return static_cast<const WORD*>(indices)[i];
}

HRESULT SkinObject::GetMaxFaceInfluences(IDirect3DIndexBuffer9* indices, DWORD numFaces, DWORD* out)
{
    if (!indices || !out)
        return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC desc{};
    indices->GetDesc(&desc);
    const bool wide = desc.Format == D3DFMT_INDEX32;
    // Checked before locking, in 64 bits so that a huge face count cannot wrap round and pass. A
    // 600-byte buffer of 16-bit indices holds 300 of them, so 100 faces at most.
    if ((uint64_t)numFaces * 3 * (wide ? 4 : 2) > desc.Size)
        return D3DERR_INVALIDCALL;
    void* data = nullptr;
    if (FAILED(indices->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    auto perVertex = PerVertex();
    DWORD most = 0;
    std::vector<DWORD> seen;
    HRESULT hr = S_OK;
    // A bad index ends the loops through hr instead of returning, so that the Unlock below still
    // runs.
    for (DWORD f = 0; f < numFaces && SUCCEEDED(hr); ++f) {
        seen.clear();
        for (int k = 0; k < 3; ++k) {
            DWORD v = IndexAt(data, wide, (size_t)f * 3 + k);
            if (v >= vertexCount) {
                hr = D3DERR_INVALIDCALL;
                break;
            }
            // A bone shared by several corners counts once: corners held by {0,1}, {1,2} and {2}
            // make 3, not 5.
            for (const Influence& i : perVertex[v])
                if (std::find(seen.begin(), seen.end(), i.bone) == seen.end())
                    seen.push_back(i.bone);
        }
        most = std::max(most, (DWORD)seen.size());
    }
    indices->Unlock();
    *out = most;
    return hr;
}

// Moves each weighted vertex by every bone that holds it and adds up the results by weight.
// boneTransforms needs one matrix per bone. The stored offset matrices are not applied here, so
// the caller must have multiplied them in. The sums are not divided by the total weight, so a
// vertex's weights should add up to 1, and blended normals are not brought back to unit length.
HRESULT SkinObject::UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInvTransposeTransforms,
                                      LPCVOID source, LPVOID destination)
{
    D3DXVertexLayout layout;
    if (!boneTransforms || !source || !destination || !D3DXDecodeVertexLayout(format, layout))
        return D3DERR_INVALIDCALL;
    const BYTE* src = static_cast<const BYTE*>(source);
    BYTE* dst = static_cast<BYTE*>(destination);
    // Copying whole vertices first carries over colours, texture coordinates and the vertices that
    // no bone holds.
    if (src != dst)
        std::memmove(dst, src, (size_t)vertexCount * layout.size);
    // The sums are kept outside the destination because it may be the source buffer itself, and
    // each bone must start from the unmoved vertex. A vertex at x = 1 that one bone moves to 3 and
    // another leaves at 1, each with weight 0.5, ends at 2.
    std::vector<D3DXVECTOR3> positions(vertexCount), normals(vertexCount);
    std::vector<char> weighted(vertexCount, 0);
    // Inverse transposes keep normals perpendicular under uneven scaling. Without them the bone
    // transforms are used, which give the right direction for rotations and even scaling.
    const D3DXMATRIX* normalMatrices = boneInvTransposeTransforms ? boneInvTransposeTransforms : boneTransforms;
    for (DWORD b = 0; b < bones.size(); ++b) {
        const Bone& bone = bones[b];
        for (size_t i = 0; i < bone.vertices.size(); ++i) {
            const DWORD v = bone.vertices[i];
            const float w = bone.weights[i];
            const BYTE* in = src + (size_t)v * layout.size;
            D3DXVECTOR3 p, moved;
            std::memcpy(&p.x, in, 12);
            D3DXVec3TransformCoord(&moved, &p, &boneTransforms[b]);
            positions[v] += moved * w;
            // layout.normal is the byte offset of the normal, negative when the format has none.
            if (layout.normal >= 0) {
                D3DXVECTOR3 n, turned;
                std::memcpy(&n.x, in + layout.normal, 12);
                D3DXVec3TransformNormal(&turned, &n, &normalMatrices[b]);
                normals[v] += turned * w;
            }
            weighted[v] = 1;
        }
    }
    for (DWORD v = 0; v < vertexCount; ++v) {
        // Such a vertex has no sum to write; the values copied above stand.
        if (!weighted[v])
            continue;
        BYTE* out = dst + (size_t)v * layout.size;
        std::memcpy(out, &positions[v].x, 12);
        if (layout.normal >= 0)
            std::memcpy(out + layout.normal, &normals[v].x, 12);
    }
    return S_OK;
}

// Does the work of both conversions. It copies out the faces, sorts them by attribute, cuts them
// into groups whose bones fit the palette and copies the vertices for each group. Then it fills
// the new mesh, the combination table and the remap arrays. The source mesh is only read.
HRESULT SkinObject::Convert(ID3DXMesh* mesh, DWORD options, DWORD paletteSize, bool indexed, const DWORD* adjacencyIn,
                            DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxInfluences,
                            DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh)
{
    const char* call = indexed ? "ID3DXSkinInfo::ConvertToIndexedBlendedMesh" : "ID3DXSkinInfo::ConvertToBlendedMesh";
    if (vertexRemap)
        *vertexRemap = nullptr;
    if (boneCombinationTable)
        *boneCombinationTable = nullptr;
    if (!mesh || !blendedMesh)
        return D3DERR_INVALIDCALL;
    *blendedMesh = nullptr;
    // Influences are stored by vertex number, so they mean nothing for a mesh of another size.
    if (mesh->GetNumVertices() != vertexCount) {
        D3DXLayerFail(call, "the mesh has %u vertices, the skin %u", mesh->GetNumVertices(), vertexCount);
        return D3DERR_INVALIDCALL;
    }
    D3DXVertexLayout from;
    if (!D3DXDecodeVertexLayout(mesh->GetFVF(), from))
        return D3DERR_INVALIDCALL;
    const DWORD faces = mesh->GetNumFaces();
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    // Both buffers are copied and unlocked at once, so the checks further down can return without
    // unlocking anything.
    std::vector<DWORD> corner((size_t)faces * 3), attributes(faces);
    {
        void* data = nullptr;
        if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)))
            return D3DERR_INVALIDCALL;
        for (size_t i = 0; i < corner.size(); ++i)
            corner[i] = IndexAt(data, wide, i);
        mesh->UnlockIndexBuffer();
        DWORD* ids = nullptr;
        if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &ids)))
            return D3DERR_INVALIDCALL;
        std::copy(ids, ids + faces, attributes.begin());
        mesh->UnlockAttributeBuffer();
    }
    // The steps below index perVertex and slotOf with these values and do not check them again.
    for (DWORD v : corner)
        if (v >= vertexCount)
            return D3DERR_INVALIDCALL;
    const auto perVertex = PerVertex();
    auto faceBones = [&](DWORD f) {
        std::vector<DWORD> set;
        for (int k = 0; k < 3; ++k)
            for (const Influence& i : perVertex[corner[(size_t)f * 3 + k]])
                if (std::find(set.begin(), set.end(), i.bone) == set.end())
                    set.push_back(i.bone);
        return set;
    };
    // Starting at 1 keeps the subtraction below from wrapping when the mesh has no weights at all.
    DWORD faceMost = 1, vertexMost = 1;
    for (DWORD f = 0; f < faces; ++f)
        faceMost = std::max(faceMost, (DWORD)faceBones(f).size());
    for (const auto& list : perVertex)
        vertexMost = std::max(vertexMost, (DWORD)list.size());
    // Vertices without bone indices take their matrices by position, so the group's bone list is
    // itself the palette and the widest face sets its size.
    const DWORD palette = indexed ? paletteSize : faceMost;
    if (palette < faceMost) {
        D3DXLayerFail(call, "a palette of %u cannot hold a face weighted to %u bones", palette, faceMost);
        return D3DERR_INVALIDCALL;
    }
    // One weight fewer than the bones is stored, because Direct3D takes the last as 1 minus the
    // others. Indexed vertices need one more four-byte value for the bone indices: three bones per
    // vertex give weights = 2 and betas = 3.
    const DWORD weights = (indexed ? vertexMost : faceMost) - 1;
    const DWORD betas = weights + (indexed ? 1 : 0);
    // The FVF position formats end at D3DFVF_XYZB5, five values after the position.
    if (betas > 5) {
        D3DXLayerFail(call, "%u blend weights per vertex are more than a vertex can carry", weights + 1);
        return D3DXERR_SKINNINGNOTSUPPORTED;
    }

    // Faces by attribute, then into groups whose bones fit the palette.
    std::vector<DWORD> order(faces);
    std::iota(order.begin(), order.end(), 0);
    // order[n] is the old number of the face that ends up at place n. The stable sort keeps the
    // faces of one attribute in their old order.
    std::stable_sort(order.begin(), order.end(), [&](DWORD x, DWORD y) { return attributes[x] < attributes[y]; });
    struct Group {
        DWORD attribute;
        DWORD faceStart;
        DWORD faceCount;
        std::vector<DWORD> bones;
    };
    std::vector<Group> groups;
    for (DWORD n = 0; n < faces; ++n) {
        const DWORD f = order[n];
        std::vector<DWORD> need = faceBones(f);
        // Only the latest group is tried, which keeps each group one unbroken run of faces. With a
        // palette of 4, group {0,1,2} takes a face on {2,3} and becomes {0,1,2,3}; a next face on
        // {4} would need five and opens a new group, even under the same attribute.
        Group* current = groups.empty() ? nullptr : &groups.back();
        if (current && current->attribute == attributes[f]) {
            // Joined in a copy, so a face that does not fit leaves the group's bones as they were.
            std::vector<DWORD> joined = current->bones;
            for (DWORD b : need)
                if (std::find(joined.begin(), joined.end(), b) == joined.end())
                    joined.push_back(b);
            if (joined.size() <= palette) {
                current->bones = std::move(joined);
                ++current->faceCount;
                continue;
            }
        }
        groups.push_back(Group{attributes[f], n, 1, need});
    }

    // Vertices are copied per group, in the order the group's faces use them.
    std::vector<DWORD> oldVertexOf, newCorner((size_t)faces * 3), vertexGroup;
    std::vector<DWORD> slotOf(vertexCount, UINT32_MAX);
    for (DWORD g = 0; g < groups.size(); ++g) {
        // Cleared for each group, so a vertex used by two groups is copied into both. The copies
        // can differ, because slots and weights follow the group's own palette. Vertices that no
        // face uses are dropped.
        std::fill(slotOf.begin(), slotOf.end(), UINT32_MAX);
        for (DWORD n = groups[g].faceStart; n < groups[g].faceStart + groups[g].faceCount; ++n)
            for (int k = 0; k < 3; ++k) {
                DWORD v = corner[(size_t)order[n] * 3 + k];
                if (slotOf[v] == UINT32_MAX) {
                    slotOf[v] = (DWORD)oldVertexOf.size();
                    oldVertexOf.push_back(v);
                    vertexGroup.push_back(g);
                }
                newCorner[(size_t)n * 3 + k] = slotOf[v];
            }
    }
    // Copying can push a mesh past the 16-bit limit even if the source was within it, so the new
    // count is tested.
    if (!(options & D3DXMESH_32BIT) && oldVertexOf.size() > 0xFFFF) {
        D3DXLayerFail(call, "the copies need %zu vertices", oldVertexOf.size());
        return D3DERR_INVALIDCALL;
    }
    DWORD fvf = mesh->GetFVF() & ~(D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    // The D3DFVF_XYZBn codes lie 2 apart: betas = 3 gives D3DFVF_XYZB1 + 4, which is D3DFVF_XYZB3.
    // With no betas the position stays plain.
    fvf |= betas == 0 ? D3DFVF_XYZ : (D3DFVF_XYZB1 + 2 * (betas - 1));
    if (indexed)
        fvf |= D3DFVF_LASTBETA_UBYTE4;
    // The mesh options without the optimisation flags that may come with them.
    IDirect3DDevice9* device = nullptr;
    mesh->GetDevice(&device);
    D3DXMeshObject* made = nullptr;
    HRESULT hr = D3DXMeshObject::Create(faces, (DWORD)oldVertexOf.size(), options & 0x003FFFFF, fvf, device, &made);
    if (device)
        device->Release();
    if (FAILED(hr))
        return hr;
    const D3DXVertexLayout& to = made->Layout();
    void* source = nullptr;
    void* target = nullptr;
    void* targetIndices = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &source))) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    made->LockVertexBuffer(0, &target);
    made->LockIndexBuffer(0, &targetIndices);
    for (size_t n = 0; n < oldVertexOf.size(); ++n) {
        const BYTE* in = static_cast<const BYTE*>(source) + (size_t)oldVertexOf[n] * from.size;
        BYTE* out = static_cast<BYTE*>(target) + n * to.size;
        // Only the weights a vertex really has are written below; the others must read as 0.
        std::memset(out, 0, to.size);
        // The blend data goes between the position and the rest, so the rest moves. A 32-byte
        // source vertex without blend data has 20 bytes after the position; with betas = 3 they
        // land at offset 24 and the vertex grows to 44 bytes.
        std::memcpy(out, in, 12);
        // Everything after the position keeps its layout.
        std::memcpy(out + 12 + 4 * betas, in + 12 + 4 * (from.weights + (from.blendIndices >= 0 ? 1 : 0)),
                    from.size - (12 + 4 * (size_t)(from.weights + (from.blendIndices >= 0 ? 1 : 0))));
        const Group& group = groups[vertexGroup[n]];
        const auto& own = perVertex[oldVertexOf[n]];
        float* w = reinterpret_cast<float*>(out + 12);
        if (indexed) {
            BYTE slots[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < own.size() && i < 4; ++i) {
                // Stores the place in the group's palette, not the bone number: with palette {4,
                // 9} bone 9 becomes slot 1. The search finds it because the group's bones include
                // those of every vertex its faces use.
                slots[i] = (BYTE)(std::find(group.bones.begin(), group.bones.end(), own[i].bone) - group.bones.begin());
                if (i < weights)
                    w[i] = own[i].weight;
            }
            std::memcpy(out + 12 + 4 * weights, slots, 4);
        } else {
            // Here weight s belongs to the group's bone s, whatever the order of the vertex's own
            // list. A bone that does not hold this vertex keeps the 0 from the clearing above.
            for (DWORD s = 0; s < weights && s < group.bones.size(); ++s)
                for (const Influence& i : own)
                    if (i.bone == group.bones[s])
                        w[s] = i.weight;
        }
    }
    for (size_t i = 0; i < newCorner.size(); ++i) {
        if (made->Is32Bit())
            static_cast<DWORD*>(targetIndices)[i] = newCorner[i];
        else
            static_cast<WORD*>(targetIndices)[i] = (WORD)newCorner[i];
    }
    made->UnlockIndexBuffer();
    made->UnlockVertexBuffer();
    mesh->UnlockVertexBuffer();
    // The new mesh's attribute ids are group numbers, so one original attribute may be spread over
    // several ids. The table's AttribId keeps the original value.
    for (DWORD g = 0; g < groups.size(); ++g)
        for (DWORD n = groups[g].faceStart; n < groups[g].faceStart + groups[g].faceCount; ++n)
            made->Attributes()[n] = g;
    made->RebuildAttributeTable();

    // The table: records first, then each group's palette of bone ids.
    const size_t recordBytes = groups.size() * sizeof(D3DXBONECOMBINATION);
    ID3DXBuffer* table = nullptr;
    // Records and palettes share one buffer, so releasing it frees both.
    hr = D3DXCreateBuffer((DWORD)(recordBytes + groups.size() * palette * sizeof(DWORD)), &table);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    BYTE* base = static_cast<BYTE*>(table->GetBufferPointer());
    DWORD rangeCount = 0;
    made->GetAttributeTable(nullptr, &rangeCount);
    std::vector<D3DXATTRIBUTERANGE> ranges(rangeCount);
    made->GetAttributeTable(ranges.data(), &rangeCount);
    for (DWORD g = 0; g < groups.size(); ++g) {
        D3DXBONECOMBINATION& c = reinterpret_cast<D3DXBONECOMBINATION*>(base)[g];
        // Group g is attribute g of the new mesh, so its range is entry g.
        const D3DXATTRIBUTERANGE range = g < ranges.size() ? ranges[g] : D3DXATTRIBUTERANGE{};
        c.AttribId = groups[g].attribute;
        c.FaceStart = groups[g].faceStart;
        c.FaceCount = groups[g].faceCount;
        c.VertexStart = range.VertexStart;
        c.VertexCount = range.VertexCount;
        // Points into the table buffer itself, so it is good only while that buffer lives. With a
        // palette of 4, group 2's ids begin 8 DWORDs after the records.
        c.BoneId = reinterpret_cast<DWORD*>(base + recordBytes) + (size_t)g * palette;
        // Each group gets a full palette; places beyond its bones are marked with UINT32_MAX.
        for (DWORD s = 0; s < palette; ++s)
            c.BoneId[s] = s < groups[g].bones.size() ? groups[g].bones[s] : UINT32_MAX;
    }
    if (adjacencyOut) {
        // The inverse of order. Rows move to their new place and the face numbers in them are
        // translated as well; a number that names no face, or a missing input, becomes UNUSED32.
        // The two adjacency arrays must not overlap, since a row may be read after its place was
        // written.
        std::vector<DWORD> newFaceOf(faces);
        for (DWORD n = 0; n < faces; ++n)
            newFaceOf[order[n]] = n;
        for (DWORD n = 0; n < faces; ++n)
            for (int e = 0; e < 3; ++e) {
                DWORD old = adjacencyIn ? adjacencyIn[(size_t)order[n] * 3 + e] : UNUSED32;
                adjacencyOut[(size_t)n * 3 + e] = old < faces ? newFaceOf[old] : UNUSED32;
            }
    }
    // Both remaps go from new to old: entry n names the source face or vertex that place n came
    // from.
    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    if (vertexRemap)
        D3DXMakeBuffer(oldVertexOf.data(), (DWORD)(oldVertexOf.size() * sizeof(DWORD)), vertexRemap);
    // The meaning follows the conversion: the most bones on one vertex when indexed, on one face
    // otherwise.
    if (maxInfluences)
        *maxInfluences = indexed ? vertexMost : faceMost;
    if (numBoneCombinations)
        *numBoneCombinations = (DWORD)groups.size();
    // The table is built even when nobody asked for it, so it is either handed over or released
    // here.
    if (boneCombinationTable)
        *boneCombinationTable = table;
    else
        table->Release();
    *blendedMesh = made;
    return S_OK;
}

} // namespace

HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones, ID3DXSkinInfo** skinInfo)
{
    if (!skinInfo)
        return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    // Refusing an FVF of size 0 here matches SetFVF, so the object does not start with a format it
    // would later reject.
    if (D3DXGetFVFVertexSize(fvf) == 0 || numBones > 0xFFFF)
        return D3DERR_INVALIDCALL;
    *skinInfo = new SkinObject(numVertices, fvf, numBones);
    return S_OK;
}

HRESULT D3DXSkinFromRecord(const XFileMesh& record, DWORD fvf, ID3DXSkinInfo** skinInfo)
{
    *skinInfo = nullptr;
    // A mesh without skins is a success with a null result, so callers must test the pointer as
    // well as the return code.
    if (record.skins.empty())
        return S_OK;
    ID3DXSkinInfo* made = nullptr;
    HRESULT hr = D3DXCreateSkinInfoFVF((DWORD)record.vertices.size(), fvf, (DWORD)record.skins.size(), &made);
    if (FAILED(hr))
        return hr;
    // Bone numbers follow the order of record.skins. The first failing step ends the loop through
    // its condition, and the half-filled object is released below.
    for (DWORD b = 0; b < record.skins.size() && SUCCEEDED(hr); ++b) {
        const XFileSkinWeights& skin = record.skins[b];
        D3DXMATRIX offset(skin.offset);
        hr = made->SetBoneName(b, skin.boneName.c_str());
        if (SUCCEEDED(hr))
            hr = made->SetBoneOffsetMatrix(b, &offset);
        // The count comes from skin.vertices alone, so skin.weights must hold at least as many
        // entries. A vertex number beyond the record's vertices makes the whole call fail.
        if (SUCCEEDED(hr))
            hr = made->SetBoneInfluence(b, (DWORD)skin.vertices.size(), skin.vertices.data(), skin.weights.data());
    }
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *skinInfo = made;
    return S_OK;
}
