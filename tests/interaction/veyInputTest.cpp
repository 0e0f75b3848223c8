// Bindings of keys and the mouse, reported through the scene's OnAction.
#include "veyInputTestSupport.h"

#include <string>

namespace {

using namespace VEY::Test;
using Actions = std::vector<Action>;

// WM_MOUSEMOVE's position word: x in the low 16 bits, y in the high 16 bits.
LPARAM Position(int x, int y)
{
    // The inner WORD casts cut each value to 16 bits; without the one on x, a negative x would
    // fill the half that belongs to y. For x = -5 and y = -300 the word is 0xFED4FFFB.
    return (LPARAM)(((DWORD)(WORD)y << 16) | (WORD)x);
}

// Bindings use these codes while the tests feed keys by SDL scancode, so the translation between
// the two is tested along the way.
constexpr VEY::veyInputCode kKeyA = 30, kKeyJ = 36, kLeftArrow = 203, kEscape = 1;

// Adds nothing to the fixture; it only gives these tests a group name.
class InputBindings : public InputFixture {
};

TEST_F(InputBindings, HeldKeyPressedRepeatedThenReleased)
{
    Start(true);
    input.Bind(kKeyA, 4, 0);
    EXPECT_EQ(Poll(), Actions{});
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    EXPECT_EQ(Poll(), (Actions{{4, kPressed}}));
    EXPECT_EQ(Poll(), (Actions{{4, kRepeated}}));
    EXPECT_EQ(Poll(), (Actions{{4, kRepeated}}));
    DirectInputFeedKey(SDL_SCANCODE_A, false);
    EXPECT_EQ(Poll(), (Actions{{4, kReleased}}));
    // The release is reported once, and then the binding is silent until the next press.
    EXPECT_EQ(Poll(), Actions{});
}

TEST_F(InputBindings, RepeatIntervalHoldsBackAllButTheRelease)
{
    Start(true);
    now = 0;
    input.Bind(kKeyA, 9, 500);
    struct Step {
        DWORD time;
        bool down;
        Actions expected;
    };
    // Binding at 0 makes 500 the first allowed time, and each report moves it on: the press at 500
    // to 1000, the repeat at 1000 to 1500. The release at 1300 goes out regardless and moves it to
    // 1800, so the new press is still held back at 1799.
    const Step steps[] = {
        {100, true, {}},
        {500, true, {{9, kPressed}}},
        {700, true, {}},
        {1000, true, {{9, kRepeated}}},
        {1200, true, {}},
        {1300, false, {{9, kReleased}}},
        {1400, true, {}},
        {1799, true, {}},
        {1800, true, {{9, kPressed}}},
    };
    for (const Step& step : steps) {
        now = step.time;
        DirectInputFeedKey(SDL_SCANCODE_A, step.down);
        EXPECT_EQ(Poll(), step.expected) << "at " << step.time;
    }
}

// The engine's millisecond clock wraps back to 1; a binding's next time from before the wrap
// must not hold it back for the clock's whole span.
TEST_F(InputBindings, ClockWrapDoesNotSilenceABinding)
{
    Start(true);
    // The first report is due at 4200000300. A plain "now >= next" would stay false for nearly the
    // whole span once the clock is back at 1.
    now = 4199999800u;
    input.Bind(kKeyA, 2, 500);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    EXPECT_EQ(Poll(), Actions{});
    now = 1;
    EXPECT_EQ(Poll(), (Actions{{2, kPressed}}));

    // A next time that lies past the 32-bit wrap.
    now = 0xFFFFFF00u;
    input.Bind(kKeyA, 3, 500);
    now = 0xFFFFFF00u + 499;
    EXPECT_EQ(Poll(), Actions{});
    now = 0xFFFFFF00u + 500;
    EXPECT_EQ(Poll(), (Actions{{3, kPressed}}));
}

TEST_F(InputBindings, BindingACodeAgainReplacesItAndCodesMayShareAnAction)
{
    Start(true);
    input.Bind(kKeyA, 0, 0);
    input.Bind(kLeftArrow, 0, 0);
    input.Bind(kKeyA, 8, 0);
    // Three calls leave two entries: binding A again removes its old entry and adds the new one at
    // the end.
    ASSERT_EQ(input.GetBindings().GetCount(), 2u);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    DirectInputFeedKey(SDL_SCANCODE_LEFT, true);
    // List order: the arrow first, then the new binding of A.
    EXPECT_EQ(Poll(), (Actions{{0, kPressed}, {8, kPressed}}));
    input.Unbind(kKeyA);
    // Taking A away does not disturb the arrow's state, so it goes on as repeated.
    EXPECT_EQ(Poll(), (Actions{{0, kRepeated}}));
    input.Unbind(kKeyJ); // not bound: nothing happens
    input.ClearBindings();
    // Both keys are still down here; the silence comes from the empty list alone.
    EXPECT_EQ(Poll(), Actions{});
    EXPECT_TRUE(input.GetBindings().IsEmpty());
}

// The game's table of bindings, with the configured keys at their defaults.
TEST_F(InputBindings, TheGamesBindingsReportTheirActions)
{
    Start(true);
    // The first four actions have two keys each, a letter and an arrow.
    const struct {
        VEY::veyInputCode code;
        DWORD action;
        SDL_Scancode key;
    } table[] = {
        {30, 0, SDL_SCANCODE_A},     {32, 1, SDL_SCANCODE_D},     {17, 2, SDL_SCANCODE_W},
        {31, 3, SDL_SCANCODE_S},     {203, 0, SDL_SCANCODE_LEFT}, {205, 1, SDL_SCANCODE_RIGHT},
        {200, 2, SDL_SCANCODE_UP},   {208, 3, SDL_SCANCODE_DOWN}, {1, 6, SDL_SCANCODE_ESCAPE},
        {57, 5, SDL_SCANCODE_SPACE}, {36, 12, SDL_SCANCODE_J},    {28, 30, SDL_SCANCODE_RETURN},
        {59, 13, SDL_SCANCODE_F1},   {18, 8, SDL_SCANCODE_E},
    };
    // Everything is bound before the first key goes down, so each poll also shows that the other
    // thirteen bindings keep quiet.
    for (const auto& binding : table)
        input.Bind(binding.code, binding.action, 0);
    for (const auto& binding : table) {
        DirectInputFeedKey(binding.key, true);
        EXPECT_EQ(Poll(), (Actions{{(int)binding.action, kPressed}})) << binding.code;
        DirectInputFeedKey(binding.key, false);
        EXPECT_EQ(Poll(), (Actions{{(int)binding.action, kReleased}})) << binding.code;
    }
}

TEST_F(InputBindings, TheGuiTakesTheFirstButtonBeforeTheBinding)
{
    Start(true);
    input.Bind(256, 20, 0);
    guiTakesPress = true;
    guiTakesRelease = true;
    // Both events wait for the same poll, which handles them in order. The GUI takes each of them,
    // so the binding hears of neither.
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, true);
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, false);
    EXPECT_EQ(Poll(), Actions{});

    // Pressed outside every widget, released over one that takes it: the binding stays held.
    guiTakesPress = false;
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, true);
    // One poll gives two reports: the button event makes the press, and the walk over the bindings
    // that follows finds the button held and repeats it.
    EXPECT_EQ(Poll(), (Actions{{20, kPressed}, {20, kRepeated}}));
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, false);
    // The GUI kept the release to itself, so the binding still believes the button is down and
    // repeats on every poll until it sees a release.
    EXPECT_EQ(Poll(), (Actions{{20, kRepeated}}));
    EXPECT_EQ(Poll(), (Actions{{20, kRepeated}}));
    guiTakesRelease = false;
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, true);
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, false);
    // The new press meets a binding that is already held and so counts as a repeat. After the
    // release the walk adds nothing.
    EXPECT_EQ(Poll(), (Actions{{20, kRepeated}, {20, kReleased}}));
    EXPECT_EQ(Poll(), Actions{});
}

