// Keyboard and mouse devices on the headless twin: states, buffers, set-up rules and the
// acquisition protocol across focus changes.
#include "platform/dinput/dinput.h"
#include "platform/dinput/dinputTwin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The twin never looks inside a window: any distinct non-null handle will do.
char windowA, windowB;
HWND const kWindowA = reinterpret_cast<HWND>(&windowA);
HWND const kWindowB = reinterpret_cast<HWND>(&windowB);

// SetUp gives kWindowA the focus and creates the interface. Make, and through it Keyboard and
// Mouse, returns a device with its format and cooperative level set but not acquired, so a test
// can still set properties before it calls Acquire. Devices listed in made are released by
// TearDown, so a test must not release them itself.
class DirectInputDevices : public testing::Test {
protected:
    void SetUp() override
    {
        // The helpers tie their devices to kWindowA, and a foreground device can be acquired only
        // while its window has the focus, so without this line their Acquire would be refused.
        DirectInputTwinSetForeground(kWindowA);
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&input), nullptr),
                  DI_OK);
    }

    void TearDown() override
    {
        // Devices go before the interface that created them, and the twin is ended after the last
        // Release.
        for (IDirectInputDevice8A* device : made)
            device->Release();
        // googletest runs TearDown even when the assertion in SetUp has failed, and input is then
        // still null.
        if (input)
            input->Release();
        DirectInputTwinEnd();
    }

    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns a pointer. A failed creation therefore gives null, while a failed
    // format or level is recorded and the device is still returned.
    IDirectInputDevice8A* Make(REFGUID guid, const DIDATAFORMAT* format, HWND window, DWORD flags)
    {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(input->CreateDevice(guid, &device, nullptr), DI_OK);
        if (!device)
            return nullptr;
        // Recorded before the set-up calls, so the device is released whatever they answer.
        made.push_back(device);
        EXPECT_EQ(device->SetDataFormat(format), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(window, flags), DI_OK);
        return device;
    }

    IDirectInputDevice8A* Keyboard(DWORD flags = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)
    {
        return Make(GUID_SysKeyboard, &c_dfDIKeyboard, kWindowA, flags);
    }

    // A non-zero buffer is the number of events to hold and has to be set here, before the test
    // acquires the device. Zero leaves the device unbuffered, good for GetDeviceState but not for
    // GetDeviceData.
    IDirectInputDevice8A* Mouse(DWORD flags = DISCL_EXCLUSIVE | DISCL_FOREGROUND, DWORD buffer = 0)
    {
        IDirectInputDevice8A* mouse = Make(GUID_SysMouse, &c_dfDIMouse2, kWindowA, flags);
        if (mouse && buffer) {
            // The header holds the size of the whole structure, the size of the header, and object
            // 0 with DIPH_DEVICE, which addresses the device as a whole. The value follows it.
            DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, buffer};
            EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        }
        return mouse;
    }

    IDirectInput8A* input = nullptr;
    std::vector<IDirectInputDevice8A*> made;
};

