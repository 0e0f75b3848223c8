#pragma once
// What the updater's two threads share: the three flags, the status line and the progress.
// The worker writes them; the main thread shows them in the dialog and reads the flags to
// decide what to start.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace VEY {

class UpdaterState {
public:
    UpdaterState();
    UpdaterState(const UpdaterState&) = delete;
    UpdaterState& operator=(const UpdaterState&) = delete;

    // A text arriving once done is set is dropped: the run has ended.
    void SetStatusText(const std::string& text);
    std::string GetStatusText() const;
    // The text when it changed since the last call; false when it did not.
    bool TakeStatusText(std::string& text);

    void SetProgress(int percent);
    int GetProgress() const { return progress.load(); }

    // The user's Cancel: no further file and no game.
    void Cancel();

    // Told every shown text and progress value on the thread that set it, before the dialog
    // sees it; set before the worker starts.
    std::function<void(const std::string&)> onStatus;
    std::function<void(int)> onProgress;

    std::atomic<bool> done;
    std::atomic<bool> selfUpdate;
    std::atomic<bool> runGame;

private:
    mutable std::mutex lock;
    std::string status;
    unsigned statusSerial;
    unsigned takenSerial;
    std::atomic<int> progress;
};

} // namespace VEY
