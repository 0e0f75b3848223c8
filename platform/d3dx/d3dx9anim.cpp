// Frame hierarchies built through the application's allocator, frame helpers, and the
// animation controller that plays a file's first animation set.
#include "platform/d3dx/d3dx9meshLocal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a parsed X file into a tree of frames and mesh containers, and writes sampled key values
// into that tree's matrices as time advances. LoadHierarchy parses the data, has HierarchyBuilder
// fill the tree through the caller's allocator, then hands any animation sets to an
// AnimationController, whose Bind pairs animations with frames by name. From then on AdvanceTime
// overwrites the local matrices of the bound frames in place, so the tree must outlive any use of
// the controller. The frame functions walk the same child and sibling links to destroy, search and
// measure a tree.
struct Track {
    D3DXMATRIX* target;
    D3DXMATRIX rest;
    const XFileAnimation* animation;
};

// Linear between the keys around t, held at the ends.
void Sample(const XFileKeys& keys, DWORD each, double t, float* out, bool slerp)
{
    // With no keys `out` is left untouched, so the defaults the caller put there stand.
    const size_t n = keys.times.size();
    if (n == 0)
        return;
    // upper_bound needs ascending times and finds the first key strictly later than t. With times
    // 0, 10, 20, t = 15 gives after = 2 and s = 0.5 between the last two keys; t = 10 gives after
    // = 2 and s = 0, exactly the middle key; t = 20 gives after = 3 = n and holds the last.
    size_t after = (size_t)(std::upper_bound(keys.times.begin(), keys.times.end(), t) - keys.times.begin());
    if (after == 0 || after == n) {
        const float* v = &keys.values[(after == 0 ? 0 : n - 1) * each];
        std::copy(v, v + each, out);
        return;
    }
    const size_t before = after - 1;
    const double span = (double)keys.times[after] - keys.times[before];
    // Where two keys share a time, the search steps past both, so the later one takes effect from
    // that time on. The test keeps the division from ever seeing a zero span.
    const float s = span > 0.0 ? (float)((t - keys.times[before]) / span) : 0.0f;
    const float* a = &keys.values[before * each];
    const float* b = &keys.values[after * each];
    if (slerp) {
        // Stored w, x, y, z.
        D3DXQUATERNION qa(a[1], a[2], a[3], a[0]), qb(b[1], b[2], b[3], b[0]), q;
        D3DXQuaternionSlerp(&q, &qa, &qb, s);
        out[0] = q.w;
        out[1] = q.x;
        out[2] = q.y;
        out[3] = q.z;
        return;
    }
    for (DWORD i = 0; i < each; ++i)
        out[i] = a[i] + (b[i] - a[i]) * s;
}

// Reference counted and starting at one, the reference the creator receives. The private
// destructor leaves Release as the way to end it. Tracks point into `sets` as well as into the
// frames, so the sets must not be changed once Bind has run.
class AnimationController final : public ID3DXAnimationController {
public:
    AnimationController(std::vector<XFileAnimationSet> given, DWORD ticksPerSecond)
        : sets(std::move(given)), ticksPerSecond(ticksPerSecond)
    {
        // Files store a rotation for column vectors; its conjugate is the same turn for the
        // row-vector matrices built here. Once, so that sampling and slerp see one convention.
        for (XFileAnimationSet& set : sets)
            for (XFileAnimation& animation : set.animations)
                for (XFileKeys& keys : animation.keys) {
                    if (keys.type != XFileKeyRotation)
                        continue;
                    // Values are packed four to a key as w, x, y, z; negating the last three gives
                    // the conjugate. The i + 3 bound leaves an incomplete group at the end alone.
                    for (size_t i = 0; i + 3 < keys.values.size(); i += 4) {
                        keys.values[i + 1] = -keys.values[i + 1];
                        keys.values[i + 2] = -keys.values[i + 2];
                        keys.values[i + 3] = -keys.values[i + 3];
                    }
                }
    }