TEST_F(InputBindings, OtherMouseButtonsSkipTheGui)
{
    Start(true);
    guiTakesPress = true;
    guiTakesRelease = true;
    // Mouse button codes are 256 plus the button's index, so 263 is index 7. Only index 0 is
    // offered to the GUI first; these are reported although both GUI flags are set.
    input.Bind(257, 1, 0);
    input.Bind(258, 2, 0);
    input.Bind(263, 7, 0);
    DirectInputFeedMouseButton(SDL_BUTTON_RIGHT, true);
    DirectInputFeedMouseButton(SDL_BUTTON_MIDDLE, true);
    DirectInputFeedMouseButton(8, true); // SDL's eighth button, the platform's button 7
    // The events come first, in the order they were fed, and then one repeat for each held button
    // from the walk over the bindings.
    EXPECT_EQ(Poll(), (Actions{{1, kPressed}, {2, kPressed}, {7, kPressed}, {1, kRepeated}, {2, kRepeated},
                               {7, kRepeated}}));
    DirectInputFeedMouseButton(SDL_BUTTON_RIGHT, false);
    EXPECT_EQ(Poll(), (Actions{{1, kReleased}, {2, kRepeated}, {7, kRepeated}}));
}

TEST_F(InputBindings, EachWheelNotchIsOnePress)
{
    Start(true);
    input.Bind(264, 40, 0);
    input.Bind(265, 41, 0);
    DirectInputFeedWheel(1);
    DirectInputFeedWheel(1);
    DirectInputFeedWheel(-1);
    // A wheel notch has no held state: two notches forward are two presses, with no repeat or
    // release.
    EXPECT_EQ(Poll(), (Actions{{40, kPressed}, {40, kPressed}, {41, kPressed}}));
    EXPECT_EQ(Poll(), Actions{});
}

