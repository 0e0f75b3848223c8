/*
 * Keeps one table of texture records and turns an index into a bound Direct3D texture. The load
 * functions build a LoadRequest and pass it to Load, which looks for an equal record, makes the
 * device texture with the lock open, and then appends a record under the lock. The table only
 * grows: deleting empties a slot, so the other indices keep their meaning. Each record stores the
 * values it was loaded with, from which SetTexture and the reload functions make a released
 * texture again. The mutex is not recursive, so functions ending in Locked, and AddRecord, expect
 * the caller to hold it and call nothing that takes it.
 */
#include "vey/graphics/veyTextureManager.h"

#include "vey/core/veyEngine.h"

#include <cctype>
#include <cstdint>

namespace VEY {

namespace {

bool IsFileKind(veyTextureType kind)
{
    return kind == TextureFromFile || kind == CubeTextureFromFile || kind == SecondaryTextureFromFile;
}

bool IsResourceKind(veyTextureType kind)
{
    return kind == TextureFromResource || kind == CubeTextureFromResource || kind == SecondaryTextureFromResource;
}

// Gives one spelling per path, so that lookups can compare names byte by byte: "Data\Sky.DDS"
// becomes "data/sky.dds".
void Normalise(std::string& name)
{
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        // The cast matters for characters above 127: where char is signed they would be negative,
        // which tolower does not accept.
        c = (char)std::tolower((unsigned char)c);
    }
}

// A 16-bit integer resource name in the program's own module.
LPCSTR ResourceName(UINT id)
{
    // The resource functions take a number in the low 16 bits of the name pointer. A larger id is
    // cut down to those bits, so 0x12345 would ask for 0x2345.
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}

} // namespace

veyTextureManager::veyTextureManager() = default;

veyTextureManager::~veyTextureManager() = default;

void veyTextureManager::Initialize(veyEngine* owner)
{
    std::lock_guard<std::mutex> guard(mutex);
    engine = owner;
    // Device reads the engine pointer, so the pointer must be stored first. Device takes no lock
    // itself and can be called under the guard.
    IDirect3DDevice9* device = Device();
    textureMemory = device ? device->GetAvailableTextureMem() : 0;
}

void veyTextureManager::SetFilters(DWORD imageFilter, DWORD mipLevelFilter)
{
    std::lock_guard<std::mutex> guard(mutex);
    filter = imageFilter;
    mipFilter = mipLevelFilter;
}

void veyTextureManager::SetPool(D3DPOOL value)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Applies to loads that start afterwards; a load already under way keeps the pool it read at
    // its start.
    pool = value;
}

IDirect3DDevice9* veyTextureManager::Device() const
{
    return engine ? engine->GetDevice() : nullptr;
}

// Null stands for both an index out of range and a deleted slot, so callers need only one test.
// The pointer may be used only while the caller holds the lock, since DeleteTexture destroys the
// record.
veyTextureRecord* veyTextureManager::RecordLocked(int index) const
{
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    if (index < 0 || (size_t)index >= records.size())
        return nullptr;
    return records[(size_t)index].get();
}

int veyTextureManager::GetCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return (int)records.size();
}

bool veyTextureManager::IsValid(int index) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return RecordLocked(index) != nullptr;
}

bool veyTextureManager::IsLoaded(int index) const
{
    std::lock_guard<std::mutex> guard(mutex);
    veyTextureRecord* record = RecordLocked(index);
    return record && record->texture;
}

// The pointer is handed out without an added reference, so a caller that keeps it past a release,
// reload or delete of this index must take its own.
IDirect3DBaseTexture9* veyTextureManager::GetTexture(int index) const
{
    std::lock_guard<std::mutex> guard(mutex);
    veyTextureRecord* record = RecordLocked(index);
    return record ? record->texture : nullptr;
}

