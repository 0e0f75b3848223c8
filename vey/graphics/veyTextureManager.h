#pragma once
// Owns every texture loaded from a file or resource and hands out an index in its place
// (-1: none). An index stays valid for the manager's life and is never reused; a second
// load of the same name or resource returns the first index. Textures the device cannot
// keep are released at a reset or scene switch and made again on their next use.
//
// The loader thread appends records while the main thread binds them, so the table and
// the records are only touched under the manager's own lock; records live on the heap
// and never move.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9tex.h"
#include "vey/graphics/veyTextureRecord.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VEY {

class veyEngine;

class veyTextureManager {
public:
    veyTextureManager();
    ~veyTextureManager();
    veyTextureManager(const veyTextureManager&) = delete;
    veyTextureManager& operator=(const veyTextureManager&) = delete;

    // Set-up: the engine gives the device; its free texture memory is read once here.
    void Initialize(veyEngine* engine);
    UINT GetAvailableTextureMemory() const { return textureMemory; }
    // D3DX filter values of every later load and reload.
    void SetFilters(DWORD filter, DWORD mipFilter);
    void SetPool(D3DPOOL pool);

    // Queries. A deleted slot still counts in GetCount but is not valid.
    int GetCount() const;
    bool IsValid(int index) const;
    bool IsLoaded(int index) const;
    IDirect3DBaseTexture9* GetTexture(int index) const;
    // The index is clamped as ClampIndex does; false (nothing copied) for an empty manager
    // or a deleted slot.
    bool GetImageInfo(D3DXIMAGE_INFO& info, int index) const;
    // An index past the end (-1 included) becomes the last one; -1 for an empty manager.
    int ClampIndex(int index) const;
    UINT GetFailureCount() const;
    std::vector<std::string> GetFailureTexts() const;
    // The stored name in double quotes, or "Resource #<id>"; render targets and invalid
    // indices leave the text alone.
    void Describe(int index, std::string& text) const;

    // Loads; each returns the texture index or -1.
    int LoadTexture(const char* name, D3DCOLOR colorKey, UINT mipLevels, DWORD tag = 0);
    int LoadTextureFiltered(const char* name, D3DCOLOR colorKey, UINT mipLevels, DWORD filter, DWORD tag = 0);
    int LoadTextureNoMip(const char* name);
    int LoadTextureMip3(const char* name);
    int LoadTextureFromResource(UINT resourceId, D3DCOLOR colorKey, UINT mipLevels);
    int LoadCubeTexture(const char* name, D3DCOLOR colorKey, UINT mipLevels);
    int LoadCubeTextureFromResource(UINT resourceId, D3DCOLOR colorKey, UINT mipLevels);
    // The last two values are only recorded.
    int CreateRenderTarget(UINT width, UINT height, D3DCOLOR colorKeyValue, UINT mipLevelValue);
    int LoadSecondaryTexture(const char* name, D3DCOLOR colorKey, UINT mipLevels);
    int LoadSecondaryTextureFromResource(UINT resourceId, D3DCOLOR colorKey, UINT mipLevels);

    // Binds the texture on the stage; an invalid index (-1) leaves the stage empty.
    HRESULT SetTexture(int index, DWORD stage);
    HRESULT SetTexture(int index) { return SetTexture(index, 0); }

    // Lifetime.
    void InvalidateDeviceObjects();
    void ReleaseTexture(int index);
    void ReleaseAll();
    void ReloadTexture(int index);
    void ReloadAll();
    bool DeleteTexture(int index);

    // Lookups. Find lowers the name and turns '\' into '/' in place for file kinds.
    int Find(std::string& name, UINT resourceId, veyTextureType kind) const;
    int FindResource(const char* name, UINT resourceId) const;

private:
    struct LoadRequest {
        std::string name;
        UINT resourceId = 0;
        veyTextureType kind = TextureFromFile;
        D3DCOLOR colorKey = 0;
        UINT mipLevels = 0;
        DWORD filter = 0;
        DWORD mipFilter = 0;
        DWORD tag = 0;
        UINT width = 0;
        UINT height = 0;
    };

    // The manager's filters, read under the lock.
    LoadRequest MakeRequest(veyTextureType kind, const char* name, UINT resourceId, D3DCOLOR colorKey,
                            UINT mipLevels) const;
    int Load(LoadRequest request);
    // Under the lock: the failure is already counted, the texture is not null.
    int AddRecord(const LoadRequest& request, IDirect3DBaseTexture9* texture, const D3DXIMAGE_INFO& info,
                  D3DPOOL loadPool);
    // The device call for one kind; null on failure. Takes no lock.
    IDirect3DBaseTexture9* CreateDeviceTexture(const LoadRequest& request, D3DPOOL withPool,
                                               D3DXIMAGE_INFO* info) const;
    IDirect3DDevice9* Device() const;
    veyTextureRecord* RecordLocked(int index) const;
    int FindLocked(const std::string& normalisedName, UINT resourceId, veyTextureType kind) const;
    // Reload and reset: only records the device does not keep.
    void ReloadLocked(veyTextureRecord& record);
    // Releases and creates the record's texture again from its stored values.
    void CreateAgainLocked(veyTextureRecord& record);

    mutable std::mutex mutex;
    veyEngine* engine = nullptr;
    UINT textureMemory = 0;
    DWORD filter = D3DX_DEFAULT;
    DWORD mipFilter = D3DX_DEFAULT;
    D3DPOOL pool = D3DPOOL_MANAGED;
    UINT failureCount = 0;
    std::vector<std::unique_ptr<veyTextureRecord>> records;
    std::vector<std::string> failureTexts;
};

} // namespace VEY