TEST(DirectInputCreate, RefusesWhatItDoesNotProvide)
{
    struct Case {
        DWORD version;
        const IID* iid;
        bool outer;
        HRESULT expected;
    };
    // Not a real COM object, merely a non-null pointer: the call has to refuse aggregation without
    // calling anything through it.
    IUnknown* someOuter = reinterpret_cast<IUnknown*>(&windowA);
    // 0x0800 is the one version accepted. An older and a newer one fail with different codes, so a
    // caller can tell the two apart.
    const Case cases[] = {
        {0x0800, &IID_IDirectInput8A, false, DI_OK},
        {0x0700, &IID_IDirectInput8A, false, (HRESULT)0x8007047E},
        {0x0900, &IID_IDirectInput8A, false, (HRESULT)0x80070481},
        {0x0800, &IID_IUnknown, false, (HRESULT)0x80004002},
        {0x0800, &IID_IDirectInput8A, true, (HRESULT)0x80040110},
    };
    for (const Case& c : cases) {
        // Starts non-null so that the null check below proves a failed call clears the output
        // pointer.
        void* object = &windowB;
        HRESULT result = DirectInput8Create(nullptr, c.version, *c.iid, &object, c.outer ? someOuter : nullptr);
        EXPECT_EQ(result, c.expected) << std::hex << c.version;
        if (SUCCEEDED(result)) {
            ASSERT_NE(object, nullptr);
            static_cast<IDirectInput8A*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(DirectInputDevices, KeyArrayHasTheHighBitOfEveryKeyDown)
{
    IDirectInputDevice8A* keyboard = Keyboard();
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    DirectInputFeedKey(SDL_SCANCODE_LEFT, true);
    DirectInputFeedKey(SDL_SCANCODE_RCTRL, true);
    // Pressed and released between two reads, this key leaves no trace: the array shows what is
    // down at the time of the read, not what happened before it.
    DirectInputFeedKey(SDL_SCANCODE_RCTRL, false);
    DirectInputFeedKey(SDL_SCANCODE_F16, true); // no code: ignored

    BYTE keys[256];
    // The filler shows that the call writes all 256 bytes, including zeros for keys that are up.
    std::memset(keys, 0x55, sizeof(keys));
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // The index is the DirectInput key code, not the SDL scancode: A is 0x1E and the left arrow
    // 0xCB.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(keys[code], (code == 0x1E || code == 0xCB) ? 0x80 : 0) << code;

    // A held key's auto-repeat is no new press, and a release is seen at the next read.
    SDL_Event repeat{};
    // Z was never pressed, so its byte at 0x2C would turn to 0x80 if the repeat flag were ignored.
    // The event takes the SDL event path because DirectInputFeedKey has no repeat argument.
    repeat.type = SDL_KEYDOWN;
    repeat.key.repeat = 1;
    repeat.key.keysym.scancode = SDL_SCANCODE_Z;
    DirectInputFeedEvent(repeat, kWindowA);
    DirectInputFeedKey(SDL_SCANCODE_A, false);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0);
    EXPECT_EQ(keys[0x2C], 0);
    EXPECT_EQ(keys[0xCB], 0x80);

    EXPECT_EQ(keyboard->GetDeviceState(255, keys), E_INVALIDARG);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), nullptr), E_INVALIDARG);
}

TEST_F(DirectInputDevices, MouseStateHasTheMotionSinceTheLastRead)
{
    IDirectInputDevice8A* mouse = Mouse();
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Motions add up until they are read: 3 + 2 = 5 across and -4 + 1 = -3 down. The wheel does
    // the same, 1 - 3 = -2 notches, which at 120 each gives -240.
    DirectInputFeedMouseMotion(3, -4);
    DirectInputFeedMouseMotion(2, 1);
    DirectInputFeedWheel(1);
    DirectInputFeedWheel(-3);
    DirectInputFeedMouseButton(SDL_BUTTON_RIGHT, true);
    DirectInputFeedMouseButton(SDL_BUTTON_X2, true);

    DIMOUSESTATE2 state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 5);
    EXPECT_EQ(state.lY, -3);
    EXPECT_EQ(state.lZ, -240); // 120 a notch
    // SDL counts left, middle, right, X1, X2 from 1, while the state array has left, right,
    // middle, X1, X2 from 0. The right button is thus index 1 and X2 index 4.
    const BYTE buttons[8] = {0, 0x80, 0, 0, 0x80, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(state.rgbButtons[i], buttons[i]) << "button " << i;

    // Motion is counted from the previous read; buttons stay as they are.
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);

    // The shorter state of the four-button format, with a format of that size.
    EXPECT_EQ(mouse->GetDeviceState(sizeof(DIMOUSESTATE), &state), E_INVALIDARG);
    // The format cannot be changed while the device is acquired, hence the release and the new
    // Acquire around it.
    ASSERT_EQ(mouse->Unacquire(), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    DirectInputFeedMouseMotion(-7, 0);
    DIMOUSESTATE small{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof(small), &small), DI_OK);
    EXPECT_EQ(small.lX, -7);
    // The right button was pressed before the release and never let go, so it still reads as down
    // after the new Acquire and in the new format.
    EXPECT_EQ(small.rgbButtons[1], 0x80);
}

