// Real SDL windows on a private X server: what a window procedure hears of SDL's events.
#include "platform/window/hwnd.h"
#include "platform/window/window.h"
#include "platform/window/windowHooks.h"
#include "platform/window/windowNames.h"
#include "tests/support/veyTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One call of the window procedure, with its arguments as they came. Pointers in lParam are kept
// only as numbers and must not be followed later.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Filled by RecordingProc in the order of arrival. It is global because a window procedure gets no
// context argument. Tests clear it right before the step they want to check.
std::vector<Seen> seen;
// The creation argument of the newest window. It may point at a local variable of a test, so it is
// only good for comparing within that test.
void* creationParam = nullptr;
// Makes RecordingProc refuse to close. SetUp resets it, so a test sets it in its own body.
bool swallowClose = false;

// Records the message before acting on it. The default handling of WM_CLOSE destroys the window,
// which calls this procedure again with WM_DESTROY; recording afterwards would list the two in
// reverse.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen.push_back(Seen{window, message, wParam, lParam});
    // The CREATESTRUCT is valid only during this message, so the argument is taken out here.
    if (message == WM_CREATE)
        creationParam = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
    // The code 7 is what Pump returns once a window has been destroyed, and so how tests tell that
    // a close went all the way.
    if (message == WM_DESTROY)
        PostQuitMessage(7);
    if (message == WM_CLOSE && swallowClose)
        return 0; // as the engine does: it sets its quit flag and keeps the window
    return DefWindowProcA(window, message, wParam, lParam);
}

const char kClass[] = "VEYMainWindow";

// One X server and one window class serve all the tests, while windows, title and recorded
// messages belong to a single test. Tests push SDL events, let Pump deliver them and then compare
// what RecordingProc wrote to seen.
class WindowOnXvfb : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SDL reads these when its video part starts, so they are set before any window exists.
        // Otherwise a desktop session could draw the windows onto the developer's own screen.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        // The screen size is the one the GetSystemMetrics checks expect.
        server = std::make_unique<VEY::Test::XvfbServer>(1280, 1024);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_CLASSDC;
        wc.lpfnWndProc = RecordingProc;
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = kClass;
        RegisterClassExA(&wc);
    }

    static void TearDownTestSuite()
    {
        UnregisterClassA(kClass, nullptr);
        server.reset();
    }

    // A failed ASSERT here makes the test framework skip the test body, so no test runs without a
    // server.
    void SetUp() override
    {
        ASSERT_TRUE(server && server->Started()) << "Xvfb did not start";
        // Destroying the windows of the test before has left messages here.
        seen.clear();
        swallowClose = false;
        // The process id keeps two test runs at the same time from claiming the same window name.
        title = "Chompa test " + std::to_string(getpid());
    }

    // The list still holds windows the test destroyed itself, hence the IsWindow check. The last
    // Pump removes the WM_QUIT that each WM_DESTROY asks for; left in the queue, it would make the
    // next test's first Pump report a quit.
    void TearDown() override
    {
        for (HWND window : made)
            if (IsWindow(window))
                DestroyWindow(window);
        Pump();
    }

    // The size is that of the outer frame. With the default style the client area is 640 - 3 - 3 =
    // 634 wide and 480 - 26 - 3 = 451 high and starts at (3, 26), the numbers used throughout
    // these tests. The window stays hidden unless the style has WS_VISIBLE. A failed creation
    // returns null and is not listed for TearDown.
    HWND Make(DWORD style = WS_CAPTION | WS_SYSMENU, void* param = nullptr, const char* caption = nullptr)
    {
        HWND window = CreateWindowExA(0, kClass, caption ? caption : title.c_str(), style, 0, 0, 640, 480, nullptr,
                                      nullptr, nullptr, param);
        if (window)
            made.push_back(window);
        return window;
    }

    // Takes and dispatches every waiting message, as the engine's main loop does; returns WM_QUIT's code or -1.
    int Pump()
    {
        int quit = -1;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Does not end the loop, so anything that arrives after the quit message is still
            // delivered. With several of them the last code is returned.
            if (msg.message == WM_QUIT) {
                quit = (int)msg.wParam;
                continue;
            }
            // Has to come before the dispatch: the character it queues is then the next message
            // taken.
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return quit;
    }

    // Puts a made-up key event into SDL's queue; the window id decides which window gets it. SDL
    // reports typed text as a separate event, so a test that wants a character from an ordinary
    // key calls PushText after this. A failed ASSERT leaves only this helper, not the test.
    static void PushKey(HWND window, Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers,
                        Uint8 repeat = 0)
    {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(window->sdl);
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = keycode;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // The event holds its text in a small fixed array, and longer text would be cut off there.
    static void PushText(HWND window, const char* utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(window->sdl);
        SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Only reports the change; the real window stays as it was. This lets the tests do without a
    // window manager, and it is why sizes do not change when a window is reported as maximised.
    static void PushWindowEvent(HWND window, Uint8 what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window->sdl);
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // The messages seen of the given kinds, in order.
    static std::vector<Seen> Only(std::initializer_list<UINT> kinds)
    {
        // Copies, so the result stays good after seen is cleared.
        std::vector<Seen> out;
        for (const Seen& s : seen)
            for (UINT kind : kinds)
                if (s.message == kind)
                    out.push_back(s);
        return out;
    }

    // Created and ended by hand in the suite functions, so the server stops before the program's
    // static objects go away.
    static std::unique_ptr<VEY::Test::XvfbServer> server;
    std::string title;
    std::vector<HWND> made;
};

std::unique_ptr<VEY::Test::XvfbServer> WindowOnXvfb::server;

// WM_HOTKEY is included so that a hot key's place among the ordinary key messages is checked as
// well.
const UINT kKeyMessages[] = {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR, WM_SYSCHAR, WM_HOTKEY};

std::vector<Seen> KeyMessages()
{
    std::vector<Seen> out;
    for (const Seen& s : seen)
        for (UINT kind : kKeyMessages)
            if (s.message == kind)
                out.push_back(s);
    return out;
}

// The lParam is held as 32 bits, so a value with the top bit set, such as 0xC01E0001, can be
// written and compared without regard to sign.
struct ExpectedMessage {
    UINT message;
    WPARAM wParam;
    DWORD lParam;
};

// Compares kind, arguments and order, and allows neither extra nor lacking messages.
void ExpectMessages(const std::vector<Seen>& actual, const std::vector<ExpectedMessage>& expected)
{
    std::string got;
    for (const Seen& s : actual)
        got += " " + std::to_string(s.message) + "/" + std::to_string(s.wParam) + "/" +
               std::to_string((DWORD)s.lParam);
    // Stops this helper before the loop could read past the shorter list, and prints all that
    // arrived.
    ASSERT_EQ(actual.size(), expected.size()) << got;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].message, expected[i].message) << "message " << i;
        EXPECT_EQ(actual[i].wParam, expected[i].wParam) << "message " << i;
        EXPECT_EQ((DWORD)actual[i].lParam, expected[i].lParam) << "message " << i;
    }
}

} // namespace