int veyTextureManager::ClampIndex(int index) const
{
    std::lock_guard<std::mutex> guard(mutex);
    if (records.empty())
        return -1;
    // The unsigned cast sends negative values past the end as well. With 5 records, both -1 and 9
    // give 4, while 2 stays 2. The result can still name a deleted slot.
    if ((size_t)(unsigned)index >= records.size())
        return (int)records.size() - 1;
    return index;
}

bool veyTextureManager::GetImageInfo(D3DXIMAGE_INFO& info, int index) const
{
    // ClampIndex takes the lock itself and so has to run before the guard below. The clamped index
    // stays in range between the two locks because the table never shrinks; a slot deleted in
    // between gives null and false.
    int clamped = ClampIndex(index);
    std::lock_guard<std::mutex> guard(mutex);
    veyTextureRecord* record = RecordLocked(clamped);
    if (!record)
        return false;
    info = record->info;
    return true;
}

UINT veyTextureManager::GetFailureCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return failureCount;
}

std::vector<std::string> veyTextureManager::GetFailureTexts() const
{
    std::lock_guard<std::mutex> guard(mutex);
    // Returns a copy, so the caller can walk the texts while a loader thread adds further ones.
    return failureTexts;
}

void veyTextureManager::Describe(int index, std::string& text) const
{
    std::lock_guard<std::mutex> guard(mutex);
    veyTextureRecord* record = RecordLocked(index);
    if (!record)
        return;
    if (IsFileKind(record->kind))
        text = "\"" + record->name + "\"";
    else if (IsResourceKind(record->kind))
        text = "Resource #" + std::to_string(record->resourceId);
}

// The key is the kind plus the name or the resource id. Colour key, mip levels and filters are not
// compared, so a second load that differs only in those gets the first record with its first
// settings. Render targets match neither test and are never found, which gives each
// CreateRenderTarget call a slot of its own.
int veyTextureManager::FindLocked(const std::string& normalisedName, UINT resourceId, veyTextureType kind) const
{
    for (size_t i = 0; i < records.size(); ++i) {
        const veyTextureRecord* record = records[i].get();
        if (!record || record->kind != kind)
            continue;
        if (IsFileKind(kind) && record->name == normalisedName)
            return (int)i;
        if (IsResourceKind(kind) && record->resourceId == resourceId)
            return (int)i;
    }
    return -1;
}

int veyTextureManager::Find(std::string& name, UINT resourceId, veyTextureType kind) const
{
    if (IsFileKind(kind))
        Normalise(name);
    else if (!IsResourceKind(kind))
        return -1;
    std::lock_guard<std::mutex> guard(mutex);
    return FindLocked(name, resourceId, kind);
}

int veyTextureManager::FindResource(const char* name, UINT resourceId) const
{
    // File and render-target records carry resource id 0, so a search for 0 would hit the first of
    // them instead of a resource.
    if ((name && *name) || resourceId == 0)
        return -1;
    std::lock_guard<std::mutex> guard(mutex);
    for (size_t i = 0; i < records.size(); ++i) {
        // The kind is not compared: an id loaded both as a plain and as a cube texture gives
        // whichever record came first.
        if (records[i] && records[i]->resourceId == resourceId)
            return (int)i;
    }
    return -1;
}

