/*
 * Answers the questions an application asks through IDirect3D9 before it has a device, then
 * creates the device. Display modes come from d3d9DisplayModes.h, while the format, capability and
 * multisample answers are worked out here. Sample counts need a live GL context, so a probe behind
 * SampleCounts finds them at the first request that gets video, and later requests read the stored
 * list. CreateDevice picks between the recording device and the GL device and turns a creator's
 * null result into an error code. The functions outside the unnamed namespace give the same
 * multisample, depth-format and capability answers to other callers without an IDirect3D9 object.
 */
#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9Local.h"
#include "platform/d3d9/d3d9Pixels.h"

// Must come before glext.h, which declares the renderbuffer functions called directly below only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Formats a display can run in. The variants with alpha are missing because they are valid only as
// back buffers, which Presents decides.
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
        // Unlike the other two display formats, this one has no variant with an alpha channel, so
        // it pairs only with itself.
        return backBuffer == D3DFMT_R5G6B5;
    default:
        return false;
    }
}

// The sample counts that the GL implementation gives both a colour and a depth-stencil
// renderbuffer exactly, ascending. Asked once, of a hidden window's context, since the
// answer is the implementation's and Direct3D answers before any device exists.
std::vector<int> ProbeSampleCounts()
{
    std::vector<int> counts;
    // SDL cannot create a window before its video subsystem is up. The empty list then means that
    // no multisample type is offered.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return counts;
    // Creating a context below makes it current on this thread, so the caller's window and context
    // are remembered here and put back at the end.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return counts;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context) {
        // Stays 0 if the query writes nothing, and then the loop below does not run.
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        // Starts at 2 because the value 1 is the non-maskable type rather than a count, and stops
        // at 16, the highest count D3DMULTISAMPLE_TYPE can name. With GL_MAX_SAMPLES at 8 it tries
        // 2 to 8.
        for (int samples = 2; samples <= std::min(16, (int)most); ++samples) {
            bool exact = true;
            // Colour and depth-stencil buffers of one framebuffer need the same count, so a count
            // passes only if both formats give it.
            for (GLenum format : {GLenum(GL_RGBA8), GLenum(GL_DEPTH24_STENCIL8)}) {
                GLuint buffer = 0;
                glGenRenderbuffers(1, &buffer);
                glBindRenderbuffer(GL_RENDERBUFFER, buffer);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, 4, 4);
                // GL may give more samples than were asked for. If a request for 3 yields 4, then
                // 3 is left out and 4 gets in on its own turn. A failed allocation leaves a value
                // that does not match either.
                GLint got = 0;
                glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
                glBindRenderbuffer(GL_RENDERBUFFER, 0);
                glDeleteRenderbuffers(1, &buffer);
                exact = exact && got == samples;
            }
            if (exact)
                counts.push_back(samples);
        }
        // Drains the errors that refused allocations may have raised.
        while (glGetError() != GL_NO_ERROR) {
        }
        // The context is released from the thread before it is deleted, and deleted before its
        // window is destroyed.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    if (previousContext)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    return counts;
}

// Runs the probe at most once with video available and returns the stored list. The list is
// static, so the reference stays valid after the lock is released.
const std::vector<int>& SampleCounts()
{
    static std::mutex mutex;
    static bool probed = false;
    static std::vector<int> counts;
    std::lock_guard<std::mutex> guard(mutex);
    // The flag is set only after video was available. A call made too early returns an empty list
    // and leaves the probe to a later call, instead of storing "no multisampling" for good.
    if (!probed) {
        D3D9VideoRef video;
        if (video.Ok()) {
            counts = ProbeSampleCounts();
            probed = true;
        }
    }
    return counts;
}

// The formats a multisampled surface may have: the display formats, their alpha variants and the
// depth formats.
bool IsMultiSampleFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || D3D9IsDepthFormat(format);
}

// The reference and software device types are not offered, so the query methods answer
// D3DERR_NOTAVAILABLE for them.
bool KnownType(D3DDEVTYPE type)
{
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_NULLREF;
}

