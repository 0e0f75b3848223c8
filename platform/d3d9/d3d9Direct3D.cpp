#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9Local.h"
#include "platform/d3d9/d3d9Pixels.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// The back-buffer formats each display format can present.
bool Presents(D3DFORMAT display, D3DFORMAT backBuffer)
{
    switch (display) {
    case D3DFMT_X8R8G8B8:
        return backBuffer == D3DFMT_X8R8G8B8 || backBuffer == D3DFMT_A8R8G8B8;
    case D3DFMT_X1R5G5B5:
        return backBuffer == D3DFMT_X1R5G5B5 || backBuffer == D3DFMT_A1R5G5B5;
    case D3DFMT_R5G6B5:
        return backBuffer == D3DFMT_R5G6B5;
    default:
        return false;
    }
}

bool KnownType(D3DDEVTYPE type)
{
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_NULLREF;
}

bool WantsRecordingDevice(D3DDEVTYPE type)
{
    if (type == D3DDEVTYPE_NULLREF)
        return true;
    const char* choice = getenv("VEY_D3D9_DEVICE");
    return choice && strcmp(choice, "recording") == 0;
}

class D3D9Direct3D final : public IDirect3D9 {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    UINT GetAdapterCount() override { return DisplayAdapterCount(); }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override
    {
        if (!id || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        memset(id, 0, sizeof(*id));
        snprintf(id->Driver, sizeof(id->Driver), "vey-opengl");
        const char* name = video.Ok() ? SDL_GetDisplayName((int)adapter) : nullptr;
        snprintf(id->Description, sizeof(id->Description), "OpenGL display %u%s%s", adapter, name ? ": " : "",
                 name ? name : "");
        snprintf(id->DeviceName, sizeof(id->DeviceName), "DISPLAY%u", adapter + 1);
        id->WHQLLevel = 1;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        if (adapter >= GetAdapterCount())
            return 0;
        return (UINT)ListDisplayModes(adapter, format).size();
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        if (!mode || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        auto modes = ListDisplayModes(adapter, format);
        if (index >= modes.size())
            return D3DERR_INVALIDCALL;
        *mode = modes[index];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (!mode || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        *mode = CurrentDisplayMode(adapter);
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (!KnownType(type))
            return D3DERR_NOTAVAILABLE;
        if (!IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // A window presents in the desktop's format.
        if (windowed && adapterFormat != CurrentDisplayMode(adapter).Format)
            return D3DERR_NOTAVAILABLE;
        if (backBufferFormat == D3DFMT_UNKNOWN && windowed)
            return D3D_OK;
        return Presents(adapterFormat, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (!KnownType(type) || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE) && D3D9IsDepthFormat(format)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
            return D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_RENDERTARGET)
            return (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        return D3D9IsTextureFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override
    {
        if (qualityLevels)
            *qualityLevels = 0;
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (!KnownType(type) || multiSample != D3DMULTISAMPLE_NONE)
            return D3DERR_NOTAVAILABLE;
        if (qualityLevels)
            *qualityLevels = 1;
        return D3D_OK;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT,
                                   D3DFORMAT depthFormat) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        return KnownType(type) && IsDisplayFormat(adapterFormat) && D3D9IsDepthFormat(depthFormat)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (!caps || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (!KnownType(type))
            return D3DERR_NOTAVAILABLE;
        D3D9FillCaps(adapter, type, *caps);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (!parameters || adapter >= GetAdapterCount()) {
            D3D9Fail("CreateDevice: no presentation parameters or no adapter %u", adapter);
            return D3DERR_INVALIDCALL;
        }
        HRESULT result = D3D_OK;
        if (WantsRecordingDevice(type)) {
            *device = D3D9CreateRecordingDevice(this, adapter, type, focusWindow, flags, *parameters, result);
        } else if (type != D3DDEVTYPE_HAL) {
            D3D9Fail("CreateDevice: device type %u is not available", (unsigned)type);
            return D3DERR_NOTAVAILABLE;
        } else {
            *device = D3D9CreateGLDevice(this, adapter, type, focusWindow, flags, *parameters, result);
        }
        return *device ? D3D_OK : (FAILED(result) ? result : D3DERR_NOTAVAILABLE);
    }

private:
    D3D9VideoRef video;
    std::atomic<ULONG> refs{1};
};

} // namespace

bool D3D9IsDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16 || format == D3DFMT_D32;
}

void D3D9FillCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9& caps)
{
    memset(&caps, 0, sizeof(caps));
    caps.DeviceType = type;
    caps.AdapterOrdinal = adapter;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP |
                       D3DPTEXTURECAPS_PROJECTED;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxAnisotropy = 16;
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                         D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X | D3DTEXOPCAPS_SUBTRACT |
                         D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                         D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA | D3DTEXOPCAPS_DOTPRODUCT3 |
                         D3DTEXOPCAPS_LERP;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 0;
    // No hardware vertex blending: skinning runs in software.
    caps.MaxVertexBlendMatrices = 0;
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    // Shader code is translated to GLSL (d3d9Shaders.h).
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = D3D9_VS_FLOAT_CONSTANTS;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION) {
        D3D9Fail("Direct3DCreate9: SDK version %u is not %u", sdkVersion, D3D_SDK_VERSION);
        return nullptr;
    }
    return new D3D9Direct3D;
}
