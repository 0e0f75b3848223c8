#pragma once
// What the configuration tool reads from and writes to ./vey.cfg, apart from its dialog.
#include "platform/win32/winTypes.h"
#include "vey/veyConfig/DeviceLists.h"

namespace VEY {

class veyIniFile;

struct ToolSettings {
    // List selections, as the tool shows them again at its next start.
    int adapIndex = 0;
    int devIndex = 0;
    int formIndex = 0;
    int resIndex = 0;
    int filtIndex = 2;
    int connection = 0;
    // What the game reads.
    int adapter = 0;
    int device = 0;
    int format = 0;
    int backBuffer = 0;
    int resolution = -1;
    int filter = 0;
    int dxtn = 0;
    bool fullScreen = true;
    bool showFPS = false;
    bool hasPure = false;
    bool useAA = false;
    bool vsync = false;
    bool music = true;
    bool sound = true;
    bool hwSound = false;
    int mVol = 75;
    int sVol = 100;
    int channels = 32;
    // Written only when an anti-aliasing mode with a type above 0 is chosen.
    bool hasAntiAlias = false;
    AntiAliasEntry antiAlias{0, 0, 0};
    int aaIndex = 0;
};

// The keys the tool reads back, with its own defaults; ResIndex defaults to the
// resolution list's preferred entry.
ToolSettings ReadToolSettings(const veyIniFile& config, int preferredResolution);

// Every key in one pass, IsSetup = 1 among them. False when a write failed.
bool WriteToolSettings(const veyIniFile& config, const ToolSettings& settings);

} // namespace VEY
