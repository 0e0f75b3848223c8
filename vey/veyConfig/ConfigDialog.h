#pragma once
// The configuration tool's dialog: its template, its control ids and its procedure.
#include "platform/dialog/dialog.h"

namespace VEY {

constexpr WORD kConfigDialogId = 9;
constexpr WORD kConfigIconId = 132;

constexpr int kLaunchId = 1000;
constexpr int kExitId = 1001;
constexpr int kFullScreenId = 1002;
constexpr int kAntiAliasCheckId = 1003;
constexpr int kShowFpsId = 1004;
constexpr int kAdapterId = 1005;
constexpr int kStatusId = 1006;
constexpr int kDeviceTypeId = 1007;
constexpr int kDeviceLabelId = 1008;
constexpr int kResolutionId = 1009;
constexpr int kAntiAliasListId = 1010;
constexpr int kFilterLabelId = 1011;
constexpr int kCapsListId = 1016;
constexpr int kFormatId = 1017;
constexpr int kTestId = 1018;
constexpr int kPureDeviceId = 1019;
constexpr int kFilterId = 1020;
constexpr int kVSyncId = 1021;
constexpr int kSfxVolumeId = 1024;
constexpr int kMusicVolumeId = 1026;
constexpr int kMusicId = 1027;
constexpr int kHardwareMixingId = 1028;
constexpr int kEaxId = 1029;
constexpr int kNetSpeedId = 1030;
constexpr int kChannelsId = 1031;
constexpr int kSoundEffectsId = 1032;

// The ids of every control the program addresses, in template order.
extern const int kConfigControlIds[];
extern const size_t kConfigControlCount;

// Makes the template and the icon resources of the instance.
BOOL RegisterConfigDialog(HINSTANCE instance);

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace VEY
