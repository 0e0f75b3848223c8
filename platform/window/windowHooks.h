#pragma once
// For the other folders of the layer, not for the engine: what the message pump takes from SDL.
//
// The pump (inside PeekMessage and GetMessage, on the video thread) offers every SDL event to
// each observer before it turns the event into window messages, so an observer already knows
// of a change when the window procedure hears of it:
//   - the device watches SDL_WINDOWEVENT_MINIMIZED / _RESTORED / _FOCUS_LOST / _FOCUS_GAINED
//     of its window to report the device lost and usable again;
//   - the input layer reads key, mouse and controller events for its buffered devices.
// Observers only look; they cannot take an event away from the window. An observer may add or
// remove observers and call window functions; it must not destroy the window of the event.
#include "platform/window/hwnd.h"

#include <SDL2/SDL_events.h>

// window: the HWND the event is addressed to, or null (controllers, SDL_QUIT, windows not ours).
typedef void (*WindowEventObserver)(const SDL_Event& event, HWND window, void* context);

// Returns an id for RemoveWindowEventObserver (never 0). Any thread.
int AddWindowEventObserver(WindowEventObserver observer, void* context);
void RemoveWindowEventObserver(int id);

// Our window of an SDL window id, or null.
HWND WindowFromSdlId(Uint32 windowId);

// Makes sure SDL's video is up (it starts once, lazily, on the first need). False with one
// line on stderr when there is no display. Each successful call takes one reference on SDL's
// video subsystem; ReleaseWindowVideo gives it back.
bool AcquireWindowVideo(const char* caller);
void ReleaseWindowVideo();
