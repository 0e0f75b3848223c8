#pragma once
// The configuration tool's view of the machine's Direct3D devices: it fills the dialog's
// adapter, device-type, format, resolution and anti-aliasing lists, writes the capability
// report, probes compressed texture formats and tests a set of settings on a real device.
#include "platform/d3d9/d3d9.h"
#include "vey/veyConfig/DeviceLists.h"

#include <functional>
#include <vector>

namespace VEY {

class veyDialog;
class veyIniFile;

// Makes the Direct3D interface; the tool's is Direct3DCreate9, tests give their own.
typedef std::function<IDirect3D9*()> Direct3DFactory;

constexpr const char* kTestWindowClass = "veyConfigTestBed";

class DeviceEnumerator {
public:
    DeviceEnumerator(veyDialog& dialog, const veyIniFile& config, HWND deviceTypeList, HWND adapterList,
                     HWND resolutionList, HWND formatList, HWND capsList, HWND antiAliasList, HWND testButton,
                     Direct3DFactory factory = Direct3DFactory());
    ~DeviceEnumerator();
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

    bool CreateDirect3D();

    void FillAdapters();
    void FillDeviceTypes(int adapter);
    void FillFormats(int adapter, int deviceType, bool fullScreen);
    // Returns the list index to offer first.
    int FillResolutions(int adapter, int deviceType, int formatIndex);
    bool FillAntiAliasModes(HINSTANCE instance, int resolution, int adapter, int deviceType, int formatIndex,
                            bool fullScreen);
    void ReportCaps(int adapter, int deviceType);
    bool MeetsRequirements() const { return meetsRequirements; }
    bool SupportsPureDevice() const { return pureDevice; }
    // 1..5 for the last of DXT1..DXT5 the device takes as a texture, 0 for none.
    int ProbeDxtSupport(int adapter, int deviceType, int formatIndex);

    void GetAntiAliasEntry(int index, AntiAliasEntry& entry) const;
    int GetAntiAliasCount() const { return (int)antiAliasEntries.size(); }
    // D3DFMT_UNKNOWN for an index that names no entry.
    D3DFORMAT GetAdapterFormat(int formatIndex) const;
    D3DFORMAT GetBackBufferFormat(int formatIndex) const;
    int GetFormatCount() const { return (int)formats.size(); }

    HRESULT TestDevice(int adapter, int deviceType, int formatIndex, int modeIndex, bool fullScreen, bool pure,
                       bool antiAlias, int antiAliasIndex);
    HRESULT CreateTestDevice(int adapter, int deviceType, int formatIndex, int modeIndex, bool fullScreen, bool pure,
                             bool antiAlias, int antiAliasIndex);
    void ReleaseTestDevice();
    // False when a chosen index names no adapter, format, mode or anti-aliasing entry.
    bool BuildPresentParameters(D3DPRESENT_PARAMETERS& parameters, HWND window, int adapter, int formatIndex,
                                int modeIndex, bool fullScreen, bool antiAlias, int antiAliasIndex);

    IDirect3D9* GetDirect3D() const { return direct3D; }

private:
    bool ValidAdapter(int adapter) const;
    bool ValidFormat(int formatIndex) const { return formatIndex >= 0 && formatIndex < (int)formats.size(); }

    std::vector<AntiAliasEntry> antiAliasEntries;
    std::vector<DisplayFormatEntry> formats;
    IDirect3D9* direct3D = nullptr;
    Direct3DFactory factory;
    HWND dialogWindow;
    HWND deviceTypeList, adapterList, resolutionList, formatList, capsList, antiAliasList, testButton;
    bool meetsRequirements = false;
    bool pureDevice = false;
    IDirect3DDevice9* testDevice = nullptr;
    const veyIniFile& config;
    veyDialog& dialog;
    HWND testWindow = nullptr;
    HINSTANCE instance;
    bool classRegistered = false;
};

// Anisotropic (3), trilinear (2) and bilinear (1), the first selected.
void FillFilterList(HWND filterList);

} // namespace VEY