    // Call once, after construction and before the first AdvanceTime: each call appends tracks
    // without clearing earlier ones. Animations whose frame name is not in the tree are dropped,
    // and their keys do not lengthen the period.
    void Bind(D3DXFRAME* root)
    {
        if (sets.empty())
            return;
        for (const XFileAnimation& animation : sets[0].animations) {
            D3DXFRAME* frame = D3DXFrameFind(root, animation.frameName.c_str());
            if (!frame)
                continue;
            // The matrix is copied as well as pointed to, because Apply overwrites the target and
            // still needs the loaded translation later.
            tracks.push_back(Track{&frame->TransformationMatrix, frame->TransformationMatrix, &animation});
            for (const XFileKeys& keys : animation.keys)
                if (!keys.times.empty())
                    lastTick = std::max(lastTick, keys.times.back());
        }
    }

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT AdvanceTime(double seconds, ID3DXAnimationCallbackHandler*) override
    {
        // Written as a negated comparison so that NaN is refused along with negative steps. Zero
        // is accepted and simply reapplies the pose at the current time.
        if (!(seconds >= 0.0))
            return D3DERR_INVALIDCALL;
        time += seconds;
        Apply();
        return S_OK;
    }
    // Only the clock is reset; the frames keep their last pose until the next AdvanceTime.
    HRESULT ResetTime() override
    {
        time = 0.0;
        return S_OK;
    }
    double GetTime() override { return time; }
    UINT GetNumAnimationSets() override { return (UINT)sets.size(); }
    double GetPeriod() override { return (double)lastTick / ticksPerSecond; }

private:
    ~AnimationController() override = default;

    // Computes every track's local matrix from the absolute time rather than from the previous
    // pose, so repeated calls accumulate no error in the matrices.
    void Apply()
    {
        double tick = time * ticksPerSecond;
        // Playback loops over the last bound key time. With 4800 ticks per second and a last tick
        // of 9600, time 2.5 gives tick 12000, which wraps to 2400; exactly 2.0 seconds wraps to 0.
        // The test avoids fmod by zero when all keys sit at tick 0 or none exist.
        if (lastTick > 0)
            tick = std::fmod(tick, (double)lastTick);
        else
            tick = 0.0;
        for (Track& track : tracks) {
            // Starting values for channels without keys: unit scale, no rotation (w first, as in
            // the keys), and the frame's loaded translation.
            float scale[3] = {1, 1, 1}, rotation[4] = {1, 0, 0, 0};
            float position[3] = {track.rest._41, track.rest._42, track.rest._43};
            float matrix[16];
            bool haveMatrix = false;
            for (const XFileKeys& keys : track.animation->keys) {
                switch (keys.type) {
                case XFileKeyRotation:
                    Sample(keys, 4, tick, rotation, true);
                    break;
                case XFileKeyScale:
                    Sample(keys, 3, tick, scale, false);
                    break;
                case XFileKeyPosition:
                    Sample(keys, 3, tick, position, false);
                    break;
                case XFileKeyMatrix:
                    Sample(keys, 16, tick, matrix, false);
                    haveMatrix = true;
                    break;
                }
            }
            // A matrix key replaces the whole transform, so scale, rotation and position keys of
            // the same animation are ignored.
            if (haveMatrix) {
                *track.target = D3DXMATRIX(matrix);
                continue;
            }
            D3DXMATRIX s, r, t;
            // The sampled order is w, x, y, z while the constructor takes x, y, z, w. Normalising
            // follows because keys need not be unit length, and a rotation matrix built from a
            // non-unit quaternion would also distort the frame.
            D3DXQUATERNION q(rotation[1], rotation[2], rotation[3], rotation[0]);
            D3DXQuaternionNormalize(&q, &q);
            D3DXMatrixScaling(&s, scale[0], scale[1], scale[2]);
            D3DXMatrixRotationQuaternion(&r, &q);
            D3DXMatrixTranslation(&t, position[0], position[1], position[2]);
            *track.target = s * r * t;
        }
    }

    std::atomic<ULONG> refs{1};
    std::vector<XFileAnimationSet> sets;
    DWORD ticksPerSecond;
    std::vector<Track> tracks;
    DWORD lastTick = 0;
    double time = 0.0;
};

// Borrows the device and allocator without taking references, so both must stay valid while it
// works. Frames and containers come from the allocator and must go back to it, which
// D3DXFrameDestroy does.
class HierarchyBuilder {
public:
    HierarchyBuilder(DWORD options, IDirect3DDevice9* device, ID3DXAllocateHierarchy* allocator)
        : options(options), device(device), allocator(allocator)
    {
    }