TEST_F(WindowOnXvfb, CreationGeometryNamesAndDestruction)
{
    // Only its address matters: it must come back through the creation structure.
    int marker = 0;
    HWND window = Make(WS_CAPTION | WS_SYSMENU, &marker);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->sdl, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL);
    EXPECT_EQ(creationParam, &marker);

    // Creation, then the first size and position of the client area inside the 640 x 480 frame.
    ASSERT_GE(seen.size(), 4u);
    // WM_NCCREATE and WM_CREATE carry pointers that cannot be known beforehand, so their lParam is
    // compared with itself; for these two only kind, order and wParam are really checked.
    std::vector<Seen> first(seen.begin(), seen.begin() + 4);
    ExpectMessages(first, {{WM_NCCREATE, 0, (DWORD)seen[0].lParam},
                           {WM_CREATE, 0, (DWORD)seen[1].lParam},
                           {WM_SIZE, SIZE_RESTORED, (DWORD)MAKELPARAM(634, 451)},
                           {WM_MOVE, 0, (DWORD)MAKELPARAM(3, 26)}});
    RECT client, outer;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 634);
    EXPECT_EQ(client.bottom, 451);
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 640);
    EXPECT_EQ(outer.bottom, 480);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);

    // Centring as the engine does: outer rectangle moved, size kept.
    seen.clear();
    // SWP_NOSIZE makes the given 640 x 480 count for nothing. The outer corner goes to (320, 272),
    // so the client corner reported by WM_MOVE is (320 + 3, 272 + 26) = (323, 298), and no WM_SIZE
    // follows.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 320, 272, 640, 480, SWP_NOSIZE | SWP_NOZORDER));
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, 320);
    EXPECT_EQ(outer.top, 272);
    EXPECT_EQ(outer.right, 960);
    ExpectMessages(Only({WM_MOVE, WM_SIZE}), {{WM_MOVE, 0, (DWORD)MAKELPARAM(323, 298)}});
    // A new size is told once, however many of SDL's own reports follow.
    seen.clear();
    // The client size is 800 - 6 = 794 by 600 - 29 = 571. The position is the old one, so WM_MOVE
    // must not appear.
    ASSERT_TRUE(MoveWindow(window, 320, 272, 800, 600, TRUE));
    // Gives the reports of the X server a chance to arrive; they must not repeat the size.
    Pump();
    ExpectMessages(Only({WM_MOVE, WM_SIZE}), {{WM_SIZE, SIZE_RESTORED, (DWORD)MAKELPARAM(794, 571)}});
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 794);
    EXPECT_EQ(client.bottom, 571);
    ASSERT_TRUE(MoveWindow(window, 320, 272, 640, 480, TRUE));
    // The client area starts at (323, 298) on the screen, so (10, 20) becomes (333, 318), and the
    // way back gives the first point again.
    POINT p{10, 20};
    ASSERT_TRUE(ClientToScreen(window, &p));
    EXPECT_EQ(p.x, 333);
    EXPECT_EQ(p.y, 318);
    ASSERT_TRUE(ScreenToClient(window, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);

    // Found by class and title, in any letter case, in this process and by name for others.
    EXPECT_EQ(FindWindowA("veymainwindow", title.c_str()), window);
    EXPECT_EQ(FindWindowA(kClass, nullptr), window);
    EXPECT_EQ(FindWindowA(kClass, "Another title"), nullptr);
    EXPECT_TRUE(IsWindowNameClaimed(kClass, title.c_str()));

    // A new title: the window is found by it; 8-bit text reaches SDL as UTF-8.
    std::string renamed = title + " Caf\xE9";
    // The byte 0xE9 is one character in the 8-bit code page and two bytes in UTF-8.
    ASSERT_TRUE(SetWindowTextA(window, renamed.c_str()));
    EXPECT_EQ(std::string(SDL_GetWindowTitle(window->sdl)), title + " Caf\xC3\xA9");
    EXPECT_EQ(FindWindowA(kClass, renamed.c_str()), window);
    EXPECT_EQ(FindWindowA(kClass, title.c_str()), nullptr);
    // The claim on the name moves with the title: the old name is free at once and the new one is
    // taken.
    EXPECT_FALSE(IsWindowNameClaimed(kClass, title.c_str()));
    EXPECT_TRUE(IsWindowNameClaimed(kClass, renamed.c_str()));
    char text[128];
    // The length counts the 8-bit text, so the accented letter is one character here and not two.
    EXPECT_EQ(GetWindowTextA(window, text, sizeof(text)), (int)renamed.size());

    // Painting: the engine's UpdateWindow sends the first WM_PAINT straight away.
    seen.clear();
    ASSERT_TRUE(UpdateWindow(window));
    // The first call has painted the window, so this one finds nothing left to paint and still
    // succeeds.
    ASSERT_TRUE(UpdateWindow(window));
    EXPECT_EQ(Only({WM_PAINT}).size(), 1u);

    seen.clear();
    ASSERT_TRUE(DestroyWindow(window));
    ExpectMessages(Only({WM_DESTROY, WM_NCDESTROY}), {{WM_DESTROY, 0, 0}, {WM_NCDESTROY, 0, 0}});
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(FindWindowA(kClass, renamed.c_str()), nullptr);
    EXPECT_FALSE(IsWindowNameClaimed(kClass, renamed.c_str()));
    // The quit code posted from WM_DESTROY is still waiting, although the window is gone.
    EXPECT_EQ(Pump(), 7);
}

