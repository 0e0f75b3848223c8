/*
 * Describes the configuration window as data, registers it with a drawn icon, and routes its
 * messages. RegisterConfigDialog hands over the template and the icon. Once the dialog exists,
 * ConfigDialogProc passes its messages to the current ConfigTool and handles closing itself while
 * there is none.
 */
#include "vey/veyConfig/ConfigDialog.h"
#include "vey/veyConfig/ConfigTool.h"

#include <vector>

namespace VEY {

namespace {

typedef DialogControlClass C;

// The auto style makes the box flip its own check mark when clicked.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// A drop-down list takes no typed text, so a selection is one of the added entries.
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// Each row gives id, class, text, position, size and styles; -1 marks items that are not looked up
// by id. Combo heights of 60 to 100 exceed the 14-unit row step because Win32 counts the opened
// list in them. Three label and slider pairs share the place at 222, 50, and just the last, Max
// Buffers, lacks the trailing WS_VISIBLE. The net speed list alone is sorted, so its indexes do
// not follow the order of adding.
const DialogItemTemplate kItems[] = {
    {-1, C::Button, "Display", 4, 2, 210, 104, BS_GROUPBOX},
    {-1, C::Static, "Adapter:", 9, 14, 52, 8},
    {kAdapterId, C::ComboBox, "", 62, 12, 148, 80, kList},
    {kDeviceLabelId, C::Static, "Device:", 9, 28, 52, 8},
    {kDeviceTypeId, C::ComboBox, "", 62, 26, 148, 60, kList},
    {-1, C::Static, "Resolution:", 9, 42, 52, 8},
    {kResolutionId, C::ComboBox, "", 62, 40, 80, 100, kList},
    {kFormatId, C::ComboBox, "", 146, 40, 64, 80, kList},
    {kFilterLabelId, C::Static, "Texture Filter:", 9, 56, 52, 8},
    {kFilterId, C::ComboBox, "", 62, 54, 148, 60, kList},
    {kAntiAliasCheckId, C::Button, "Anti-Alias:", 9, 68, 52, 10, kCheck},
    {kAntiAliasListId, C::ComboBox, "", 62, 68, 148, 80, kList},
    {kFullScreenId, C::Button, "Full Screen", 9, 82, 62, 10, kCheck | BS_NOTIFY},
    {kShowFpsId, C::Button, "Show FPS", 76, 82, 62, 10, kCheck},
    {kPureDeviceId, C::Button, "Pure Device", 143, 82, 67, 10, kCheck | WS_DISABLED},
    {kVSyncId, C::Button, "Enable VSync", 9, 93, 62, 10, kCheck},
    {kCapsListId, C::ListBox, "", 76, 93, 134, 10, WS_VSCROLL | WS_BORDER, WS_VISIBLE},

    {-1, C::Button, "Sound", 218, 2, 107, 62, BS_GROUPBOX},
    {kSoundEffectsId, C::Button, "Sound Effects", 222, 12, 58, 10, kCheck},
    {kMusicId, C::Button, "Music", 282, 12, 39, 10, kCheck},
    {kHardwareMixingId, C::Button, "Hardware Mixing", 222, 24, 99, 10, kCheck},
    {kEaxId, C::Button, "Enable Creative EAX\xE2\x84\xA2", 222, 36, 99, 10, kCheck | WS_DISABLED},
    {-1, C::Static, "SFX Volume:", 222, 50, 40, 8, 0, WS_VISIBLE},
    {kSfxVolumeId, C::TrackBar, "", 264, 47, 57, 14, TBS_AUTOTICKS | WS_TABSTOP, WS_VISIBLE},
    {-1, C::Static, "Music Volume:", 222, 50, 40, 8, 0, WS_VISIBLE},
    {kMusicVolumeId, C::TrackBar, "", 264, 47, 57, 14, TBS_AUTOTICKS | WS_TABSTOP, WS_VISIBLE},
    {-1, C::Static, "Max Buffers:", 222, 50, 45, 8},
    {kChannelsId, C::TrackBar, "", 268, 47, 53, 14, TBS_AUTOTICKS | WS_TABSTOP},

    {-1, C::Button, "Network", 218, 66, 107, 40, BS_GROUPBOX},
    {-1, C::Static, "Net speed:", 222, 76, 99, 8},
    {kNetSpeedId, C::ComboBox, "", 222, 86, 99, 80, kList | CBS_SORT},

    {kStatusId, C::Static, "Detecting DirectX Version, Please Wait...", 4, 111, 170, 8},
    {kTestId, C::Button, "Test", 178, 108, 46, 13, BS_PUSHBUTTON | WS_TABSTOP, WS_VISIBLE},
    {kLaunchId, C::Button, "Launch", 228, 108, 48, 13, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {kExitId, C::Button, "Exit", 280, 108, 45, 13, BS_PUSHBUTTON | WS_TABSTOP},
};

// The width of 329 leaves 4 units right of the sound and network groups, which end at 218 + 107 =
// 325. The item count comes from the table, so a new row needs no change here.
const DialogTemplate kDialog = {"Kestrivane VEY Configuration Utility",
                                "Verdana",
                                10,
                                0,
                                0,
                                329,
                                123,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER,
                                WS_EX_APPWINDOW,
                                kItems,
                                sizeof kItems / sizeof kItems[0]};

// A round fish-coloured mark on deep water.
std::vector<DWORD> IconPixels(int size)
{
    std::vector<DWORD> pixels((size_t)size * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Doubled coordinates put the centre between the middle pixels without fractions: for
            // size 32 they run from -31 to 31 in steps of 2.
            int dx = 2 * x - size + 1, dy = 2 * y - size + 1;
            // Weighting dy twice makes the shape wider than tall. For size 32 the limit is 512, so
            // the body spans columns 5 to 26 and rows 8 to 23.
            bool body = dx * dx + 2 * dy * dy < size * size / 2;
            // Opaque, with green and blue rising down the rows; row 31 gives 125 and 220. Blue
            // would pass 255 at row 40 and spill into green, so sizes above 40 need other steps.
            DWORD water = 0xFF000000u | (DWORD)(0x20 + 3 * y) << 8 | (DWORD)(0x60 + 4 * y);
            pixels[(size_t)y * size + x] = body ? 0xFFFF9A20u : water;
        }
    }
    return pixels;
}

} // namespace

// Holds the ids of kItems other than -1, in the same order; a control added there with an id of
// its own has to be added here as well.
const int kConfigControlIds[] = {
    kAdapterId,       kDeviceLabelId,  kDeviceTypeId, kResolutionId,   kFormatId,     kFilterLabelId,
    kFilterId,        kAntiAliasCheckId, kAntiAliasListId, kFullScreenId, kShowFpsId,   kPureDeviceId,
    kVSyncId,         kCapsListId,     kSoundEffectsId, kMusicId,      kHardwareMixingId, kEaxId,
    kSfxVolumeId,     kMusicVolumeId,  kChannelsId,   kNetSpeedId,     kStatusId,     kTestId,
    kLaunchId,        kExitId,
};
const size_t kConfigControlCount = sizeof kConfigControlIds / sizeof kConfigControlIds[0];

BOOL RegisterConfigDialog(HINSTANCE instance)
{
    std::vector<DWORD> icon = IconPixels(32);
    // The icon is registered only after the dialog succeeded, and a failed icon leaves the dialog
    // registered. Both 32s must match the size given to IconPixels, which yields 1024 pixels.
    return RegisterDialogTemplate(instance, kConfigDialogId, kDialog) &&
           RegisterIconResource(instance, kConfigIconId, 32, 32, icon.data());
}

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Looked up for each message, since the dialog can receive some while no tool exists.
    if (ConfigTool* tool = ConfigTool::Current())
        return tool->HandleMessage(dialog, message, wParam, lParam);
    if (message == WM_CLOSE || message == WM_DESTROY || message == WM_QUIT) {
        // DestroyWindow sends WM_DESTROY back through this procedure before it returns, and that
        // message is answered with 1 as well.
        if (message == WM_CLOSE)
            DestroyWindow(dialog);
        return 1;
    }
    // 0 leaves the message to the dialog's default handling.
    return 0;
}

} // namespace VEY
