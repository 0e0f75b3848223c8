#pragma once
// A window with a plain OpenGL context of its own, double-buffered with a 24-bit depth buffer
// and no wait for the display: the benchmarks' reference path beside the device.
#include <SDL.h>

namespace VEY {
namespace Test {

class GLContextWindow {
public:
    GLContextWindow() = default;
    ~GLContextWindow();
    GLContextWindow(const GLContextWindow&) = delete;
    GLContextWindow& operator=(const GLContextWindow&) = delete;

    // The window at the screen's top-left corner, its context made current; false when either
    // failed (SDL_GetError says why).
    bool Open(const char* title, int width, int height);
    void Close();

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

} // namespace Test
} // namespace VEY
