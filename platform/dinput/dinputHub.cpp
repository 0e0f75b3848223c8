// The hub: SDL's events in, handed to the devices that are acquired; the focus as the devices see it.
#include "platform/dinput/dinputLocal.h"
#include "platform/dinput/dinputKeys.h"
#include "platform/dinput/dinputTwin.h"
#include "platform/win32/winTime.h"
#include "platform/window/window.h"
#include "platform/window/windowHooks.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dinputLayer {
namespace {

// Fits TakeEvent to the observer signature, so real window events and fed ones go through the same
// code.
void ObserveWindowEvent(const SDL_Event& event, HWND window, void*)
{
    TakeEvent(event, window);
}

// SDL numbers the buttons left 1, middle 2, right 3; the platform left 0, right 1, middle 2.
int MouseButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // The further buttons only shift down by one: 4 becomes 3 and 8 becomes 7. Others give -1,
    // which keeps the index inside the eight entries of hub.mouseButtons.
    default: return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
    }
}

// Takes away the foreground devices of all windows except keep. Background devices are left as
// they are.
void LoseDevicesOfLocked(Hub& hub, HWND keep)
{
    for (InputDevice* device : hub.devices)
        if (device->IsAcquired() && (device->Cooperation() & DISCL_FOREGROUND) && device->Window() != keep)
            device->LoseLocked();
}

} // namespace

Hub& GetHub()
{
    static Hub hub;
    return hub;
}

void AddHubReference()
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    // Only the step from 0 to 1 goes on to the set-up; later references just count.
    if (hub.references++ > 0)
        return;
    // Nothing was observed while the hub was idle, so states left from an earlier use could show
    // keys as held.
    std::memset(hub.keys, 0, sizeof(hub.keys));
    std::memset(hub.mouseButtons, 0, sizeof(hub.mouseButtons));
    hub.observerId = AddWindowEventObserver(ObserveWindowEvent, nullptr);
    // A failure here costs only the controllers. The window observer is already in place, so
    // keyboard and mouse still work.
    hub.joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!hub.joysticks) {
        fprintf(stderr, "DirectInput8Create: no game controllers: %s\n", SDL_GetError());
        return;
    }
    // The devices read the joysticks when asked; nobody takes SDL's joystick events.
    SDL_JoystickEventState(SDL_IGNORE);
}

void DropHubReference()
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    // The first test stops a surplus drop from taking the count below zero; the second leaves the
    // tear-down to the last reference.
    if (hub.references <= 0 || --hub.references > 0)
        return;
    RemoveWindowEventObserver(hub.observerId);
    hub.observerId = 0;
    // SDL counts its subsystem starts, so only a start that succeeded is paired with a quit.
    if (hub.joysticks)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    hub.joysticks = false;
}

void RegisterDevice(InputDevice* device)
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    hub.devices.push_back(device);
}

void UnregisterDevice(InputDevice* device)
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    hub.devices.erase(std::remove(hub.devices.begin(), hub.devices.end(), device), hub.devices.end());
}

// With the twin on, the window set by DirectInputTwinSetForeground counts as focused and the real
// focus is not asked.
HWND ForegroundWindowLocked()
{
    Hub& hub = GetHub();
    return hub.twin ? hub.twinForeground : GetForegroundWindow();
}

bool IsUsableWindowLocked(HWND window)
{
    if (!window)
        return false;
    if (GetHub().twin)
        return true;
    // IsWindow comes first because the second test reads through the handle. The twin returns
    // earlier, so its handles are never followed.
    return IsWindow(window) && !window->foreign;
}

bool JoysticksAvailable()
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    return hub.joysticks;
}