// Reads only the request and the engine pointer, not the table, which lets Load call it without
// the lock. The caller owns the one reference on the returned texture.
IDirect3DBaseTexture9* veyTextureManager::CreateDeviceTexture(const LoadRequest& request, D3DPOOL withPool,
                                                              D3DXIMAGE_INFO* info) const
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return nullptr;
    HRESULT result = E_FAIL;
    switch (request.kind) {
    case TextureFromFile:
    case SecondaryTextureFromFile: {
        IDirect3DTexture9* texture = nullptr;
        result = D3DXCreateTextureFromFileExA(device, request.name.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                              request.mipLevels, 0, D3DFMT_UNKNOWN, withPool, request.filter,
                                              request.mipFilter, request.colorKey, info, nullptr, &texture);
        return SUCCEEDED(result) ? texture : nullptr;
    }
    case TextureFromResource:
    case SecondaryTextureFromResource: {
        IDirect3DTexture9* texture = nullptr;
        result = D3DXCreateTextureFromResourceExA(device, nullptr, ResourceName(request.resourceId), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, request.mipLevels, 0, D3DFMT_UNKNOWN, withPool,
                                                  request.filter, request.mipFilter, request.colorKey, info,
                                                  nullptr, &texture);
        return SUCCEEDED(result) ? texture : nullptr;
    }
    case CubeTextureFromFile: {
        IDirect3DCubeTexture9* texture = nullptr;
        result = D3DXCreateCubeTextureFromFileExA(device, request.name.c_str(), D3DX_DEFAULT, request.mipLevels, 0,
                                                  D3DFMT_UNKNOWN, withPool, request.filter, request.mipFilter,
                                                  request.colorKey, info, nullptr, &texture);
        return SUCCEEDED(result) ? texture : nullptr;
    }
    case CubeTextureFromResource: {
        IDirect3DCubeTexture9* texture = nullptr;
        result = D3DXCreateCubeTextureFromResourceExA(device, nullptr, ResourceName(request.resourceId),
                                                      D3DX_DEFAULT, request.mipLevels, 0, D3DFMT_UNKNOWN, withPool,
                                                      request.filter, request.mipFilter, request.colorKey, info,
                                                      nullptr, &texture);
        return SUCCEEDED(result) ? texture : nullptr;
    }
    case RenderTargetTexture: {
        IDirect3DTexture9* texture = nullptr;
        // Direct3D 9 accepts render targets only in the default pool, so withPool is ignored here.
        // One level is made whatever the request says, and info is left untouched for the caller
        // to fill.
        result = D3DXCreateTexture(device, request.width, request.height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, &texture);
        return SUCCEEDED(result) ? texture : nullptr;
    }
    }
    return nullptr;
}

// Takes the request by value because the name is normalised in place. A failed load adds no
// record, so asking for the same image again makes a new attempt.
int veyTextureManager::Load(LoadRequest request)
{
    if (IsFileKind(request.kind))
        Normalise(request.name);
    D3DPOOL loadPool;
    {
        std::lock_guard<std::mutex> guard(mutex);
        int existing = FindLocked(request.name, request.resourceId, request.kind);
        if (existing >= 0)
            return existing;
        // Copied under the lock so that the texture's creation and the record's managed flag go by
        // the same pool, even if SetPool runs in between.
        loadPool = pool;
    }
    // The file is read and decoded without the lock, so that the main thread keeps
    // binding textures while the loader thread loads.
    D3DXIMAGE_INFO info{};
    IDirect3DBaseTexture9* texture = CreateDeviceTexture(request, loadPool, &info);
    // The size has to be recorded here, because CreateAgainLocked takes a render target's width
    // and height from the record's info.
    if (request.kind == RenderTargetTexture) {
        info = D3DXIMAGE_INFO{};
        info.Width = request.width;
        info.Height = request.height;
        info.MipLevels = request.mipLevels;
    }
    std::lock_guard<std::mutex> guard(mutex);
    if (!texture) {
        failureTexts.push_back("Failed: " + (request.resourceId != 0 ? std::string("Resource ID") : request.name));
        ++failureCount;
        return -1;
    }
    return AddRecord(request, texture, info, loadPool);
}

