#pragma once
// The configuration tool's one dialog and what it works on: ./vey.cfg, the device
// enumerator, the preferred resolution and whether Launch may be pressed.
#include "vey/core/veyDialog.h"
#include "vey/core/veyIniFile.h"
#include "vey/veyConfig/DeviceEnumerator.h"

#include <memory>
#include <string>

namespace VEY {

constexpr const char* kProductLine = "Kestrivane VEY Configuration Utility for Chompa";

class ConfigTool {
public:
    explicit ConfigTool(Direct3DFactory factory = Direct3DFactory());
    ~ConfigTool();
    ConfigTool(const ConfigTool&) = delete;
    ConfigTool& operator=(const ConfigTool&) = delete;

    // Creates the dialog and fills it from the devices and ./vey.cfg; false, after a box
    // saying why, when the tool cannot go on.
    bool Start();
    // Shows the dialog and runs the thread's messages until the dialog is gone.
    void Run();

    // The dialog procedure's work; the result is the procedure's.
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void LoadFullScreenSetting();
    void LoadSettings();
    // False, after a box, when ./vey.cfg could not take every key.
    bool SaveSettings();

    int GetSelectedResolution() const;
    int GetSelectedAdapter() const;
    int GetSelectedDeviceType() const;
    int GetSelectedFormatIndex() const;
    int GetSelectedAntiAliasIndex() const;
    D3DFORMAT GetSelectedAdapterFormat() const;
    D3DFORMAT GetSelectedBackBufferFormat() const;

    void UpdateAntiAliasControls();

    veyDialog& GetDialog() { return dialog; }
    DeviceEnumerator* GetEnumerator() { return enumerator.get(); }
    bool GetLaunchFlag() const { return launchFlag; }
    int GetPreferredResolution() const { return preferredResolution; }

    // The tool whose dialog is up, for the dialog procedure.
    static ConfigTool* Current();

private:
    HWND Item(int id) const { return dialog.GetItem(id); }
    int Selection(int id) const;
    LONG_PTR SelectedData(int id) const;
    bool CheckedAndEnabled(int id) const;
    // Refills the lists below the one that changed; each picks its first entry.
    void FillDeviceTypesFor();
    void FillFormatsFor();
    void FillResolutionsFor();
    // Refills the resolutions for the selected format and selects the entry that shows
    // the same mode as before, none when the format has no such mode.
    void RefillResolutionsKeepingMode();
    void UpdateLaunchFlag();
    void UpdatePureDevice();
    void SelectOrFirst(int id, int index);

    void OnLaunch();
    void OnExit();
    void OnFullScreen();
    void OnTest();
    void OnAdapterChanged();
    void OnDeviceTypeChanged();
    void OnFormatChanged();

    veyDialog dialog;
    veyIniFile config;
    std::unique_ptr<DeviceEnumerator> enumerator;
    Direct3DFactory factory;
    int preferredResolution = 0;
    bool launchFlag = true;
};

} // namespace VEY
