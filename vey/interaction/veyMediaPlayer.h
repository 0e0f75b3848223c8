#pragma once
// Plays a media file (typically a video) through a filter graph for a window of the program;
// PlayMediaModal plays one file to its end while the window's messages keep flowing.
#include "platform/dshow/dshow.h"
#include "platform/win32/winTypes.h"

#include <atomic>
#include <cstdio>

namespace VEY {

class veyMediaPlayer {
public:
    // Builds the graph and takes its interfaces; the graph's log goes to ".\base\log\graph.log"
    // when that folder exists.
    veyMediaPlayer(HWND owner, bool fullScreen);
    ~veyMediaPlayer();
    veyMediaPlayer(const veyMediaPlayer&) = delete;
    veyMediaPlayer& operator=(const veyMediaPlayer&) = delete;

    // A new file, replacing any earlier one, handed to the graph as its log.
    HRESULT SetLogFile(const char* fileName);
    HRESULT Open(const char* fileName);
    HRESULT SetupWindow();
    HRESULT Play();
    HRESULT Stop();
    HRESULT Pause();
    void UpdateState();
    bool IsRunning();
    void EnableNotify();
    // Takes every waiting event; the end of the file, a user's or an error's abort stops the
    // graph. The first event may be waited for up to firstWaitMs.
    HRESULT HandleEvents(LONG firstWaitMs = 0);
    // Stops and releases every interface; the player is then empty.
    void Release();

    bool IsLoaded() const { return loaded; }
    DWORD GetState() const { return state; }
    bool IsWindowSetUp() const { return windowSetUp; }

private:
    void Hide();

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IMediaPosition* position = nullptr;
    IVideoWindow* videoWindow = nullptr;
    HWND owner = nullptr;
    bool loaded = false;
    DWORD state = State_Stopped;
    bool fullScreen = false;
    bool windowSetUp = false;
    FILE* logFile = nullptr;
};

// Plays the file to its end, or until *cancel is set (from a window procedure the loop
// dispatches to, or from another thread). *cancel is cleared when it returns.
void PlayMediaModal(std::atomic<bool>* cancel, const char* fileName, HWND owner, bool fullScreen);

} // namespace VEY
