// The game program: the update check, then the engine with the game scene.
#include "chompa/ChompaStartup.h"
#include "chompa/Game.h"
#include "chompa/GameScene.h"
#include "vey/core/veyFiles.h"
#include "vey/core/veyIniFile.h"
#include "vey/core/veyShell.h"
#include "vey/core/veyTime.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

int main()
{
    {
        VEY::veyIniFile config("./vey.cfg");
        bool check = config.GetBool("Chompa", "CheckForUpdate", true);
        DWORD lastUpdate = (DWORD)config.GetInt("VEY", "LastUpdate", 0);
        if (UpdateCheckDue(check, lastUpdate, VEY::SecondsSince2000())) {
            // The updater records its run in vey.cfg and starts the game again; where that
            // record cannot be written the check would stay due and the two would start each
            // other for ever. Such a folder is not updated.
            std::string reason;
            if (!VEY::CanWriteWholeFile("./vey.cfg", reason))
                std::fprintf(stderr, "Chompa: ./vey.cfg cannot be written (%s), so the installation folder is not "
                                     "updated\n",
                             reason.c_str());
            else if (VEY::ShellOpen(kUpdaterProgram, nullptr) > 32)
                return 0;
        }
    }
    RegisterGameResources(nullptr);
    auto game = std::make_unique<Game>();
    VEY::veyInitParams params;
    FillGameInitParams(params, nullptr);
    if (SUCCEEDED(game->Startup(params)))
        game->MainLoop(new (std::nothrow) GameScene(game.get()));
    game.reset();
    return 0;
}
