#pragma once
// One texture of the texture manager: the device object and everything needed to make it
// again after the device dropped it.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9tex.h"

#include <string>

namespace VEY {

enum veyTextureType : DWORD {
    TextureFromFile = 1,
    TextureFromResource = 2,
    CubeTextureFromFile = 3,
    CubeTextureFromResource = 4,
    RenderTargetTexture = 5,
    // Load, reload and describe as 1 and 2, but are never shared with them.
    SecondaryTextureFromFile = 6,
    SecondaryTextureFromResource = 7,
};

struct veyTextureRecord {
    veyTextureRecord() = default;
    ~veyTextureRecord();
    veyTextureRecord(const veyTextureRecord&) = delete;
    veyTextureRecord& operator=(const veyTextureRecord&) = delete;

    void ReleaseTexture();
    bool HasName() const;
    bool HasResourceId() const;

    // Owned; null while released or after a failed reload.
    IDirect3DBaseTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    DWORD filter = 0;
    DWORD mipFilter = 0;
    // Normalised: lower case, '/' for '\'. Empty for resources and render targets.
    std::string name;
    DWORD created = 0;
    // For a render target: the caller's third value, only recorded.
    D3DCOLOR colorKey = 0;
    UINT resourceId = 0;
    veyTextureType kind = TextureFromFile;
    UINT mipLevels = 0;
    bool managed = false;
    // Kept for the caller; the manager does not use it.
    DWORD tag = 0;
};

} // namespace VEY