TEST_F(InputBindings, ExclusiveMouseMotionIsCountedAndReported)
{
    Start(true);
    input.Bind(268, 50, 0);
    input.Bind(269, 51, 0);
    input.Bind(266, 52, 0);
    input.Bind(267, 53, 0);
    DirectInputFeedMouseMotion(-3, 0);
    DirectInputFeedMouseMotion(-2, 4);
    // The first event moves left, which is a press of 50. The second moves left again, a repeat,
    // and down, a press of 53. The totals add up both events: -3 - 2 = -5 across and 4 down.
    EXPECT_EQ(Poll(), (Actions{{50, kPressed}, {50, kRepeated}, {53, kPressed}}));
    EXPECT_FLOAT_EQ(input.GetMouseMotionX(), -5.0f);
    EXPECT_FLOAT_EQ(input.GetMouseMotionY(), 4.0f);
    // No motion: nothing, and the motion of this poll is 0; motion is never released.
    EXPECT_EQ(Poll(), Actions{});
    // The totals cover the last poll only, so motion has to be read before the next poll.
    EXPECT_FLOAT_EQ(input.GetMouseMotionX(), 0.0f);
    DirectInputFeedMouseMotion(1, -1);
    EXPECT_EQ(Poll(), (Actions{{51, kPressed}, {52, kPressed}}));
    EXPECT_FLOAT_EQ(input.GetMouseMotionX(), 1.0f);
    EXPECT_FLOAT_EQ(input.GetMouseMotionY(), -1.0f);
}

TEST_F(InputBindings, SharedMouseReportsMotionButCountsNone)
{
    Start(false);
    EXPECT_FALSE(input.IsExclusiveMouse());
    input.Bind(269, 51, 0);
    DirectInputFeedMouseMotion(6, 2);
    EXPECT_EQ(Poll(), (Actions{{51, kPressed}}));
    // With a shared mouse the bindings still fire, but the totals stay at 0.
    EXPECT_FLOAT_EQ(input.GetMouseMotionX(), 0.0f);
    EXPECT_FLOAT_EQ(input.GetMouseMotionY(), 0.0f);
}

TEST_F(InputBindings, WindowMouseMovesTheGuiCursorOnlyWhenShared)
{
    Start(true);
    // False says that the message was not used. In exclusive mode the window's mouse position must
    // not move the GUI cursor.
    EXPECT_FALSE(input.OnMouseMove(Position(10, 20)));
    EXPECT_TRUE(cursor.empty());
    // Start sets the mouse mode, so the input is shut down before it is started in the other one.
    input.Shutdown();
    Start(false);
    EXPECT_TRUE(input.OnMouseMove(Position(10, 20)));
    EXPECT_TRUE(input.OnMouseMove(Position(-5, -300))); // left of and above the client area
    ASSERT_EQ(cursor.size(), 2u);
    EXPECT_EQ(cursor[0], std::make_pair(10, 20));
    // The halves of the position word have to be read as signed 16-bit numbers; read as unsigned,
    // -5 would come out as 65531.
    EXPECT_EQ(cursor[1], std::make_pair(-5, -300));
}