    // The container is linked at the end of the frame's list before any later step can fail.
    HRESULT AddMesh(const XFileMesh& record, D3DXFRAME* frame)
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        ID3DXMesh* mesh = nullptr;
        HRESULT hr = D3DXMeshFromRecord(record, identity, options, device, &mesh);
        if (FAILED(hr))
            return hr;
        ID3DXBuffer* materials = nullptr;
        ID3DXBuffer* adjacency = nullptr;
        ID3DXSkinInfo* skin = nullptr;
        // From here each step runs only if the previous ones succeeded, and failures fall through
        // to the shared releases at the end instead of returning early.
        if (!record.materials.empty())
            hr = D3DXMaterialBuffer(record.materials, &materials);
        // One DWORD per triangle edge, naming the neighbouring face: 12 faces need 36 entries, 144
        // bytes.
        if (SUCCEEDED(hr))
            hr = D3DXCreateBuffer(mesh->GetNumFaces() * 3 * sizeof(DWORD), &adjacency);
        if (SUCCEEDED(hr))
            hr = mesh->GenerateAdjacency(0.0f, static_cast<DWORD*>(adjacency->GetBufferPointer()));
        if (SUCCEEDED(hr))
            hr = D3DXSkinFromRecord(record, mesh->GetFVF(), &skin);
        D3DXMESHCONTAINER* container = nullptr;
        if (SUCCEEDED(hr)) {
            D3DXMESHDATA data{D3DXMESHTYPE_MESH, mesh};
            hr = allocator->CreateMeshContainer(
                record.name.empty() ? nullptr : record.name.c_str(), &data,
                materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr, nullptr,
                (DWORD)record.materials.size(), static_cast<const DWORD*>(adjacency->GetBufferPointer()), skin,
                &container);
        }
        if (SUCCEEDED(hr) && container) {
            container->pNextMeshContainer = nullptr;
            D3DXMESHCONTAINER** link = &frame->pMeshContainer;
            while (*link)
                link = &(*link)->pNextMeshContainer;
            *link = container;
        }
        // These drop only the references made here. Under the D3DX allocator contract,
        // CreateMeshContainer takes its own reference to, or copy of, whatever the container
        // keeps.
        if (skin)
            skin->Release();
        if (adjacency)
            adjacency->Release();
        if (materials)
            materials->Release();
        mesh->Release();
        return hr;
    }

    // Clears the three links itself so that the tree can be walked or destroyed whatever the
    // allocator left in them. Success without a frame is turned into E_OUTOFMEMORY, so callers can
    // rely on a non-null frame after success.
    HRESULT MakeFrame(const char* name, D3DXFRAME** out)
    {
        *out = nullptr;
        HRESULT hr = allocator->CreateFrame(name, out);
        if (SUCCEEDED(hr) && !*out)
            hr = E_OUTOFMEMORY;
        if (FAILED(hr))
            return hr;
        (*out)->pMeshContainer = nullptr;
        (*out)->pFrameSibling = nullptr;
        (*out)->pFrameFirstChild = nullptr;
        return S_OK;
    }

    // Children are linked as soon as they exist, so a failure anywhere leaves one tree to destroy.
    HRESULT Fill(const XFileFrame& record, D3DXFRAME* frame)
    {
        frame->TransformationMatrix = D3DXMATRIX(record.matrix);
        for (const XFileMesh& mesh : record.meshes) {
            HRESULT hr = AddMesh(mesh, frame);
            if (FAILED(hr))
                return hr;
        }
        // `link` is the slot where the next frame goes: first the parent's child pointer, then the
        // newest child's sibling pointer. Children therefore keep the record's order without a
        // search for the tail.
        D3DXFRAME** link = &frame->pFrameFirstChild;
        for (const XFileFrame& child : record.children) {
            D3DXFRAME* made = nullptr;
            HRESULT hr = MakeFrame(child.name.empty() ? nullptr : child.name.c_str(), &made);
            if (FAILED(hr))
                return hr;
            *link = made;
            link = &made->pFrameSibling;
            hr = Fill(child, made);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

private:
    DWORD options;
    IDirect3DDevice9* device;
    ID3DXAllocateHierarchy* allocator;
};

// Appends one world-space sphere per non-empty mesh, centre in x, y, z and radius in w. Siblings
// share `parent`, while children receive this frame's `world`. The shared `hr` stops every level
// of the recursion at the first failure.
void SphereOf(const D3DXFRAME* frame, const D3DXMATRIX& parent, std::vector<D3DXVECTOR4>& spheres, HRESULT& hr)
{
    for (; frame && SUCCEEDED(hr); frame = frame->pFrameSibling) {
        const D3DXMATRIX world = frame->TransformationMatrix * parent;
        for (const D3DXMESHCONTAINER* c = frame->pMeshContainer; c && SUCCEEDED(hr); c = c->pNextMeshContainer) {
            ID3DXMesh* mesh = c->MeshData.pMesh;
            if (!mesh || mesh->GetNumVertices() == 0)
                continue;
            void* data = nullptr;
            hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
            if (FAILED(hr))
                break;
            D3DXVECTOR3 centre;
            float radius = 0.0f;
            // Reads a position from the start of each vertex, stepping by the vertex size. The
            // buffer is unlocked before the result is tested, so a failure here does not leave it
            // locked.
            hr = D3DXComputeBoundingSphere(static_cast<const D3DXVECTOR3*>(data), mesh->GetNumVertices(),
                                           mesh->GetNumBytesPerVertex(), &centre, &radius);
            mesh->UnlockVertexBuffer();
            if (FAILED(hr))
                break;
            D3DXVec3TransformCoord(&centre, &centre, &world);
            // The rows of the upper 3x3 are the images of the three axes, and the longest gives
            // the radius factor. A scaling of 2, 3, 1 turns radius 4 into 12.
            float scale = 0.0f;
            for (int row = 0; row < 3; ++row) {
                D3DXVECTOR3 axis(world.m[row][0], world.m[row][1], world.m[row][2]);
                scale = std::max(scale, D3DXVec3Length(&axis));
            }
            spheres.push_back(D3DXVECTOR4(centre, radius * scale));
        }
        if (SUCCEEDED(hr))
            SphereOf(frame->pFrameFirstChild, world, spheres, hr);
    }
}

HRESULT LoadHierarchy(const void* data, size_t size, const char* what, DWORD options, IDirect3DDevice9* device,
                      ID3DXAllocateHierarchy* allocator, D3DXFRAME** frameRoot,
                      ID3DXAnimationController** animationController)
{
    // Outputs are cleared before anything can fail, so callers see null rather than stale pointers
    // after an error.
    if (frameRoot)
        *frameRoot = nullptr;
    if (animationController)
        *animationController = nullptr;
    if (!device || !allocator || !frameRoot)
        return D3DERR_INVALIDCALL;
    XFileDocument document;
    std::string error;
    if (!XFileParse(data, size, document, error)) {
        D3DXLayerFail("D3DXLoadMeshHierarchyFromX", "%s: %s", what, error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    if (document.frames.empty() && document.meshes.empty()) {
        D3DXLayerFail("D3DXLoadMeshHierarchyFromX", "%s: no frames and no meshes", what);
        return D3DXERR_INVALIDDATA;
    }
    HierarchyBuilder builder(options, device, allocator);
    D3DXFRAME* root = nullptr;
    HRESULT hr;
    // A lone top-level frame becomes the root itself. Otherwise an unnamed root gathers
    // everything, since the caller gets a single pointer: two frames and one loose mesh yield a
    // root with one container and two children.
    if (document.frames.size() == 1 && document.meshes.empty()) {
        const XFileFrame& only = document.frames[0];
        hr = builder.MakeFrame(only.name.empty() ? nullptr : only.name.c_str(), &root);
        if (SUCCEEDED(hr))
            hr = builder.Fill(only, root);
    } else {
        XFileFrame top;
        top.meshes = std::move(document.meshes);
        top.children = std::move(document.frames);
        hr = builder.MakeFrame(nullptr, &root);
        if (SUCCEEDED(hr))
            hr = builder.Fill(top, root);
    }
    if (FAILED(hr)) {
        if (root)
            D3DXFrameDestroy(root, allocator);
        return hr;
    }
    // A file without animation still succeeds, leaving the controller null, so callers must test
    // for it. Binding waits until the tree is complete because it looks frames up by name.
    if (!document.animationSets.empty() && animationController) {
        AnimationController* controller =
            new AnimationController(std::move(document.animationSets), document.ticksPerSecond);
        controller->Bind(root);
        *animationController = controller;
    }
    *frameRoot = root;
    return S_OK;
}

} // namespace

HRESULT D3DXLoadMeshHierarchyFromXInMemory(LPCVOID data, DWORD size, DWORD options, IDirect3DDevice9* device,
                                           ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData*,
                                           D3DXFRAME** frameRoot, ID3DXAnimationController** animationController)
{
    // "memory" stands in for a file name in error messages. The user-data loader is accepted but
    // not used.
    return D3DXNoThrow("D3DXLoadMeshHierarchyFromXInMemory", [&] {
        return LoadHierarchy(data, size, "memory", options, device, allocator, frameRoot, animationController);
    });
}

HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR file, DWORD options, IDirect3DDevice9* device,
                                    ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData*, D3DXFRAME** frameRoot,
                                    ID3DXAnimationController** animationController)
{
    return D3DXNoThrow("D3DXLoadMeshHierarchyFromX", [&]() -> HRESULT {
        std::vector<char> bytes;
        if (!D3DXReadWholeFile(file, bytes)) {
            // LoadHierarchy is not reached when the file cannot be read, so the outputs are
            // cleared here too.
            if (frameRoot)
                *frameRoot = nullptr;
            if (animationController)
                *animationController = nullptr;
            D3DXLayerFail("D3DXLoadMeshHierarchyFromX", "cannot read \"%s\"", file ? file : "(null)");
            return D3DXERR_INVALIDDATA;
        }
        return LoadHierarchy(bytes.data(), bytes.size(), file, options, device, allocator, frameRoot,
                             animationController);
    });
}

// Destroys the given frame, its later siblings and everything below them; a null frame is a
// successful no-op. A frame still linked into a larger tree must be unlinked first, or that tree
// keeps dangling pointers.
HRESULT D3DXFrameDestroy(D3DXFRAME* frame, ID3DXAllocateHierarchy* allocator)
{
    if (!allocator)
        return D3DERR_INVALIDCALL;
    // Siblings in a loop, children by recursion: nesting is bounded by the reader, sibling
    // chains are not.
    while (frame) {
        // Read before DestroyFrame, after which the frame's links may no longer be touched; the
        // container loop saves its next pointer for the same reason.
        D3DXFRAME* sibling = frame->pFrameSibling;
        if (frame->pFrameFirstChild)
            D3DXFrameDestroy(frame->pFrameFirstChild, allocator);
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c;) {
            D3DXMESHCONTAINER* next = c->pNextMeshContainer;
            allocator->DestroyMeshContainer(c);
            c = next;
        }
        allocator->DestroyFrame(frame);
        frame = sibling;
    }
    return S_OK;
}

