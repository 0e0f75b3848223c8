#pragma once
// The updater's run, from reading ./vey.cfg to starting the next program.
namespace VEY {

// The installation folder's game, for a configuration that names none.
constexpr const char* kDefaultGameProgram = "chompa.exe";

// Updates the installation folder (the current directory) and starts the game, or the
// configuration tool with "/update" when a new copy of the updater arrived. Always 0.
int RunUpdater();

} // namespace VEY
