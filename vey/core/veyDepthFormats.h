#pragma once
// The depth-buffer formats of the engine's device, best first. The configuration tool asks
// its anti-aliasing questions with the format the game's device will be given.
#include "platform/d3d9/d3d9.h"

namespace VEY {

struct veyDepthFormat {
    D3DFORMAT format;
    const char* line; // for the engine log
};

// The first of the formats the adapter and device type take as a depth surface with the
// display format; null when it takes none.
const veyDepthFormat* FindDepthFormat(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat);

} // namespace VEY
