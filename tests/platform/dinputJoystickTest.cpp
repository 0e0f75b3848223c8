// Game controllers: SDL's virtual joysticks read through the DirectInput devices.
#include "platform/dinput/dinput.h"
#include "platform/dinput/dinputTwin.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drives the DirectInput joystick devices from SDL virtual joysticks: a test writes axes, hats and
// buttons through the SDL handle, then checks what the device reports for them. The fixture
// attaches one virtual controller per test. Open finds it by enumeration, configures it and
// acquires it, and Read polls it and fetches its state. The foreground window is just a value
// handed to DirectInputTwinSetForeground, so focus can change without real windows.
char windowA;
// The address of windowA is a distinct, non-null handle. The same value goes to
// DirectInputTwinSetForeground and SetCooperativeLevel, which lets a foreground device be
// acquired.
HWND const kWindow = reinterpret_cast<HWND>(&windowA);

// Eight axes fill the six fields lX to lRz and both rglSlider entries.
constexpr int kAxes = 8;
// More than the 32 buttons DIJOYSTATE has room for, so buttons 32 to 39 can only show in
// DIJOYSTATE2.
constexpr int kButtons = 40;
constexpr int kHats = 4;

class DirectInputJoystick : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any Acquire, because Open asks for DISCL_FOREGROUND.
        DirectInputTwinSetForeground(kWindow);
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&input), nullptr),
                  DI_OK);
        // The fixture never starts SDL's joystick subsystem itself, so it asks only after
        // DirectInput8Create. A skip here still runs TearDown.
        if (!SDL_WasInit(SDL_INIT_JOYSTICK))
            GTEST_SKIP() << "no joystick support";
        virtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, kAxes, kButtons, kHats);
        if (virtualIndex < 0)
            GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
        handle = SDL_JoystickOpen(virtualIndex);
        ASSERT_NE(handle, nullptr);
    }

    void TearDown() override
    {
        // SetUp can stop at several points and some tests never create a device, so each member is
        // checked before it is given back. The device goes before the input object that created
        // it.
        if (device)
            device->Release();
        // UnpluggedControllerIsLost detaches the controller itself. Without the attached check its
        // index would be detached a second time.
        if (handle && SDL_JoystickGetAttached(handle))
            SDL_JoystickDetachVirtual(virtualIndex);
        if (handle)
            SDL_JoystickClose(handle);
        if (input)
            input->Release();
        DirectInputTwinEnd();
    }

    // The controllers the enumeration offers.
    std::vector<DIDEVICEINSTANCEA> Controllers()
    {
        std::vector<DIDEVICEINSTANCEA> found;
        // A lambda without captures converts to the plain callback pointer, so the vector travels
        // through the context argument. Each instance is copied because the pointer is only good
        // during the callback.
        auto collect = [](LPCDIDEVICEINSTANCEA instance, LPVOID context) -> BOOL {
            static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*instance);
            return DIENUM_CONTINUE;
        };
        EXPECT_EQ(input->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &found, DIEDFL_ATTACHEDONLY), DI_OK);
        return found;
    }

    // The virtual controller, set up as the engine sets its controllers up.
    void Open(LONG low, LONG high, const DIDATAFORMAT* format = &c_dfDIJoystick2)
    {
        std::vector<DIDEVICEINSTANCEA> found = Controllers();
        ASSERT_FALSE(found.empty());
        ASSERT_EQ(input->CreateDevice(found.back().guidInstance, &device, nullptr), DI_OK);
        ASSERT_EQ(device->SetDataFormat(format), DI_OK);
        ASSERT_EQ(device->SetCooperativeLevel(kWindow, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        // Each dwType holds the object's type and instance number, which is the form DIPH_BYID
        // expects below.
        std::vector<DWORD> axes;
        auto collect = [](LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context) -> BOOL {
            static_cast<std::vector<DWORD>*>(context)->push_back(object->dwType);
            return DIENUM_CONTINUE;
        };
        ASSERT_EQ(device->EnumObjects(collect, &axes, DIDFT_AXIS), DI_OK);
        ASSERT_EQ(axes.size(), (size_t)kAxes);
        for (DWORD type : axes) {
            // The header gives the size of the whole structure, the size of the header, the object
            // and how that object is named. The range is set one axis at a time.
            DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), type, DIPH_BYID}, low, high};
            ASSERT_EQ(device->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
        }
        // Acquiring comes last, since DirectInput refuses a new data format or range while the
        // device is acquired.
        ASSERT_EQ(device->Acquire(), DI_OK);
    }

    // Fills the structure with 0x55 first, so a field the device leaves unwritten shows up as
    // 0x55555555 instead of passing for a centred 0. It returns a value, which rules out the
    // ASSERT macros, so failures are recorded and the state is returned anyway.
    DIJOYSTATE2 Read()
    {
        DIJOYSTATE2 state;
        std::memset(&state, 0x55, sizeof(state));
        EXPECT_EQ(device->Poll(), DI_OK);
        EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
        return state;
    }

    IDirectInput8A* input = nullptr;
    IDirectInputDevice8A* device = nullptr;
    SDL_Joystick* handle = nullptr;
    int virtualIndex = -1;
};

