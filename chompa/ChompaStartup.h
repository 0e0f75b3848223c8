#pragma once
// The program entry's decisions, apart from the program: whether the updater is due, and the
// engine's start-up values for the game.
#include "platform/win32/winTypes.h"
#include "vey/core/veyEngine.h"

constexpr DWORD kUpdateCheckInterval = 3600;
constexpr const char* kUpdaterProgram = "Updater.exe";
// The program's icon group.
constexpr WORD kGameIconResource = 104;

// Taken as unsigned, so a last update in the future (a clock set back) is long ago.
bool UpdateCheckDue(bool checkForUpdate, DWORD lastUpdate, DWORD now);

// The game's values over the defaults.
void FillGameInitParams(VEY::veyInitParams& params, HINSTANCE instance);

// The program's resources: its icon (the generated base/icon.png) under the number the
// start-up values name. False when it cannot be read; the window then has none.
bool RegisterGameResources(HINSTANCE instance);
