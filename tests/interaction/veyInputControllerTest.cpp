// Controller bindings and the wait, on two of SDL's virtual joysticks.
#include "veyInputTestSupport.h"

#include <SDL2/SDL.h>

namespace {

using namespace VEY::Test;
using Actions = std::vector<Action>;

constexpr int kAxes = 8;
// More buttons than the 32 that the wait looks at, so that a test can press one beyond them.
constexpr int kButtons = 40;
constexpr int kHats = 4;

// Gives each test two virtual joysticks that are already attached when the input starts, and takes
// them away afterwards.
class InputControllers : public InputFixture {
protected:
    void SetUp() override
    {
        // Without joystick support the tests are skipped, not failed. TearDown runs after a skip
        // as well, so 'joysticks' notes whether the subsystem was started and pads that were never
        // opened stay null.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            GTEST_SKIP() << "no joystick support: " << SDL_GetError();
        joysticks = true;
        for (int pad = 0; pad < 2; ++pad) {
            int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, kAxes, kButtons, kHats);
            if (index < 0)
                GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
            pads[pad] = SDL_JoystickOpen(index);
            ASSERT_NE(pads[pad], nullptr);
        }
        // Comes after both joysticks are attached, so that start-up can find them; the two
        // assertions confirm it.
        Start(true);
        ASSERT_TRUE(input.HasController(0));
        ASSERT_TRUE(input.HasController(1));
    }

    void TearDown() override
    {
        InputFixture::TearDown();
        for (SDL_Joystick*& pad : pads) {
            if (!pad)
                continue;
            // Detaching wants a device index, which may shift as devices come and go, so the index
            // is looked up through the instance id. That id is read from the open joystick, so
            // this has to happen before the close.
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
                if (SDL_JoystickGetDeviceInstanceID(index) == SDL_JoystickInstanceID(pad))
                    SDL_JoystickDetachVirtual(index);
            SDL_JoystickClose(pad);
            pad = nullptr;
        }
        if (joysticks)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // A failed ASSERT in these helpers leaves only the helper, not the test that called it.
    void Axis(int pad, int axis, Sint16 value) { ASSERT_EQ(SDL_JoystickSetVirtualAxis(pads[pad], axis, value), 0); }
    void Hat(int pad, int hat, Uint8 value) { ASSERT_EQ(SDL_JoystickSetVirtualHat(pads[pad], hat, value), 0); }
    void Button(int pad, int button, bool down)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pads[pad], button, down ? 1 : 0), 0);
    }
    // Puts all axes of both pads to 0 but leaves hats and buttons as they are.
    void Centre()
    {
        for (int pad = 0; pad < 2; ++pad)
            for (int axis = 0; axis < kAxes; ++axis)
                Axis(pad, axis, 0);
    }

    SDL_Joystick* pads[2] = {nullptr, nullptr};
    bool joysticks = false;
};

// SDL axis values and the positions they give on -1000..1000 (value * 2000 / 65535 - 1000, rounded).
constexpr Sint16 kMinus600 = -19661, kMinus200 = -6554, kPlus999 = 32734;

TEST_F(InputControllers, AnAxisReportsItsPositionEveryPollBeyondTheDeadBand)
{
    input.Bind(300, 70, 0);
    Centre();
    // -19661 lies 13107 above the lowest value, and 13107 * 2000 / 65535 is 400, so the position
    // is 400 - 1000 = -600. An axis reports this position on each poll, with no pressed or
    // repeated state.
    Axis(0, 0, kMinus600);
    EXPECT_EQ(Poll(), (Actions{{70, -600}}));
    EXPECT_EQ(Poll(), (Actions{{70, -600}}));
    Axis(0, 0, kMinus200);
    EXPECT_EQ(Poll(), Actions{});
    // Full deflection the other way belongs to code 301, which is not bound.
    Axis(0, 0, 32767);
    EXPECT_EQ(Poll(), Actions{});
}

TEST_F(InputControllers, EachAxisCodeAnswersItsOwnAxisAndDirection)
{
    // Each code is bound to an action of the same number, so a wrong axis or direction shows up as
    // a wrong number. The hat codes 312 to 315 are left out.
    for (VEY::veyInputCode code = 300; code <= 311; ++code)
        input.Bind(code, code, 0);
    for (VEY::veyInputCode code = 316; code <= 319; ++code)
        input.Bind(code, code, 0);
    struct Case {
        int axis; // SDL's: X, Y, Z, X rotation, Y rotation, Z rotation, slider 0, slider 1
        Sint16 value;
        Action expected;
    };
    // Z runs against the other axes: its positive end is the lower code, 304. Sliders do so as
    // well, and they report -1 in place of a position.
    const Case cases[] = {
        {0, -32768, {300, -1000}}, {0, 32767, {301, 1000}},  {1, -32768, {302, -1000}}, {1, 32767, {303, 1000}},
        {2, 32767, {304, 1000}},   {2, -32768, {305, -1000}}, {3, -32768, {306, -1000}}, {3, 32767, {307, 1000}},
        {4, -32768, {308, -1000}}, {4, 32767, {309, 1000}},  {5, -32768, {310, -1000}}, {5, 32767, {311, 1000}},
        {6, 32767, {316, -1}},     {6, -32768, {317, -1}},   {7, 32767, {318, -1}},     {7, -32768, {319, -1}},
    };
    for (const Case& c : cases) {
        Centre();
        Axis(0, c.axis, c.value);
        EXPECT_EQ(Poll(), Actions{c.expected}) << "axis " << c.axis << " at " << c.value;
    }
}

