#pragma once
// The record behind an HWND: our windows are SDL windows. Layer-internal; the engine sees HWND only.
#include "platform/win32/winTypes.h"

struct SDL_Window;

struct HWND__ {
    SDL_Window* sdl = nullptr;
};