TEST_F(WindowOnXvfb, AnotherProgramsRaiseRequestActivatesTheWindow)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    // Takes the messages left from creation, so that only the answer to the request is recorded.
    Pump();
    seen.clear();
    // What SetForegroundWindow does in a second game that found this one.
    ASSERT_TRUE(SendRaiseRequest(kClass, title.c_str()));
    // The request is noticed while messages are being taken, so nothing happens before this call.
    Pump();
    EXPECT_EQ(GetFocus(), window);
    ExpectMessages(Only({WM_ACTIVATEAPP, WM_SETFOCUS}), {{WM_ACTIVATEAPP, TRUE, 0}, {WM_SETFOCUS, 0, 0}});
    // Destroying the focused window ends the activation.
    seen.clear();
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(GetFocus(), nullptr);
    // The window loses activation and focus while it still exists; WM_DESTROY comes after that.
    ExpectMessages(Only({WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY}),
                   {{WM_ACTIVATEAPP, FALSE, 0}, {WM_KILLFOCUS, 0, 0}, {WM_DESTROY, 0, 0}});
}

TEST_F(WindowOnXvfb, VisibleWindowIsPaintedOnceUntilInvalidated)
{
    HWND window = Make(WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    Pump();
    // At least one, because the X server may ask for more painting while the window appears.
    EXPECT_GE(Only({WM_PAINT}).size(), 1u);
    seen.clear();
    // A window that still counted as unpainted would get WM_PAINT again on every look at the
    // queue; two rounds without one show that painting settles it.
    Pump();
    Pump();
    EXPECT_EQ(Only({WM_PAINT}).size(), 0u);
    InvalidateRect(window, nullptr, FALSE);
    Pump();
    EXPECT_EQ(Only({WM_PAINT}).size(), 1u);
}

// All events are queued first and delivered by one Pump, so the expected list checks the order
// across keys as well as each message. A character carries the lParam of the key press before it:
// the 'a' of the held key has 0x401E0001, like its WM_KEYDOWN.
TEST_F(WindowOnXvfb, KeysBecomeKeyMessagesAndCharacters)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    seen.clear();

    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_NONE);
    PushText(window, "a");
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 1);
    PushText(window, "a");
    PushKey(window, SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, KMOD_NONE);
    // Enter types no text in SDL; TranslateMessage makes its character.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE);
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE);
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE);
    // Characters of the code page as 8-bit characters; the others dropped.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e, KMOD_NONE);
    // Three characters in one event: the first two become 0xE9 and 0x80, and the third, which the
    // code page lacks, makes no message.
    PushText(window, "\xC3\xA9\xE2\x82\xAC\xE6\xBC\xA2");
    // The console key of the game (F12) and the keypad's 0 with Num Lock on.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE);
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM);
    PushText(window, "0");
    // Alt and a key: system keys.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
    PushText(window, "x");
    // Released while Alt is still held, so the context bit is set next to the two release bits:
    // 0xE02D0001.
    PushKey(window, SDL_KEYUP, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
    // Alt is no longer among the modifiers when its own release arrives. The context bit is
    // therefore clear (0xC0380001), yet the message is still WM_SYSKEYUP.
    PushKey(window, SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE);
    // Right arrow: an extended key.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE);
    Pump();

    ExpectMessages(KeyMessages(), {
                                      {WM_KEYDOWN, 'A', 0x001E0001},
                                      {WM_CHAR, 'a', 0x001E0001},
                                      {WM_KEYDOWN, 'A', 0x401E0001},
                                      {WM_CHAR, 'a', 0x401E0001},
                                      {WM_KEYUP, 'A', 0xC01E0001},
                                      {WM_KEYDOWN, VK_RETURN, 0x001C0001},
                                      {WM_CHAR, 13, 0x001C0001},
                                      {WM_KEYDOWN, VK_BACK, 0x000E0001},
                                      {WM_CHAR, 8, 0x000E0001},
                                      {WM_KEYDOWN, VK_ESCAPE, 0x00010001},
                                      {WM_CHAR, 27, 0x00010001},
                                      {WM_KEYDOWN, 'E', 0x00120001},
                                      {WM_CHAR, 0xE9, 0x00120001},
                                      {WM_CHAR, 0x80, 0x00120001},
                                      {WM_KEYDOWN, VK_F12, 0x00580001},
                                      {WM_KEYDOWN, VK_NUMPAD0, 0x00520001},
                                      {WM_CHAR, '0', 0x00520001},
                                      {WM_SYSKEYDOWN, VK_MENU, 0x20380001},
                                      {WM_SYSKEYDOWN, 'X', 0x202D0001},
                                      {WM_SYSCHAR, 'x', 0x202D0001},
                                      {WM_SYSKEYUP, 'X', 0xE02D0001},
                                      {WM_SYSKEYUP, VK_MENU, 0xC0380001},
                                      {WM_KEYDOWN, VK_RIGHT, 0x014D0001},
                                  });
    for (const Seen& s : KeyMessages())
        EXPECT_EQ(s.window, window);
}

