/*
 * Start-up rules for the program entry, with no state of their own.
 */
#include "chompa/ChompaStartup.h"
#include "platform/dialog/dialog.h"

bool UpdateCheckDue(bool checkForUpdate, DWORD lastUpdate, DWORD now)
{
    // Exactly 3600 is not yet due: last 5000 and now 8600 give false, now 8601 gives true.
    return checkForUpdate && (DWORD)(now - lastUpdate) > kUpdateCheckInterval;
}

void FillGameInitParams(VEY::veyInitParams& params, HINSTANCE instance)
{
    params.instance = instance;
    params.caption = "Chompa";
    params.iconResource = kGameIconResource;
    // F12.
    params.consoleKey = 123;
    params.consoleTexture = "base/console.tex";
    params.cursorTexture = "base/gui.tex";
    params.allowMultipleInstances = false;
    params.enable3DListener = false;
    params.enableMusic = true;
    params.exclusiveMouseWindowed = true;
}

// A missing icon is no reason to stop; the caller may ignore the result.
bool RegisterGameResources(HINSTANCE instance)
{
    return RegisterIconResourceFromFile(instance, kGameIconResource, "base/icon.png") != FALSE;
}