int veyTextureManager::AddRecord(const LoadRequest& request, IDirect3DBaseTexture9* texture,
                                 const D3DXIMAGE_INFO& info, D3DPOOL loadPool)
{
    // Another thread may have loaded the same image meanwhile; the first record wins.
    int existing = FindLocked(request.name, request.resourceId, request.kind);
    if (existing >= 0) {
        // The texture just made is surplus, and this is its only reference. Without the release it
        // would leak.
        texture->Release();
        return existing;
    }
    auto record = std::make_unique<veyTextureRecord>();
    record->texture = texture;
    record->info = info;
    record->filter = request.filter;
    record->mipFilter = request.mipFilter;
    record->name = request.name;
    record->created = GetTickCount();
    record->colorKey = request.colorKey;
    record->resourceId = request.resourceId;
    record->kind = request.kind;
    record->mipLevels = request.mipLevels;
    // Direct3D restores managed-pool textures itself after a device reset; the flag therefore
    // exempts them from InvalidateDeviceObjects and ReloadLocked. Render targets live in the
    // default pool whatever loadPool says, so they never count as managed.
    record->managed = loadPool == D3DPOOL_MANAGED && request.kind != RenderTargetTexture;
    record->tag = request.tag;
    records.push_back(std::move(record));
    return (int)records.size() - 1;
}

veyTextureManager::LoadRequest veyTextureManager::MakeRequest(veyTextureType kind, const char* name,
                                                               UINT resourceId, D3DCOLOR colorKey,
                                                               UINT mipLevels) const
{
    LoadRequest request;
    // A null name becomes an empty one, since a std::string must not be built from a null pointer.
    request.name = name ? name : "";
    request.resourceId = resourceId;
    request.kind = kind;
    request.colorKey = colorKey;
    request.mipLevels = mipLevels;
    // The guard ends with this function, before the caller goes on to Load, which locks the same
    // mutex again.
    std::lock_guard<std::mutex> guard(mutex);
    request.filter = filter;
    request.mipFilter = mipFilter;
    return request;
}

int veyTextureManager::LoadTexture(const char* name, D3DCOLOR colorKey, UINT mipLevels, DWORD tag)
{
    LoadRequest request = MakeRequest(TextureFromFile, name, 0, colorKey, mipLevels);
    request.tag = tag;
    return Load(std::move(request));
}

int veyTextureManager::LoadTextureFiltered(const char* name, D3DCOLOR colorKey, UINT mipLevels, DWORD imageFilter,
                                           DWORD tag)
{
    LoadRequest request = MakeRequest(TextureFromFile, name, 0, colorKey, mipLevels);
    // Replaces the manager's filters for this texture; the record stores them, so a later
    // re-creation uses them too.
    request.filter = imageFilter;
    request.mipFilter = imageFilter;
    request.tag = tag;
    return Load(std::move(request));
}

int veyTextureManager::LoadTextureNoMip(const char* name)
{
    // One level means the full-size image alone. Colour key 0 turns colour keying off in D3DX.
    return LoadTexture(name, 0, 1, 0);
}

int veyTextureManager::LoadTextureMip3(const char* name)
{
    // Three levels are the full image and two halvings: 256, 128 and 64 for a 256-pixel side.
    return LoadTexture(name, 0, 3, 0);
}

int veyTextureManager::LoadTextureFromResource(UINT resourceId, D3DCOLOR colorKey, UINT mipLevels)
{
    return Load(MakeRequest(TextureFromResource, nullptr, resourceId, colorKey, mipLevels));
}

int veyTextureManager::LoadCubeTexture(const char* name, D3DCOLOR colorKey, UINT mipLevels)
{
    return Load(MakeRequest(CubeTextureFromFile, name, 0, colorKey, mipLevels));
}

int veyTextureManager::LoadCubeTextureFromResource(UINT resourceId, D3DCOLOR colorKey, UINT mipLevels)
{
    return Load(MakeRequest(CubeTextureFromResource, nullptr, resourceId, colorKey, mipLevels));
}

int veyTextureManager::CreateRenderTarget(UINT width, UINT height, D3DCOLOR colorKeyValue, UINT mipLevelValue)
{
    LoadRequest request;
    request.kind = RenderTargetTexture;
    request.width = width;
    request.height = height;
    request.colorKey = colorKeyValue;
    request.mipLevels = mipLevelValue;
    return Load(std::move(request));
}

