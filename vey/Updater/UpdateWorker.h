#pragma once
// The updater's worker: fetches the list, then checks and renews every file it names. It
// touches no window; the dialog shows what it leaves in the shared state.
#include "platform/win32/winTypes.h"
#include "vey/Updater/UpdateList.h"
#include "vey/Updater/UpdateUnpack.h"

#include <string>

namespace VEY {

class UpdaterState;
class veyHttp;

struct UpdateWorkerContext {
    UpdaterState* state = nullptr;
    veyHttp* http = nullptr; // used by the worker alone; aborting it ends a download
    std::string server; // the update server's base address
    std::string product;
    // How long a failure stays readable; a cancel cuts the wait short.
    DWORD listFailurePause = 2000;
    DWORD unpackFailurePause = 1000;
    UnpackReserve reserve = ReserveUnpackBuffer;
};

// The thread procedure; `parameter` is the UpdateWorkerContext. Sets done when it ends.
DWORD UpdateWorkerThread(void* parameter);

// Parses the list and updates every file it names, until done is set.
void ProcessUpdateList(UpdateWorkerContext& context, const std::string& text);

// Checks one listed file and renews it when it differs. False when the entry is refused or
// the file was needed and could not be fetched, unpacked, verified or written.
bool UpdateFile(UpdateWorkerContext& context, const UpdateListEntry& entry);

// The MD5 digest of a local file as 32 hexadecimal digits; empty when it cannot be read.
std::string LocalFileDigest(const std::string& name);

} // namespace VEY