TEST_F(DirectInputDevices, BufferedMouseEventsInOrderUntilTheBufferIsFull)
{
    // Room for four events. The motion takes two, one for each axis that moved, then the button
    // press and the wheel fill the rest.
    IDirectInputDevice8A* mouse = Mouse(DISCL_EXCLUSIVE | DISCL_FOREGROUND, 4);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    DirectInputFeedMouseMotion(3, -4);
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, true);
    DirectInputFeedWheel(2);
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, false); // the fifth event: lost

    DIDEVICEOBJECTDATA data[8]{};
    // The count goes in as the capacity of the array and comes out as the number of events, so it
    // is set again before each read.
    DWORD count = 8;
    // A peek removes neither the events nor the overflow mark, so the next read gets the same four
    // events and the same result. That real read clears both, and the one after it returns DI_OK
    // with no events.
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, DIGDD_PEEK), DI_BUFFEROVERFLOW);
    EXPECT_EQ(count, 4u);
    count = 8;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DI_BUFFEROVERFLOW);
    ASSERT_EQ(count, 4u);
    struct Expected {
        DWORD offset;
        DWORD data;
    };
    // dwData is unsigned, so a move of -4 arrives as its two's complement and a reader has to cast
    // it back to a signed type. Two notches give 2 * 120 = 240.
    const Expected expected[] = {{DIMOFS_X, 3}, {DIMOFS_Y, (DWORD)-4}, {DIMOFS_BUTTON0, 0x80}, {DIMOFS_Z, 240}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(data[i].dwOfs, expected[i].offset) << i;
        EXPECT_EQ(data[i].dwData, expected[i].data) << i;
    }
    // One motion's two axes share a sequence number; later events have later ones.
    EXPECT_EQ(data[0].dwSequence, data[1].dwSequence);
    EXPECT_LT(data[1].dwSequence, data[2].dwSequence);
    EXPECT_LT(data[2].dwSequence, data[3].dwSequence);

    count = 8;
    EXPECT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u);

    // Reading fewer than are waiting leaves the rest for the next read; a null buffer discards.
    DirectInputFeedMouseMotion(1, 0);
    // An axis that did not move adds no event, so these three motions queue three events with the
    // values 1, 2 and 3. The first is read, the second discarded, and the third is what remains.
    DirectInputFeedMouseMotion(2, 0);
    DirectInputFeedMouseMotion(3, 0);
    count = 1;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DI_OK);
    EXPECT_EQ(data[0].dwData, 1u);
    // With a null buffer the count still limits how many events are removed: one here, not the
    // whole queue.
    count = 1;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0), DI_OK);
    EXPECT_EQ(count, 1u);
    count = 8;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(data[0].dwData, 3u);

    EXPECT_EQ(mouse->GetDeviceData(16, data, &count, 0), E_INVALIDARG);
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
    // Unlike setting it, reading the buffer size is allowed while the device is acquired.
    ASSERT_EQ(mouse->GetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
    EXPECT_EQ(size.dwData, 4u);
}

TEST_F(DirectInputDevices, UnbufferedDeviceHasNoData)
{
    IDirectInputDevice8A* keyboard = Keyboard();
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    DIDEVICEOBJECTDATA data[4];
    DWORD count = 4;
    // A device with no buffer size set answers with an error rather than with DI_OK and zero
    // events.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), (HRESULT)0x80040207);
}

TEST_F(DirectInputDevices, BufferedKeysGoDownOnceAndUp)
{
    IDirectInputDevice8A* keyboard = Keyboard();
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // Both changes happen before the read. The key array would show nothing, but the buffer keeps
    // the press and the release as separate events, with the key code 0x01 as the offset.
    DirectInputFeedKey(SDL_SCANCODE_ESCAPE, true);
    DirectInputFeedKey(SDL_SCANCODE_ESCAPE, false);
    DIDEVICEOBJECTDATA data[4]{};
    DWORD count = 4;
    ASSERT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DI_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(data[0].dwOfs, 0x01u);
    EXPECT_EQ(data[0].dwData, 0x80u);
    EXPECT_EQ(data[1].dwOfs, 0x01u);
    EXPECT_EQ(data[1].dwData, 0u);
}

