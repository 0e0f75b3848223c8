/*
 * Holds the memory side of surfaces, textures, cube textures and buffers, and works out vertex
 * layouts and vertex counts. Programs write into system memory through Lock and Unlock; a writing
 * unlock marks a texture changed or raises a buffer's version, which shows that the contents are
 * new. Each object shares a D3D9DeviceLink, through which it finds the device, counts itself among
 * the default-pool objects and, when destroyed, hands back its GPU name. Texture levels are
 * surfaces owned by their texture and share its reference count.
 */
#include "platform/d3d9/d3d9Local.h"
#include "platform/d3d9/d3d9Pixels.h"

#include <cstdarg>
#include <cstdio>

// Adds the prefix and the line break itself, so callers pass neither. Text beyond 511 characters
// is cut off by vsnprintf.
void D3D9Fail(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fprintf(stderr, "d3d9: %s\n", text);
}

// Queues a GPU name for later deletion and deletes nothing itself. The list is a pointer to
// member, so one function serves textures, buffers and renderbuffers. Name 0 means no GPU object
// was ever made, and once the link has no device the name is simply dropped.
void D3D9DeviceLink::Retire(std::vector<unsigned> D3D9DeviceLink::*list, unsigned name)
{
    if (name == 0)
        return;
    std::lock_guard<std::mutex> guard(mutex);
    if (device) {
        (this->*list).push_back(name);
        // Set after the push and under the same lock, so whoever sees the flag and takes the lock
        // finds the name queued.
        anyDead = true;
    }
}

// The null check and the AddRef share one lock, so the device pointer cannot be cleared under that
// mutex between them. On success the caller owes a Release; when the device is gone the output is
// null and the call fails.
static HRESULT DeviceOf(const std::shared_ptr<D3D9DeviceLink>& link, IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(link->mutex);
    *device = link->device;
    if (!*device)
        return D3DERR_INVALIDCALL;
    (*device)->AddRef();
    return D3D_OK;
}

// Constructor and destructor both ask this, which keeps the counter balanced. Render targets and
// depth surfaces count whatever their pool. Texture levels do not count, since their texture
// counts itself: a default-pool texture with 8 levels adds 1, not 9.
static bool CountsAsDefaultPool(D3D9Surface::Kind kind, D3DPOOL pool)
{
    using Kind = D3D9Surface::Kind;
    if (kind == Kind::RenderTarget || kind == Kind::DepthStencil)
        return true;
    return kind == Kind::Plain && pool == D3DPOOL_DEFAULT;
}

D3D9Surface::D3D9Surface(std::shared_ptr<D3D9DeviceLink> link_, Kind kind_, UINT width_, UINT height_,
                         D3DFORMAT format_, D3DPOOL pool_, DWORD usage_, D3D9TextureStore* container_, UINT level_)
    : kind(kind_), width(width_), height(height_), format(format_), pool(pool_), usage(usage_),
      container(container_), level(level_), pitch(D3D9RowPitch(format_, width_)), link(std::move(link_))
{
    // The kind is tested first so that container is dereferenced only for a texture level.
    // Surfaces that get no memory here keep bytes empty, which LockRect takes as the sign that
    // they cannot be locked.
    bool inMemory = kind == Kind::Plain || (kind == Kind::TextureLevel && !container->IsRenderTarget());
    if (inMemory)
        bytes.assign(D3D9LevelSize(format, width, height), 0);
    if (CountsAsDefaultPool(kind, pool))
        ++link->defaultPoolObjects;
}

D3D9Surface::~D3D9Surface()
{
    if (CountsAsDefaultPool(kind, pool))
        --link->defaultPoolObjects;
    // Only these two kinds retire a renderbuffer; a texture level's GPU storage is retired by its
    // texture.
    if (kind == Kind::RenderTarget || kind == Kind::DepthStencil)
        link->Retire(&D3D9DeviceLink::deadRenderbuffers, gpu.name);
}

// A level forwards its references to the texture, so holding a level keeps the whole texture alive
// and the level never dies before it.
ULONG D3D9Surface::AddRef()
{
    if (kind == Kind::TextureLevel)
        return container->AddRef();
    return ++refs;
}

