// SDL's video for our windows: started on the first need, held while windows exist.
#include "platform/window/windowEnding.h"
#include "platform/window/windowLocal.h"

#include <SDL2/SDL.h>

#include <cstdio>

using namespace windowLayer;

namespace {
bool quitPending = false;

void QuitVideoNow()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GetState().videoThread = std::thread::id();
}
} // namespace

bool AcquireWindowVideo(const char* caller)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.videoReferences == 0 && !quitPending) {
        // The close box ends the game through WM_CLOSE, not through SDL's own quit event.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            fprintf(stderr, "%s: no display for windows: %s\n", caller, SDL_GetError());
            return false;
        }
        state.videoThread = std::this_thread::get_id();
        SDL_StartTextInput();
        WatchProgramEnding();
    }
    quitPending = false;
    ++state.videoReferences;
    return true;
}

void ReleaseWindowVideo()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.videoReferences <= 0)
        return;
    if (--state.videoReferences > 0)
        return;
    // Inside the pump SDL's event loop is still running: stop video when it has finished.
    if (state.pumpDepth > 0)
        quitPending = true;
    else
        QuitVideoNow();
}

namespace windowLayer {

void FinishPendingVideoQuit()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (quitPending && state.videoReferences == 0 && state.pumpDepth == 0) {
        quitPending = false;
        QuitVideoNow();
    }
}

} // namespace windowLayer
