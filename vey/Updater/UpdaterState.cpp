/*
 * Passes status, progress and flags between threads: the text is guarded by a mutex and counted by
 * serials, the rest is atomic.
 */
#include "vey/Updater/UpdaterState.h"

namespace VEY {

UpdaterState::UpdaterState()
    : done(false), selfUpdate(false), runGame(true), statusSerial(0), takenSerial(0), progress(0)
{
}

void UpdaterState::SetStatusText(const std::string& text)
{
    if (done)
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        status = text;
        ++statusSerial;
    }
    // Called with the mutex released, so the callback may read the status back.
    if (onStatus)
        onStatus(text);
}

std::string UpdaterState::GetStatusText() const
{
    std::lock_guard<std::mutex> guard(lock);
    return status;
}

bool UpdaterState::TakeStatusText(std::string& text)
{
    // Three texts set between two calls yield just the third.
    std::lock_guard<std::mutex> guard(lock);
    if (takenSerial == statusSerial)
        return false;
    takenSerial = statusSerial;
    text = status;
    return true;
}

void UpdaterState::SetProgress(int percent)
{
    progress = percent;
    if (onProgress)
        onProgress(percent);
}

void UpdaterState::Cancel()
{
    // Must come before done, which would make SetStatusText drop this text.
    SetStatusText("Cancelling!");
    runGame = false;
    done = true;
}

} // namespace VEY