ULONG D3D9Surface::Release()
{
    // This may delete the texture and this surface with it, so no member may be touched after the
    // call.
    if (kind == Kind::TextureLevel)
        return container->Release();
    ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT D3D9Surface::GetDevice(IDirect3DDevice9** device)
{
    return DeviceOf(link, device);
}

HRESULT D3D9Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->MultiSampleType = multiSample;
    desc->MultiSampleQuality = multiSampleQuality;
    desc->Width = width;
    desc->Height = height;
    return D3D_OK;
}

// Allows one lock at a time and leaves the output untouched on failure. A null rectangle means the
// whole surface.
HRESULT D3D9Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    if (bytes.empty()) {
        D3D9Fail("LockRect: a render target or depth surface cannot be locked");
        return D3DERR_INVALIDCALL;
    }
    if (locked) {
        D3D9Fail("LockRect: the surface is locked already");
        return D3DERR_INVALIDCALL;
    }
    RECT whole{0, 0, (LONG)width, (LONG)height};
    const RECT& r = rect ? *rect : whole;
    // Right and bottom are exclusive, so they may equal the width and height. Empty or inverted
    // rectangles are refused.
    if (r.left < 0 || r.top < 0 || r.right > (LONG)width || r.bottom > (LONG)height || r.left >= r.right ||
        r.top >= r.bottom) {
        D3D9Fail("LockRect: the rectangle lies outside the surface");
        return D3DERR_INVALIDCALL;
    }
    size_t offset;
    if (D3D9IsBlockCompressed(format)) {
        // Only left and top must fall on a block edge. Right and bottom may not, as in a 2x2
        // level, which is smaller than one block.
        if ((r.left % 4) || (r.top % 4)) {
            D3D9Fail("LockRect: a compressed surface locks on 4x4 blocks");
            return D3DERR_INVALIDCALL;
        }
        // Pitch here spans a row of blocks. For DXT1 with a pitch of 128, left 8 and top 4 give 1
        // * 128 + 2 * 8 = 144.
        offset = (size_t)(r.top / 4) * pitch + (size_t)(r.left / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    } else {
        offset = (size_t)r.top * pitch + (size_t)r.left * D3D9BytesPerPixel(format);
    }
    out->pBits = bytes.data() + offset;
    // The pitch is that of the full surface even when a smaller rectangle is locked, so callers
    // must step by it and not by their rectangle's width.
    out->Pitch = (INT)pitch;
    locked = true;
    // Kept for UnlockRect, which gets no flags of its own.
    lockedForWriting = (flags & D3DLOCK_READONLY) == 0;
    return D3D_OK;
}

HRESULT D3D9Surface::UnlockRect()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    // A read-only lock does not mark the texture changed, and a surface without a container has
    // nothing to notify.
    if (lockedForWriting && container)
        container->Changed();
    return D3D_OK;
}

// Counts the levels down to 1x1, halving with rounding down while a side that has reached 1 stays
// there. 256x64 gives 9 levels, 5x2 gives 3 (5x2, 2x1, 1x1).
static UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