// The foreground devices of a window that loses the focus report the loss once, then that
// they are not acquired, and cannot be acquired again until the window has the focus.
TEST_F(DirectInputDevices, ForegroundDevicesAreLostWithTheFocus)
{
    IDirectInputDevice8A* keyboard = Keyboard();
    IDirectInputDevice8A* mouse = Mouse(DISCL_EXCLUSIVE | DISCL_FOREGROUND, 8);
    // A background device needs no window and does not depend on the focus. It shows that input
    // still arrives while the other two devices are lost.
    IDirectInputDevice8A* background = Make(GUID_SysKeyboard, &c_dfDIKeyboard, nullptr,
                                            DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    ASSERT_EQ(background->Acquire(), DI_OK);
    // Acquiring twice does no harm: DI_NOEFFECT is a success code, and one Unacquire is still
    // enough.
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);

    DirectInputTwinSetForeground(kWindowB);
    DirectInputFeedMouseMotion(9, 9);
    DirectInputFeedKey(SDL_SCANCODE_Q, true);

    BYTE keys[256];
    DIMOUSESTATE2 state{};
    DIDEVICEOBJECTDATA data[8];
    DWORD count = 8;
    const HRESULT lost = (HRESULT)0x8007001E, notAcquired = (HRESULT)0x8007000C, refused = (HRESULT)0x80070005;
    // The order of these calls matters. The first call on a device after the loss reports it and
    // uses it up, and later calls say not acquired. Each device keeps its own report, so the
    // keyboard's does not consume the mouse's.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), lost);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), notAcquired);
    EXPECT_EQ(keyboard->Poll(), notAcquired);
    EXPECT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), lost);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), notAcquired);
    EXPECT_EQ(keyboard->Acquire(), refused);
    EXPECT_EQ(mouse->Acquire(), refused);
    // The background keyboard goes on reading.
    ASSERT_EQ(background->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x10], 0x80);

    DirectInputTwinSetForeground(kWindowA);
    // Getting the focus back does not acquire anything by itself; the program has to call Acquire
    // again.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), notAcquired);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[0x10], 0x80); // the key is still down
    // Motion made while the mouse was not ours is not handed over.
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    count = 8;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u);

    // No window focused at all.
    DirectInputTwinSetForeground(nullptr);
    // Poll can deliver the one loss report too. After it the device is already released, so
    // Unacquire has nothing to do.
    EXPECT_EQ(keyboard->Poll(), lost);
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), notAcquired);
}

