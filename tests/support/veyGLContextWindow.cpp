/*
 * Owns an SDL window with its GL context: Open makes both, and Close, which the destructor also
 * runs, frees whichever exist, even after a failed Open.
 */
#include "tests/support/veyGLContextWindow.h"

namespace VEY {
namespace Test {

GLContextWindow::~GLContextWindow()
{
    Close();
}

bool GLContextWindow::Open(const char* title, int width, int height)
{
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window)
        return false;
    context = SDL_GL_CreateContext(window);
    if (!context)
        return false;
    SDL_GL_MakeCurrent(window, context);
    // Swaps do not wait for the display, so its refresh rate does not cap the frame rate.
    SDL_GL_SetSwapInterval(0);
    return true;
}

void GLContextWindow::Close()
{
    // The context goes before its window. Clearing both pointers lets Close run again.
    if (context)
        SDL_GL_DeleteContext(context);
    context = nullptr;
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
}

} // namespace Test
} // namespace VEY