// A press that matches is replaced by WM_HOTKEY: there is no WM_KEYDOWN and no character. The id
// comes in wParam, the modifiers in the low half of lParam and the key in the high half.
TEST_F(WindowOnXvfb, HotKeysOfTheWindowArriveAsHotKeyMessages)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RegisterHotKey(window, 0xAFF0, MOD_ALT, VK_F4));
    ASSERT_TRUE(RegisterHotKey(window, 0xAFF1, MOD_CONTROL, 'V'));
    ASSERT_TRUE(RegisterHotKey(window, 0xAFF2, 0, VK_SNAPSHOT));
    ASSERT_TRUE(RegisterHotKey(window, 0xAFF3, MOD_ALT, VK_RETURN));
    ASSERT_TRUE(RegisterHotKey(window, 5, 0, 'Q'));
    Pump();
    seen.clear();

    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL);
    // Only the press is taken by the hot key; the release still arrives as WM_KEYUP.
    PushKey(window, SDL_KEYUP, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL);
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE);
    // The right Alt key, which must match MOD_ALT just as the left one does.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT);
    // A plain key taken as a hot key types nothing either.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, KMOD_NONE);
    PushText(window, "q");
    // Other modifiers than registered: an ordinary key.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL | KMOD_LSHIFT);
    // The last press has Shift as well, so it misses the Ctrl+V hot key and arrives as WM_KEYDOWN.
    // Its control character 22 is made all the same.
    Pump();

    ExpectMessages(KeyMessages(), {
                                      {WM_HOTKEY, 0xAFF1, (DWORD)MAKELPARAM(MOD_CONTROL, 'V')},
                                      {WM_KEYUP, 'V', 0xC02F0001},
                                      {WM_HOTKEY, 0xAFF0, (DWORD)MAKELPARAM(MOD_ALT, VK_F4)},
                                      {WM_HOTKEY, 0xAFF2, (DWORD)MAKELPARAM(0, VK_SNAPSHOT)},
                                      {WM_HOTKEY, 0xAFF3, (DWORD)MAKELPARAM(MOD_ALT, VK_RETURN)},
                                      {WM_HOTKEY, 5, (DWORD)MAKELPARAM(0, 'Q')},
                                      {WM_KEYDOWN, 'V', 0x002F0001},
                                      {WM_CHAR, 22, 0x002F0001},
                                  });
    // Alt+F4 as a hot key leaves closing to the program.
    EXPECT_TRUE(IsWindow(window));

    ASSERT_TRUE(UnregisterHotKey(window, 5));
    seen.clear();
    // No text is pushed this time, so the key comes without a character.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, KMOD_NONE);
    Pump();
    ExpectMessages(KeyMessages(), {{WM_KEYDOWN, 'Q', 0x00100001}});

    // A destroyed window's hot keys are free again.
    ASSERT_TRUE(DestroyWindow(window));
    // This fails if the destroyed window still owned Ctrl+V.
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL, 'V'));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 1));
}

