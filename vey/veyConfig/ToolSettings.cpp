/*
 * Carries one settings record between memory and the configuration file. Reading restores the
 * selections and options the dialog shows, while writing also stores the values the game uses, so
 * the two key sets differ. A record that was just read therefore needs its game values filled in
 * before it is written back.
 */
#include "vey/veyConfig/ToolSettings.h"
#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyIniFile.h"

namespace VEY {

namespace Keys = ConfigKeys::Tool;

ToolSettings ReadToolSettings(const veyIniFile& config, int preferredResolution)
{
    // Adapter, device, format, back buffer, resolution, filter, dxtn and the anti-aliasing entry
    // are not read below and keep their initial values, such as -1 for the resolution.
    ToolSettings s;
    s.fullScreen = config.GetBool(Keys::FullScreen);
    s.formIndex = config.GetInt(Keys::FormIndex);
    s.adapIndex = config.GetInt(Keys::AdapIndex);
    s.devIndex = config.GetInt(Keys::DevIndex);
    s.filtIndex = config.GetInt(Keys::FiltIndex);
    s.showFPS = config.GetBool(Keys::ShowFPS);
    s.hasPure = config.GetBool(Keys::HasPure);
    s.useAA = config.GetBool(Keys::UseAA);
    s.vsync = config.GetBool(Keys::VSync);
    s.music = config.GetBool(Keys::Music);
    s.sound = config.GetBool(Keys::Sound);
    s.hwSound = config.GetBool(Keys::HWSound);
    // Read by section and name so that a default worked out at run time can be passed in place of
    // a fixed one.
    s.resIndex = config.GetInt(Keys::ResIndex.section, Keys::ResIndex.name, preferredResolution);
    s.connection = config.GetInt(Keys::Connection);
    s.mVol = config.GetInt(Keys::MVol);
    s.sVol = config.GetInt(Keys::SVol);
    s.channels = config.GetInt(Keys::Channels);
    s.aaIndex = config.GetInt(Keys::AAIndex);
    return s;
}

bool WriteToolSettings(const veyIniFile& config, const ToolSettings& s)
{
    bool ok = true;
    // The write stands before the && so that it still runs after an earlier failure; with the
    // operands swapped, the first failure would skip all later keys.
    auto put = [&](const veyIntKey& key, int value) { ok = config.WriteInt(key, value) != 0 && ok; };
    auto putBool = [&](const veyBoolKey& key, bool value) { ok = config.WriteBool(key, value) != 0 && ok; };

    put(Keys::MVol, s.mVol);
    put(Keys::SVol, s.sVol);
    put(Keys::Channels, s.channels);
    put(Keys::Adapter, s.adapter);
    put(Keys::Device, s.device);
    put(Keys::Format, s.format);
    put(Keys::BackBuffer, s.backBuffer);
    putBool(Keys::UseAA, s.useAA);
    putBool(Keys::VSync, s.vsync);
    putBool(Keys::Music, s.music);
    putBool(Keys::Sound, s.sound);
    putBool(Keys::HWSound, s.hwSound);
    // When this is skipped, the four keys keep whatever the file already holds, while UseAA has
    // been written either way.
    if (s.hasAntiAlias && s.antiAlias.type > 0) {
        put(Keys::Samples, s.antiAlias.type);
        put(Keys::Quality1, s.antiAlias.first);
        put(Keys::Quality2, s.antiAlias.second);
        put(Keys::AAIndex, s.aaIndex);
    }
    putBool(Keys::FullScreen, s.fullScreen);
    putBool(Keys::ShowFPS, s.showFPS);
    put(Keys::Resolution, s.resolution);
    put(Keys::ResIndex, s.resIndex);
    put(Keys::FormIndex, s.formIndex);
    put(Keys::DevIndex, s.devIndex);
    put(Keys::AdapIndex, s.adapIndex);
    put(Keys::IsSetup, kRunStateOk);
    putBool(Keys::HasPure, s.hasPure);
    put(Keys::DXTN, s.dxtn);
    put(Keys::Filter, s.filter);
    put(Keys::FiltIndex, s.filtIndex);
    put(Keys::Connection, s.connection);
    return ok;
}

} // namespace VEY