D3D9Texture::D3D9Texture(std::shared_ptr<D3D9DeviceLink> link_, UINT width_, UINT height_, UINT levelCount,
                         DWORD usage_, D3DFORMAT format_, D3DPOOL pool_)
    : D3D9TextureStore(width_, height_, usage_, format_, pool_), link(std::move(link_))
{
    UINT full = FullChain(width, height);
    // Keeps the full chain length even when fewer levels are held in memory, as with automatic
    // mipmaps.
    chainLevels = full;
    // The program sees one level of an automatically mipmapped texture; GL makes the rest.
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        levelCount = 1;
    // Zero asks for the full chain, and a larger request is cut to it. An 8x2 texture asked for 0
    // levels gets 4: 8x2, 4x1, 2x1 and 1x1.
    if (levelCount == 0 || levelCount > full)
        levelCount = full;
    UINT w = width, h = height;
    for (UINT i = 0; i < levelCount; ++i) {
        // Each level gets this texture as its container. The D3D9TextureStore base is already
        // built here, which the surface constructor relies on when it calls IsRenderTarget.
        levels.push_back(std::make_unique<D3D9Surface>(link, D3D9Surface::Kind::TextureLevel, w, h, format, pool,
                                                       usage, this, i));
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    if (pool == D3DPOOL_DEFAULT)
        ++link->defaultPoolObjects;
}

D3D9Texture::~D3D9Texture()
{
    if (pool == D3DPOOL_DEFAULT)
        --link->defaultPoolObjects;
    link->Retire(&D3D9DeviceLink::deadTextures, gpu.name);
}

ULONG D3D9Texture::AddRef()
{
    return ++refs;
}

ULONG D3D9Texture::Release()
{
    ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT D3D9Texture::GetDevice(IDirect3DDevice9** device)
{
    return DeviceOf(link, device);
}

// Takes effect only in the managed pool; elsewhere the value stays. It is clamped to the last
// level, so 9 on a texture with 4 levels becomes 3. The former value is returned either way.
DWORD D3D9Texture::SetLOD(DWORD value)
{
    DWORD old = lod;
    if (pool == D3DPOOL_MANAGED)
        lod = value < levels.size() ? value : (DWORD)levels.size() - 1;
    return old;
}

HRESULT D3D9Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    HRESULT hr = levels[level]->GetDesc(desc);
    if (SUCCEEDED(hr))
        desc->Type = D3DRTYPE_SURFACE;
    return hr;
}

HRESULT D3D9Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= levels.size())
        return D3DERR_INVALIDCALL;
    // The reference is taken on the texture because the surface's Release passes on to it; the
    // caller's Release of the surface balances this one.
    AddRef();
    *surface = levels[level].get();
    return D3D_OK;
}

HRESULT D3D9Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT D3D9Texture::UnlockRect(UINT level)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// The rectangle is ignored: the texture as a whole is marked changed.
HRESULT D3D9Texture::AddDirtyRect(const RECT*)
{
    Changed();
    return D3D_OK;
}

// Builds the same chain for each face, so code elsewhere can take the level count from face 0. An
// edge of 4 gives levels of 4, 2 and 1 per face. The cube counts as one default-pool object, not
// one per face or level.
D3D9CubeTexture::D3D9CubeTexture(std::shared_ptr<D3D9DeviceLink> link_, UINT edge, UINT levelCount, DWORD usage_,
                                 D3DFORMAT format_, D3DPOOL pool_)
    : D3D9TextureStore(edge, edge, usage_, format_, pool_), link(std::move(link_))
{
    UINT full = FullChain(edge, edge);
    if (levelCount == 0 || levelCount > full)
        levelCount = full;
    for (auto& face : faces) {
        UINT size = edge;
        for (UINT i = 0; i < levelCount; ++i) {
            face.push_back(std::make_unique<D3D9Surface>(link, D3D9Surface::Kind::TextureLevel, size, size, format,
                                                         pool, usage, this, i));
            size = size > 1 ? size / 2 : 1;
        }
    }
    if (pool == D3DPOOL_DEFAULT)
        ++link->defaultPoolObjects;
}

D3D9CubeTexture::~D3D9CubeTexture()
{
    if (pool == D3DPOOL_DEFAULT)
        --link->defaultPoolObjects;
    link->Retire(&D3D9DeviceLink::deadTextures, gpu.name);
}

ULONG D3D9CubeTexture::AddRef()
{
    return ++refs;
}

ULONG D3D9CubeTexture::Release()
{
    ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT D3D9CubeTexture::GetDevice(IDirect3DDevice9** device)
{
    return DeviceOf(link, device);
}

DWORD D3D9CubeTexture::SetLOD(DWORD value)
{
    DWORD old = lod;
    if (pool == D3DPOOL_MANAGED)
        lod = value < faces[0].size() ? value : (DWORD)faces[0].size() - 1;
    return old;
}

// Returns the level without adding a reference, or null when out of range. The cast to DWORD turns
// a negative face into a huge number, so one comparison rejects both ends.
D3D9Surface* D3D9CubeTexture::Level(D3DCUBEMAP_FACES face, UINT level) const
{
    if ((DWORD)face >= (DWORD)FaceCount || level >= faces[face].size())
        return nullptr;
    return faces[face][level].get();
}

HRESULT D3D9CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    // One face can answer for the others, since matching levels share size, format, pool and
    // usage.
    D3D9Surface* surface = Level(D3DCUBEMAP_FACE_POSITIVE_X, level);
    return surface ? surface->GetDesc(desc) : D3DERR_INVALIDCALL;
}