// A NULLREF request gets the recording device whatever the environment says. For other types the
// variable must be exactly "recording", in lower case; unset or different text leaves the choice
// to CreateDevice.
bool WantsRecordingDevice(D3DDEVTYPE type)
{
    if (type == D3DDEVTYPE_NULLREF)
        return true;
    const char* choice = getenv("VEY_D3D9_DEVICE");
    return choice && strcmp(choice, "recording") == 0;
}

// Counts its own references and deletes itself when the last one goes, so it must be created with
// new, as Direct3DCreate9 does.
class D3D9Direct3D final : public IDirect3D9 {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because the member no longer exists after the delete.
        // It also makes sure that only the call that reached 0 deletes.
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
        // Fields not filled in below, such as the vendor and device numbers, read as zero.
        memset(id, 0, sizeof(*id));
        snprintf(id->Driver, sizeof(id->Driver), "vey-opengl");
        // The adapter number doubles as the SDL display index. SDL may have no name for a display,
        // and the text is then just "OpenGL display 0", without the colon.
        const char* name = video.Ok() ? SDL_GetDisplayName((int)adapter) : nullptr;
        snprintf(id->Description, sizeof(id->Description), "OpenGL display %u%s%s", adapter, name ? ": " : "",
                 name ? name : "");
        // Device names count from 1, so adapter 0 becomes DISPLAY1.
        snprintf(id->DeviceName, sizeof(id->DeviceName), "DISPLAY%u", adapter + 1);
        id->WHQLLevel = 1;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        // The return type has no room for an error, so an unknown adapter simply has no modes.
        if (adapter >= GetAdapterCount())
            return 0;
        return (UINT)ListDisplayModes(adapter, format).size();
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        if (!mode || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        // The index counts within the list of this one format. Valid values run from 0 to one less
        // than GetAdapterModeCount returns for the same adapter and format.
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
        // An unknown back-buffer format in a window stands for the desktop's own, which the check
        // above has just matched. In full screen it goes on to Presents, which refuses it.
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
        // Depth usage is decided first, because a depth format is judged by D3D9IsDepthFormat and
        // not by the texture formats tested further down.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE) && D3D9IsDepthFormat(format)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        // Cube textures can be sampled but not rendered to.
        if (resourceType == D3DRTYPE_CUBETEXTURE)
            return !(usage & D3DUSAGE_RENDERTARGET) && D3D9IsTextureFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Only plain textures and surfaces are left to judge. Volume textures and buffers stop
        // here.
        if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
            return D3DERR_NOTAVAILABLE;
        // Being usable as a texture is not enough for a render target; only these three formats
        // are accepted.
        if (usage & D3DUSAGE_RENDERTARGET)
            return (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        return D3D9IsTextureFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override
    {
        // Cleared before any check, so each failing path leaves 0 levels with the caller.
        if (qualityLevels)
            *qualityLevels = 0;
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (!KnownType(type) || !IsMultiSampleFormat(surfaceFormat))
            return D3DERR_NOTAVAILABLE;
        // If the probe found 2, 4 and 8 samples, the non-maskable type has 3 levels, the 4-sample
        // type has 1, and the 3-sample type has 0 and is refused.
        DWORD levels = D3D9MultiSampleQualityLevels(multiSample);
        if (levels == 0)
            return D3DERR_NOTAVAILABLE;
        if (qualityLevels)
            *qualityLevels = levels;
        return D3D_OK;
    }

    // The render-target format is left unnamed because it plays no part: a known depth format
    // matches whatever target it is used with.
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
        // The output pointer is already null here, so a caller that ignores the error code still
        // finds no device.
        if (!parameters || adapter >= GetAdapterCount()) {
            D3D9Fail("CreateDevice: no presentation parameters or no adapter %u", adapter);
            return D3DERR_INVALIDCALL;
        }
        HRESULT result = D3D_OK;
        // Asked before the type is checked, so the environment variable applies to other types
        // than HAL too.
        if (WantsRecordingDevice(type)) {
            *device = D3D9CreateRecordingDevice(this, adapter, type, focusWindow, flags, *parameters, result);
        } else if (type != D3DDEVTYPE_HAL) {
            D3D9Fail("CreateDevice: device type %u is not available", (unsigned)type);
            return D3DERR_NOTAVAILABLE;
        } else {
            *device = D3D9CreateGLDevice(this, adapter, type, focusWindow, flags, *parameters, result);
        }
        // The pointer decides success. If a creator returns null but leaves result at D3D_OK, the
        // caller gets D3DERR_NOTAVAILABLE, so success is not reported without a device.
        return *device ? D3D_OK : (FAILED(result) ? result : D3DERR_NOTAVAILABLE);
    }

private:
    // Held as long as this object lives; GetAdapterIdentifier asks it before calling SDL.
    D3D9VideoRef video;
    // Starts at 1, the reference that Direct3DCreate9 hands to its caller.
    std::atomic<ULONG> refs{1};
};

} // namespace