// The close box only asks: WM_CLOSE goes to the procedure, and its default handling destroys the
// window, which brings WM_DESTROY and the quit code.
TEST_F(WindowOnXvfb, CloseBoxClosesTheWindowThroughWmClose)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    seen.clear();
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(Pump(), 7);
    ExpectMessages(Only({WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
                   {{WM_CLOSE, 0, 0}, {WM_DESTROY, 0, 0}, {WM_NCDESTROY, 0, 0}});
    EXPECT_FALSE(IsWindow(window));
}

// With no hot key in the way, the default handling of the key press sends WM_SYSCOMMAND with
// SC_CLOSE, and the default handling of that sends WM_CLOSE. A program can step in at any of these
// stages.
TEST_F(WindowOnXvfb, AltF4WithoutHotKeyClosesThroughTheSystemCommand)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    seen.clear();
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    EXPECT_EQ(Pump(), 7);
    ExpectMessages(Only({WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
                   {{WM_SYSKEYDOWN, VK_F4, 0x203E0001}, {WM_SYSCOMMAND, SC_CLOSE, 0}, {WM_CLOSE, 0, 0},
                    {WM_DESTROY, 0, 0}});
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowOnXvfb, ProgramThatKeepsItsWindowOnCloseKeepsIt)
{
    swallowClose = true;
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    seen.clear();
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    // -1 means no quit message came, so WM_DESTROY was never sent.
    EXPECT_EQ(Pump(), -1);
    EXPECT_EQ(Only({WM_CLOSE}).size(), 1u);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowOnXvfb, QuitRequestAsksEveryWindowToClose)
{
    HWND first = Make();
    // Needs a caption of its own, as a class and title can have only one holder.
    HWND second = Make(WS_POPUP, nullptr, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Pump();
    seen.clear();
    // This event names no window, so it has to be passed on to each one.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(Pump(), 7);
    EXPECT_EQ(Only({WM_CLOSE}).size(), 2u);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
}

namespace {

// What Observe writes down. The two lists grow together: one index in both stands for one event.
struct ObserverLog {
    std::vector<Uint8> windowEvents;
    std::vector<size_t> seenAtCall; // how many messages the window had seen when the observer heard it
    HWND window = nullptr;
};

// The context is the ObserverLog given at registration. Events of other types are ignored, so they
// do not disturb the counts.
void Observe(const SDL_Event& event, HWND window, void* context)
{
    ObserverLog* log = static_cast<ObserverLog*>(context);
    if (event.type != SDL_WINDOWEVENT)
        return;
    log->windowEvents.push_back(event.window.event);
    // Compared with 0 after seen was cleared, this shows that the observer ran before the window
    // procedure.
    log->seenAtCall.push_back(seen.size());
    log->window = window;
}

} // namespace

TEST_F(WindowOnXvfb, ActivationAndMinimiseReachTheObserverFirstThenTheWindow)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    // The observer keeps a pointer to this local, so it is removed again before the test ends.
    ObserverLog log;
    int id = AddWindowEventObserver(Observe, &log);
    ASSERT_NE(id, 0);
    EXPECT_EQ(WindowFromSdlId(SDL_GetWindowID(window->sdl)), window);
    seen.clear();

    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    // Has more kinds than any single step expects, so a message that should not come fails the
    // comparison.
    const UINT kActivation[] = {WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_SIZE, WM_MOVE};
    auto activation = [&] {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            for (UINT kind : kActivation)
                if (s.message == kind)
                    out.push_back(s);
        return out;
    };
    // Gaining the focus tells the application first, then the window, and gives the keyboard focus
    // last.
    ExpectMessages(activation(), {{WM_ACTIVATEAPP, TRUE, 0}, {WM_ACTIVATE, WA_ACTIVE, 0}, {WM_SETFOCUS, 0, 0}});
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(log.window, window);

    seen.clear();
    // The log is emptied together with seen, so index 0 below is the minimise event.
    log.windowEvents.clear();
    log.seenAtCall.clear();
    PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    Pump();
    // A minimised window reports a size of 0 and no new position.
    ExpectMessages(activation(), {{WM_SIZE, SIZE_MINIMIZED, 0}});
    ASSERT_EQ(log.windowEvents.size(), 1u);
    EXPECT_EQ(log.windowEvents[0], SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(log.seenAtCall[0], 0u);
    EXPECT_TRUE(IsIconic(window));
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 0);
    EXPECT_EQ(client.bottom, 0);
    // A second report of the same state says nothing new.
    PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    Pump();
    // seen was not cleared in between, so the one message is still that of the first report.
    EXPECT_EQ(activation().size(), 1u);

    seen.clear();
    PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    Pump();
    // The size and position from before the minimise come back, although the event itself carries
    // neither.
    ExpectMessages(activation(), {{WM_SIZE, SIZE_RESTORED, (DWORD)MAKELPARAM(634, 451)},
                                  {WM_MOVE, 0, (DWORD)MAKELPARAM(3, 26)}});
    EXPECT_FALSE(IsIconic(window));

    seen.clear();
    // Two changes in one Pump. The real window keeps its size, so both reports say 634 x 451 and
    // only the wParam tells maximised from restored. Each change of state is told even though the
    // numbers stay equal.
    PushWindowEvent(window, SDL_WINDOWEVENT_MAXIMIZED);
    PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    Pump();
    ExpectMessages(activation(), {{WM_SIZE, SIZE_MAXIMIZED, (DWORD)MAKELPARAM(634, 451)},
                                  {WM_MOVE, 0, (DWORD)MAKELPARAM(3, 26)},
                                  {WM_SIZE, SIZE_RESTORED, (DWORD)MAKELPARAM(634, 451)},
                                  {WM_MOVE, 0, (DWORD)MAKELPARAM(3, 26)}});

    seen.clear();
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    // On the way out the window is told first and the application second; the focus goes last
    // again.
    ExpectMessages(activation(), {{WM_ACTIVATE, WA_INACTIVE, 0}, {WM_ACTIVATEAPP, FALSE, 0}, {WM_KILLFOCUS, 0, 0}});
    EXPECT_EQ(GetFocus(), nullptr);

    RemoveWindowEventObserver(id);
    size_t heard = log.windowEvents.size();
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    // The window gained the focus again, but the removed observer heard nothing of it.
    EXPECT_EQ(log.windowEvents.size(), heard);
}

// Unlike the pushed events, ShowWindow changes the window itself. There is no Pump between the
// steps, so both the state and WM_SIZE have to be there when the call returns.
TEST_F(WindowOnXvfb, MinimiseAndRestoreByShowWindow)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    seen.clear();
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(IsIconic(window));
    std::vector<Seen> sizes = Only({WM_SIZE});
    // The X server's own reports may add further sizes, so only the first two are fixed.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
    EXPECT_EQ((DWORD)sizes[1].lParam, (DWORD)MAKELPARAM(634, 451));
}

TEST_F(WindowOnXvfb, MouseMessagesCarryClientCoordinates)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    seen.clear();
    Uint32 id = SDL_GetWindowID(window->sdl);
    // The button state of the event is left at 0. The MK_LBUTTON expected for the second move can
    // therefore only come from the button press before it.
    auto motion = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    };
    auto button = [&](Uint32 type, Uint8 which, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id;
        e.button.button = which;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    };
    // The position is inside the client area, while wheel messages carry screen positions: (5, 6)
    // becomes (5 + 3, 6 + 26) = (8, 32). A flipped direction turns the sign around.
    auto wheel = [&](int y, Uint32 direction) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id;
        e.wheel.y = y;
        e.wheel.direction = direction;
        e.wheel.mouseX = 5;
        e.wheel.mouseY = 6;
        SDL_PushEvent(&e);
    };
    motion(10, 20);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 11, 21);
    motion(12, 22);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 22);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 2);
    wheel(1, SDL_MOUSEWHEEL_NORMAL);
    wheel(1, SDL_MOUSEWHEEL_FLIPPED);
    // Outside the window to the upper left, as can happen while a drag is captured.
    motion(-5, -7);
    // WM_SETCURSOR comes before each move but not before clicks or the wheel. A button going down
    // is already part of its own wParam, and one going up is no longer in it. One wheel step
    // counts as 120 in the high half of wParam.
    Pump();

    // The window is at (0, 0) with its client area at (3, 26): wheel messages carry screen positions.
    ExpectMessages(Only({WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                         WM_MOUSEWHEEL}),
                   {
                       {WM_SETCURSOR, (WPARAM)window, (DWORD)MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
                       {WM_MOUSEMOVE, 0, (DWORD)MAKELPARAM(10, 20)},
                       {WM_LBUTTONDOWN, MK_LBUTTON, (DWORD)MAKELPARAM(11, 21)},
                       {WM_SETCURSOR, (WPARAM)window, (DWORD)MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
                       {WM_MOUSEMOVE, MK_LBUTTON, (DWORD)MAKELPARAM(12, 22)},
                       {WM_LBUTTONUP, 0, (DWORD)MAKELPARAM(12, 22)},
                       {WM_RBUTTONDOWN, MK_RBUTTON, (DWORD)MAKELPARAM(1, 2)},
                       {WM_RBUTTONUP, 0, (DWORD)MAKELPARAM(1, 2)},
                       {WM_MOUSEWHEEL, (WPARAM)(DWORD)MAKELONG(0, 120), (DWORD)MAKELPARAM(8, 32)},
                       {WM_MOUSEWHEEL, (WPARAM)(DWORD)MAKELONG(0, -120), (DWORD)MAKELPARAM(8, 32)},
                       {WM_SETCURSOR, (WPARAM)window, (DWORD)MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
                       {WM_MOUSEMOVE, 0, (DWORD)MAKELPARAM(-5, -7)},
                   });
    std::vector<Seen> moves = Only({WM_MOUSEMOVE});
    ASSERT_FALSE(moves.empty());
    // Each half of lParam has 16 bits, so the reading macro has to restore the sign; taken as
    // unsigned, -5 would be 65531.
    EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), -5);
    EXPECT_EQ(GET_Y_LPARAM(moves.back().lParam), -7);
    std::vector<Seen> wheels = Only({WM_MOUSEWHEEL});
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), -120);
    // The class cursor is shown through WM_SETCURSOR's default handling.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