void GatherWindowEvents()
{
    {
        Hub& hub = GetHub();
        std::lock_guard<std::recursive_mutex> guard(hub.lock);
        // In twin mode reads do not pump the message queue. The lock is released at the end of
        // this block, before the pump runs the observers.
        if (hub.twin)
            return;
    }
    // The pump runs the observers; the message itself stays queued for the program.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

// Updates the shared key and button states whether or not a device is acquired, then passes the
// event to the active devices of the right kind. One time stamp serves all of them.
void TakeEvent(const SDL_Event& event, HWND window)
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    DWORD now = GetTickCount();
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // The platform's devices see a key go down once; auto-repeat is the message queue's.
        if (event.key.repeat)
            return;
        BYTE dik = DikFromSdlScancode(event.key.keysym.scancode);
        if (!dik)
            return;
        BYTE state = event.type == SDL_KEYDOWN ? 0x80 : 0;
        hub.keys[dik] = state;
        // One number is drawn per event and shared by every device, so events can be put in order
        // across devices.
        DWORD sequence = ++hub.sequence;
        for (InputDevice* device : hub.devices)
            if (device->Kind() == DeviceKind::Keyboard && device->IsActiveLocked())
                device->PushLocked(dik, state, now, sequence);
        return;
    }
    case SDL_MOUSEMOTION: {
        // Both axes of one motion get the same sequence number, which marks their two records as
        // belonging together. An axis that did not move gets no record.
        DWORD sequence = ++hub.sequence;
        for (InputDevice* device : hub.devices) {
            if (device->Kind() != DeviceKind::Mouse || !device->IsActiveLocked())
                continue;
            device->AddDeltaLocked(0, event.motion.xrel);
            device->AddDeltaLocked(1, event.motion.yrel);
            if (event.motion.xrel)
                device->PushLocked(DIMOFS_X, (DWORD)(LONG)event.motion.xrel, now, sequence);
            if (event.motion.yrel)
                device->PushLocked(DIMOFS_Y, (DWORD)(LONG)event.motion.yrel, now, sequence);
        }
        return;
    }
    case SDL_MOUSEWHEEL: {
        // SDL negates the wheel for flipped scrolling, and this turns it back: a flipped y of -2
        // gives 2 notches, and so z = 240.
        LONG notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (!notches)
            return;
        LONG z = notches * 120; // WHEEL_DELTA per notch, as the platform counts
        DWORD sequence = ++hub.sequence;
        for (InputDevice* device : hub.devices) {
            if (device->Kind() != DeviceKind::Mouse || !device->IsActiveLocked())
                continue;
            device->AddDeltaLocked(2, z);
            device->PushLocked(DIMOFS_Z, (DWORD)z, now, sequence);
        }
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int index = MouseButtonIndex(event.button.button);
        // A button without a slot is dropped before it touches the state or the sequence.
        if (index < 0)
            return;
        BYTE state = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        hub.mouseButtons[index] = state;
        DWORD sequence = ++hub.sequence;
        for (InputDevice* device : hub.devices)
            if (device->Kind() == DeviceKind::Mouse && device->IsActiveLocked())
                device->PushLocked(DIMOFS_BUTTON0 + index, state, now, sequence);
        return;
    }
    case SDL_WINDOWEVENT:
        // The pump tells the window layer after its observers, so the focus it reports is
        // still the old one: the devices of the window are lost here.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && window) {
            // Compares with the window the event names, so devices bound to other windows and
            // background devices keep their acquisition.
            for (InputDevice* device : hub.devices)
                if (device->IsAcquired() && (device->Cooperation() & DISCL_FOREGROUND) && device->Window() == window)
                    device->LoseLocked();
        }
        return;
    default:
        return;
    }
}

} // namespace dinputLayer

using namespace dinputLayer;

// Turns the twin on and moves its focus. Devices bound to another window are lost at once, and
// giving the focus back does not acquire them again; the program has to call Acquire.
void DirectInputTwinSetForeground(HWND foreground)
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    hub.twin = true;
    hub.twinForeground = foreground;
    LoseDevicesOfLocked(hub, foreground);
}

void DirectInputTwinEnd()
{
    Hub& hub = GetHub();
    std::lock_guard<std::recursive_mutex> guard(hub.lock);
    hub.twin = false;
    hub.twinForeground = nullptr;
    // Fed keys and buttons may still be down, and they must not appear held once real input is
    // read again.
    std::memset(hub.keys, 0, sizeof(hub.keys));
    std::memset(hub.mouseButtons, 0, sizeof(hub.mouseButtons));
}

void DirectInputFeedEvent(const SDL_Event& event, HWND window)
{
    TakeEvent(event, window);
}

void DirectInputFeedKey(SDL_Scancode scancode, bool down, HWND window)
{
    // The zeroed event leaves key.repeat at 0, so TakeEvent does not discard the key as an
    // auto-repeat.
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    TakeEvent(event, window);
}

void DirectInputFeedMouseMotion(int dx, int dy, HWND window)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    TakeEvent(event, window);
}

// Takes SDL's button numbers, which TakeEvent converts: feeding 3, the right button, sets entry 1.
void DirectInputFeedMouseButton(int sdlButton, bool down, HWND window)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = (Uint8)sdlButton;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    TakeEvent(event, window);
}

// Positive and negative notches keep their sign, as the direction is set to normal. Feeding 0 does
// nothing, because TakeEvent drops it.
void DirectInputFeedWheel(int notches, HWND window)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    TakeEvent(event, window);
}
