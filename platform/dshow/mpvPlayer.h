#pragma once
// Layer-internal: one media file played by libmpv in a window of its own.
#include "platform/win32/winTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

struct mpv_handle;

class MpvPlayer {
public:
    // Loads the file paused; null, with a line on stderr, when it cannot be played. Outputs
    // follow mpv's defaults unless VEY_MPV_OPTIONS gives "key=value,..." (e.g. "vo=null,ao=null").
    // onEvent is called on the player's thread with EC_COMPLETE, EC_USERABORT or EC_ERRORABORT.
    static std::unique_ptr<MpvPlayer> Open(const std::string& path, std::function<void(LONG)> onEvent);
    ~MpvPlayer();
    MpvPlayer(const MpvPlayer&) = delete;
    MpvPlayer& operator=(const MpvPlayer&) = delete;

    void SetPaused(bool paused);
    void Seek(double seconds);
    double Position() const;
    double Duration() const;
    void SetFullScreen(bool fullScreen);

private:
    MpvPlayer() = default;
    void Events();

    mpv_handle* mpv = nullptr;
    std::function<void(LONG)> onEvent;
    std::thread thread;
    std::atomic<bool> quitting{false};
    std::atomic<bool> atEnd{false};
    std::atomic<bool> playing{false};
};
