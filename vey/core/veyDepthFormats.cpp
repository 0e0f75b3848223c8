/*
 * Picks a depth-buffer format by offering Direct3D the entries of a fixed table in turn.
 */
#include "vey/core/veyDepthFormats.h"

namespace VEY {

namespace {

const veyDepthFormat kDepthFormats[] = {
    {D3DFMT_D24FS8, "ZBuffer Format: 32-bit (24-bit depth, 8-bit stencil)"},
    {D3DFMT_D24X4S4, "ZBuffer Format: 32-bit (24-bit depth, 4-bit stencil)"},
    {D3DFMT_D24X8, "ZBuffer Format: 32-Bit (24-bit depth)"},
    {D3DFMT_D16, "ZBuffer Format: 16-bit"},
};

} // namespace

const veyDepthFormat* FindDepthFormat(IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat)
{
    if (!direct3D)
        return nullptr;
    for (const veyDepthFormat& depth : kDepthFormats) {
        // The first accepted entry wins: if both stencil formats are refused, D3DFMT_D24X8 is
        // tried before the 16-bit one. The returned pointer stays valid because the table is
        // static.
        if (SUCCEEDED(direct3D->CheckDeviceFormat(adapter, type, displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                                  D3DRTYPE_SURFACE, depth.format)))
            return &depth;
    }
    return nullptr;
}

} // namespace VEY
