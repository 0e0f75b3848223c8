#pragma once
// A Direct3D interface whose machine the test describes: adapters with their caps per
// device type, display modes per format, formats taken, multisample levels, and whether
// a device can be made. It records the devices asked for.
#include "platform/d3d9/d3d9.h"
#include "vey/veyConfig/DeviceEnumerator.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VEY {
namespace Test {

struct FakeAdapter {
    std::string description;
    std::map<D3DDEVTYPE, D3DCAPS9> caps; // the device types that exist
    std::map<D3DFORMAT, std::vector<D3DDISPLAYMODE>> modes;
    D3DDISPLAYMODE desktop{1280, 1024, 60, D3DFMT_X8R8G8B8};
};

struct DeviceRequest {
    UINT adapter;
    D3DDEVTYPE type;
    HWND window;
    DWORD behaviour;
    D3DPRESENT_PARAMETERS parameters;
};

struct FakeMachine {
    std::vector<FakeAdapter> adapters;
    // (adapter format, back buffer, windowed) pairs the devices present; empty: the usual pairs.
    bool windowedNeedsDesktopFormat = true;
    std::vector<D3DFORMAT> depthFormats{D3DFMT_D24X8, D3DFMT_D16};
    std::vector<D3DFORMAT> textureFormats{D3DFMT_DXT1, D3DFMT_DXT3};
    // Levels per (multisample type, surface format); a missing pair is refused.
    std::map<std::pair<int, D3DFORMAT>, DWORD> multiSample;
    std::vector<DeviceRequest> requests;
    // CreateDevice succeeds only with this behaviour (0: never).
    DWORD acceptedBehaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    int created = 0;   // interfaces made
    int alive = 0;     // interfaces not yet released
    int devicesAlive = 0;
    bool failCreate = false; // the factory gives null
};

// Caps that meet the game's requirements, with a pure device.
D3DCAPS9 GoodCaps();
// Two formats with different mode lists, on one or two adapters.
FakeAdapter StandardAdapter(const std::string& description);

IDirect3D9* CreateFakeDirect3D(FakeMachine& machine);
Direct3DFactory FakeFactory(FakeMachine& machine);

} // namespace Test
} // namespace VEY
