#pragma once
// The keys of ./vey.cfg as the game, the configuration tool and the updater read and
// write them. A key's default is that of the program whose namespace holds it; where
// two programs read one key with different defaults, each has its own constant.
#include "platform/win32/winTypes.h"

namespace VEY {

struct veyIntKey {
    const char* section;
    const char* name;
    INT defaultValue;
};

struct veyBoolKey {
    const char* section;
    const char* name;
    bool defaultValue;
};

struct veyFloatKey {
    const char* section;
    const char* name;
    float defaultValue;
};

// bufferSize counts the terminating zero: a value is read as at most bufferSize - 1 characters.
struct veyTextKey {
    const char* section;
    const char* name;
    const char* defaultValue;
    DWORD bufferSize;
};

constexpr const char* kConfigFileName = "./vey.cfg";
constexpr const char* kSectionVey = "VEY";
constexpr const char* kSectionChompa = "Chompa";
constexpr const char* kSectionDeployment = "Deployment";

// The string-object read of veyIniFile::GetString.
constexpr DWORD kIniStringBufferSize = 254;

// IsSetup values.
constexpr INT kRunStateUnconfigured = 0;
constexpr INT kRunStateOk = 1;
constexpr INT kRunStateFailed = 2;

namespace ConfigKeys {

// The game: engine start-up, Direct3D set-up, run-state check and program entry.
namespace Game {
constexpr veyIntKey LastUpdate{kSectionVey, "LastUpdate", 0};
constexpr veyIntKey IsSetup{kSectionVey, "IsSetup", kRunStateUnconfigured};
constexpr veyIntKey Adapter{kSectionVey, "Adapter", 0};
constexpr veyIntKey Device{kSectionVey, "Device", 1};
constexpr veyIntKey Format{kSectionVey, "Format", 0};
constexpr veyIntKey BackBuffer{kSectionVey, "BackBuffer", 0};
constexpr veyBoolKey FullScreen{kSectionVey, "FullScreen", false};
// -1 selects the adapter's last display mode.
constexpr veyIntKey Resolution{kSectionVey, "Resolution", -1};
constexpr veyBoolKey HasPure{kSectionVey, "HasPure", false};
constexpr veyBoolKey UseAA{kSectionVey, "UseAA", false};
constexpr veyIntKey Samples{kSectionVey, "Samples", 0};
// A count of quality levels; the device is asked for this value less one.
constexpr veyIntKey Quality1{kSectionVey, "Quality1", 0};
constexpr veyBoolKey ShowFPS{kSectionVey, "ShowFPS", false};
constexpr veyIntKey Filter{kSectionVey, "Filter", 0};
constexpr veyIntKey VSync{kSectionVey, "VSync", 0};
constexpr veyBoolKey Music{kSectionVey, "Music", true};
constexpr veyBoolKey Sound{kSectionVey, "Sound", true};
constexpr veyBoolKey HWSound{kSectionVey, "HWSound", false};
constexpr veyIntKey Channels{kSectionVey, "Channels", 32};
constexpr veyFloatKey GUI{kSectionVey, "GUI", 5.0f};
} // namespace Game

// The configuration tool. Keys it only writes carry a default of 0 that nobody reads.
namespace Tool {
constexpr veyTextKey EXE{kSectionVey, "EXE", "", 255};
constexpr veyBoolKey FullScreen{kSectionVey, "FullScreen", true};
constexpr veyBoolKey HasPure{kSectionVey, "HasPure", false};
constexpr veyBoolKey UseAA{kSectionVey, "UseAA", false};
constexpr veyIntKey AAIndex{kSectionVey, "AAIndex", 0};
constexpr veyBoolKey ShowFPS{kSectionVey, "ShowFPS", false};
constexpr veyIntKey FiltIndex{kSectionVey, "FiltIndex", 2};
constexpr veyBoolKey VSync{kSectionVey, "VSync", false};
constexpr veyBoolKey Music{kSectionVey, "Music", true};
constexpr veyBoolKey Sound{kSectionVey, "Sound", true};
constexpr veyBoolKey HWSound{kSectionVey, "HWSound", false};
// The tool offers 10..64 voices.
constexpr veyIntKey Channels{kSectionVey, "Channels", 32};
constexpr veyIntKey Connection{kSectionVey, "Connection", 0};
constexpr veyIntKey MVol{kSectionVey, "MVol", 75};
constexpr veyIntKey SVol{kSectionVey, "SVol", 100};
// Read with the tool's preferred display-mode index as the default, known only at run time.
constexpr veyIntKey ResIndex{kSectionVey, "ResIndex", 0};
constexpr veyIntKey FormIndex{kSectionVey, "FormIndex", 0};
constexpr veyIntKey DevIndex{kSectionVey, "DevIndex", 0};
constexpr veyIntKey AdapIndex{kSectionVey, "AdapIndex", 0};
constexpr veyBoolKey Test{kSectionVey, "Test", false};

constexpr veyIntKey IsSetup{kSectionVey, "IsSetup", 0};
constexpr veyIntKey Adapter{kSectionVey, "Adapter", 0};
constexpr veyIntKey Device{kSectionVey, "Device", 0};
constexpr veyIntKey Format{kSectionVey, "Format", 0};
constexpr veyIntKey BackBuffer{kSectionVey, "BackBuffer", 0};
constexpr veyIntKey Resolution{kSectionVey, "Resolution", 0};
constexpr veyIntKey Samples{kSectionVey, "Samples", 0};
constexpr veyIntKey Quality1{kSectionVey, "Quality1", 0};
constexpr veyIntKey Quality2{kSectionVey, "Quality2", 0};
constexpr veyIntKey Filter{kSectionVey, "Filter", 0};
constexpr veyIntKey DXTN{kSectionVey, "DXTN", 0};
} // namespace Tool

namespace Updater {
constexpr veyTextKey EXE{kSectionVey, "EXE", "", 255};
constexpr veyIntKey LastUpdate{kSectionVey, "LastUpdate", 0};
} // namespace Updater

// The game's own section.
namespace Chompa {
constexpr veyBoolKey CheckForUpdate{kSectionChompa, "CheckForUpdate", true};
constexpr veyIntKey KeyLeft{kSectionChompa, "KeyLeft", 30};
constexpr veyIntKey KeyRight{kSectionChompa, "KeyRight", 32};
constexpr veyIntKey KeyFwd{kSectionChompa, "KeyFwd", 17};
constexpr veyIntKey KeyBack{kSectionChompa, "KeyBack", 31};
constexpr veyIntKey KeyPause{kSectionChompa, "KeyPause", 57};
constexpr veyIntKey KeySpecial{kSectionChompa, "KeySpecial", 18};
// Raised to this minimum when a smaller value is stored.
constexpr veyIntKey AutoUploadThreshold{kSectionChompa, "AutoUploadThreshold", 15000};
// 0..3; larger stored values are lowered to 3.
constexpr veyIntKey Detail{kSectionChompa, "Detail", 3};
constexpr veyBoolKey DisableColdet{kSectionChompa, "DisableColdet", false};
constexpr veyBoolKey AutoUpload{kSectionChompa, "AutoUpload", false};
constexpr veyIntKey Fish{kSectionChompa, "Fish", 0};
// The default stands when the user name is not 1 to 14 characters long.
constexpr veyTextKey Name{kSectionChompa, "Name", "Chompa", kIniStringBufferSize};
constexpr veyTextKey Password{kSectionChompa, "Password", "", kIniStringBufferSize};
} // namespace Chompa

// The settings chosen for each deployment; see veyDeploymentSettings.
namespace Deployment {
constexpr veyTextKey UpdateServer{kSectionDeployment, "UpdateServer", "", 1024};
constexpr veyTextKey ScoreServer{kSectionDeployment, "ScoreServer", "", 1024};
constexpr veyTextKey ScoreSite{kSectionDeployment, "ScoreSite", "", 1024};
constexpr veyTextKey MakerSite{kSectionDeployment, "MakerSite", "", 1024};
constexpr veyTextKey HomePage{kSectionDeployment, "HomePage", "", 1024};
// 480 hexadecimal digits; the buffer leaves room to notice a value that is too long.
constexpr veyTextKey UploadSecret{kSectionDeployment, "UploadSecret", "", 1024};
constexpr veyIntKey ChecksumMask{kSectionDeployment, "ChecksumMask", 0};
} // namespace Deployment

} // namespace ConfigKeys
} // namespace VEY
