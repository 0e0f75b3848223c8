/*
 * Runs the settings dialog: fills its lists from the device enumerator, puts the stored settings
 * into the controls, and on launch or exit reads the controls back into the configuration file.
 * The lists form a chain, adapter to device type to format to resolution to antialiasing, and a
 * change in one refills those that depend on it, in that order. Start must succeed before Run,
 * which pumps messages until the dialog is gone; user actions come back through HandleMessage. The
 * enumerator exists only between a successful Start and destruction, and the handlers that use it
 * rely on HandleMessage turning commands away without it.
 */
#include "vey/veyConfig/ConfigTool.h"
#include "platform/win32/winShell.h"
#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyShell.h"
#include "vey/veyConfig/ConfigControls.h"
#include "vey/veyConfig/ConfigDialog.h"
#include "vey/veyConfig/ToolSettings.h"

#include <atomic>
#include <cstdio>

namespace VEY {

namespace Keys = ConfigKeys::Tool;

namespace {

// Lets code that has no tool pointer, such as a plain window procedure, find the running tool. The
// tool constructed last is the one it names.
std::atomic<ConfigTool*> currentTool{nullptr};

// The order matters: the position in this list is what SaveSettings stores as the connection and
// LoadSettings selects again.
const char* const kNetSpeeds[] = {"56k Modem (5kbps)", "ISDN (15kbps)",  "DSL (144Kbps)",
                                  "T1 (1.5Mbps)",      "Cable (5Mbps)", "T3+ (35Mbps)"};

} // namespace

ConfigTool::ConfigTool(Direct3DFactory factory) : config(kConfigFileName), factory(std::move(factory))
{
    // Set in the constructor, so that Current already answers for the messages that arrive while
    // Start is still creating the dialog.
    currentTool = this;
}

ConfigTool::~ConfigTool()
{
    // The enumerator was given the dialog and its control handles, so it goes while they still
    // exist.
    enumerator.reset();
    if (dialog.IsOpen())
        dialog.Destroy();
    // Cleared after the dialog is destroyed, so that messages sent during the destruction still
    // find the tool. A tool constructed later may have taken the place, and its pointer is left
    // alone.
    if (currentTool == this)
        currentTool = nullptr;
}

ConfigTool* ConfigTool::Current()
{
    return currentTool;
}

// Builds the dialog, then the enumerator, then the lists, and loads the stored settings last. On
// failure the user has seen a box and neither an open dialog nor an enumerator remains.
bool ConfigTool::Start()
{
    if (!RegisterConfigDialog(nullptr) || !dialog.Create(ConfigDialogProc, nullptr, kConfigDialogId, nullptr, 0)) {
        ShowToolBox(nullptr, "There was an error creating the Dialog. We're sorry but this is a fatal error.", "Error",
                    MB_OK | MB_ICONSTOP);
        return false;
    }
    dialog.SetItemText(kStatusId, kProductLine);

    // The dialog has to exist by now, because the enumerator takes the handles of its controls.
    enumerator = std::make_unique<DeviceEnumerator>(dialog, config, Item(kDeviceTypeId), Item(kAdapterId),
                                                    Item(kResolutionId), Item(kFormatId), Item(kCapsListId),
                                                    Item(kAntiAliasListId), Item(kTestId), factory);
    if (!enumerator->CreateDirect3D()) {
        ShowToolBox(dialog.GetWindow(), "Failed to create a Direct3D Interface. Please try again later.",
                    "Major Error", MB_OK | MB_ICONSTOP);
        enumerator.reset();
        dialog.Destroy();
        return false;
    }

    // Each entry has item data 0, so only its position tells the speeds apart.
    for (const char* speed : kNetSpeeds)
        AddComboItem(Item(kNetSpeedId), speed, 0);
    // The ranges come before LoadSettings sets the positions, since a slider holds its position
    // within its current range.
    dialog.SetSliderRange(kSfxVolumeId, 0, 100);
    dialog.SetSliderRange(kMusicVolumeId, 0, 100);
    dialog.SetSliderRange(kChannelsId, 10, 64);
    dialog.SetSliderTicFrequency(kSfxVolumeId, 10);
    dialog.SetSliderTicFrequency(kMusicVolumeId, 10);
    dialog.SetSliderTicFrequency(kChannelsId, 10);
    if (config.GetBool(Keys::Test))
        ShowWindow(Item(kTestId), SW_SHOW);

    // The list of formats depends on the full-screen box, so the box is set before the first fill.
    LoadFullScreenSetting();
    enumerator->FillAdapters();
    // Selecting from code sends no CBN_SELCHANGE, so the lists below must be filled by explicit
    // calls here and wherever else a selection is set.
    SetComboSelection(Item(kAdapterId), 0);
    FillDeviceTypesFor();
    FillFormatsFor();
    FillResolutionsFor();
    enumerator->ReportCaps(GetSelectedAdapter(), GetSelectedDeviceType());
    FillFilterList(Item(kFilterId));

    // Needs the filled lists, because the stored values are list positions that are checked
    // against the number of entries.
    LoadSettings();
    UpdateAntiAliasControls();
    return true;
}

void ConfigTool::Run()
{
    dialog.Show(SW_SHOW);
    while (dialog.IsOpen()) {
        MSG message;
        // GetMessageA gives -1 on an error and leaves no usable message, so the loop ends there;
        // its 0 for WM_QUIT is handled below.
        if (GetMessageA(&message, nullptr, 0, 0) == -1)
            break;
        // A quit message is no reason to stop: only the dialog's end is.
        if (message.message == WM_QUIT)
            continue;
        // IsDialogMessageA does the keyboard handling of a dialog, such as Tab and Enter. A
        // message it has processed must not be dispatched a second time.
        if (!IsDialogMessageA(dialog.GetWindow(), &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

int ConfigTool::Selection(int id) const
{
    return GetComboSelection(Item(id));
}

// The item data is the enumerator's own number for an entry, which need not equal its position in
// the list. With nothing selected, Selection gives -1 and so does this, which the getters below
// pass on.
LONG_PTR ConfigTool::SelectedData(int id) const
{
    return GetComboData(Item(id), Selection(id));
}

// A box keeps its tick when it is disabled, so the tick alone does not show that the option can be
// used on the selected device.
bool ConfigTool::CheckedAndEnabled(int id) const
{
    return dialog.IsChecked(id) && IsWindowEnabled(Item(id));
}

int ConfigTool::GetSelectedResolution() const
{
    return (int)SelectedData(kResolutionId);
}

int ConfigTool::GetSelectedAdapter() const
{
    return (int)SelectedData(kAdapterId);
}

int ConfigTool::GetSelectedDeviceType() const
{
    return (int)SelectedData(kDeviceTypeId);
}

int ConfigTool::GetSelectedFormatIndex() const
{
    return (int)SelectedData(kFormatId);
}

int ConfigTool::GetSelectedAntiAliasIndex() const
{
    return (int)SelectedData(kAntiAliasListId);
}

D3DFORMAT ConfigTool::GetSelectedAdapterFormat() const
{
    // The selected number stands for a pair of formats, adapter and back buffer, that the
    // enumerator keeps; this getter and the next each take one half. Without an enumerator both
    // give D3DFMT_UNKNOWN.
    return enumerator ? enumerator->GetAdapterFormat(GetSelectedFormatIndex()) : D3DFMT_UNKNOWN;
}

D3DFORMAT ConfigTool::GetSelectedBackBufferFormat() const
{
    return enumerator ? enumerator->GetBackBufferFormat(GetSelectedFormatIndex()) : D3DFMT_UNKNOWN;
}

// Selects the index if the list has it, else entry 0: in a list of 3 entries, 2 stays 2, while 3
// and -1 both become 0.
void ConfigTool::SelectOrFirst(int id, int index)
{
    HWND list = Item(id);
    int count = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
    SetComboSelection(list, index >= 0 && index < count ? index : 0);
}

void ConfigTool::FillDeviceTypesFor()
{
    enumerator->FillDeviceTypes(GetSelectedAdapter());
    SetComboSelection(Item(kDeviceTypeId), 0);
}

void ConfigTool::FillFormatsFor()
{
    enumerator->FillFormats(GetSelectedAdapter(), GetSelectedDeviceType(), dialog.IsChecked(kFullScreenId));
    SetComboSelection(Item(kFormatId), 0);
}

// Also renews preferredResolution, which is an index into the list just filled and means nothing
// for an earlier one. The device type and format must already be selected.
void ConfigTool::FillResolutionsFor()
{
    preferredResolution =
        enumerator->FillResolutions(GetSelectedAdapter(), GetSelectedDeviceType(), GetSelectedFormatIndex());
    SetComboSelection(Item(kResolutionId), 0);
}

// Refills the modes but keeps the user's choice by its text, because the same mode can stand at
// another index for another format. For example, a mode at index 4 may be found at index 2
// afterwards.
void ConfigTool::RefillResolutionsKeepingMode()
{
    HWND list = Item(kResolutionId);
    int selected = GetComboSelection(list);
    // Must be read before the refill, which replaces the entries.
    std::string shown = selected >= 0 ? GetComboText(list, selected) : std::string();
    preferredResolution =
        enumerator->FillResolutions(GetSelectedAdapter(), GetSelectedDeviceType(), GetSelectedFormatIndex());
    // With no earlier selection the list is left with none, as index -1 clears it.
    SetComboSelection(list, shown.empty() ? -1 : FindPrefixNoCase(GetComboTexts(list), shown));
}

void ConfigTool::UpdateLaunchFlag()
{
    launchFlag = launchFlag && enumerator->MeetsRequirements();
    EnableWindow(Item(kLaunchId), launchFlag ? TRUE : FALSE);
}

void ConfigTool::UpdatePureDevice()
{
    EnableWindow(Item(kPureDeviceId), enumerator->SupportsPureDevice() ? TRUE : FALSE);
}

// Depends on the selections above it in the chain and on the full-screen box, so it is called
// after the others have been refilled. Without any mode both the box and its list are disabled,
// and CheckedAndEnabled then reads the box as off.
void ConfigTool::UpdateAntiAliasControls()
{
    bool any = enumerator->FillAntiAliasModes(dialog.GetInstance(), GetSelectedResolution(), GetSelectedAdapter(),
                                              GetSelectedDeviceType(), GetSelectedFormatIndex(),
                                              dialog.IsChecked(kFullScreenId));
    EnableWindow(Item(kAntiAliasCheckId), any ? TRUE : FALSE);
    EnableWindow(Item(kAntiAliasListId), any ? TRUE : FALSE);
}

void ConfigTool::LoadFullScreenSetting()
{
    dialog.SetChecked(kFullScreenId, config.GetBool(Keys::FullScreen));
}

// Expects the lists filled and the full-screen box already set by Start, since the formats are
// listed for that box's state.
void ConfigTool::LoadSettings()
{
    ToolSettings s = ReadToolSettings(config, preferredResolution);

    // Each stored selection refills the lists below it, so that the stored mode index is
    // looked up among the modes of the stored format. A stored index the machine no longer
    // offers falls back to the first entry.
    SelectOrFirst(kAdapterId, s.adapIndex);
    enumerator->FillDeviceTypes(GetSelectedAdapter());
    SelectOrFirst(kDeviceTypeId, s.devIndex);
    enumerator->FillFormats(GetSelectedAdapter(), GetSelectedDeviceType(), dialog.IsChecked(kFullScreenId));
    SelectOrFirst(kFormatId, s.formIndex);
    preferredResolution =
        enumerator->FillResolutions(GetSelectedAdapter(), GetSelectedDeviceType(), GetSelectedFormatIndex());
    int resolutions = (int)SendMessageA(Item(kResolutionId), CB_GETCOUNT, 0, 0);
    // Read again here because the default given to ReadToolSettings came from the list before this
    // refill. A stored index outside the list falls back to the preferred mode, not to the first:
    // with 8 modes, a stored 12 selects preferredResolution.
    int resIndex = config.GetInt(Keys::ResIndex.section, Keys::ResIndex.name, preferredResolution);
    SetComboSelection(Item(kResolutionId), resIndex >= 0 && resIndex < resolutions ? resIndex : preferredResolution);
    enumerator->ReportCaps(GetSelectedAdapter(), GetSelectedDeviceType());
    UpdateLaunchFlag();
    UpdatePureDevice();

    SelectOrFirst(kFilterId, s.filtIndex);
    dialog.SetChecked(kShowFpsId, s.showFPS);
    dialog.SetChecked(kPureDeviceId, s.hasPure);
    dialog.SetChecked(kAntiAliasCheckId, s.useAA);
    dialog.SetChecked(kVSyncId, s.vsync);
    dialog.SetChecked(kMusicId, s.music);
    dialog.SetChecked(kSoundEffectsId, s.sound);
    dialog.SetChecked(kHardwareMixingId, s.hwSound);
    SelectOrFirst(kNetSpeedId, s.connection);
    dialog.SetSliderPos(kMusicVolumeId, s.mVol);
    dialog.SetSliderPos(kSfxVolumeId, s.sVol);
    dialog.SetSliderPos(kChannelsId, s.channels);
}

// Gathers the controls into one ToolSettings and writes it. Positions are stored for reselecting
// the entries on the next start, and next to them the item data and formats they stand for. False
// after a box has told the user, and the callers then keep the dialog open.
bool ConfigTool::SaveSettings()
{
    ToolSettings s;
    s.mVol = dialog.GetSliderPos(kMusicVolumeId);
    s.sVol = dialog.GetSliderPos(kSfxVolumeId);
    s.channels = dialog.GetSliderPos(kChannelsId);
    s.adapter = GetSelectedAdapter();
    s.device = GetSelectedDeviceType();
    s.format = (int)GetSelectedAdapterFormat();
    s.backBuffer = (int)GetSelectedBackBufferFormat();
    s.useAA = CheckedAndEnabled(kAntiAliasCheckId);
    s.vsync = dialog.IsChecked(kVSyncId);
    s.music = dialog.IsChecked(kMusicId);
    s.sound = dialog.IsChecked(kSoundEffectsId);
    s.hwSound = dialog.IsChecked(kHardwareMixingId);
    // Starts as zeros, so that if the lookup fills in nothing the type stays 0 and hasAntiAlias is
    // false.
    AntiAliasEntry entry{0, 0, 0};
    enumerator->GetAntiAliasEntry(GetSelectedAntiAliasIndex(), entry);
    s.hasAntiAlias = entry.type > 0;
    s.antiAlias = entry;
    s.aaIndex = Selection(kAntiAliasListId);
    s.fullScreen = dialog.IsChecked(kFullScreenId);
    s.showFPS = dialog.IsChecked(kShowFpsId);
    s.resolution = GetSelectedResolution();
    s.resIndex = Selection(kResolutionId);
    s.formIndex = Selection(kFormatId);
    s.devIndex = Selection(kDeviceTypeId);
    s.adapIndex = Selection(kAdapterId);
    s.hasPure = CheckedAndEnabled(kPureDeviceId);
    s.dxtn = enumerator->ProbeDxtSupport(s.adapter, s.device, GetSelectedFormatIndex());
    s.filter = (int)SelectedData(kFilterId);
    s.filtIndex = Selection(kFilterId);
    // The position is saved because the item data of this list is 0 throughout.
    s.connection = Selection(kNetSpeedId);
    if (WriteToolSettings(config, s))
        return true;
    std::string text = std::string("The settings could not be saved in ") + config.GetFileName() + ".";
    ShowToolBox(dialog.GetWindow(), text.c_str(), "Error", MB_OK | MB_ICONSTOP);
    return false;
}

void ConfigTool::OnLaunch()
{
    // A failed save ends the launch here with the dialog open, so the choices are not lost.
    if (!SaveSettings())
        return;
    std::string program;
    config.GetString(program, Keys::EXE);
    if (program.empty()) {
        ShowToolBox(dialog.GetWindow(),
                    "Your product has been successfully configured. You may now run your product\nusing your selected "
                    "options. If you run into problems you can always re-run this program and change the options\n"
                    "until it runs properly. Thank you!",
                    "Configuration Successful", MB_OK | MB_ICONINFORMATION);
    } else if (ShellOpen(program.c_str(), nullptr) <= 32) {
        // Shell results up to 32 are failures. The name is resolved again only to tell a program
        // that was not found from one that would not start.
        std::string text = "Your settings are saved, but the game \"" + program + "\" could not be started: " +
                           (ResolveProgramName(program.c_str()).empty()
                                ? "the installation folder holds no such program."
                                : "the program did not start.");
        ShowToolBox(dialog.GetWindow(), text.c_str(), "Launch", MB_OK | MB_ICONSTOP);
    }
    // Reached after a start, a failed start and when no program is configured, since the settings
    // are saved in all three cases.
    dialog.Destroy();
}

void ConfigTool::OnExit()
{
    // The third button, Cancel, is the default, so where no box can be shown the answer is Cancel
    // and nothing is saved or closed.
    int answer = ShowToolBox(dialog.GetWindow(), "Save changes?", "Changes...",
                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    if (answer == IDYES) {
        if (SaveSettings())
            dialog.Destroy();
    } else if (answer == IDNO) {
        dialog.Destroy();
    }
}

// The adapter stays selected, while device type and format go back to their first entries; the
// resolution is kept by its text if the new list has it.
void ConfigTool::OnFullScreen()
{
    FillDeviceTypesFor();
    enumerator->FillFormats(GetSelectedAdapter(), GetSelectedDeviceType(), dialog.IsChecked(kFullScreenId));
    SetComboSelection(Item(kFormatId), 0);
    // The mode index saved must belong to the format now selected.
    RefillResolutionsKeepingMode();
    enumerator->ReportCaps(GetSelectedAdapter(), GetSelectedDeviceType());
    UpdateLaunchFlag();
    UpdateAntiAliasControls();
    UpdatePureDevice();
}

void ConfigTool::OnTest()
{
    HWND test = Item(kTestId);
    // Disabled until the result box is closed, so a second click cannot start another test
    // meanwhile.
    EnableWindow(test, FALSE);
    HRESULT result = enumerator->TestDevice(GetSelectedAdapter(), GetSelectedDeviceType(), GetSelectedFormatIndex(),
                                            GetSelectedResolution(), dialog.IsChecked(kFullScreenId),
                                            dialog.IsChecked(kPureDeviceId), CheckedAndEnabled(kAntiAliasCheckId),
                                            GetSelectedAntiAliasIndex());
    if (SUCCEEDED(result))
        ShowToolBox(dialog.GetWindow(), "Successfully created and released the device.", "Test Device Success.",
                    MB_OK);
    else
        ShowToolBox(dialog.GetWindow(), "Failed to create a device. Check the settings and try again.",
                    "Test Device Failed!.", MB_OK);
    EnableWindow(test, TRUE);
}

// The fills run from the top of the chain down, because each one reads the selections made by
// those before it.
void ConfigTool::OnAdapterChanged()
{
    FillDeviceTypesFor();
    FillFormatsFor();
    FillResolutionsFor();
    enumerator->ReportCaps(GetSelectedAdapter(), GetSelectedDeviceType());
    UpdateAntiAliasControls();
    UpdateLaunchFlag();
    UpdatePureDevice();
}

void ConfigTool::OnDeviceTypeChanged()
{
    FillFormatsFor();
    FillResolutionsFor();
    enumerator->ReportCaps(GetSelectedAdapter(), GetSelectedDeviceType());
    UpdateAntiAliasControls();
    UpdateLaunchFlag();
    UpdatePureDevice();
}

// Adapter and device type are unchanged, so the capability report is not renewed, and the chosen
// mode is kept if the new format offers it.
void ConfigTool::OnFormatChanged()
{
    RefillResolutionsKeepingMode();
    UpdateAntiAliasControls();
    UpdateLaunchFlag();
    UpdatePureDevice();
}

// Returns 1 for a message it has dealt with and 0 to leave it to the default dialog handling.
// WM_COMMAND only leaves the first switch here and is sorted out below it.
INT_PTR ConfigTool::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        dialog.SetIcons(window, kConfigIconId, kConfigIconId);
        return 1;
    case WM_CLOSE:
    case WM_QUIT:
        DestroyWindow(window);
        return 1;
    case WM_DESTROY:
        return 1;
    case WM_COMMAND:
        break;
    default:
        return 0;
    }
    // Controls can send notifications while the dialog is being created, before Start has made the
    // enumerator that the handlers use without checking.
    if (!enumerator)
        return 1;
    int id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    // The notification code is tested along with the id, because one control sends several kinds;
    // a button gaining focus, for instance, must not count as a click.
    if (code == BN_CLICKED && (id == kLaunchId || id == kExitId || id == kFullScreenId || id == kTestId)) {
        switch (id) {
        case kLaunchId: OnLaunch(); break;
        case kExitId: OnExit(); break;
        case kFullScreenId: OnFullScreen(); break;
        case kTestId: OnTest(); break;
        }
    } else if (code == CBN_SELCHANGE) {
        switch (id) {
        case kAdapterId: OnAdapterChanged(); break;
        case kDeviceTypeId: OnDeviceTypeChanged(); break;
        case kFormatId: OnFormatChanged(); break;
        // The resolution stands below the other device lists in the chain, so only the
        // antialiasing modes need renewing.
        case kResolutionId: UpdateAntiAliasControls(); break;
        default: break;
        }
    }
    return 1;
}

} // namespace VEY