TEST_F(InputBindings, AbsentControllerBindingIsPassedOver)
{
    Start(true);
    ASSERT_FALSE(input.HasController(0));
    // The key is bound between controller codes on purpose: an entry without a device must be
    // skipped without ending the walk.
    input.Bind(300, 60, 0);
    input.Bind(320, 61, 0);
    input.Bind(kKeyA, 62, 0);
    input.Bind(400, 63, 0);
    input.Bind(600, 64, 0); // beyond every range
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    EXPECT_EQ(Poll(), (Actions{{62, kPressed}}));
}

TEST_F(InputBindings, LostKeyboardReportsNothingUntilReacquired)
{
    Start(true);
    input.Bind(kKeyA, 3, 0);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    EXPECT_EQ(Poll(), (Actions{{3, kPressed}}));

    char elsewhere;
    DirectInputTwinSetForeground(reinterpret_cast<HWND>(&elsewhere));
    // Losing the focus is not reported as a release, although the action had been started. The
    // binding keeps its held state, which is why the later polls give a repeat.
    EXPECT_EQ(Poll(), Actions{});
    EXPECT_EQ(Poll(), Actions{});

    // Back: the poll that finds the devices not acquired reacquires them and reports nothing.
    DirectInputTwinSetForeground(Window());
    EXPECT_EQ(Poll(), Actions{});
    EXPECT_EQ(Poll(), (Actions{{3, kRepeated}}));

    // The window's activation reacquires at once.
    DirectInputTwinSetForeground(reinterpret_cast<HWND>(&elsewhere));
    EXPECT_EQ(Poll(), Actions{});
    DirectInputTwinSetForeground(Window());
    // Saves the empty poll seen above: the devices are back before the next poll reads them.
    input.Reacquire();
    EXPECT_EQ(Poll(), (Actions{{3, kRepeated}}));
}

TEST_F(InputBindings, DisabledInputPollsNothing)
{
    Start(true);
    input.Bind(kKeyA, 3, 0);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    input.SetEnabled(false);
    EXPECT_EQ(Poll(), Actions{});
    input.SetEnabled(true);
    // The disabled poll left the binding's state alone, so the key held meanwhile still arrives as
    // a first press.
    EXPECT_EQ(Poll(), (Actions{{3, kPressed}}));
}

TEST_F(InputBindings, NoSceneNoActions)
{
    Start(true);
    // This host replaces the fixture's whole host and supplies only the clock. The poll has to
    // check for a scene function before using it, since calling an empty std::function throws.
    VEY::veyInputHost host;
    host.milliseconds = [this] { return now; };
    input.SetHost(host);
    input.Bind(kKeyA, 3, 0);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    EXPECT_EQ(Poll(), Actions{});
}

// The direct slots of the mouse codes point into the binding list; after a shut-down and a
// new start-up a mouse event must not reach a binding that is gone.
TEST_F(InputBindings, ShutdownForgetsTheMouseBindings)
{
    Start(true);
    // Covers all fourteen mouse codes, so every direct slot is filled before the shut-down. The
    // events after the restart are one of each kind: button, motion and wheel.
    for (VEY::veyInputCode code = 256; code <= 269; ++code)
        input.Bind(code, code, 0);
    input.Shutdown();
    EXPECT_TRUE(input.GetBindings().IsEmpty());
    Start(true);
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, true);
    DirectInputFeedMouseMotion(2, 2);
    DirectInputFeedWheel(1);
    EXPECT_EQ(Poll(), Actions{});
}

