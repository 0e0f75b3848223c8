// Image and texture loading on arbitrary bytes, on the recording device: the header read,
// the load as the texture manager asks it, a load converted to DXT5 at the file's own size,
// and a cube load. Whatever loads must have every level there and readable.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9tex.h"

#include <cstdlib>

namespace {

// The static initialiser runs once, on the first call, and later calls return its result. If
// Direct3DCreate9 or CreateDevice fails, the stored pointer is null and stays null for the whole
// process, as no later call tries again.
IDirect3DDevice9* Device()
{
    static IDirect3DDevice9* device = [] {
        static IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        IDirect3DDevice9* made = nullptr;
        if (d3d)
            d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_NULLREF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                              &parameters, &made);
        return made;
    }();
    return device;
}

// Locks and unlocks the levels one at a time, read-only, so a texture that came from a load must
// hold its whole mip chain and not just level 0.
void CheckLevels(IDirect3DTexture9* texture)
{
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked{};
        // A lock that reports success but gives a null pointer also aborts.
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits)
            std::abort();
        texture->UnlockRect(level);
    }
}

// Uses side for both width and height, so one call site picks power-of-two rounding or the file's
// own size for both at once.
void Load(const uint8_t* data, size_t size, UINT side, D3DFORMAT format, DWORD filter)
{
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(Device(), data, (UINT)size, side, side, D3DX_DEFAULT, 0,
                                                     format, D3DPOOL_MANAGED, filter, D3DX_DEFAULT, 0, &info,
                                                     nullptr, &texture);
    // Result and pointer must agree: success without a texture aborts, and so does failure that
    // leaves one behind. A plain refusal of the input passes.
    if (SUCCEEDED(hr) != (texture != nullptr))
        std::abort();
    if (texture) {
        CheckLevels(texture);
        texture->Release();
    }
}

void LoadCube(const uint8_t* data, size_t size)
{
    IDirect3DCubeTexture9* cube = nullptr;
    HRESULT hr = D3DXCreateCubeTextureFromFileInMemoryEx(Device(), data, (UINT)size, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                         D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                         0, nullptr, nullptr, &cube);
    if (SUCCEEDED(hr) != (cube != nullptr))
        std::abort();
    if (!cube)
        return;
    // Walks six faces times the level count, so a cube with 3 levels gets 18 locks.
    for (DWORD face = 0; face < 6; ++face)
        for (UINT level = 0; level < cube->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked{};
            if (FAILED(cube->LockRect((D3DCUBEMAP_FACES)face, level, &locked, nullptr, D3DLOCK_READONLY)))
                std::abort();
            cube->UnlockRect((D3DCUBEMAP_FACES)face, level);
        }
    cube->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a device no load can be tried, so the input is passed over and not reported as a
    // crash.
    if (!Device())
        return 0;
    D3DXIMAGE_INFO info{};
    // The result is ignored, since unreadable headers are expected here; the loads below run
    // whatever it says.
    D3DXGetImageInfoFromFileInMemory(data, (UINT)size, &info);
    Load(data, size, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_DEFAULT);
    Load(data, size, D3DX_DEFAULT_NONPOW2, D3DFMT_DXT5, D3DX_FILTER_NONE);
    LoadCube(data, size);
    return 0;
}