TEST_F(InputControllers, HatsReportTheirDirectionExceptStraightUp)
{
    Centre();
    input.Bind(312, 80, 0);
    input.Bind(313, 81, 0);
    // Straight up is the angle 0, which is not reported. Angles count clockwise in hundredths of a
    // degree, so right is 9000 and up-left 31500.
    Hat(0, 0, SDL_HAT_UP);
    EXPECT_EQ(Poll(), Actions{});
    Hat(0, 0, SDL_HAT_RIGHT);
    Hat(0, 1, SDL_HAT_LEFTUP);
    EXPECT_EQ(Poll(), (Actions{{80, 9000}, {81, 31500}}));
    Hat(0, 0, SDL_HAT_CENTERED);
    EXPECT_EQ(Poll(), (Actions{{81, 31500}}));
}

TEST_F(InputControllers, ButtonsOfBothControllers)
{
    Centre();
    input.Bind(325, 90, 0);
    input.Bind(425, 91, 0);
    // A button code is 320 plus the button's index, or 420 for the second controller, so 325 and
    // 425 both mean index 5.
    input.Bind(399, 92, 0); // button 79
    Button(0, 5, true);
    EXPECT_EQ(Poll(), (Actions{{90, kPressed}}));
    Button(1, 5, true);
    EXPECT_EQ(Poll(), (Actions{{90, kRepeated}, {91, kPressed}}));
    Button(0, 5, false);
    EXPECT_EQ(Poll(), (Actions{{90, kReleased}, {91, kRepeated}}));
    Button(0, 39, true); // not bound; code 399 is button 79, which this controller lacks
    EXPECT_EQ(Poll(), (Actions{{91, kRepeated}}));
}

TEST_F(InputControllers, SecondControllerAxesAndHats)
{
    Centre();
    input.Bind(401, 93, 0);
    input.Bind(414, 94, 0);
    Axis(1, 0, 32767);
    Hat(1, 2, SDL_HAT_DOWN);
    Axis(0, 0, 32767); // the first controller's X is not bound
    EXPECT_EQ(Poll(), (Actions{{93, 1000}, {94, 18000}}));
}

TEST_F(InputControllers, TheWaitTakesOnlyFullDeflection)
{
    // The wait's clock moves a whole second at a time, so cases without input end quickly.
    waitStep = 1000;
    struct Case {
        int pad;
        int axis;
        Sint16 value;
        VEY::veyInputCode expected;
    };
    const Case cases[] = {
        {0, 0, -32768, 300}, {0, 0, 32767, 301},   {0, 2, -32768, 305}, {0, 2, 32767, 304},
        {0, 5, 32767, 311},  {0, 6, -32768, 317},  {0, 7, 32767, 318},  {1, 1, -32768, 402},
        {0, 0, kPlus999, 0x7FFFFFFF},
    };
    // Each round centres the axes first, or the previous case's deflection would still be found.
    // The last case stands at 999 of 1000, which is not enough.
    for (const Case& c : cases) {
        Centre();
        Axis(c.pad, c.axis, c.value);
        EXPECT_EQ(input.WaitForAnyInput(), c.expected) << "pad " << c.pad << " axis " << c.axis;
    }
    Centre();
    Hat(0, 3, SDL_HAT_UP);
    EXPECT_EQ(input.WaitForAnyInput(), 0x7FFFFFFFu);
    Hat(0, 3, SDL_HAT_LEFT);
    // Hat index 3 gives 312 + 3 = 315.
    EXPECT_EQ(input.WaitForAnyInput(), 315u);
    Hat(0, 3, SDL_HAT_CENTERED);
    Button(1, 31, true);
    EXPECT_EQ(input.WaitForAnyInput(), 451u);
    Button(1, 31, false);
    Button(1, 32, true); // the wait reaches 32 buttons
    EXPECT_EQ(input.WaitForAnyInput(), 0x7FFFFFFFu);
    DirectInputFeedKey(SDL_SCANCODE_ESCAPE, true);
    Button(0, 0, true);
    EXPECT_EQ(input.WaitForAnyInput(), 1u); // keys before controllers
}

TEST_F(InputControllers, ControllersAreLostAndReacquiredWithTheFocus)
{
    Centre();
    input.Bind(320, 95, 0);
    Button(0, 0, true);
    EXPECT_EQ(Poll(), (Actions{{95, kPressed}}));
    // Only the address of this variable is used, as a window handle that differs from the test's
    // own.
    char elsewhere;
    DirectInputTwinSetForeground(reinterpret_cast<HWND>(&elsewhere));
    EXPECT_EQ(Poll(), Actions{});
    DirectInputTwinSetForeground(Window());
    input.Reacquire();
    // The button was held all along and the binding kept its state while the focus was away, so it
    // goes on as repeated, not as a new press.
    EXPECT_EQ(Poll(), (Actions{{95, kRepeated}}));
}

} // namespace
