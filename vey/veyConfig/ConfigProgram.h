#pragma once
// The configuration tool's run: the settings dialog, or with "/update" the end of the
// updater's self-replacement.
#include "vey/veyConfig/DeviceEnumerator.h"

#include <string>

namespace VEY {

constexpr const char* kUpdateSwitch = "/update";
constexpr const char* kNewUpdaterFile = "./updater.bin";
constexpr const char* kUpdaterProgram = "updater.exe";

// The command line is the program's arguments joined by blanks; only exactly "/update"
// takes the update path. Always 0.
int RunConfigTool(const std::string& commandLine, Direct3DFactory factory = Direct3DFactory());

// Puts ./updater.bin in the place of the updater program and starts it. The copy is removed
// only once the new program stands complete and runnable; otherwise the old one stays, the
// copy too, and a box says what went wrong. False on failure.
bool FinishSelfUpdate();

// Replaces the installation folder's program (a Windows name such as "updater.exe") with
// the bytes: written beside it, made runnable and renamed over it. False, with the reason,
// when the old program had to stay.
bool ReplaceProgram(const char* programName, const void* data, DWORD size, std::string& error);

} // namespace VEY
