#pragma once
// State shared by the files of platform/window.
#include "platform/window/hwnd.h"
#include "platform/window/windowHooks.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace windowLayer {

struct WindowClass {
    WNDCLASSEXA info{};
    std::string name;
    ATOM atom = 0;
};

struct QueuedMessage {
    MSG msg{};
    std::thread::id thread;
    HWND topLevel = nullptr; // a window filter on it takes the message too
    int keyState = -1;       // kKeyState bits of an input message, else -1
};

struct HotKey {
    HWND window; // null: the registering thread's queue
    std::thread::id thread;
    int id;
    UINT modifiers;
    UINT virtualKey;
};

struct Observer {
    int id;
    WindowEventObserver function;
    void* context;
};

// Everything behind one lock. Window procedures and observers are always called with it released.
struct State {
    std::recursive_mutex lock;
    std::condition_variable_any posted;

    std::map<std::string, WindowClass> classes; // by folded name
    ATOM nextAtom = 0xC000;

    std::set<HWND> windows;
    std::map<uint32_t, HWND> bySdlId;
    std::vector<std::unique_ptr<HWND__>> foreignWindows;

    std::deque<QueuedMessage> queue;
    std::map<std::thread::id, int> quitCodes; // a thread's pending WM_QUIT

    std::vector<HotKey> hotKeys;
    std::vector<Observer> observers;
    int nextObserverId = 1;

    int videoReferences = 0;
    int pumpDepth = 0;
    std::thread::id videoThread;

    HWND focus = nullptr;
    bool appActive = false;
    uint16_t keyModifiers = 0; // SDL modifiers of the last key event
    int takenKeyState = 0;     // of the last input message taken off a queue
    uint32_t mouseButtons = 0; // MK_ button bits
    int cursorCount = 0;
    HCURSOR cursor = nullptr;
    bool lastKeyWasSystem = false;
    LPARAM lastKeyLParam = 0;
};

State& GetState();

std::string Folded(const char* text);

// A live window of ours (not destroyed, not foreign), else null.
HWND LiveWindow(HWND window);

// Calls the window's procedure now (as SendMessage does), unless the window is gone.
LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posts to the queue of the window's thread (null window: the calling thread). An input
// message carries the modifier keys held now.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window of the dialog layer (checked outside our lock: the two layers' locks never nest
// this way round).
bool IsDialogWindow(HWND window);

// The client rectangle in screen coordinates, from SDL.
RECT ClientOnScreen(HWND window);

// Sends WM_MOVE and WM_SIZE when the client rectangle differs from what was last told.
void ReportGeometry(HWND window);

// Takes SDL's events and turns them into messages. Video thread only.
void PumpEvents();

// Stops SDL's video when the last window went while the pump was running.
void FinishPendingVideoQuit();

// Activation changes, as the focus moves to or away from one of our windows.
void FocusChanged(HWND window, bool gained);

// Forgets everything tied to a window that is being destroyed.
void ForgetHotKeys(HWND window);
void ForgetClipboardOwner(HWND window);

} // namespace windowLayer