// Text goes in as UTF-8 through SDL and comes out in the 8-bit code page. A character the page
// lacks becomes '?' here, whereas typed text drops it.
TEST_F(WindowOnXvfb, ClipboardTextReadsAsEightBitWithWindowsLineEnds)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"Gr\xC3\xBC\xC3\x9F" "e\nx\xE2\x82\xAC", "Gr\xFC\xDF" "e\r\nx\x80"},
        {"\xE6\xBC\xA2!", "?!"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SDL_SetClipboardText(c.utf8), 0) << SDL_GetError();
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
        ASSERT_TRUE(OpenClipboard(window));
        HANDLE data = GetClipboardData(CF_TEXT);
        ASSERT_NE(data, nullptr);
        const char* text = static_cast<const char*>(GlobalLock(data));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
        // FALSE is the good result: it says the last lock on the data is gone.
        EXPECT_FALSE(GlobalUnlock(data));
        EXPECT_TRUE(CloseClipboard());
    }
    // Only an open clipboard gives data; only its handle can be locked.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    // Closing fails when the clipboard is not open, here because the loop has already closed it.
    EXPECT_FALSE(CloseClipboard());
    testing::internal::CaptureStderr();
    int other = 0;
    EXPECT_EQ(GlobalLock(&other), nullptr);
    testing::internal::GetCapturedStderr();
    // Another thread cannot open it while this one has it open.
    ASSERT_TRUE(OpenClipboard(window));
    // Starts true, so the check below fails unless the other thread really ran and was refused.
    bool otherOpened = true;
    std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(otherOpened);
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(WindowOnXvfb, GetMessageWaitsForAMessageFromAnotherThread)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    std::thread poster([window] {
        // Leaves this test's thread time to be waiting inside GetMessage. If the message came
        // sooner, the test would still pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(window, WM_USER + 5, 55, 0);
    });
    MSG msg;
    BOOL got;
    do {
        // The window and range filter leave other messages in the queue. The loop ends on a result
        // of 0 or less, so a quit message or an error cannot keep it running.
        got = GetMessageA(&msg, window, WM_USER, WM_USER + 10);
    } while (got > 0 && msg.message != WM_USER + 5);
    // Comes before the checks, since a thread object destroyed without a join would end the
    // program.
    poster.join();
    EXPECT_EQ(got, TRUE);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, 55u);
}