HRESULT D3D9CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface)
{
    D3D9Surface* found = Level(face, level);
    if (!surface || !found)
        return D3DERR_INVALIDCALL;
    // As with plain textures, the reference belongs to the cube that owns the surface.
    AddRef();
    *surface = found;
    return D3D_OK;
}

HRESULT D3D9CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                  DWORD flags)
{
    D3D9Surface* surface = Level(face, level);
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT D3D9CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    D3D9Surface* surface = Level(face, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

HRESULT D3D9CubeTexture::AddDirtyRect(D3DCUBEMAP_FACES face, const RECT*)
{
    if ((DWORD)face >= (DWORD)FaceCount)
        return D3DERR_INVALIDCALL;
    // The face is only checked; the change is noted for the entire cube.
    Changed();
    return D3D_OK;
}

// Shared by vertex and index buffers. Locks may nest, unlike those of surfaces, and locks counts
// them.
HRESULT D3D9BufferData::Lock(UINT offset, UINT size, void** out, DWORD flags)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    // Size 0 means up to the end: offset 40 in a buffer of 100 bytes gives 60. An offset past the
    // end leaves size at 0 and fails the next check.
    if (size == 0 && offset <= bytes.size())
        size = (UINT)(bytes.size() - offset);
    // Added in 64 bits because a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and
    // pass.
    if ((uint64_t)offset + size > bytes.size()) {
        D3D9Fail("Lock: %u bytes from %u lie outside a buffer of %zu bytes", size, offset, bytes.size());
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // DISCARD and NOOVERWRITE keep the contents: the memory is ours, so the caller may
    // always read back what it wrote, whatever the usage said.
    *out = bytes.data() + offset;
    ++locks;
    // Stays set until the last unlock, so a later read-only lock does not hide an earlier writing
    // one.
    if ((flags & D3DLOCK_READONLY) == 0)
        written = true;
    return D3D_OK;
}

HRESULT D3D9BufferData::Unlock()
{
    if (locks == 0)
        return D3DERR_INVALIDCALL;
    // The version rises once, at the outermost unlock, and only if some lock was for writing. Two
    // nested writing locks therefore raise it by 1.
    if (--locks == 0 && written) {
        written = false;
        ++version;
    }
    return D3D_OK;
}

D3D9VertexBuffer::D3D9VertexBuffer(std::shared_ptr<D3D9DeviceLink> link_, UINT length, DWORD usage, DWORD fvf_,
                                   D3DPOOL pool)
    : fvf(fvf_), link(std::move(link_))
{
    data.bytes.assign(length, 0);
    data.usage = usage;
    data.pool = pool;
    if (pool == D3DPOOL_DEFAULT)
        ++link->defaultPoolObjects;
}

D3D9VertexBuffer::~D3D9VertexBuffer()
{
    if (data.pool == D3DPOOL_DEFAULT)
        --link->defaultPoolObjects;
    // Vertex and index buffers retire their names into the same list.
    link->Retire(&D3D9DeviceLink::deadBuffers, data.gpu.name);
}

ULONG D3D9VertexBuffer::AddRef()
{
    return ++refs;
}

ULONG D3D9VertexBuffer::Release()
{
    ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT D3D9VertexBuffer::GetDevice(IDirect3DDevice9** device)
{
    return DeviceOf(link, device);
}

HRESULT D3D9VertexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags)
{
    return data.Lock(offset, size, out, flags);
}

HRESULT D3D9VertexBuffer::Unlock()
{
    return data.Unlock();
}

HRESULT D3D9VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = data.usage;
    desc->Pool = data.pool;
    desc->Size = (UINT)data.bytes.size();
    desc->FVF = fvf;
    return D3D_OK;
}

// Memory, usage and pool live in data as for vertex buffers; only the index format is kept beside
// it.
D3D9IndexBuffer::D3D9IndexBuffer(std::shared_ptr<D3D9DeviceLink> link_, UINT length, DWORD usage,
                                 D3DFORMAT format_, D3DPOOL pool)
    : format(format_), link(std::move(link_))
{
    data.bytes.assign(length, 0);
    data.usage = usage;
    data.pool = pool;
    if (pool == D3DPOOL_DEFAULT)
        ++link->defaultPoolObjects;
}

D3D9IndexBuffer::~D3D9IndexBuffer()
{
    if (data.pool == D3DPOOL_DEFAULT)
        --link->defaultPoolObjects;
    link->Retire(&D3D9DeviceLink::deadBuffers, data.gpu.name);
}

ULONG D3D9IndexBuffer::AddRef()
{
    return ++refs;
}

ULONG D3D9IndexBuffer::Release()
{
    ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT D3D9IndexBuffer::GetDevice(IDirect3DDevice9** device)
{
    return DeviceOf(link, device);
}

HRESULT D3D9IndexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags)
{
    return data.Lock(offset, size, out, flags);
}

HRESULT D3D9IndexBuffer::Unlock()
{
    return data.Unlock();
}

HRESULT D3D9IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = data.usage;
    desc->Pool = data.pool;
    desc->Size = (UINT)data.bytes.size();
    return D3D_OK;
}