// Searches depth first, a frame's whole subtree before its next sibling, so the first match in
// that order wins when names repeat. The comparison is case-sensitive, and unnamed frames or a
// null name never match.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* frame, LPCSTR name)
{
    for (; frame; frame = frame->pFrameSibling) {
        if (frame->Name && name && std::strcmp(frame->Name, name) == 0)
            return const_cast<D3DXFRAME*>(frame);
        if (D3DXFRAME* found = D3DXFrameFind(frame->pFrameFirstChild, name))
            return found;
    }
    return nullptr;
}

HRESULT D3DXFrameCalculateBoundingSphere(const D3DXFRAME* root, D3DXVECTOR3* center, FLOAT* radius)
{
    if (!center || !radius)
        return D3DERR_INVALIDCALL;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::vector<D3DXVECTOR4> spheres;
    HRESULT hr = S_OK;
    SphereOf(root, identity, spheres, hr);
    if (FAILED(hr))
        return hr;
    D3DXVECTOR3 middle;
    // The centre is the plain average of the mesh spheres' centres, so the result encloses those
    // spheres but is not necessarily the smallest that does.
    for (const D3DXVECTOR4& s : spheres)
        middle += D3DXVECTOR3(s.x, s.y, s.z);
    if (!spheres.empty())
        middle /= (float)spheres.size();
    float reach = 0.0f;
    for (const D3DXVECTOR4& s : spheres) {
        D3DXVECTOR3 d = D3DXVECTOR3(s.x, s.y, s.z) - middle;
        // The far side of each sphere counts, not just its centre. Spheres at x = 0 with radius 1
        // and x = 10 with radius 2 give a middle of 5 and reaches of 6 and 7, hence radius 7.
        reach = std::max(reach, D3DXVec3Length(&d) + s.w);
    }
    *center = middle;
    *radius = reach;
    return S_OK;
}
