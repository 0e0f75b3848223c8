#include "vey/veyConfig/ConfigProgram.h"
#include "platform/win32/winFiles.h"
#include "platform/win32/winShell.h"
#include "platform/win32/winTime.h"
#include "vey/core/veyFiles.h"
#include "vey/core/veyShell.h"
#include "vey/veyConfig/ConfigControls.h"
#include "vey/veyConfig/ConfigTool.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace VEY {

namespace {

// The updater's last words before it handed over; it must be gone before it is replaced.
constexpr DWORD kHandOverWait = 200;

// An existing program is replaced where ResolveProgramName finds it. Otherwise the target is in
// the current folder without the suffix: "updater.exe" loses the last 4 of its 11 characters and
// becomes "./updater".
std::string ProgramPath(const char* programName)
{
    std::string found = ResolveProgramName(programName);
    if (!found.empty())
        return found;
    std::string name(programName);
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".exe") == 0 || name.compare(name.size() - 4, 4, ".EXE") == 0))
        name.resize(name.size() - 4);
    return "./" + name;
}

} // namespace

bool ReplaceProgram(const char* programName, const void* data, DWORD size, std::string& error)
{
    std::string target = ProgramPath(programName);
    // Written beside it under a fresh name and renamed over it with its run bits, so the
    // old program runs until the new one is whole.
    std::string reason;
    if (!ReplaceFileWhole(target, data, size, reason, 0111)) {
        error = "cannot replace " + target + ": " + reason;
        return false;
    }
    return true;
}

bool FinishSelfUpdate()
{
    Sleep(kHandOverWait);
    std::vector<BYTE> program;
    // An empty copy is no program: the old one is better than none.
    if (!ReadWholeFile(kNewUpdaterFile, program) || program.empty()) {
        ShowToolBox(nullptr, "Attempted to update the updater but the udpated updater executable is missing.", "Oh no",
                    MB_OK | MB_ICONSTOP);
        return false;
    }
    std::string error;
    if (!ReplaceProgram(kUpdaterProgram, program.data(), (DWORD)program.size(), error)) {
        std::fprintf(stderr, "veyConfig: the updater was not replaced: %s\n", error.c_str());
        ShowToolBox(nullptr,
                    "Failed updating the updater.\nPlease delete updater.exe and rename updater.bin to updater.exe",
                    "Update Failed!", MB_OK | MB_ICONSTOP);
        return false;
    }
    // From here on the update counts as done: a leftover copy or a failed start is only logged.
    std::error_code failure;
    if (!fs::remove(ResolveFileName(kNewUpdaterFile), failure) || failure)
        std::fprintf(stderr, "veyConfig: the new updater is in place but %s stays: %s\n", kNewUpdaterFile,
                     failure.message().c_str());
    if (ShellOpen(kUpdaterProgram, nullptr) <= 32)
        std::fprintf(stderr, "veyConfig: the new updater cannot be started\n");
    return true;
}

int RunConfigTool(const std::string& commandLine, Direct3DFactory factory)
{
    if (commandLine == kUpdateSwitch) {
        FinishSelfUpdate();
        return 0;
    }
    ConfigTool tool(std::move(factory));
    if (tool.Start())
        tool.Run();
    return 0;
}

} // namespace VEY