int veyTextureManager::LoadSecondaryTexture(const char* name, D3DCOLOR colorKey, UINT mipLevels)
{
    return Load(MakeRequest(SecondaryTextureFromFile, name, 0, colorKey, mipLevels));
}

int veyTextureManager::LoadSecondaryTextureFromResource(UINT resourceId, D3DCOLOR colorKey, UINT mipLevels)
{
    return Load(MakeRequest(SecondaryTextureFromResource, nullptr, resourceId, colorKey, mipLevels));
}

void veyTextureManager::ReloadLocked(veyTextureRecord& record)
{
    if (!record.managed)
        CreateAgainLocked(record);
}

// Runs with the lock held, file reading included, so other threads using the manager wait until
// the texture is made. If creation fails, the record stays in its slot with a null texture.
void veyTextureManager::CreateAgainLocked(veyTextureRecord& record)
{
    record.ReleaseTexture();
    LoadRequest request;
    request.name = record.name;
    request.resourceId = record.resourceId;
    request.kind = record.kind;
    request.colorKey = record.colorKey;
    request.mipLevels = record.mipLevels;
    request.filter = record.filter;
    request.mipFilter = record.mipFilter;
    // Only render targets use these two; the other kinds take their size from the image.
    request.width = record.info.Width;
    request.height = record.info.Height;
    // The image info of the first load stays.
    D3DXIMAGE_INFO scratch{};
    record.texture = CreateDeviceTexture(request, pool, &scratch);
}

HRESULT veyTextureManager::SetTexture(int index, DWORD stage)
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return E_FAIL;
    // The stage is emptied first, so every early return below leaves it without a texture rather
    // than with the previous one.
    device->SetTexture(stage, nullptr);
    std::lock_guard<std::mutex> guard(mutex);
    veyTextureRecord* record = RecordLocked(index);
    if (!record)
        return S_OK;
    if (!record->texture) {
        // Render targets are not made again on use; their owner reloads them. Any other
        // released texture, managed ones after ReleaseAll too, is made again here.
        if (record->kind == RenderTargetTexture)
            return S_OK;
        CreateAgainLocked(*record);
        // A failed re-creation is reported as success with an empty stage, and the next bind of
        // this index tries again.
        if (!record->texture)
            return S_OK;
    }
    return device->SetTexture(stage, record->texture);
}

// Has to run before a device reset, which fails while default-pool textures are still held. The
// records stay, so the indices remain usable and ReloadAll or the next SetTexture brings the
// textures back.
void veyTextureManager::InvalidateDeviceObjects()
{
    std::lock_guard<std::mutex> guard(mutex);
    for (auto& record : records) {
        if (record && !record->managed)
            record->ReleaseTexture();
    }
}

void veyTextureManager::ReleaseTexture(int index)
{
    std::lock_guard<std::mutex> guard(mutex);
    veyTextureRecord* record = RecordLocked(index);
    if (record && !record->managed)
        record->ReleaseTexture();
}

// Unlike InvalidateDeviceObjects, this lets go of managed textures too. ReloadAll skips those;
// they come back when SetTexture next binds them.
void veyTextureManager::ReleaseAll()
{
    std::lock_guard<std::mutex> guard(mutex);
    for (auto& record : records) {
        if (record)
            record->ReleaseTexture();
    }
}

void veyTextureManager::ReloadTexture(int index)
{
    std::lock_guard<std::mutex> guard(mutex);
    veyTextureRecord* record = RecordLocked(index);
    if (record)
        ReloadLocked(*record);
}

void veyTextureManager::ReloadAll()
{
    std::lock_guard<std::mutex> guard(mutex);
    for (auto& record : records) {
        if (record)
            ReloadLocked(*record);
    }
}

bool veyTextureManager::DeleteTexture(int index)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!RecordLocked(index))
        return false;
    // Only the record goes; its slot stays as a null entry. Erasing the element would shift every
    // later index that callers hold.
    records[(size_t)index].reset();
    return true;
}

} // namespace VEY