// GetKeyState must go by the message being handled and not by the keyboard at this moment. All
// four presses are already queued when the first is taken, so a state read live would be the same
// for every row.
TEST_F(WindowOnXvfb, KeyStateIsThatOfTheKeyMessageLastTaken)
{
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        Uint16 modifiers;
        bool shift, control, alt;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, true, false, false},
        {SDL_SCANCODE_B, SDLK_b, KMOD_NONE, false, false, false},
        {SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, false, true, false},
        {SDL_SCANCODE_D, SDLK_d, KMOD_LCTRL | KMOD_RSHIFT, true, true, false},
    };
    // All are pumped at once; each message still tells the keys held when it was made.
    for (const Case& c : cases)
        PushKey(window, SDL_KEYDOWN, c.scancode, c.keycode, c.modifiers);
    // Counts the key presses met so far. It is already raised when a check fails, so the printed
    // number starts at 1.
    size_t next = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The bound keeps an unexpected extra key press from reading past the table.
        if (msg.message == WM_KEYDOWN && next < sizeof cases / sizeof cases[0]) {
            const Case& c = cases[next++];
            EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, c.shift) << next;
            EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, c.control) << next;
            EXPECT_EQ(GetKeyState(VK_MENU) < 0, c.alt) << next;
        }
        DispatchMessageA(&msg);
    }
    // Without this, the loop would pass even if no key press arrived.
    EXPECT_EQ(next, sizeof cases / sizeof cases[0]);
    // A message that is not input leaves the key state alone.
    PostMessageA(window, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_USER, WM_USER, PM_REMOVE));
    // Ctrl is still down from the last row of the table.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
}

TEST_F(WindowOnXvfb, DisabledWindowTakesNoInput)
{
    // The close request below would otherwise destroy the window before it could be enabled again.
    swallowClose = true;
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    Pump();
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_FALSE(EnableWindow(window, FALSE)); // it was enabled
    EXPECT_FALSE(IsWindowEnabled(window));
    seen.clear();
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_NONE);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = SDL_GetWindowID(window->sdl);
    click.button.button = SDL_BUTTON_LEFT;
    click.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&click), 1);
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    Pump();
    EXPECT_TRUE(KeyMessages().empty());
    EXPECT_TRUE(Only({WM_LBUTTONDOWN}).empty());
    // The window itself still hears of its frame.
    EXPECT_EQ(Only({WM_CLOSE}).size(), 1u);

    EXPECT_TRUE(EnableWindow(window, TRUE)); // it was disabled
    // The same press that was dropped before, so only the enabling can make the difference.
    PushKey(window, SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_NONE);
    Pump();
    ASSERT_EQ(KeyMessages().size(), 1u);
    EXPECT_EQ(KeyMessages()[0].message, (UINT)WM_KEYDOWN);
}