TEST_F(DirectInputJoystick, EnumeratedAsAGameController)
{
    std::vector<DIDEVICEINSTANCEA> found = Controllers();
    // Holds only while no other controller is attached to the machine.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(GET_DIDEVICE_TYPE(found[0].dwDevType), DI8DEVTYPE_GAMEPAD);
    EXPECT_STREQ(found[0].tszProductName, SDL_JoystickName(handle));
    EXPECT_EQ(input->GetDeviceStatus(found[0].guidInstance), DI_OK);

    // Stopping the enumeration stops it.
    ASSERT_NE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0), -1);
    // Two controllers are attached by now, so an enumeration that ignored DIENUM_STOP would count
    // 2.
    int calls = 0;
    auto stop = [](LPCDIDEVICEINSTANCEA, LPVOID context) -> BOOL {
        ++*static_cast<int*>(context);
        return DIENUM_STOP;
    };
    ASSERT_EQ(input->EnumDevices(DI8DEVCLASS_GAMECTRL, stop, &calls, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_EQ(calls, 1);
    found = Controllers();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(GET_DIDEVICE_TYPE(found[1].dwDevType), DI8DEVTYPE_JOYSTICK);
    // The second joystick was attached last and has the last index. TearDown only knows
    // virtualIndex, so it is detached here.
    SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
}

TEST_F(DirectInputJoystick, AxesInTheRangeTheyWereGiven)
{
    Open(-1000, 1000);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwAxes, (DWORD)kAxes);
    EXPECT_EQ(caps.dwButtons, (DWORD)kButtons);
    EXPECT_EQ(caps.dwPOVs, (DWORD)kHats);
    EXPECT_TRUE(caps.dwFlags & DIDC_POLLEDDEVICE);

    // value * 2000 / 65535 - 1000 by hand, rounded to nearest.
    struct Case {
        Sint16 sdl;
        LONG expected;
    };
    // The value in the formula is the SDL reading plus 32768. For -19661 that is 13107, and 13107
    // * 2000 / 65535 is 400, giving -600. For 0 it is 32768, which gives 1000.015 and rounds to 0.
    const Case cases[] = {{-32768, -1000}, {32767, 1000}, {0, 0}, {-19661, -600}, {-6554, -200}, {16384, 500}};
    for (const Case& c : cases) {
        // Only axis 3 moves, so lRx must follow it while the others stay at 0.
        for (int axis = 0; axis < kAxes; ++axis)
            ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, axis, axis == 3 ? c.sdl : 0), 0);
        DIJOYSTATE2 state = Read();
        EXPECT_EQ(state.lRx, c.expected) << c.sdl;
        EXPECT_EQ(state.lX, 0);
        EXPECT_EQ(state.lRy, 0);
    }

    // Each SDL axis fills its own field, sliders last.
    const Sint16 values[kAxes] = {-32768, 32767, -19661, -6554, 16384, 0, 32767, -32768};
    for (int axis = 0; axis < kAxes; ++axis)
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, axis, values[axis]), 0);
    DIJOYSTATE2 state = Read();
    const LONG got[kAxes] = {state.lX, state.lY, state.lZ, state.lRx, state.lRy, state.lRz, state.rglSlider[0],
                             state.rglSlider[1]};
    const LONG expected[kAxes] = {-1000, 1000, -600, -200, 500, 0, 1000, -1000};
    for (int axis = 0; axis < kAxes; ++axis)
        EXPECT_EQ(got[axis], expected[axis]) << "axis " << axis;

    // Reads the range back by the field's offset in the data format, where Open set it by object
    // id. Both limits start at 0, so the expected values can only come from the device.
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIJOFS_RZ, DIPH_BYOFFSET}, 0, 0};
    ASSERT_EQ(device->GetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    EXPECT_EQ(range.lMin, -1000);
    EXPECT_EQ(range.lMax, 1000);
}

