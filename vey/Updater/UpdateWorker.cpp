#include "vey/Updater/UpdateWorker.h"
#include "platform/win32/winFiles.h"
#include "platform/win32/winTime.h"
#include "vey/Updater/MD5.h"
#include "vey/Updater/UpdateRules.h"
#include "vey/Updater/UpdaterState.h"
#include "vey/core/veyFiles.h"
#include "vey/interaction/veyHttp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace VEY {

namespace {

constexpr DWORD kPauseSlice = 10;

// Sleeps in short slices and looks at done before each, so a cancel is noticed after about one
// slice instead of the whole pause.
void PauseUnlessDone(const UpdaterState& state, DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds && !state.done; waited += kPauseSlice)
        Sleep(kPauseSlice);
}

std::string Digest(const unsigned char* bytes, size_t length)
{
    MD5 md5;
    md5.update(bytes, (uint32_t)length);
    md5.finalize();
    // The returned buffer lives until the end of this statement, long enough for the std::string
    // to copy it.
    return md5.hex_digest().get();
}

// Folders named by the path that do not exist yet.
bool MakeFoldersFor(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    // Without a separator the file lies directly in the installation folder, so there is nothing
    // to make.
    if (cut == std::string::npos)
        return true;
    std::filesystem::path folder(ResolveFileName(path.substr(0, cut).c_str()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The return value of create_directories is no guide, being false for a folder that already
    // exists; the error code and this test decide.
    return !error && std::filesystem::is_directory(folder, error);
}

// Whether a write to `path` lands inside the current folder, through every link that is on
// its way already (a listed "lnk/file" with lnk -> ../elsewhere does not).
bool LandsInsideFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::path root = std::filesystem::canonical(std::filesystem::current_path(error), error);
    if (error)
        return false;
    std::filesystem::path target = std::filesystem::weakly_canonical(root / ResolveFileName(path.c_str()), error);
    if (error || target == root)
        return false;
    auto mismatch = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return mismatch.first == root.end();
}

} // namespace

std::string LocalFileDigest(const std::string& name)
{
    FILE* file = OpenFile(name.c_str(), "rb");
    // A missing file therefore differs from any 32-digit listed hash and gets fetched.
    if (!file)
        return std::string();
    MD5 md5;
    md5.update(file);
    md5.finalize();
    return md5.hex_digest().get();
}

bool UpdateFile(UpdateWorkerContext& context, const UpdateListEntry& entry)
{
    UpdaterState& state = *context.state;
    if (!IsInstallationPath(entry.path)) {
        std::fprintf(stderr, "updater: refused the listed path \"%s\": not inside the installation folder\n",
                     entry.path.c_str());
        return false;
    }
    std::string local = LocalFileName(entry.path);
    if (!LandsInsideFolder(entry.path) || !LandsInsideFolder(local)) {
        std::fprintf(stderr, "updater: refused the listed path \"%s\": a link on its way leads out of the "
                             "installation folder\n",
                     entry.path.c_str());
        return false;
    }
    if (LocalFileDigest(local) == entry.hash)
        return true;

    state.SetStatusText("Now Updating " + local);
    // The size bounds what is reserved and unpacked, so it is settled before anything is fetched.
    uint32_t size = 0;
    if (!ParseFileSize(entry.size.c_str(), size)) {
        std::fprintf(stderr, "updater: the listed size \"%s\" of \"%s\" is not a byte count up to %u\n",
                     entry.size.c_str(), entry.path.c_str(), (unsigned)kMaxUpdateFileSize);
        state.SetStatusText("Failed: bad size for " + entry.path);
        return false;
    }
    std::string reply;
    if (!context.http->Get(reply, UpdateFileUrl(context.server, context.product, entry.path), PackedReplyLimit(size))) {
        state.SetStatusText("Failed downloading file!");
        return false;
    }
    if (state.done)
        return false;

    std::vector<unsigned char> bytes;
    int zlibCode = 0;
    switch (UnpackFile(reply, size, bytes, zlibCode, context.reserve)) {
    case UnpackResult::NoMemory:
        state.SetStatusText("Failed to create buffer for file.");
        return false;
    case UnpackResult::ZlibError:
        std::fprintf(stderr, "updater: \"%s\" does not unpack (zlib %d)\n", entry.path.c_str(), zlibCode);
        state.SetStatusText(std::string("Failed: ") + ZlibErrorName(zlibCode));
        PauseUnlessDone(state, context.unpackFailurePause);
        return false;
    case UnpackResult::Unpacked:
        break;
    }
    if (Digest(bytes.data(), bytes.size()) != entry.hash) {
        std::fprintf(stderr, "updater: \"%s\" as downloaded does not have the listed digest\n", entry.path.c_str());
        state.SetStatusText("Failed: " + entry.path + " does not match its digest.");
        return false;
    }
    if (!MakeFoldersFor(entry.path) ||
        !WriteWholeFile(entry.path.c_str(), bytes.empty() ? nullptr : bytes.data(), (DWORD)bytes.size())) {
        std::fprintf(stderr, "updater: cannot write \"%s\"\n", entry.path.c_str());
        state.SetStatusText("Failed writing " + entry.path);
        return false;
    }
    if (entry.path == kUpdaterCopyName) {
        // The rest of the list waits for the new updater's run.
        state.selfUpdate = true;
        state.done = true;
    }
    return true;
}

