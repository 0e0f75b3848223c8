/*
 * Reports adapters and display modes from SDL, and falls back to fixed answers when there is no
 * display, so callers get at least one adapter and, for a display format, at least one mode. Each
 * query opens its own D3D9VideoRef, tests Ok before calling SDL, and lets the destructor give the
 * reference back. SDL counts these initialisations, so the references nest without disturbing
 * other users of video.
 */
#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9Local.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

static bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// Sorts by width, then height, then rate, and removes repeats. The sort must come first because
// std::unique drops only neighbouring equals. The format is left out of the key since a list holds
// a single format.
static void SortModes(std::vector<D3DDISPLAYMODE>& modes)
{
    auto key = [](const D3DDISPLAYMODE& m) { return std::make_tuple(m.Width, m.Height, m.RefreshRate); };
    std::sort(modes.begin(), modes.end(),
              [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) < key(b); });
    modes.erase(std::unique(modes.begin(), modes.end(),
                            [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) == key(b); }),
                modes.end());
}

std::vector<D3DDISPLAYMODE> FixedDisplayModes(D3DFORMAT format)
{
    std::vector<D3DDISPLAYMODE> modes;
    if (!IsDisplayFormat(format))
        return modes;
    // Written in the order SortModes would give (1280 x 720 before 1280 x 1024), because this list
    // is returned without sorting.
    static const UINT sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                                    {1280, 1024}, {1600, 1200}, {1920, 1080}};
    for (const auto& size : sizes)
        modes.push_back(D3DDISPLAYMODE{size[0], size[1], 60, format});
    return modes;
}

std::vector<D3DDISPLAYMODE> ListDisplayModes(UINT adapter, D3DFORMAT format)
{
    if (!IsDisplayFormat(format))
        return {};
    D3D9VideoRef video;
    if (!video.Ok() || (int)adapter >= SDL_GetNumVideoDisplays())
        return FixedDisplayModes(format);
    std::vector<D3DDISPLAYMODE> modes;
    // On failure the count is negative, the loop does not run and the fixed list is returned.
    int count = SDL_GetNumDisplayModes((int)adapter);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode((int)adapter, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        // A display that does not say its rate is taken as the common 60 Hz.
        UINT rate = mode.refresh_rate > 0 ? (UINT)mode.refresh_rate : 60;
        // The requested format is stamped on each mode and SDL's own pixel format ignored. A size
        // offered in both 16 and 32 bits therefore appears twice here, and SortModes folds the
        // pair into one.
        modes.push_back(D3DDISPLAYMODE{(UINT)mode.w, (UINT)mode.h, rate, format});
    }
    if (modes.empty())
        return FixedDisplayModes(format);
    SortModes(modes);
    return modes;
}

D3DDISPLAYMODE CurrentDisplayMode(UINT adapter)
{
    D3DDISPLAYMODE fixed{1280, 1024, 60, D3DFMT_X8R8G8B8};
    D3D9VideoRef video;
    if (!video.Ok() || (int)adapter >= SDL_GetNumVideoDisplays())
        return fixed;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode((int)adapter, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return fixed;
    UINT rate = mode.refresh_rate > 0 ? (UINT)mode.refresh_rate : 60;
    // A 16-bit desktop becomes R5G6B5 and any other depth X8R8G8B8. X1R5G5B5 is never reported as
    // current, so CheckDeviceType refuses it for windows.
    D3DFORMAT format = SDL_BITSPERPIXEL(mode.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3DDISPLAYMODE{(UINT)mode.w, (UINT)mode.h, rate, format};
}

UINT DisplayAdapterCount()
{
    D3D9VideoRef video;
    if (!video.Ok())
        return 1;
    // The count is zero or negative when SDL finds no display or fails; one adapter is reported
    // even then.
    int count = SDL_GetNumVideoDisplays();
    return count > 0 ? (UINT)count : 1;
}

D3D9VideoRef::D3D9VideoRef()
{
    // Without a display to talk to, asking SDL only costs time and noise.
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* driver = getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as unset. Naming a video driver is enough by itself,
    // which lets SDL start with no display server.
    if ((!x11 || !*x11) && (!wayland || !*wayland) && (!driver || !*driver))
        return;
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

D3D9VideoRef::~D3D9VideoRef()
{
    // Only a successful start is paid back; an unmatched quit would take away a count that belongs
    // to someone else.
    if (ok)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
