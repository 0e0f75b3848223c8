#include "vey/Updater/UpdaterProgram.h"
#include "platform/win32/winShell.h"
#include "platform/win32/winTime.h"
#include "vey/Updater/UpdateRules.h"
#include "vey/Updater/UpdateWorker.h"
#include "vey/Updater/UpdaterDialog.h"
#include "vey/Updater/UpdaterState.h"
#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyDeploymentSettings.h"
#include "vey/core/veyDialog.h"
#include "vey/core/veyFiles.h"
#include "vey/core/veyIniFile.h"
#include "vey/core/veyShell.h"
#include "vey/core/veyThread.h"
#include "vey/core/veyTime.h"
#include "vey/interaction/veyHttp.h"

#include <cstdio>
#include <string>

namespace VEY {

namespace {

constexpr DWORD kLoopSleep = 4;

// A failed write is only reported; the run goes on.
void RecordUpdate(const veyIniFile& ini)
{
    if (!ini.WriteInt(ConfigKeys::Updater::LastUpdate, (INT)SecondsSince2000()))
        std::fprintf(stderr, "updater: cannot record the time of the update in %s\n", ini.GetFileName());
}

} // namespace

int RunUpdater()
{
    veyIniFile ini(kConfigFileName);
    std::string executable;
    ini.GetString(executable, ConfigKeys::Updater::EXE);
    // Without a record of this run the game would find the check still due and start us
    // again: a folder where it cannot be written is not updated.
    std::string reason;
    if (!CanWriteWholeFile(ini.GetFileName(), reason)) {
        std::fprintf(stderr, "updater: %s cannot be written (%s), so the installation folder is not updated\n",
                     ini.GetFileName(), reason.c_str());
        if (!executable.empty())
            ShellOpen(executable.c_str(), nullptr);
        else if (!ResolveProgramName(kDefaultGameProgram).empty())
            ShellOpen(kDefaultGameProgram, nullptr);
        return 0;
    }
    if (executable.empty()) {
        // The game started us and ends; without a record of this attempt its next start would
        // come straight back here.
        std::fprintf(stderr, "updater: %s names no game (EXE in section VEY); nothing is updated\n",
                     ini.GetFileName());
        RecordUpdate(ini);
        if (!ResolveProgramName(kDefaultGameProgram).empty())
            ShellOpen(kDefaultGameProgram, nullptr);
        return 0;
    }

    UpdaterState state;
    state.onStatus = [](const std::string& text) { std::fprintf(stderr, "updater: %s\n", text.c_str()); };
    veyHttp http(false);
    veyDeploymentSettings deployment;
    if (!deployment.Load(ini))
        std::fprintf(stderr, "updater: %s\n", deployment.GetError().c_str());

    UpdateWorkerContext context;
    context.state = &state;
    context.http = &http;
    context.server = deployment.GetUpdateServer();
    context.product = ProductFromExecutable(executable);

    std::string checking = "Checking for updates for " + context.product;
    state.SetStatusText(checking);
    state.SetProgress(0);
    SetUpdaterDialogState(&state);
    veyDialog dialog;
    bool shown = CreateUpdaterDialog(dialog, checking.c_str()) != nullptr;
    if (shown)
        dialog.Show(SW_SHOW);
    else
        std::fprintf(stderr, "updater: no dialog can be shown; updating without one\n");

    veyThread worker;
    worker.SetProc(UpdateWorkerThread, &context);
    worker.Start();
    if (!worker.IsStarted()) {
        std::fprintf(stderr, "updater: cannot start the worker thread; updating on the main thread\n");
        UpdateWorkerThread(&context);
    }
    int shownProgress = -1;
    while (!state.done && (!shown || dialog.IsOpen())) {
        MSG message;
        if (shown && PeekMessageA(&message, dialog.GetWindow(), 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                state.done = true;
            else if (!IsDialogMessageA(dialog.GetWindow(), &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        if (shown)
            ShowUpdaterState(dialog, state, shownProgress);
        Sleep(kLoopSleep);
    }
    if (dialog.IsOpen())
        dialog.Destroy();
    SetUpdaterDialogState(nullptr);

    // The worker may still wait for the network after a cancel; it must be gone before
    // anything it uses goes or another program takes over the folder.
    http.Abort();
    worker.Join(INFINITE);
    RecordUpdate(ini);

    // A session that ends (a signal closed the dialog) is no time to start another program.
    if (GetSystemMetrics(SM_SHUTTINGDOWN))
        std::fprintf(stderr, "updater: the session ends; nothing more is started\n");
    else if (state.selfUpdate)
        ShellOpen(kConfigProgramName, kSelfUpdateSwitch);
    else if (state.runGame)
        ShellOpen(executable.c_str(), nullptr);
    return 0;
}

} // namespace VEY
