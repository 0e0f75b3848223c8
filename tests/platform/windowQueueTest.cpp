// The parts of the window layer that need no display: the thread's queue, classes, the frame
// model, hot-key registration and what happens when there is no display at all.
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The queue belongs to the thread and outlives a test, so tests that check order or emptiness call
// this first. Without filters the loop also removes a pending WM_QUIT, which would otherwise turn
// up in the next test.
void DrainThreadQueue()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Takes the display away from the process for as long as the object lives. The destructor puts the
// variables back even when a failed ASSERT leaves the test early. The environment is shared by all
// threads, so no other thread should read or change it meanwhile.
class NoDisplay {
public:
    NoDisplay()
    {
        Save("DISPLAY", display, hadDisplay);
        Save("WAYLAND_DISPLAY", wayland, hadWayland);
        Save("SDL_VIDEODRIVER", driver, hadDriver);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Naming the driver keeps SDL from trying others; one that needs no display could let
        // window creation succeed.
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    ~NoDisplay()
    {
        Restore("DISPLAY", display, hadDisplay);
        Restore("WAYLAND_DISPLAY", wayland, hadWayland);
        Restore("SDL_VIDEODRIVER", driver, hadDriver);
    }

private:
    // Whether the variable was set is kept apart from its value, because a variable set to nothing
    // is not the same as one that is unset. The value is copied since the pointer from getenv may
    // not survive a later setenv.
    static void Save(const char* name, std::string& value, bool& had)
    {
        const char* v = getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void Restore(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string display, wayland, driver;
    bool hadDisplay = false, hadWayland = false, hadDriver = false;
};

// The structure holds the name pointer itself, so the name must live as long as the structure is
// used; the callers pass literals. cbSize has to be filled in, as RegisterClassExA refuses a
// structure whose size is 0.
WNDCLASSEXA MakeClass(const char* name)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = name;
    return wc;
}

} // namespace

TEST(ThreadQueue, PostedMessagesComeInOrderThenTheQuitMessage)
{
    DrainThreadQueue();
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 1, 11, 12));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 2, 21, 22));
    // Posted before the third message but delivered after it: the quit message waits until no
    // posted message is left.
    PostQuitMessage(5);
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 3, 31, 32));

    MSG msg;
    // Looking without removing leaves the message first in line.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    // A range skips what lies outside it.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_EQ(msg.wParam, 21u);
    EXPECT_EQ(msg.lParam, 22);

    // The range above has already taken WM_USER + 2 out of the middle, so the first and third
    // messages remain, and then the quit message.
    struct Expected {
        UINT message;
        WPARAM wParam;
    } expected[] = {{WM_USER + 1, 11}, {WM_USER + 3, 31}, {WM_QUIT, 5}};
    for (const Expected& e : expected) {
        // A window handle of -1 asks only for messages posted without a window. The quit message
        // passes this filter as well.
        ASSERT_TRUE(PeekMessageA(&msg, (HWND)(LONG_PTR)-1, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, e.message);
        EXPECT_EQ(msg.wParam, e.wParam);
        EXPECT_EQ(msg.hwnd, nullptr);
    }
    // The quit message is handed out once and then forgotten.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// GetMessage waits when the queue is empty, so the two calls rely on the two messages put there
// first.
TEST(ThreadQueue, GetMessageReturnsFalseForTheQuitMessage)
{
    DrainThreadQueue();
    PostMessageA(nullptr, WM_USER, 1, 0);
    PostQuitMessage(9);
    MSG msg;
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 9u);
}

TEST(ThreadQueue, EachThreadHasItsOwnQueue)
{
    DrainThreadQueue();
    // Written by the other thread and read only after join, so it needs no lock.
    bool otherSawItsOwn = false;
    std::thread other([&] {
        PostMessageA(nullptr, WM_USER + 7, 0, 0);
        PostQuitMessage(1);
        MSG msg;
        otherSawItsOwn = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_USER + 7;
        // Takes the quit message that is still waiting behind the posted one in this thread's own
        // queue.
        DrainThreadQueue();
    });
    other.join();
    EXPECT_TRUE(otherSawItsOwn);
    MSG msg;
    // Neither the message nor the quit request of the other thread may have reached this queue.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// The character goes to the front of the queue, ahead of messages posted earlier, so it directly
// follows its key press. A WM_SYSKEYDOWN makes WM_SYSCHAR instead of WM_CHAR.
TEST(TranslateMessage, ControlKeysBecomeTheNextCharacters)
{
    DrainThreadQueue();
    struct Case {
        UINT message;
        WPARAM key;
        UINT character;
        WPARAM code;
    } cases[] = {
        {WM_KEYDOWN, VK_BACK, WM_CHAR, 8},
        {WM_KEYDOWN, VK_TAB, WM_CHAR, 9},
        {WM_KEYDOWN, VK_RETURN, WM_CHAR, 13},
        {WM_KEYDOWN, VK_ESCAPE, WM_CHAR, 27},
        {WM_SYSKEYDOWN, VK_RETURN, WM_SYSCHAR, 13},
    };
    for (const Case& c : cases) {
        // A message already waiting comes after the character.
        PostMessageA(nullptr, WM_USER, 0, 0);
        // The lParam is the same for every row; the character message must carry it over
        // unchanged.
        MSG key{nullptr, c.message, c.key, 0x001C0001, 0, POINT{0, 0}};
        EXPECT_TRUE(TranslateMessage(&key));
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, c.character) << c.key;
        EXPECT_EQ(msg.wParam, c.code);
        EXPECT_EQ(msg.lParam, 0x001C0001);
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_USER);
    }
    // Keys that type nothing and messages that are not key presses make no character.
    MSG plain{nullptr, WM_KEYDOWN, VK_DELETE, 0, 0, POINT{0, 0}};
    // The result tells whether the message was a key press, not whether it made a character:
    // Delete gives TRUE and adds nothing to the queue.
    EXPECT_TRUE(TranslateMessage(&plain));
    MSG up{nullptr, WM_KEYUP, VK_RETURN, 0, 0, POINT{0, 0}};
    EXPECT_FALSE(TranslateMessage(&up));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(RegisterClassEx, NamesAreUniqueWithoutRegardToCase)
{
    WNDCLASSEXA wc = MakeClass("QueueTestClass");
    ATOM atom = RegisterClassExA(&wc);
    EXPECT_NE(atom, 0);
    WNDCLASSEXA again = MakeClass("QUEUETESTCLASS");
    // Refused while the first spelling is registered. Once that is gone, the same structure
    // registers without trouble below.
    EXPECT_EQ(RegisterClassExA(&again), 0);
    EXPECT_TRUE(UnregisterClassA("queuetestclass", nullptr));
    EXPECT_FALSE(UnregisterClassA("queuetestclass", nullptr));
    EXPECT_NE(RegisterClassExA(&again), 0);
    EXPECT_TRUE(UnregisterClassA("QueueTestClass", nullptr));

    WNDCLASSEXA wrongSize = MakeClass("QueueTestWrongSize");
    wrongSize.cbSize = 0;
    EXPECT_EQ(RegisterClassExA(&wrongSize), 0);
    EXPECT_EQ(RegisterClassExA(nullptr), 0);
}