// Walks the fields in the fixed order in which a vertex stores them, adding up byte offsets. XYZ
// with a normal and one two-float texture set puts the normal at 12, the set at 24 and makes size
// 32. On false the layout may be partly filled and must not be used.
bool D3D9DecodeFVF(DWORD fvf, D3D9VertexLayout& layout)
{
    layout = D3D9VertexLayout{};
    // -1 marks a texture set as absent, since 0 would be a valid offset.
    layout.tex.fill(-1);
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        layout.positionFloats = 3;
        break;
    case D3DFVF_XYZRHW:
        layout.positionFloats = 4;
        layout.transformed = true;
        break;
    case D3DFVF_XYZW:
        layout.positionFloats = 4;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        layout.positionFloats = 3;
        break;
    default:
        return false;
    }
    layout.position = 0;
    offset = layout.positionFloats * 4;
    DWORD positionKind = fvf & D3DFVF_POSITION_MASK;
    // Skips the blend weights, whose codes go up in steps of 2. XYZB3 is two steps above XYZB1,
    // giving 3 floats, so the next field starts at 12 + 12 = 24. The weights get no entry in the
    // layout.
    if (positionKind >= D3DFVF_XYZB1 && positionKind <= D3DFVF_XYZB5 && positionKind != D3DFVF_XYZRHW)
        offset += ((positionKind - D3DFVF_XYZB1) / 2 + 1) * 4;
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = (int)offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout.pointSize = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = (int)offset;
        offset += 4;
    }
    layout.texCount = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // Checked before the loop, which indexes tex and texFloats by set and shifts fvf by up to 30
    // bits for the eighth set.
    if (layout.texCount > 8)
        return false;
    // Each set has a two-bit size code from bit 16 upwards. Code 0 means two floats, so a format
    // that names no sizes gets plain 2D coordinates, while code 3 means a single float.
    static const int floatsOfCode[4] = {2, 3, 4, 1};
    for (int i = 0; i < layout.texCount; ++i) {
        int floats = floatsOfCode[(fvf >> (16 + 2 * i)) & 3];
        layout.tex[i] = (int)offset;
        layout.texFloats[i] = floats;
        offset += floats * 4;
    }
    layout.size = offset;
    return true;
}

// Turns a primitive count into the number of vertices read. Lists share none, whereas strips and
// fans reuse earlier ones: 4 triangles need 12 vertices as a list but 6 as a strip or fan. An
// unknown type gives 0.
UINT D3D9VertexCount(D3DPRIMITIVETYPE type, UINT count)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    default:
        return 0;
    }
}
