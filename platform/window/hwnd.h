#pragma once
// The record behind an HWND: our windows are SDL windows. Layer-internal; the engine sees HWND only.
// Other folders of the layer read `sdl` (the device makes its GL context on it); the rest belongs
// to platform/window.
#include "platform/win32/winTypes.h"
#include "platform/window/window.h"
#include "platform/window/windowNames.h"

#include <cstdint>
#include <string>
#include <thread>

struct SDL_Window;

struct HWND__ {
    SDL_Window* sdl = nullptr;

    uint32_t sdlId = 0;
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    HCURSOR classCursor = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::thread::id thread;

    // A window of another process found by FindWindow: no SDL window, only its names.
    bool foreign = false;
    WindowNameClaim names;

    bool visible = false;
    bool disabled = false;
    bool minimized = false;
    bool maximized = false;
    bool needsPaint = false;
    bool destroying = false;

    // The client rectangle (screen coordinates) last told through WM_MOVE and WM_SIZE.
    bool reported = false;
    RECT reportedClient{};
};
