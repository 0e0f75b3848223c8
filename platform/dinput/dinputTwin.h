#pragma once
// The headless twin of the input devices, for tests. Events fed here reach the devices exactly
// as the window pump's would; while the twin is on, the window layer is not asked about windows
// or the focus: any non-null HWND counts as a window and the one set here has the focus.
#include "platform/dinput/dinput.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_scancode.h>

// Turns the twin on with `foreground` as the focused window (null: none), or moves the focus;
// devices of a window that loses it are lost, as on a real focus change.
void DirectInputTwinSetForeground(HWND foreground);
// Back to the real window layer.
void DirectInputTwinEnd();

// Any SDL event, addressed to `window` (null: none of ours).
void DirectInputFeedEvent(const SDL_Event& event, HWND window);

// Shorthands that build the SDL event.
void DirectInputFeedKey(SDL_Scancode scancode, bool down, HWND window = nullptr);
void DirectInputFeedMouseMotion(int dx, int dy, HWND window = nullptr);
// SDL button numbers: SDL_BUTTON_LEFT 1, SDL_BUTTON_MIDDLE 2, SDL_BUTTON_RIGHT 3, X1 4, X2 5, ...
void DirectInputFeedMouseButton(int sdlButton, bool down, HWND window = nullptr);
void DirectInputFeedWheel(int notches, HWND window = nullptr);
