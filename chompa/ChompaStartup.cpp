/*
 * Decides whether the updater is due and fills in the engine's start-up values.
 */
#include "chompa/ChompaStartup.h"

bool UpdateCheckDue(bool checkForUpdate, DWORD lastUpdate, DWORD now)
{
    // Exactly one interval is not yet due: 7200 - 3600 gives 3600, while 3601 passes.
    return checkForUpdate && (DWORD)(now - lastUpdate) > kUpdateCheckInterval;
}

void FillGameInitParams(VEY::veyInitParams& params, HINSTANCE instance)
{
    params.instance = instance;
    params.caption = "Chompa";
    params.iconResource = 104;
    // F12.
    params.consoleKey = 123;
    params.consoleTexture = "base/console.tex";
    params.cursorTexture = "base/gui.tex";
    params.allowMultipleInstances = false;
    params.enable3DListener = false;
    params.enableMusic = true;
    params.exclusiveMouseWindowed = true;
}