TEST_F(DirectInputJoystick, DefaultRangeAndTheShortState)
{
    std::vector<DIDEVICEINSTANCEA> found = Controllers();
    ASSERT_FALSE(found.empty());
    // Open is bypassed so that no range and no cooperative level are set.
    ASSERT_EQ(input->CreateDevice(found[0].guidInstance, &device, nullptr), DI_OK);
    ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK); // non-exclusive background by default
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, 0, -32768), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, 1, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, 2, 0), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(handle, 31, 1), 0);
    // Button 31 is the last one the short structure can hold; button 32 has no entry in it.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(handle, 32, 1), 0);
    DIJOYSTATE state{};
    // The size has to match the data format in use, so the long structure's size is refused.
    EXPECT_EQ(device->GetDeviceState(sizeof(DIJOYSTATE2), &state), E_INVALIDARG);
    ASSERT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 65535);
    // With the default range of 0 to 65535 a reading is just shifted by 32768, so a centred axis
    // gives 32768.
    EXPECT_EQ(state.lZ, 32768);
    EXPECT_EQ(state.rgbButtons[31], 0x80);

    DIPROPRANGE empty{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 5, 5};
    // Properties can only be changed while unacquired; otherwise the calls below would fail for
    // that reason and not for their arguments.
    ASSERT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->SetProperty(DIPROP_RANGE, &empty.diph), E_INVALIDARG);
    // The controller's axes are instances 0 to 7, so instance 9 names no object.
    DIPROPRANGE noSuch{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(9), DIPH_BYID},
                       -1, 1};
    EXPECT_EQ(device->SetProperty(DIPROP_RANGE, &noSuch.diph), (HRESULT)0x80070002);
    // This object exists but is a button, which has no range, so the error differs from that of a
    // missing object.
    DIPROPRANGE button{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), (DWORD)DIJOFS_BUTTON(0), DIPH_BYOFFSET}, -1, 1};
    EXPECT_EQ(device->SetProperty(DIPROP_RANGE, &button.diph), E_NOTIMPL);
}

TEST_F(DirectInputJoystick, HatsAndButtons)
{
    Open(-1000, 1000);
    struct Case {
        Uint8 hat;
        DWORD pov;
    };
    // Hundredths of a degree clockwise from straight up; centred is -1.
    const Case cases[] = {
        {SDL_HAT_UP, 0},         {SDL_HAT_RIGHTUP, 4500},  {SDL_HAT_RIGHT, 9000},   {SDL_HAT_RIGHTDOWN, 13500},
        {SDL_HAT_DOWN, 18000},   {SDL_HAT_LEFTDOWN, 22500}, {SDL_HAT_LEFT, 27000},  {SDL_HAT_LEFTUP, 31500},
        {SDL_HAT_CENTERED, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SDL_JoystickSetVirtualHat(handle, 2, c.hat), 0);
        DIJOYSTATE2 state = Read();
        EXPECT_EQ(state.rgdwPOV[2], c.pov) << (int)c.hat;
        // Hat 0 is never moved, so it shows that hat 2 does not leak into its neighbours.
        EXPECT_EQ(state.rgdwPOV[0], 0xFFFFFFFFu);
    }
    ASSERT_EQ(SDL_JoystickSetVirtualButton(handle, 0, 1), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(handle, 39, 1), 0);
    DIJOYSTATE2 state = Read();
    // Goes past the 40 real buttons to the end of the array: entries 40 to 127 must be written as
    // 0, not left at Read's 0x55.
    for (int button = 0; button < 128; ++button)
        EXPECT_EQ(state.rgbButtons[button], (button == 0 || button == 39) ? 0x80 : 0) << button;
}

TEST_F(DirectInputJoystick, UnpluggedControllerIsLost)
{
    Open(-1000, 1000);
    Read();
    ASSERT_EQ(SDL_JoystickDetachVirtual(virtualIndex), 0);
    DIJOYSTATE2 state;
    // The first call after the loss reports it with its own code, and the Poll that follows gets a
    // different one.
    EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), (HRESULT)0x8007001E);
    EXPECT_EQ(device->Poll(), (HRESULT)0x8007000C);
    EXPECT_EQ(device->Acquire(), (HRESULT)0x80040209);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    // Capabilities and device info still answer for a removed controller, with only the attached
    // flag cleared. The GUID read here is then used to ask for the status and a new device.
    ASSERT_EQ(device->GetCapabilities(&caps), DI_OK);
    EXPECT_FALSE(caps.dwFlags & DIDC_ATTACHED);
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    ASSERT_EQ(device->GetDeviceInfo(&info), DI_OK);
    EXPECT_EQ(input->GetDeviceStatus(info.guidInstance), DI_NOTATTACHED);
    IDirectInputDevice8A* again = nullptr;
    EXPECT_EQ(input->CreateDevice(info.guidInstance, &again, nullptr), REGDB_E_CLASSNOTREG);
}

TEST_F(DirectInputJoystick, ExclusiveControllerIsLostWithTheFocus)
{
    Open(-1000, 1000);
    char other;
    DirectInputTwinSetForeground(reinterpret_cast<HWND>(&other));
    DIJOYSTATE2 state;
    // Here Poll comes first and gets the loss code, the reverse of the unplugged case: whichever
    // call comes first reports it.
    EXPECT_EQ(device->Poll(), (HRESULT)0x8007001E);
    EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), (HRESULT)0x8007000C);
    EXPECT_EQ(device->Acquire(), (HRESULT)0x80070005);
    DirectInputTwinSetForeground(kWindow);
    // Losing the focus is not final: the same device can be acquired again once its window is back
    // in front, with no new setup.
    EXPECT_EQ(device->Acquire(), DI_OK);
    Read();
}

} // namespace