// An action that rebuilds the bindings (as closing the game's options does) while the poll
// walks them.
TEST_F(InputBindings, AnActionMayRebuildTheBindings)
{
    Start(true);
    input.Bind(kEscape, 6, 0);
    input.Bind(kKeyA, 0, 0);
    input.Bind(kKeyJ, 12, 0);
    // This runs from within Poll, while the entry that caused it is still in use by the walk.
    scene.then = [this](int action, int) {
        if (action != 6)
            return;
        input.ClearBindings();
        input.Bind(kKeyJ, 12, 0);
        input.Bind(kKeyA, 0, 0);
    };
    DirectInputFeedKey(SDL_SCANCODE_ESCAPE, true);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    DirectInputFeedKey(SDL_SCANCODE_J, true);
    // A and J are held as well but are not reported: once the list has been rebuilt the walk must
    // stop, because the entries it was following are gone.
    EXPECT_EQ(Poll(), (Actions{{6, kPressed}}));
    scene.then = nullptr;
    // The next poll uses the new list: J comes before A, and Escape, still held, is no longer
    // bound.
    EXPECT_EQ(Poll(), (Actions{{12, kPressed}, {0, kPressed}}));

    // The same from a mouse event.
    input.Bind(256, 20, 0);
    scene.then = [this](int action, int) {
        if (action == 20)
            input.ClearBindings();
    };
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, true);
    DirectInputFeedMouseButton(SDL_BUTTON_LEFT, false);
    // The press clears the list, so neither the release waiting behind it nor the walk after the
    // events may reach the old binding.
    EXPECT_EQ(Poll(), (Actions{{20, kPressed}}));
}

TEST_F(InputBindings, WaitReturnsTheFirstActiveInput)
{
    Start(true);
    struct Case {
        // Puts an input into its active state; 'untouch' takes it back, or it would still be found
        // in the next case. The wheel needs no undoing, as a notch is not held.
        std::function<void()> touch;
        std::function<void()> untouch;
        VEY::veyInputCode expected;
    };
    const Case cases[] = {
        {[] { DirectInputFeedKey(SDL_SCANCODE_E, true); }, [] { DirectInputFeedKey(SDL_SCANCODE_E, false); }, 18},
        {[] { DirectInputFeedKey(SDL_SCANCODE_PAUSE, true); }, [] { DirectInputFeedKey(SDL_SCANCODE_PAUSE, false); },
         197},
        {[] { DirectInputFeedMouseButton(SDL_BUTTON_RIGHT, true); },
         [] { DirectInputFeedMouseButton(SDL_BUTTON_RIGHT, false); }, 257},
        {[] { DirectInputFeedMouseButton(SDL_BUTTON_X1, true); },
         [] { DirectInputFeedMouseButton(SDL_BUTTON_X1, false); }, 259},
        {[] { DirectInputFeedWheel(1); }, [] {}, 264},
        {[] { DirectInputFeedWheel(-2); }, [] {}, 265},
        // Keys come before the mouse.
        {[] {
             // The mouse button goes down first and the key still wins, so the order of the
             // devices decides, not the order of the events.
             DirectInputFeedMouseButton(SDL_BUTTON_LEFT, true);
             DirectInputFeedKey(SDL_SCANCODE_RIGHT, true);
         },
         [] {
             DirectInputFeedMouseButton(SDL_BUTTON_LEFT, false);
             DirectInputFeedKey(SDL_SCANCODE_RIGHT, false);
         },
         205},
    };
    for (const Case& c : cases) {
        c.touch();
        // Nothing is bound in this test: the wait looks at the devices themselves and returns the
        // code.
        EXPECT_EQ(input.WaitForAnyInput(), c.expected);
        c.untouch();
    }
    // Mouse buttons beyond the fourth are not taken.
    waitStep = 1000;
    // X2 is the fifth button. X1, the fourth, was accepted above as 259.
    DirectInputFeedMouseButton(SDL_BUTTON_X2, true);
    EXPECT_EQ(input.WaitForAnyInput(), 0x7FFFFFFFu);
}

// The frame's clock stands still while the wait runs; the wait ends by its own clock.
TEST_F(InputBindings, WaitEndsAfterFiveSecondsWithoutInput)
{
    Start(true);
    waitClock = 10000;
    waitStep = 250;
    EXPECT_EQ(input.WaitForAnyInput(), 0x7FFFFFFFu);
    EXPECT_GE(waitClock, 10000u + 5000u);
    // The clock is only seen in steps of 250, so the wait may overrun the five seconds by up to
    // two steps, ending between 15000 and 15500.
    EXPECT_LE(waitClock, 10000u + 5000u + 2 * 250u);
    EXPECT_EQ(now, 1u);

    // Across the clock's wrap.
    waitClock = 0xFFFFFFFFu - 1000;
    EXPECT_EQ(input.WaitForAnyInput(), 0x7FFFFFFFu);
    EXPECT_GE(waitClock, 4000u);
    EXPECT_LE(waitClock, 4600u);
}