// The client rectangle grows outwards. With a caption and the fixed frame, 3 is added on the left,
// right and bottom and 3 + 23 = 26 on top, so 640 x 480 becomes -3, -26, 643, 483. With a sizing
// frame each side is 4 + 4 = 8 and the top 8 + 23 = 31. WS_DLGFRAME alone has the frame but no
// caption.
TEST(AdjustWindowRect, AddsTheFrameOfTheStyle)
{
    struct Case {
        DWORD style;
        RECT expected;
    } cases[] = {
        // Caption 23, fixed frame 3, sizing frame 4 + 4 padding, thin border 1.
        {WS_CAPTION | WS_SYSMENU, {-3, -26, 643, 483}},
        {WS_OVERLAPPEDWINDOW, {-8, -31, 648, 488}},
        {WS_POPUP, {0, 0, 640, 480}},
        {WS_POPUP | WS_BORDER, {-1, -1, 641, 481}},
        {WS_POPUP | WS_DLGFRAME, {-3, -3, 643, 483}},
    };
    for (const Case& c : cases) {
        // Made anew for each row because the call overwrites it with the result.
        RECT r{0, 0, 640, 480};
        ASSERT_TRUE(AdjustWindowRect(&r, c.style, FALSE));
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
    }
    EXPECT_FALSE(AdjustWindowRect(nullptr, WS_CAPTION, FALSE));
}

// A combination has one owner whatever the id, and becomes free when it is unregistered. Both
// registrations are removed at the end; one left behind would make a later RegisterHotKey for the
// same keys fail.
TEST(RegisterHotKey, OneRegistrationPerKeyCombination)
{
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_ALT, VK_F4));
    EXPECT_FALSE(RegisterHotKey(nullptr, 2, MOD_ALT, VK_F4));
    // MOD_NOREPEAT does not make a different combination.
    EXPECT_FALSE(RegisterHotKey(nullptr, 2, MOD_ALT | MOD_NOREPEAT, VK_F4));
    EXPECT_TRUE(RegisterHotKey(nullptr, 2, MOD_ALT | MOD_SHIFT, VK_F4));
    EXPECT_FALSE(RegisterHotKey(nullptr, 3, 0, 0));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 1));
    EXPECT_FALSE(UnregisterHotKey(nullptr, 1));
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_ALT, VK_F4));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 1));
    EXPECT_TRUE(UnregisterHotKey(nullptr, 2));
}

TEST(NoDisplay, WindowsAndTheClipboardFailCleanly)
{
    // Must come before the first call that needs a display. Registering a class does not need one,
    // so that still succeeds.
    NoDisplay noDisplay;
    WNDCLASSEXA wc = MakeClass("NoDisplayClass");
    ASSERT_NE(RegisterClassExA(&wc), 0);

    testing::internal::CaptureStderr();
    HWND window = CreateWindowExA(0, "NoDisplayClass", "Chompa", WS_CAPTION | WS_SYSMENU, 0, 0, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window, nullptr);
    // One line saying why.
    EXPECT_NE(errors.find("CreateWindowEx"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    // From here only the results count: each call has to fail quietly with its own empty value.
    // The text is captured to keep it out of the test output and is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW));
    EXPECT_FALSE(DestroyWindow(nullptr));
    MSG msg;
    DrainThreadQueue();
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(UnregisterClassA("NoDisplayClass", nullptr));
}

TEST(CreateWindowEx, RefusesUnknownClassesAndChildWindows)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    WNDCLASSEXA wc = MakeClass("ChildTestClass");
    ASSERT_NE(RegisterClassExA(&wc), 0);
    // The class is registered by now, so the refusal can only come from WS_CHILD.
    EXPECT_EQ(CreateWindowExA(0, "ChildTestClass", "x", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    std::string errors = testing::internal::GetCapturedStderr();
    // One line for each refused window; the successful registration in between prints nothing.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    EXPECT_TRUE(UnregisterClassA("ChildTestClass", nullptr));
}
