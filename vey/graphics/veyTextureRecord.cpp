/*
 * Releases the record's device texture at most once: the pointer is nulled after the release, so
 * the destructor may follow an explicit ReleaseTexture.
 */
#include "vey/graphics/veyTextureRecord.h"

namespace VEY {

veyTextureRecord::~veyTextureRecord()
{
    ReleaseTexture();
}

void veyTextureRecord::ReleaseTexture()
{
    if (texture) {
        texture->Release();
        texture = nullptr;
    }
}

// A render target answers false here and in HasResourceId.
bool veyTextureRecord::HasName() const
{
    return kind == TextureFromFile || kind == CubeTextureFromFile || kind == SecondaryTextureFromFile;
}

bool veyTextureRecord::HasResourceId() const
{
    return kind == TextureFromResource || kind == CubeTextureFromResource || kind == SecondaryTextureFromResource;
}

} // namespace VEY