TEST_F(InputBindings, WaitGivesUpWhenADeviceCannotBeRead)
{
    Start(true);
    char elsewhere;
    DirectInputTwinSetForeground(reinterpret_cast<HWND>(&elsewhere));
    waitClock = 0;
    EXPECT_EQ(input.WaitForAnyInput(), 0x7FFFFFFFu);
    // An unreadable device ends the wait at once with the same code as a timeout, so the caller
    // cannot tell them apart.
    EXPECT_LT(waitClock, 10u);
}

TEST_F(InputBindings, FailedStartUpIsLoggedAndLeavesTheDevicesAbsent)
{
    DirectInputTwinSetForeground(Window());
    VEY::veyInputHost host;
    host.log = &log;
    host.scene = [this] { return &scene; };
    host.waitClock = [this] { return waitClock += 1000; };
    input.SetHost(host);
    // No window: the keyboard cannot be tied to one.
    HRESULT result = input.Initialize(nullptr, nullptr, true);
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_FALSE(input.HasKeyboard());
    // The failure at the keyboard leaves the mouse absent too.
    EXPECT_FALSE(input.HasMouse());
    EXPECT_NE(log.GetBody().find("Failed setting keyboard cooperative level."), std::string::npos);
    input.Bind(kKeyA, 1, 0);
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    // A failed start-up must leave an object that can still be used: polling reports nothing, the
    // wait returns its "no input" code, and Reacquire and UnacquireAll succeed with no devices to
    // act on.
    EXPECT_EQ(Poll(), Actions{});
    EXPECT_EQ(input.WaitForAnyInput(), 0x7FFFFFFFu);
    EXPECT_EQ(input.Reacquire(), S_OK);
    EXPECT_EQ(input.UnacquireAll(), S_OK);
}

TEST_F(InputBindings, SuccessfulStartUpLogsNothing)
{
    Start(true);
    EXPECT_EQ(log.GetBody(), "");
}

// What the engine lends through its own overload.
struct FakeTimer {
    DWORD milliseconds = 0;
    DWORD GetMilliseconds() const { return milliseconds; }
};
// Unrelated to any engine class: the overload accepts it because it has the three calls below.
struct FakeEngine {
    VEY::veyScene* GetScene() const { return scene; }
    FakeTimer& GetTimer() { return timer; }
    VEY::veyHtmlLog& GetLog() { return log; }
    VEY::veyScene* scene = nullptr;
    FakeTimer timer;
    VEY::veyHtmlLog log;
};

TEST_F(InputBindings, TheEnginesOverloadLendsSceneTimerAndLog)
{
    DirectInputTwinSetForeground(Window());
    FakeEngine engine;
    engine.timer.milliseconds = 1000;
    ASSERT_EQ(input.Initialize(&engine, nullptr, Window(), true), S_OK);
    input.Bind(kKeyA, 5, 100); // next = 1100 by the engine's timer
    DirectInputFeedKey(SDL_SCANCODE_A, true);
    EXPECT_EQ(Poll(), Actions{}); // no scene yet
    // The scene is set after Initialize and still takes effect, so the engine is asked for it anew
    // and no early null pointer is kept. The same goes for the timer's value.
    engine.scene = &scene;
    EXPECT_EQ(Poll(), Actions{}); // the interval has not passed
    engine.timer.milliseconds = 1100;
    EXPECT_EQ(Poll(), (Actions{{5, kPressed}}));
    input.Shutdown();
    // A second start-up is made to fail only to produce a message, which has to arrive in the
    // engine's own log and not in the fixture's.
    EXPECT_EQ(input.Initialize(&engine, nullptr, nullptr, true), E_INVALIDARG);
    EXPECT_NE(engine.log.GetBody().find("Failed setting keyboard cooperative level."), std::string::npos);
}

} // namespace
