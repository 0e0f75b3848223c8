#include "platform/d3dx/d3dx9shader.h"

#include <cstring>

namespace {

struct Profile {
    DWORD version;
    const char* name;
};

const Profile kVertexProfiles[] = {
    {D3DVS_VERSION(3, 0), "vs_3_0"},
    {D3DVS_VERSION(2, 0), "vs_2_0"},
    {D3DVS_VERSION(1, 1), "vs_1_1"},
};

const Profile kPixelProfiles[] = {
    {D3DPS_VERSION(3, 0), "ps_3_0"},
    {D3DPS_VERSION(2, 0), "ps_2_0"},
    {D3DPS_VERSION(1, 4), "ps_1_4"},
    {D3DPS_VERSION(1, 3), "ps_1_3"},
    {D3DPS_VERSION(1, 2), "ps_1_2"},
    {D3DPS_VERSION(1, 1), "ps_1_1"},
};

template <size_t N>
LPCSTR BestProfile(const Profile (&profiles)[N], DWORD version)
{
    // The major and minor numbers sit in the low 16 bits; the top bits name the kind.
    for (const Profile& profile : profiles)
        if ((version & 0xFFFF) >= (profile.version & 0xFFFF) && (version & 0xFFFF0000u) == (profile.version & 0xFFFF0000u))
            return profile.name;
    return nullptr;
}

} // namespace

LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device)
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return nullptr;
    return BestProfile(kVertexProfiles, caps.VertexShaderVersion);
}

LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device)
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return nullptr;
    return BestProfile(kPixelProfiles, caps.PixelShaderVersion);
}