TEST_F(DirectInputDevices, OneExclusiveOwnerOfTheMouse)
{
    IDirectInputDevice8A* first = Mouse(DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    IDirectInputDevice8A* second = Mouse(DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    IDirectInputDevice8A* shared = Mouse(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(first->Acquire(), DI_OK);
    // Both devices belong to the focused window, so the refusal comes from the first one's
    // exclusive hold alone. That hold does not keep out a non-exclusive device, and it ends with
    // Unacquire.
    EXPECT_EQ(second->Acquire(), (HRESULT)0x80070005);
    EXPECT_EQ(shared->Acquire(), DI_OK);
    ASSERT_EQ(first->Unacquire(), DI_OK);
    EXPECT_EQ(second->Acquire(), DI_OK);
}

TEST_F(DirectInputDevices, CooperativeLevels)
{
    struct Case {
        const GUID* device;
        HWND window;
        DWORD flags;
        HRESULT expected;
    };
    // A valid level has exactly one of exclusive and non-exclusive, exactly one of foreground and
    // background, and no unknown bits. Foreground also needs a window. Exclusive in the background
    // is well formed but not provided, hence E_NOTIMPL instead of E_INVALIDARG.
    const Case cases[] = {
        {&GUID_SysMouse, kWindowA, DISCL_EXCLUSIVE | DISCL_FOREGROUND, DI_OK},
        {&GUID_SysMouse, kWindowA, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DI_OK},
        {&GUID_SysMouse, nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, DI_OK},
        {&GUID_SysKeyboard, kWindowA, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY, DI_OK},
        {&GUID_SysMouse, kWindowA, DISCL_EXCLUSIVE | DISCL_BACKGROUND, E_NOTIMPL},
        {&GUID_SysKeyboard, kWindowA, DISCL_EXCLUSIVE | DISCL_BACKGROUND, E_NOTIMPL},
        {&GUID_SysMouse, nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, E_INVALIDARG},
        {&GUID_SysMouse, nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND, E_INVALIDARG},
        {&GUID_SysMouse, kWindowA, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, E_INVALIDARG},
        {&GUID_SysMouse, kWindowA, DISCL_FOREGROUND | DISCL_BACKGROUND | DISCL_EXCLUSIVE, E_INVALIDARG},
        {&GUID_SysMouse, kWindowA, DISCL_FOREGROUND, E_INVALIDARG},
        {&GUID_SysMouse, kWindowA, 0, E_INVALIDARG},
        {&GUID_SysMouse, kWindowA, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | 0x100, E_INVALIDARG},
    };
    // A new device for each row keeps an earlier level from affecting the result. It is not put in
    // made, so it is released here.
    for (const Case& c : cases) {
        IDirectInputDevice8A* device = nullptr;
        ASSERT_EQ(input->CreateDevice(*c.device, &device, nullptr), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(c.window, c.flags), c.expected) << std::hex << c.flags;
        device->Release();
    }
}

TEST_F(DirectInputDevices, SetUpRules)
{
    // Created without Make, which would already have set the format and the level that this test
    // needs to find missing.
    IDirectInputDevice8A* mouse = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    made.push_back(mouse);
    EXPECT_EQ(mouse->Acquire(), E_INVALIDARG); // no data format yet
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIKeyboard), E_INVALIDARG);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIJoystick2), E_INVALIDARG);
    // The copy has the same contents and is still refused: a format is accepted by being one of
    // the predefined objects, not by what it describes.
    DIDATAFORMAT own = c_dfDIMouse2;
    EXPECT_EQ(mouse->SetDataFormat(&own), E_INVALIDARG);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    // Without a cooperative level the device is non-exclusive in the background.
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    const HRESULT acquired = (HRESULT)0x800700AA;
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), acquired);
    EXPECT_EQ(mouse->SetCooperativeLevel(kWindowA, DISCL_EXCLUSIVE | DISCL_FOREGROUND), acquired);
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 10};
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), acquired);
    ASSERT_EQ(mouse->Unacquire(), DI_OK);
    EXPECT_EQ(mouse->Unacquire(), DI_NOEFFECT);
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -10, 10};
    EXPECT_EQ(mouse->SetProperty(DIPROP_RANGE, &range.diph), E_NOTIMPL); // relative axes only
    // The size now covers the header alone and leaves no room for the value. The device is no
    // longer acquired, so this refusal is about the size.
    size.diph.dwSize = sizeof(DIPROPHEADER);
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), E_INVALIDARG);

    // Non-null at first, to prove that a failed creation clears the pointer.
    IDirectInputDevice8A* none = reinterpret_cast<IDirectInputDevice8A*>(&windowA);
    EXPECT_EQ(input->CreateDevice(GUID_XAxis, &none, nullptr), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(input->CreateDevice(GUID_SysMouse, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(DirectInputDevices, EnumerationAndObjects)
{
    std::vector<DIDEVICEINSTANCEA> seen;
    // A lambda without captures converts to the plain callback pointer, so the vector travels
    // through the context argument. Returning DIENUM_CONTINUE lets a second device show up, which
    // gives the size check below its meaning.
    auto collect = [](LPCDIDEVICEINSTANCEA device, LPVOID context) -> BOOL {
        static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*device);
        return DIENUM_CONTINUE;
    };
    ASSERT_EQ(input->EnumDevices(DI8DEVCLASS_KEYBOARD, collect, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(seen[0].guidInstance, GUID_SysKeyboard));
    EXPECT_EQ(GET_DIDEVICE_TYPE(seen[0].dwDevType), DI8DEVTYPE_KEYBOARD);
    // The callback appends, so the keyboard entry has to go before the next count.
    seen.clear();
    ASSERT_EQ(input->EnumDevices(DI8DEVCLASS_POINTER, collect, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(seen[0].guidInstance, GUID_SysMouse));
    EXPECT_EQ(input->GetDeviceStatus(GUID_SysMouse), DI_OK);

    IDirectInputDevice8A* mouse = Mouse();
    std::vector<DIDEVICEOBJECTINSTANCEA> objects;
    auto objectsOf = [](LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context) -> BOOL {
        static_cast<std::vector<DIDEVICEOBJECTINSTANCEA>*>(context)->push_back(*object);
        return DIENUM_CONTINUE;
    };
    ASSERT_EQ(mouse->EnumObjects(objectsOf, &objects, DIDFT_AXIS), DI_OK);
    ASSERT_EQ(objects.size(), 3u);
    // The axes come in the order X, Y, Z, so the wheel is the last of the three.
    EXPECT_EQ(objects[2].dwOfs, DIMOFS_Z);
    EXPECT_TRUE(DIDFT_GETTYPE(objects[0].dwType) & DIDFT_RELAXIS);
    objects.clear();
    ASSERT_EQ(mouse->EnumObjects(objectsOf, &objects, DIDFT_BUTTON), DI_OK);
    ASSERT_EQ(objects.size(), 8u);
    EXPECT_EQ(objects[7].dwOfs, DIMOFS_BUTTON7);

    DIDEVCAPS caps{};
    // The caller states the structure's size before the call; DirectInput uses it to tell which
    // version of the structure it is given.
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(mouse->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, 3u);
    EXPECT_EQ(caps.dwButtons, 8u);
    EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);
}

} // namespace
