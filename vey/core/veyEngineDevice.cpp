// Direct3D set-up of veyEngine: settings, window, device, presentation parameters and reset.
#include "vey/core/veyEngine.h"

#include "platform/window/window.h"
#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyDepthFormats.h"
#include "vey/core/veyUtil.h"
#include "vey/graphics/veyFader.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace VEY {

namespace Keys = ConfigKeys::Game;

namespace {

// Reads the display settings from the configuration, opens the window and the device, and rebuilds
// whatever depends on the device after a reset. InitializeDirectX goes from window to Direct3D
// interface, capabilities, presentation parameters and device, because each step needs the one
// before it. ResetDevice runs InvalidateObjects, BuildPresentParameters, the reset itself and
// RestoreObjects in that order. BuildPresentParameters serves both paths and also updates the
// screen size members, so create and reset derive them in the same way. Failures go to the log,
// and many of them also set runState to failed.
struct FilterSet {
    D3DTEXTUREFILTERTYPE min, mag, mip;
};

// Indexed by the configured filter number, 0 to 3, from coarsest to finest. The last row uses
// anisotropic filtering for minification only; magnification and mip levels stay linear.
const FilterSet kFilters[] = {
    {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT},
    {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
    {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
};

} // namespace

// The configuration must be loaded before this call, since the adapter, formats and resolution are
// all taken from it here. The members it fills are read again by BuildPresentParameters on every
// later reset.
HRESULT veyEngine::InitializeDirectX(HINSTANCE instanceHandle, const char* caption)
{
    log.BeginSection("DirectX Initialization");

    adapter = config.GetInt(Keys::Adapter);
    deviceType = config.GetInt(Keys::Device);
    displayFormat = config.GetInt(Keys::Format);
    backBufferFormat = config.GetInt(Keys::BackBuffer);
    fullScreen = config.GetBool(Keys::FullScreen);
    resolution = config.GetInt(Keys::Resolution);
    bool hasPure = config.GetBool(Keys::HasPure);
    useAA = config.GetBool(Keys::UseAA);
    samples = config.GetInt(Keys::Samples);
    quality = config.GetInt(Keys::Quality1);
    showFPS = config.GetBool(Keys::ShowFPS);
    int filter = config.GetInt(Keys::Filter);
    instance = instanceHandle;
    // An index outside the table, such as -1 or 4, leaves the three filters as they were, which is
    // point sampling unless something has set them earlier.
    if (filter >= 0 && filter < (int)(sizeof(kFilters) / sizeof(kFilters[0]))) {
        minFilter = kFilters[filter].min;
        magFilter = kFilters[filter].mag;
        mipFilter = kFilters[filter].mip;
    }

    // Only the two 16-bit display formats count as not 32-bit; every other value gives true. The
    // test looks at the display format, not at the back buffer format.
    backBuffer32 = displayFormat != D3DFMT_R5G6B5 && displayFormat != D3DFMT_X1R5G5B5;
    log.AddValue("32-Bit Format: ", backBuffer32);

    // A window supplied beforehand is used as it is: it is neither centred nor shown here, and
    // ownsWindow stays false for it.
    if (!window) {
        window = MakeD3DWindow(instanceHandle, caption, fullScreen);
        if (!window) {
            log.AddLine("Failed to create a suitable DirectX window.");
            log.EndSection();
            return E_FAIL;
        }
        ownsWindow = true;
        CenterWindow(window);
        ShowWindow(window, SW_SHOW);
    }

    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D) {
        log.Printf("Failed creating DirectX Interface 0x%X", D3D_SDK_VERSION);
        log.EndSection();
        return E_FAIL;
    }

    // Zeroed first so that a failed query reads as a device without capabilities: the code below
    // then picks software vertex processing, and UpdateDot3Support gives false.
    std::memset(&caps, 0, sizeof(caps));
    if (FAILED(direct3D->GetDeviceCaps(adapter, (D3DDEVTYPE)deviceType, &caps)))
        log.AddLine("Failed getting caps.");
    else
        log.AddLine("Retrieved caps.");

    D3DPRESENT_PARAMETERS present;
    BuildPresentParameters(present, true);
    log.AddValue("Creating a device on window ", (const void*)window);

    // A scene's Init runs on the loader thread while the main thread goes on drawing with the same
    // device. Both branches therefore ask for D3DCREATE_MULTITHREADED, which makes Direct3D
    // serialise calls from different threads.
    DWORD behaviour;
    if (caps.VertexProcessingCaps != 0) {
        behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
        // Direct3D accepts a pure device only together with hardware vertex processing, so the
        // setting has no effect on the software path.
        if (hasPure)
            behaviour |= D3DCREATE_PUREDEVICE;
    } else {
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
    }

    HRESULT created = direct3D->CreateDevice(adapter, (D3DDEVTYPE)deviceType, window, behaviour, &present, &device);
    if (log.CheckDirect3D(created) || !device) {
        log.AddLine("<font color=\"red\">Device creation failed!</font>");
        runState = RunStateFailed;
        log.EndSection();
        // The pointers are cleared after the release because Frame and ResetDevice decide by a
        // null test whether there is a device to work with.
        if (device) {
            device->Release();
            device = nullptr;
        }
        direct3D->Release();
        direct3D = nullptr;
        return E_FAIL;
    }
    log.AddLine("<b>Created a device!</b>");

    try {
        UpdateDot3Support();
        log.AddLine(dot3 ? "DOT3 Bump mapping available" : "No DOT3 bump mapping available.");

        // D3DX returns null when the device has no shader support, so the log lines below and
        // callers of GetShaderProfile have to allow for null.
        vertexShaderProfile = D3DXGetVertexShaderProfile(device);
        pixelShaderProfile = D3DXGetPixelShaderProfile(device);
        if (vertexShaderProfile)
            log.AddLine(std::string("Vertex Shader Profile: ") + vertexShaderProfile);
        else
            log.AddLine("No vertex shader available!");
        if (pixelShaderProfile)
            log.AddLine(std::string("Pixel Shader Profile: ") + pixelShaderProfile);
        else
            log.AddLine("No pixel shader available!");

        textures.Initialize(this);
        if (FAILED(SetDefaultRenderStates()))
            return E_FAIL;
        textures.SetFilters(magFilter, mipFilter);
        camera.InitViewport(this);
        // The starting view stands one unit before the origin on the negative z axis and looks
        // towards positive z, with y up.
        D3DXVECTOR3 eye(0.0f, 0.0f, -1.0f), target(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        camera.LookAt(eye, target, up);
        timer.Update();
    } catch (...) {
        log.AddLine("Exeception caught creating texture pool, or Camera interface.");
        log.EndSection();
        device->Release();
        device = nullptr;
        direct3D->Release();
        direct3D = nullptr;
        return E_FAIL;
    }
    log.EndSection();
    return S_OK;
}

HWND veyEngine::MakeD3DWindow(HINSTANCE instanceHandle, const char* caption, bool full)
{
    log.BeginSection("MakeD3DWindow()");

    WNDCLASSEXA windowClass;
    std::memset(&windowClass, 0, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = &veyEngine::StaticWindowProc;
    windowClass.hInstance = instanceHandle;
    windowClass.hIcon = LoadIconA(instanceHandle, MAKEINTRESOURCEA(iconResource));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = "VEYMainWindow";

    log.AddValue("Window Caption ", caption ? caption : "");
    // A failed registration is only logged. If the class already exists in the process,
    // CreateWindowExA still succeeds; if it does not, the creation below fails and null is
    // returned.
    if (RegisterClassExA(&windowClass))
        log.AddValue("Successfully registered the class ", windowClass.lpszClassName);
    else
        log.AddValue("<font color=\"red\">Failed</font> to register class ", windowClass.lpszClassName);

    DWORD style = full ? WS_OVERLAPPED : (WS_CAPTION | WS_SYSMENU);
    // These are outer sizes, with caption and borders included. They do not set the rendering
    // size, which BuildPresentParameters takes from the display mode.
    int width = full ? 800 : 640;
    int height = full ? 600 : 480;
    // Windows hands the last argument to the window procedure inside the CREATESTRUCT of the
    // creation messages, so the engine pointer is available there before this call returns.
    HWND created = CreateWindowExA(0, windowClass.lpszClassName, caption, style, 0, 0, width, height, nullptr,
                                   nullptr, instanceHandle, this);
    if (!created) {
        log.AddLine("<font color=\"red\">Failed to CreateWindow().</font>");
        log.EndSection();
        return nullptr;
    }
    log.AddValue("Created window successfully with handle ", (const void*)created);
    UpdateWindow(created);
    // ShowCursor keeps a counter, so this call needs one matching ShowCursor(TRUE) before the
    // system pointer can come back.
    ShowCursor(FALSE);
    log.EndSection();
    return created;
}

// Returns its own argument, so a failed mode look-up shows only in runState and the log. Besides
// filling the structure it updates screenWidth, screenHeight and the centre, and may replace
// resolution, so it is more than a query. It needs direct3D to be set.
D3DPRESENT_PARAMETERS& veyEngine::BuildPresentParameters(D3DPRESENT_PARAMETERS& params, bool logIt)
{
    std::memset(&params, 0, sizeof(params));
    D3DDISPLAYMODE desktop;
    std::memset(&desktop, 0, sizeof(desktop));
    direct3D->GetAdapterDisplayMode(adapter, &desktop);

    // A resolution of -1 selects the last mode of the display format: with 24 modes it becomes 23.
    // The result is kept in the member, so later resets reuse that index. With no modes at all it
    // stays -1, which the full-screen test below rejects.
    if (resolution == -1)
        resolution = (int)direct3D->GetAdapterModeCount(adapter, (D3DFORMAT)displayFormat) - 1;

    // A window's back buffer takes the desktop's mode, so a stored full-screen mode that no
    // longer exists must not stop a windowed start.
    D3DDISPLAYMODE mode;
    std::memset(&mode, 0, sizeof(mode));
    if (fullScreen && (resolution < 0 || FAILED(direct3D->EnumAdapterModes(adapter, (D3DFORMAT)displayFormat,
                                                                             (UINT)resolution, &mode)))) {
        log.AddLine("Failed to enumerate adapter modes!");
        runState = RunStateFailed;
        return params;
    }

    params.hDeviceWindow = window;
    params.BackBufferCount = 1;
    params.EnableAutoDepthStencil = TRUE;
    if (fullScreen) {
        params.BackBufferFormat = (D3DFORMAT)backBufferFormat;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = FALSE;
        params.BackBufferWidth = mode.Width;
        params.BackBufferHeight = mode.Height;
        params.FullScreen_RefreshRateInHz = mode.RefreshRate;
        screenWidth = (float)mode.Width;
        screenHeight = (float)mode.Height;
        centerX = screenWidth * 0.5f;
        centerY = screenHeight * 0.5f;
    } else {
        // The back buffer is as large as the desktop, not the client area, and Present stretches
        // it into the window. On a 1920 by 1080 desktop screenWidth is 1920 even though the window
        // is far smaller.
        params.BackBufferFormat = desktop.Format;
        params.BackBufferWidth = desktop.Width;
        params.BackBufferHeight = desktop.Height;
        params.Windowed = TRUE;
        // Direct3D 9 allows multisampling only with the discard swap effect, so flipping is
        // limited to the case without anti-aliasing.
        params.SwapEffect = useAA ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_FLIP;
        screenWidth = (float)desktop.Width;
        screenHeight = (float)desktop.Height;
        UpdateWindowCenter();
    }

    params.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    const char* depthLine = "Zbuffer Format: Unknown";
    if (const veyDepthFormat* depth =
            FindDepthFormat(direct3D, adapter, (D3DDEVTYPE)deviceType, (D3DFORMAT)displayFormat)) {
        params.AutoDepthStencilFormat = depth->format;
        depthLine = depth->line;
    }
    if (logIt)
        log.AddLine(depthLine);

    // Immediate presentation does not wait for the vertical refresh. SetImmediatePresent only
    // stores the flag, so a change takes effect here, at the next device creation or reset.
    params.PresentationInterval = immediatePresent ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;
    if (useAA) {
        params.MultiSampleType = (D3DMULTISAMPLE_TYPE)samples;
        // The stored level counts from 1; 0 (none stored) asks for the lowest.
        params.MultiSampleQuality = quality > 0 ? (DWORD)(quality - 1) : 0;
    }

    if (logIt) {
        log.BeginSection("Presentation Parameters");
        log.AddValue("Window: ", (const void*)params.hDeviceWindow);
        log.AddValue("Windowed: ", params.Windowed != FALSE);
        log.AddValue("SwapEffect: ", (int)params.SwapEffect);
        log.AddValue("EnableAutoDepthStencil: ", params.EnableAutoDepthStencil != FALSE);
        log.AddValue("AutoDepthStencilFormat: ", (int)params.AutoDepthStencilFormat);
        log.AddValue("BackBufferFormat: ", (int)params.BackBufferFormat);
        log.AddValue("BackBufferCount: ", (int)params.BackBufferCount);
        log.AddValue("BackBufferWidth: ", (int)params.BackBufferWidth);
        log.AddValue("BackBufferHeight: ", (int)params.BackBufferHeight);
        log.AddValue("FullScreen_RefreshRateInHz: ", (int)params.FullScreen_RefreshRateInHz);
        log.AddValue("PresentationInterval: ", (int)params.PresentationInterval);
        if (useAA) {
            log.AddValue("MultiSampleType: ", (int)params.MultiSampleType);
            // Adds back the 1 taken off above, so the log shows the stored count: a stored 3 is
            // passed as 2 and logged as 3. A stored 0 is logged as 1.
            log.AddValue("MultiSampleQuality: ", (unsigned)(params.MultiSampleQuality + 1));
        } else {
            log.AddLine("No anti-aliasing.");
        }
        log.EndSection();
    }
    return params;
}

// Direct3D refuses a reset while resources in the default pool are still alive, so everything is
// invalidated first. Without a device there is nothing to do and the call succeeds. A failure code
// travels through Frame to FrameAndSwitch, which ends the program.
HRESULT veyEngine::ResetDevice()
{
    if (!device)
        return S_OK;
    if (FAILED(InvalidateObjects()))
        return E_FAIL;

    D3DPRESENT_PARAMETERS present;
    BuildPresentParameters(present, false);
    HRESULT reset = device->Reset(&present);
    // Being lost again is not an error: the engine stays suspended and Frame tries later. The
    // objects are then invalidated a second time without a restore in between, so their
    // invalidation, the scene's included, must tolerate repetition.
    if (reset == D3DERR_DEVICELOST)
        return S_OK;
    if (SUCCEEDED(reset)) {
        RefreshDeviceCaps();
        return FAILED(RestoreObjects()) ? E_FAIL : S_OK;
    }
    if (log.CheckDirect3D(reset)) {
        log.AddLine("<font color=\"red\">Failed to reset the device!</font>");
        runState = RunStateFailed;
    }
    return reset;
}

// Has to finish before the device reset. The scene comes last and may be null, as it is before the
// first switch. A failing scene or an exception from any of the objects marks the run as failed.
HRESULT veyEngine::InvalidateObjects()
{
    try {
        if (fader)
            fader->InvalidateDeviceObjects();
        textures.InvalidateDeviceObjects();
        console.InvalidateDeviceObjects();
        gui.InvalidateDeviceObjects();
        if (scene && FAILED(scene->Invalidate())) {
            log.AddValue("Failed invalidating scene ", (const void*)scene);
            runState = RunStateFailed;
            return E_FAIL;
        }
        log.AddLine("Objects Invalidated...");
        return S_OK;
    } catch (const std::exception&) {
        log.AddLine("Exception caught during invalidation.");
    } catch (...) {
        log.AddLine("Exception caught while invalidating.");
    }
    runState = RunStateFailed;
    return E_FAIL;
}

// Reset puts the device's states back to their defaults, so the viewport and render states are set
// again before the console, fader, GUI and scene rebuild their own objects. Any failure here makes
// ResetDevice fail too.
HRESULT veyEngine::RestoreObjects()
{
    try {
        camera.UpdateViewport();
        if (FAILED(SetDefaultRenderStates()))
            return E_FAIL;
        console.RestoreDeviceObjects();
        if (fader)
            fader->RestoreDeviceObjects();
        gui.RestoreDeviceObjects();
        if (scene && FAILED(scene->Reinit())) {
            log.AddValue("Failed reinitializing scene ", (const void*)scene);
            runState = RunStateFailed;
            return E_FAIL;
        }
        // DirectInput devices can lose their acquisition when the window loses the focus, which
        // often goes along with losing the device.
        input.Reacquire();
        log.AddLine("Objects reinitialized...");
        return S_OK;
    } catch (const std::exception&) {
        log.AddLine("Exception caught during reinitialization.");
    } catch (...) {
        log.AddLine("Exception caught while reinitializating.");
    }
    runState = RunStateFailed;
    return E_FAIL;
}

// Asks the device itself, whereas the start-up asks the adapter. Without a device the capabilities
// stay zero.
void veyEngine::RefreshDeviceCaps()
{
    std::memset(&caps, 0, sizeof(caps));
    if (device)
        device->GetDeviceCaps(&caps);
}

// Both conditions must hold: a device that knows the operation but has only two blend stages gives
// false. It works on the stored capabilities, so they must be filled first.
void veyEngine::UpdateDot3Support()
{
    dot3 = (caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0 && caps.MaxTextureBlendStages >= 3;
}

// Nine levels take 256 texels down to 1 by halving. Without mipmap support the only level is the
// texture itself.
UINT veyEngine::GetDefaultMipLevels() const
{
    return (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ? 9u : 1u;
}

const char* veyEngine::GetShaderProfile(bool pixel) const
{
    return pixel ? pixelShaderProfile : vertexShaderProfile;
}

} // namespace VEY
