// One thread with an SDL window and a dialog on a private X server, served by one message loop.
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialogBackend.h"
#include "platform/window/hwnd.h"
#include "platform/window/window.h"
#include "tests/support/veyTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : int { kStatus = 1001, kProgress = 1002, kGo = 1003 };
constexpr WORD kTemplate = 41;
const char kClass[] = "VEYMixedWindow";

const DialogItemTemplate kItems[] = {
    {kStatus, DialogControlClass::Static, "Please wait", 4, 4, 120, 10},
    {kProgress, DialogControlClass::ProgressBar, "", 4, 18, 120, 10, WS_BORDER},
    {kGo, DialogControlClass::Button, "Go", 4, 34, 40, 14, BS_DEFPUSHBUTTON},
    {IDCANCEL, DialogControlClass::Button, "Cancel", 84, 34, 40, 14},
};
const DialogTemplate kDialog = {"Updater", "Verdana", 10, 0, 0, 130, 54, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                                kItems, sizeof kItems / sizeof kItems[0]};

struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> windowSeen;
std::vector<Seen> dialogSeen;

// What the loop took, with the shift key's state as GetKeyState gave it then.
struct Taken {
    HWND window;
    UINT message;
    WPARAM wParam;
    bool shiftDown;
};
std::vector<Taken> taken;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    windowSeen.push_back({window, message, wParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    dialogSeen.push_back({dialog, message, wParam});
    return message == WM_INITDIALOG;
}

bool Saw(const std::vector<Seen>& seen, UINT message, WPARAM wParam)
{
    for (const Seen& s : seen)
        if (s.message == message && s.wParam == wParam)
            return true;
    return false;
}

bool SawMessage(const std::vector<Seen>& seen, UINT message)
{
    for (const Seen& s : seen)
        if (s.message == message)
            return true;
    return false;
}

bool Took(HWND window, UINT message)
{
    for (const Taken& t : taken)
        if (t.window == window && t.message == message)
            return true;
    return false;
}

void Handle(HWND dialog, MSG& msg)
{
    taken.push_back({msg.hwnd, msg.message, msg.wParam, GetKeyState(VK_SHIFT) < 0});
    if (msg.message == WM_QUIT)
        return;
    if (dialog && IsDialogMessageA(dialog, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

// The loop a program with both kinds of window runs.
void PumpOnce(HWND dialog)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        Handle(dialog, msg);
}

// Pumps until the condition holds, for at most about ten seconds.
bool PumpUntil(HWND dialog, const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        PumpOnce(dialog);
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Waits in GetMessage, handling what comes, until the target's message arrives.
BOOL WaitFor(HWND dialog, HWND target, UINT message, MSG& msg)
{
    BOOL got;
    do {
        got = GetMessageA(&msg, nullptr, 0, 0);
        if (got > 0)
            Handle(dialog, msg);
    } while (got > 0 && !(msg.hwnd == target && msg.message == message));
    return got;
}

void PushShiftedKey(HWND window)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window->sdl);
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    event.key.keysym.sym = SDLK_a;
    event.key.keysym.mod = KMOD_LSHIFT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST(WindowAndDialog, OneLoopServesAnSdlWindowAndADialogOnOneThread)
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    VEY::Test::XvfbServer server(1024, 768);
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HWND window = CreateWindowExA(0, kClass, "Chompa", WS_CAPTION | WS_SYSMENU, 0, 0, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);

    ASSERT_TRUE(SelectDialogBackend(DialogBackend::Display));
    ASSERT_TRUE(RegisterDialogTemplate(nullptr, kTemplate, kDialog));
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, DialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND go = GetDlgItem(dialog, kGo);
    ASSERT_NE(go, nullptr);

    // The same calls reach each handle's own layer.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindow(go));
    EXPECT_EQ(GetParent(go), dialog);
    EXPECT_EQ(GetParent(window), nullptr);
    char text[32];
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 6);
    EXPECT_STREQ(text, "Chompa");
    EXPECT_EQ(GetWindowTextA(dialog, text, sizeof text), 7);
    EXPECT_STREQ(text, "Updater");
    EXPECT_EQ(GetWindowTextLengthA(go), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);

    ASSERT_TRUE(PumpUntil(dialog, [&] { return DialogIsOnDisplay(dialog) && SawMessage(windowSeen, WM_PAINT); }));

    // Input from both kinds of window comes through the one loop, each to its own procedure,
    // and GetKeyState tells the modifiers of the key message just taken.
    taken.clear();
    ASSERT_TRUE(DialogUserClick(go));
    PushShiftedKey(window);
    ASSERT_TRUE(PumpUntil(dialog, [&] {
        return Saw(dialogSeen, WM_COMMAND, MAKEWPARAM(kGo, BN_CLICKED)) && Saw(windowSeen, WM_KEYDOWN, 'A');
    }));
    for (const Taken& t : taken) {
        if (t.window == window && t.message == WM_KEYDOWN) {
            EXPECT_TRUE(t.shiftDown);
        }
    }
    EXPECT_FALSE(Took(window, WM_COMMAND));
    for (const Seen& s : windowSeen)
        EXPECT_NE(s.message, (UINT)WM_COMMAND) << "a dialog's command reached the SDL window";

    // A dialog's filter takes its own and its controls' messages, never the SDL window's.
    PumpOnce(dialog);
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(go, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageA(dialog, WM_USER + 3, 3, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, dialog, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, go);
    EXPECT_EQ(msg.message, (UINT)WM_USER + 2);
    ASSERT_TRUE(PeekMessageA(&msg, dialog, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, dialog);
    EXPECT_EQ(msg.message, (UINT)WM_USER + 3);
    EXPECT_FALSE(PeekMessageA(&msg, dialog, WM_USER, WM_USER + 10, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, 1u);

    // A worker's message wakes the waiting thread, whichever window it is for; the worker's
    // own dialog calls never wait for that thread.
    for (HWND target : {dialog, window}) {
        std::thread worker([dialog, target] {
            SendDlgItemMessageA(dialog, kProgress, PBM_SETPOS, 60, 0);
            SetDlgItemTextA(dialog, kStatus, "Now Updating");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PostMessageA(target, WM_USER + 4, 4, 0);
        });
        BOOL got = WaitFor(dialog, target, WM_USER + 4, msg);
        worker.join();
        EXPECT_EQ(got, TRUE);
        EXPECT_EQ(msg.hwnd, target);
        EXPECT_EQ(msg.wParam, 4u);
    }
    EXPECT_EQ(SendDlgItemMessageA(dialog, kProgress, PBM_GETPOS, 0, 0), 60);

    // WM_QUIT ends a loop that waits for the dialog's messages only.
    PostQuitMessage(4);
    EXPECT_EQ(GetMessageA(&msg, dialog, 0, 0), FALSE);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);

    // Destroying the dialog drops what was queued for it; the SDL window's messages stay.
    ASSERT_TRUE(PostMessageA(dialog, WM_USER + 5, 0, 0));
    ASSERT_TRUE(PostMessageA(window, WM_USER + 6, 0, 0));
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_TRUE(Saw(dialogSeen, WM_DESTROY, 0));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(go));
    EXPECT_TRUE(IsWindow(window));
    taken.clear();
    PumpOnce(nullptr);
    EXPECT_TRUE(Took(window, WM_USER + 6));
    EXPECT_FALSE(Took(dialog, WM_USER + 5));
    EXPECT_FALSE(PostMessageA(dialog, WM_USER, 0, 0));

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA(kClass, nullptr));
    EXPECT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
}

// A program of dialogs alone waits in the dialogs' display and still hears its workers.
TEST(WindowAndDialog, DialogOnlyThreadWakesForAWorkersMessage)
{
    VEY::Test::XvfbServer server(800, 600);
    ASSERT_TRUE(server.Started()) << "Xvfb did not start";
    ASSERT_TRUE(SelectDialogBackend(DialogBackend::Display));
    ASSERT_TRUE(RegisterDialogTemplate(nullptr, kTemplate, kDialog));
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplate), nullptr, DialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    // Only dialogs are open: the screen is the one they are shown on.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);

    std::thread worker([dialog] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    MSG msg;
    BOOL got = WaitFor(dialog, dialog, WM_COMMAND, msg);
    worker.join();
    EXPECT_EQ(got, TRUE);
    EXPECT_TRUE(Saw(dialogSeen, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)));

    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
}

} // namespace