void ProcessUpdateList(UpdateWorkerContext& context, const std::string& text)
{
    UpdaterState& state = *context.state;
    UpdateList list;
    if (!ParseUpdateList(text, list)) {
        state.SetStatusText("Invalid XML file downloaded.");
        state.done = true;
        return;
    }
    state.SetStatusText("Verifying files for " + list.game + " v" + list.version + "\nPlease wait...");
    if (list.entries.empty()) {
        state.SetStatusText("No file data in the XML document.");
        state.done = true;
        return;
    }
    // The first file counts whatever its outcome, so the bar moves at once.
    unsigned count = 1;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        // Looked at before each entry; UpdateFile also sets it after writing a new updater, which
        // ends the loop here.
        if (state.done)
            return;
        bool updated = UpdateFile(context, list.entries[i]);
        // With four files of which the second fails, count runs 1, 1, 2, 3 and the bar shows 25,
        // 25, 50 and 75 percent.
        if (i > 0 && updated)
            ++count;
        state.SetProgress(UpdateProgress(count, list.files));
    }
    // Fills the bar when files failed or when the list's count is larger than its entries, as the
    // default of 1000 often is.
    if (!state.done)
        state.SetProgress(100);
}

DWORD UpdateWorkerThread(void* parameter)
{
    UpdateWorkerContext& context = *static_cast<UpdateWorkerContext*>(parameter);
    UpdaterState& state = *context.state;
    std::string reply;
    if (context.server.empty()) {
        std::fprintf(stderr, "updater: no update server is deployed (UpdateServer in section Deployment)\n");
        state.SetStatusText("No update server is set.");
        PauseUnlessDone(state, context.listFailurePause);
    } else if (!IsAllowedUpdateServer(context.server)) {
        std::fprintf(stderr, "updater: the update server \"%s\" is not an https address\n", context.server.c_str());
        state.SetStatusText("The update server is not a secure (https) address.");
        PauseUnlessDone(state, context.listFailurePause);
    } else if (!context.http->Get(reply, UpdateListUrl(context.server, context.product), kMaxUpdateListSize)) {
        state.SetStatusText("Failed downloading list.");
        PauseUnlessDone(state, context.listFailurePause);
    } else {
        state.SetStatusText(reply);
        ProcessUpdateList(context, reply);
        state.SetStatusText("Finished updating!");
    }
    state.done = true;
    return 0;
}

} // namespace VEY
