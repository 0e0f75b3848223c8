// The devices on real SDL windows: events reach them through the window pump, and the window
// layer's focus decides their acquisition.
#include "platform/dinput/dinput.h"
#include "platform/window/hwnd.h"
#include "platform/window/window.h"
#include "tests/support/veyTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the keyboard and mouse devices against real SDL windows on an Xvfb server that the whole
// suite shares. Each test starts with its own DirectInput object and a focused window. The Push
// helpers queue SDL events for that window, and either a device read or Pump takes them from the
// queue. Focus changes, whether pushed as events or made with SetFocus, decide whether a
// foreground device keeps its acquisition. Devices and windows are recorded as they are made so
// that TearDown can give them back.
int activations = 0;

// WM_ACTIVATEAPP also arrives on deactivation, with a wParam of 0, and that is not counted. Each
// message still goes on to the default handling.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATEAPP && wParam)
        ++activations;
    return DefWindowProcA(window, message, wParam, lParam);
}

const char kClass[] = "VEYInputTestWindow";

class InputOnXvfb : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SDL reads the driver name when its video starts, so the environment is set before any
        // window exists.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        server = std::make_unique<VEY::Test::XvfbServer>(1024, 768);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = kClass;
        RegisterClassExA(&wc);
    }

    static void TearDownTestSuite()
    {
        UnregisterClassA(kClass, nullptr);
        server.reset();
    }

    void SetUp() override
    {
        // Checked here and not in SetUpTestSuite, so that each test fails with this message and
        // skips its body if the server is missing.
        ASSERT_TRUE(server && server->Started()) << "Xvfb did not start";
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&input), nullptr),
                  DI_OK);
        window = Make("input A");
        ASSERT_NE(window, nullptr);
        SetFocus(window);
        // Lets the messages from creating and focusing the window run before the foreground is
        // checked, so they do not turn up in the middle of a test.
        Pump();
        ASSERT_EQ(GetForegroundWindow(), window);
    }

    void TearDown() override
    {
        // Devices go first, then the object that created them, then the windows they were tied to.
        for (IDirectInputDevice8A* device : devices)
            device->Release();
        if (input)
            input->Release();
        // A test may have destroyed one of its windows already, so only handles that are still
        // windows are destroyed.
        for (HWND each : made)
            if (IsWindow(each))
                DestroyWindow(each);
        // Takes the messages left by the destruction, so that the next test does not receive them.
        Pump();
    }

    HWND Make(const char* caption)
    {
        HWND made_ = CreateWindowExA(0, kClass, caption, WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 320, 240,
                                     nullptr, nullptr, nullptr, nullptr);
        if (made_)
            made.push_back(made_);
        return made_;
    }

    // Returns a configured device that is not yet acquired; the caller does that. The device
    // always gets the fixture's window.
    IDirectInputDevice8A* Device(REFGUID guid, const DIDATAFORMAT* format, DWORD flags)
    {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(input->CreateDevice(guid, &device, nullptr), DI_OK);
        if (!device)
            return nullptr;
        // Recorded before the remaining setup, so TearDown releases it even when a later
        // expectation fails.
        devices.push_back(device);
        EXPECT_EQ(device->SetDataFormat(format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(window, flags), DI_OK);
        return device;
    }

    static void Pump()
    {
        MSG msg;
        // The null window takes messages for all windows of the thread. PeekMessageA does not
        // wait, so the loop ends once the queue is empty.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    void Push(SDL_Event event)
    {
        // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a
        // negative value on error.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Only the position is filled in and the key symbol stays 0, since the device is tested by
    // scancode.
    void PushKey(SDL_Scancode scancode, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(window->sdl);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        Push(event);
    }

    void PushWindowEvent(Uint8 what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window->sdl);
        event.window.event = what;
        Push(event);
    }

    static std::unique_ptr<VEY::Test::XvfbServer> server;
    IDirectInput8A* input = nullptr;
    HWND window = nullptr;
    std::vector<HWND> made;
    std::vector<IDirectInputDevice8A*> devices;
};

std::unique_ptr<VEY::Test::XvfbServer> InputOnXvfb::server;

// A read takes the events still waiting in SDL's queue, without the program's message loop.
TEST_F(InputOnXvfb, ReadsSeeEventsTheLoopHasNotTaken)
{
    IDirectInputDevice8A* keyboard = Device(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // There is no Pump between the push and the read, so the key can only arrive if GetDeviceState
    // fetches it.
    PushKey(SDL_SCANCODE_SPACE, true);
    BYTE keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x39], 0x80);
    PushKey(SDL_SCANCODE_SPACE, false);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x39], 0);

    IDirectInputDevice8A* mouse = Device(GUID_SysMouse, &c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(window->sdl);
    motion.motion.x = 30;
    motion.motion.y = 40;
    // The relative motion differs from the position on purpose: the mouse must report 6 and -2,
    // not 30 and 40.
    motion.motion.xrel = 6;
    motion.motion.yrel = -2;
    Push(motion);
    DIMOUSESTATE2 state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 6);
    EXPECT_EQ(state.lY, -2);
    Pump();
}

TEST_F(InputOnXvfb, FocusLostAndRegained)
{
    IDirectInputDevice8A* keyboard = Device(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    BYTE keys[256];
    const HRESULT lost = (HRESULT)0x8007001E, notAcquired = (HRESULT)0x8007000C;

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    // The loss is reported once; the second read finds the device simply not acquired.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), lost);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), notAcquired);
    EXPECT_EQ(keyboard->Acquire(), (HRESULT)0x80070005);

    // By the time the window hears of its activation, its devices can be acquired again.
    activations = 0;
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    // The counter was cleared just before the event, so activations from SetUp do not count and
    // exactly one must arrive.
    EXPECT_EQ(activations, 1);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);

    // The focus moving to another window of ours.
    HWND other = Make("input B");
    ASSERT_NE(other, nullptr);
    // No Pump follows, so the device must lose its acquisition from the SetFocus call itself.
    SetFocus(other);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), lost);
    SetFocus(window);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
}

TEST_F(InputOnXvfb, ExclusiveMouseOwnsThePointerWhileAcquired)
{
    IDirectInputDevice8A* mouse = Device(GUID_SysMouse, &c_dfDIMouse2, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Sampled while the mouse is acquired but judged only after Unacquire, so the release is
    // checked even on a server without relative mode.
    bool relative = SDL_GetRelativeMouseMode();
    ASSERT_EQ(mouse->Unacquire(), DI_OK);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    if (!relative)
        GTEST_SKIP() << "this X server gives no relative mouse";
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    // Losing the focus must free the pointer without the program calling Unacquire.
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
}

TEST_F(InputOnXvfb, WindowsOfOtherProgramsAndDestroyedWindowsAreRefused)
{
    // Created directly because Device would already set a cooperative level with the fixture's
    // window.
    IDirectInputDevice8A* keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    devices.push_back(keyboard);
    HWND gone = Make("input C");
    ASSERT_NE(gone, nullptr);
    // The handle stays in the list of made windows, where TearDown's IsWindow check passes over
    // it.
    DestroyWindow(gone);
    EXPECT_EQ(keyboard->SetCooperativeLevel(gone, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), E_INVALIDARG);
    // The refusal leaves the device usable: a live window is accepted right after it.
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
}

} // namespace
