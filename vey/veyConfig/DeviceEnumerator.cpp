/*
 * Asks Direct3D what the machine offers and fills the dialog's lists with the answers. The fills
 * clear their list first and store a number as item data: an adapter, a device type, a mode index
 * or a position in formats or antiAliasEntries. Those numbers come back as arguments of later
 * calls, so CreateDirect3D must succeed first and the lists be filled from adapter down to
 * anti-aliasing. Out-of-range numbers are refused, leaving an empty list or a failure result.
 * TestDevice builds a real device on a hidden window, releases it together with the interface and
 * creates the interface anew.
 */
#include "vey/veyConfig/DeviceEnumerator.h"
#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyDepthFormats.h"
#include "vey/core/veyDialog.h"
#include "vey/core/veyIniFile.h"
#include "vey/core/veyShell.h"
#include "vey/veyConfig/ConfigControls.h"

#include <cstring>

namespace VEY {

DeviceEnumerator::DeviceEnumerator(veyDialog& dialog, const veyIniFile& config, HWND deviceTypeList,
                                   HWND adapterList, HWND resolutionList, HWND formatList, HWND capsList,
                                   HWND antiAliasList, HWND testButton, Direct3DFactory factory)
    : factory(std::move(factory)), dialogWindow(dialog.GetWindow()), deviceTypeList(deviceTypeList),
      adapterList(adapterList), resolutionList(resolutionList), formatList(formatList), capsList(capsList),
      antiAliasList(antiAliasList), testButton(testButton), config(config), dialog(dialog),
      instance(dialog.GetInstance())
{
    // The argument has been moved from, so the member is the one to test; an empty factory means
    // the real Direct3D 9.
    if (!this->factory)
        this->factory = [] { return Direct3DCreate9(D3D_SDK_VERSION); };

    WNDCLASSEXA windowClass;
    std::memset(&windowClass, 0, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszClassName = kTestWindowClass;
    // Only device testing needs this class, so a failed registration disables the Test button and
    // construction goes on.
    classRegistered = RegisterClassExA(&windowClass) != 0;
    if (!classRegistered) {
        ShowToolBox(dialogWindow, "Failed to register class!\nDevice testing will be inoperable.", "Device Test",
                    MB_OK | MB_ICONSTOP);
        EnableWindow(testButton, FALSE);
    }
    // FillFormats stores positions in this table as item data, so its order must not change while
    // the format list is filled.
    formats = BuildFormatTable();
}

// The device goes before the window it was created on, and the window before its class, which
// Windows will not unregister while a window of it exists.
DeviceEnumerator::~DeviceEnumerator()
{
    if (testDevice)
        testDevice->Release();
    if (testWindow)
        DestroyWindow(testWindow);
    if (classRegistered)
        UnregisterClassA(kTestWindowClass, instance);
    if (direct3D)
        direct3D->Release();
}

bool DeviceEnumerator::CreateDirect3D()
{
    // Keeps an interface that already exists; ReleaseTestDevice clears the pointer first to get a
    // new one.
    if (!direct3D)
        direct3D = factory();
    return direct3D != nullptr;
}

// Covers a missing interface too, so callers that pass this check may use direct3D at once.
bool DeviceEnumerator::ValidAdapter(int adapter) const
{
    return direct3D && adapter >= 0 && (UINT)adapter < direct3D->GetAdapterCount();
}

void DeviceEnumerator::FillAdapters()
{
    ResetCombo(adapterList);
    if (!direct3D)
        return;
    UINT count = direct3D->GetAdapterCount();
    for (UINT adapter = 0; adapter < count; ++adapter) {
        D3DADAPTER_IDENTIFIER9 identifier;
        std::memset(&identifier, 0, sizeof(identifier));
        // A skipped adapter shifts the positions: if adapter 0 fails, adapter 1 stands first but
        // still carries 1 as item data.
        if (FAILED(direct3D->GetAdapterIdentifier(adapter, 0, &identifier)))
            continue;
        char description[512];
        std::snprintf(description, sizeof(description), "%s", identifier.Description);
        AddComboItem(adapterList, description, (LONG_PTR)adapter);
    }
}

void DeviceEnumerator::FillDeviceTypes(int adapter)
{
    ResetCombo(deviceTypeList);
    if (!ValidAdapter(adapter))
        return;
    static const struct {
        D3DDEVTYPE type;
        const char* text;
    } kTypes[] = {
        {D3DDEVTYPE_HAL, "Hardware Rasterizer (HAL)"},
        {D3DDEVTYPE_REF, "Reference Rasterizer (REF)"},
        {D3DDEVTYPE_SW, "Software Rasterizer (SW)"},
    };
    for (const auto& type : kTypes) {
        D3DCAPS9 caps;
        // Types the adapter refuses are left out: with HAL accepted and REF refused, SW moves to
        // position 1 but keeps its item data 3.
        if (SUCCEEDED(direct3D->GetDeviceCaps((UINT)adapter, type.type, &caps)))
            AddComboItem(deviceTypeList, type.text, (LONG_PTR)type.type);
    }
}

void DeviceEnumerator::FillFormats(int adapter, int deviceType, bool fullScreen)
{
    ResetCombo(formatList);
    if (!ValidAdapter(adapter) || deviceType < 0)
        return;
    for (size_t i = 0; i < formats.size(); ++i) {
        if (SUCCEEDED(direct3D->CheckDeviceType((UINT)adapter, (D3DDEVTYPE)deviceType, formats[i].adapterFormat,
                                                formats[i].backBufferFormat, fullScreen ? FALSE : TRUE)))
            AddComboItem(formatList, formats[i].label, (LONG_PTR)i);
    }
}

// The item data is the index in Direct3D's own enumeration, which BuildPresentParameters uses
// again with the same format; IsListedMode can leave modes out, so it may differ from the
// position. The result is the position of the preferred entry, or 0 when the adapter or format is
// out of range.
int DeviceEnumerator::FillResolutions(int adapter, int, int formatIndex)
{
    ResetCombo(resolutionList);
    if (!ValidAdapter(adapter) || !ValidFormat(formatIndex))
        return 0;
    D3DFORMAT format = formats[(size_t)formatIndex].adapterFormat;
    UINT count = direct3D->GetAdapterModeCount((UINT)adapter, format);
    for (UINT index = 0; index < count; ++index) {
        D3DDISPLAYMODE mode;
        if (FAILED(direct3D->EnumAdapterModes((UINT)adapter, format, index, &mode)))
            continue;
        if (IsListedMode(mode, format))
            AddComboItem(resolutionList, ModeText(mode).c_str(), (LONG_PTR)index);
    }
    return PreferredResolution(GetComboTexts(resolutionList));
}

bool DeviceEnumerator::FillAntiAliasModes(HINSTANCE, int, int adapter, int deviceType, int formatIndex,
                                          bool fullScreen)
{
    // List and entries are cleared together, so that an early return cannot leave item data
    // pointing at old entries.
    ResetCombo(antiAliasList);
    antiAliasEntries.clear();
    if (!ValidAdapter(adapter) || deviceType < 0 || !ValidFormat(formatIndex))
        return false;
    const DisplayFormatEntry& entry = formats[(size_t)formatIndex];
    BOOL windowed = fullScreen ? FALSE : TRUE;
    // The game's device: its depth format for the display format, and in a window the
    // desktop's format as its back buffer.
    const veyDepthFormat* depth =
        FindDepthFormat(direct3D, (UINT)adapter, (D3DDEVTYPE)deviceType, entry.adapterFormat);
    D3DFORMAT backBuffer = entry.backBufferFormat;
    if (!fullScreen) {
        D3DDISPLAYMODE desktop;
        std::memset(&desktop, 0, sizeof(desktop));
        if (SUCCEEDED(direct3D->GetAdapterDisplayMode((UINT)adapter, &desktop)))
            backBuffer = desktop.Format;
    }
    IDirect3D9* d3d = direct3D;
    MultiSampleQuery query = [&](D3DMULTISAMPLE_TYPE type, D3DFORMAT surface, DWORD& levels) {
        levels = 0;
        return SUCCEEDED(d3d->CheckDeviceMultiSampleType((UINT)adapter, (D3DDEVTYPE)deviceType, surface, windowed,
                                                         type, &levels));
    };
    std::vector<AntiAliasChoice> choices =
        BuildAntiAliasChoices(query, depth ? depth->format : D3DFMT_UNKNOWN, backBuffer);
    for (const AntiAliasChoice& choice : choices) {
        // The size before push_back is the new entry's index: 0 for the first, 1 for the second.
        AddComboItem(antiAliasList, choice.text.c_str(), (LONG_PTR)antiAliasEntries.size());
        antiAliasEntries.push_back(choice.entry);
    }
    SetComboSelection(antiAliasList, config.GetInt(ConfigKeys::Tool::AAIndex));
    return !antiAliasEntries.empty();
}

void DeviceEnumerator::ReportCaps(int adapter, int deviceType)
{
    meetsRequirements = true;
    pureDevice = false;
    SendMessageA(capsList, LB_RESETCONTENT, 0, 0);
    DebugPrintf("Adapter: %d\nDevice Type: %d", adapter, deviceType);
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    // A failed query leaves all-zero capabilities, so the report is still built and the two flags
    // follow from it instead of keeping values of an earlier device.
    if (!ValidAdapter(adapter) || deviceType < 0 ||
        FAILED(direct3D->GetDeviceCaps((UINT)adapter, (D3DDEVTYPE)deviceType, &caps)))
        std::memset(&caps, 0, sizeof(caps));
    CapsReport report = BuildCapsReport(caps);
    for (const std::string& line : report.lines)
        AddListLine(capsList, "%s", line.c_str());
    meetsRequirements = report.meetsRequirements;
    pureDevice = report.pureDevice;
}

// Gives the number of the highest DXT format that works as a texture: support for DXT1 and DXT3
// alone gives 3, no support 0. Gaps below the highest are not reported.
int DeviceEnumerator::ProbeDxtSupport(int adapter, int deviceType, int formatIndex)
{
    if (!ValidAdapter(adapter) || deviceType < 0 || !ValidFormat(formatIndex))
        return 0;
    static const D3DFORMAT kDxt[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    int highest = 0;
    for (int i = 0; i < 5; ++i) {
        if (SUCCEEDED(direct3D->CheckDeviceFormat((UINT)adapter, (D3DDEVTYPE)deviceType,
                                                  formats[(size_t)formatIndex].adapterFormat, 0, D3DRTYPE_TEXTURE,
                                                  kDxt[i])))
            highest = i + 1;
    }
    return highest;
}

// An index out of range leaves the caller's entry untouched; SaveSettings relies on this with its
// zeroed entry.
void DeviceEnumerator::GetAntiAliasEntry(int index, AntiAliasEntry& entry) const
{
    if (index >= 0 && index < (int)antiAliasEntries.size())
        entry = antiAliasEntries[(size_t)index];
}

D3DFORMAT DeviceEnumerator::GetAdapterFormat(int formatIndex) const
{
    return ValidFormat(formatIndex) ? formats[(size_t)formatIndex].adapterFormat : D3DFMT_UNKNOWN;
}

D3DFORMAT DeviceEnumerator::GetBackBufferFormat(int formatIndex) const
{
    return ValidFormat(formatIndex) ? formats[(size_t)formatIndex].backBufferFormat : D3DFMT_UNKNOWN;
}

// The release runs after failures too, because CreateTestDevice can return with its window still
// open.
HRESULT DeviceEnumerator::TestDevice(int adapter, int deviceType, int formatIndex, int modeIndex, bool fullScreen,
                                     bool pure, bool antiAlias, int antiAliasIndex)
{
    HRESULT result =
        CreateTestDevice(adapter, deviceType, formatIndex, modeIndex, fullScreen, pure, antiAlias, antiAliasIndex);
    ReleaseTestDevice();
    return result;
}

HRESULT DeviceEnumerator::CreateTestDevice(int adapter, int deviceType, int formatIndex, int modeIndex,
                                           bool fullScreen, bool, bool antiAlias, int antiAliasIndex)
{
    // Never shown: a device on a hidden window changes nothing on the screen, not even
    // the display mode of a full-screen test.
    testWindow = CreateWindowExA(0, kTestWindowClass, "Testing Device", 0, 0, 0, 640, 480, nullptr, nullptr,
                                 instance, nullptr);
    if (!testWindow) {
        ShowToolBox(dialogWindow, "Failed to create a test window.", "Device Test", MB_OK | MB_ICONSTOP);
        return E_FAIL;
    }
    if (!direct3D || deviceType < 0)
        return E_FAIL;
    D3DPRESENT_PARAMETERS parameters;
    if (!BuildPresentParameters(parameters, testWindow, adapter, formatIndex, modeIndex, fullScreen, antiAlias,
                                antiAliasIndex))
        return E_FAIL;
    // Tried from the most demanding to plain software vertex processing; the first that works ends
    // the test, so success does not tell which one it was.
    static const DWORD kBehaviours[] = {
        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
        D3DCREATE_HARDWARE_VERTEXPROCESSING,
        D3DCREATE_MIXED_VERTEXPROCESSING,
        D3DCREATE_SOFTWARE_VERTEXPROCESSING,
    };
    for (DWORD behaviour : kBehaviours) {
        // CreateDevice may write into the parameters, so each attempt gets a fresh copy.
        D3DPRESENT_PARAMETERS tried = parameters;
        if (SUCCEEDED(direct3D->CreateDevice((UINT)adapter, (D3DDEVTYPE)deviceType, testWindow, behaviour, &tried,
                                             &testDevice)) &&
            testDevice)
            return S_OK;
        testDevice = nullptr;
    }
    return E_FAIL;
}

// Releases in the order device, window, interface, then makes a new interface, because the fills
// need one afterwards. If that fails, direct3D stays null and ValidAdapter turns later fills into
// empty lists.
void DeviceEnumerator::ReleaseTestDevice()
{
    if (testDevice) {
        testDevice->Release();
        testDevice = nullptr;
    }
    if (testWindow) {
        DestroyWindow(testWindow);
        testWindow = nullptr;
    }
    if (direct3D) {
        direct3D->Release();
        direct3D = nullptr;
    }
    if (!CreateDirect3D())
        ShowToolBox(dialogWindow, "Could not recreate Direct3D interface.", "Uh-oh!", MB_OK | MB_ICONSTOP);
}

bool DeviceEnumerator::BuildPresentParameters(D3DPRESENT_PARAMETERS& parameters, HWND window, int adapter,
                                              int formatIndex, int modeIndex, bool fullScreen, bool antiAlias,
                                              int antiAliasIndex)
{
    std::memset(&parameters, 0, sizeof(parameters));
    if (!ValidAdapter(adapter) || !ValidFormat(formatIndex))
        return false;
    const DisplayFormatEntry& format = formats[(size_t)formatIndex];
    D3DDISPLAYMODE desktop, mode;
    std::memset(&desktop, 0, sizeof(desktop));
    std::memset(&mode, 0, sizeof(mode));
    // If this fails, the zeroed format is D3DFMT_UNKNOWN, which in a window means the current
    // display format.
    direct3D->GetAdapterDisplayMode((UINT)adapter, &desktop);
    bool haveMode = modeIndex >= 0 &&
                    SUCCEEDED(direct3D->EnumAdapterModes((UINT)adapter, format.adapterFormat, (UINT)modeIndex, &mode));
    // Only full screen takes its size and refresh rate from the mode, so a window may go without
    // one.
    if (fullScreen && !haveMode)
        return false;

    parameters.hDeviceWindow = window;
    parameters.BackBufferCount = 1;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    if (antiAlias) {
        if (antiAliasIndex < 0 || antiAliasIndex >= (int)antiAliasEntries.size())
            return false;
        const AntiAliasEntry& entry = antiAliasEntries[(size_t)antiAliasIndex];
        // Direct3D 9 allows multisampling only with the discard swap effect.
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.MultiSampleType = (D3DMULTISAMPLE_TYPE)entry.type;
        // Direct3D counts quality levels from 0, so a first of 1 becomes quality 0.
        parameters.MultiSampleQuality = (DWORD)(entry.first - 1);
    }
    if (fullScreen) {
        parameters.BackBufferFormat = format.backBufferFormat;
        parameters.BackBufferWidth = mode.Width;
        parameters.BackBufferHeight = mode.Height;
        parameters.FullScreen_RefreshRateInHz = mode.RefreshRate;
        parameters.Windowed = FALSE;
    } else {
        // Width, height and refresh rate stay 0: Direct3D then takes the size of the window's
        // client area, and it accepts no other rate in windowed mode.
        parameters.Windowed = TRUE;
        parameters.BackBufferFormat = desktop.Format;
    }
    return true;
}

// Item data and position run opposite ways: Anisotropic is added first with 3, Bilinear last with
// 1. SaveSettings stores both, and LoadSettings selects by position, so a new order would change
// what stored positions mean.
void FillFilterList(HWND filterList)
{
    ResetCombo(filterList);
    AddComboItem(filterList, "Anisotropic (Best)", 3);
    AddComboItem(filterList, "Trilinear Filter (Better)", 2);
    AddComboItem(filterList, "Bilinear Filter (Good)", 1);
    SetComboSelection(filterList, 0);
}

} // namespace VEY