// Number of quality levels of a multisample type, where 0 means the type is not available. Valid
// qualities run from 0 to one less than this.
DWORD D3D9MultiSampleQualityLevels(D3DMULTISAMPLE_TYPE type)
{
    // Answered without SampleCounts, so a request without multisampling starts no probe.
    if (type == D3DMULTISAMPLE_NONE)
        return 1;
    const std::vector<int>& counts = SampleCounts();
    // The non-maskable type offers each count the implementation has as one quality level.
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        return (DWORD)counts.size();
    // The value of a maskable type is its sample count, so D3DMULTISAMPLE_4_SAMPLES looks for 4 in
    // the list.
    return std::find(counts.begin(), counts.end(), (int)type) != counts.end() ? 1 : 0;
}

// Turns a type and quality into a sample count: 0 for no multisampling, -1 for a pair that is not
// available. With 2, 4 and 8 samples probed, non-maskable quality 1 gives 4 and quality 3 gives
// -1.
int D3D9SampleCount(D3DMULTISAMPLE_TYPE type, DWORD quality)
{
    // Without multisampling the quality means nothing.
    if (type == D3DMULTISAMPLE_NONE)
        return 0;
    // Also keeps the index into SampleCounts below in range. With no counts there are 0 levels,
    // and each quality is refused.
    if (quality >= D3D9MultiSampleQualityLevels(type))
        return -1;
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        return SampleCounts()[quality];
    return (int)type;
}

bool D3D9IsDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16 || format == D3DFMT_D32;
}

void D3D9FillCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9& caps)
{
    // A capability not set below is reported as absent, so a new feature stays hidden from
    // applications until it is added here.
    memset(&caps, 0, sizeof(caps));
    caps.DeviceType = type;
    caps.AdapterOrdinal = adapter;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP |
                       D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxAnisotropy = 16;
    // Every operation the generated fragment programs draw (d3d9FixedFunction); the bump
    // mapping and premodulate operations are not among them, and a draw that names one fails.
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                         D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X | D3DTEXOPCAPS_SUBTRACT |
                         D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                         D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM |
                         D3DTEXOPCAPS_BLENDCURRENTALPHA | D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR |
                         D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA | D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR |
                         D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA | D3DTEXOPCAPS_DOTPRODUCT3 |
                         D3DTEXOPCAPS_MULTIPLYADD | D3DTEXOPCAPS_LERP;
    // Pre-transformed vertices are clamped to depth 0..1, not clipped: no CLIPTLVERTS.
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP |
                             D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_PERSTAGECONSTANT | D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                      D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG |
                      D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_COLORPERSPECTIVE | D3DPRASTERCAPS_DEPTHBIAS |
                      D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
    // Eight matches the length of the per-stage arrays in the generated GLSL, such as uTexMatrix
    // and uStageConstant.
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TEXGEN_SPHEREMAP;
    // Matches the uLight arrays of the generated vertex programs and the limit in
    // D3D9MakeVertexKey.
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 0;
    // No hardware vertex blending: skinning runs in software.
    caps.MaxVertexBlendMatrices = 0;
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPointSize = D3D9MaxPointSize;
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
    // An application built against another SDK version gets null instead of an object, with the
    // reason reported through D3D9Fail.
    if (sdkVersion != D3D_SDK_VERSION) {
        D3D9Fail("Direct3DCreate9: SDK version %u is not %u", sdkVersion, D3D_SDK_VERSION);
        return nullptr;
    }
    return new D3D9Direct3D;
}
