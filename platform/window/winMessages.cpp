// The message queue, the pump that turns SDL's events into messages, and the default window
// procedure. Windows sends some messages straight to the window procedure (WM_CLOSE, WM_SIZE,
// WM_MOVE, activation and focus) and posts the input messages to the queue; the
// pump does the same, so the order a window procedure sees follows Windows.
// The dialog layer's windows share the queue; the pump runs their display as well.
#include "platform/dialog/dialogWindow.h"
#include "platform/window/windowKeys.h"
#include "platform/window/windowLocal.h"
#include "platform/window/windowQueue.h"
#include "platform/window/windowText.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

using namespace windowLayer;

namespace windowLayer {
// From winHotKeys.cpp: posts WM_HOTKEY for a matching key press; true when one matched.
bool DeliverHotKey(UINT virtualKey, Uint16 modifiers, bool repeat);
} // namespace windowLayer

namespace {

// Set by TranslateKey when a hot key has taken a press, and used up by TranslateText, which drops
// the text event that follows. TranslateKey also clears it at the start of a key event, so a hot
// key that yields no text cannot swallow the character of a later key.
bool suppressText = false;

// Milliseconds of a steady clock cut to 32 bits, so the value wraps after about 49.7 days.
// Unsigned subtraction of two values still gives the right interval across the wrap.
DWORD TickCount()
{
    using namespace std::chrono;
    return (DWORD)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Both limits are inclusive, and 0, 0 stands for no filter at all. TakeMessage uses it for queued
// messages and for WM_PAINT, but hands out WM_QUIT without asking.
bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message >= filterMin && message <= filterMax;
}

// A marker and not a pointer: it must be compared, never dereferenced. IsDialogWindow sorts it out
// before it asks the dialog layer.
const HWND kThreadMessagesOnly = (HWND)(LONG_PTR)-1;

// hwnd null: the thread's windows and its thread messages; (HWND)-1: thread messages only.
bool MatchesWindow(HWND messageWindow, HWND filter)
{
    if (!filter)
        return true;
    if (filter == kThreadMessagesOnly)
        return messageWindow == nullptr;
    return messageWindow == filter;
}

// A filter that names a top-level window also takes messages addressed to a window under it, since
// PostToThreadQueue stores the two handles separately. For entries made by Post both handles are
// the same.
bool MatchesWindow(const QueuedMessage& entry, HWND filter)
{
    return MatchesWindow(entry.msg.hwnd, filter) || (filter && entry.topLevel == filter);
}

bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_UNICHAR) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL);
}

// Left and right keys fold together, as the KMOD masks cover both. The result is zero or more, and
// zero is a real state: no modifier held. TakeMessage ignores negative values.
int KeyStateOf(uint16_t sdlModifiers)
{
    return ((sdlModifiers & KMOD_SHIFT) ? kKeyStateShift : 0) | ((sdlModifiers & KMOD_CTRL) ? kKeyStateControl : 0) |
           ((sdlModifiers & KMOD_ALT) ? kKeyStateAlt : 0);
}

// A window filter must name a window of ours or of the dialog layer.
bool FilterNamesAWindow(HWND filter)
{
    // The two special values pass first. A handle that is no longer a window fails, which makes
    // PeekMessageA return FALSE and GetMessageA return -1 instead of waiting for messages that
    // cannot come.
    return !filter || filter == kThreadMessagesOnly || LiveWindow(filter) || IsDialogWindow(filter);
}

// The reference count is tested along with the id, so without a video reference the answer is
// false on every thread.
bool OnVideoThread()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.videoReferences > 0 && state.videoThread == std::this_thread::get_id();
}

// A copy, because callers run window procedures while they loop, and those may create or destroy
// windows and so change the set. An entry can go stale during the loop; callers test it with
// LiveWindow or go through CallWindow, which does.
std::vector<HWND> AllWindows()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return std::vector<HWND>(state.windows.begin(), state.windows.end());
}

// SDL keeps the window id in a different member of the event union for each kind of event, so the
// type has to choose the member. Events without a window, SDL_QUIT among them, give null.
HWND EventWindow(const SDL_Event& event)
{
    Uint32 id = 0;
    switch (event.type) {
    case SDL_WINDOWEVENT: id = event.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = event.key.windowID; break;
    case SDL_TEXTINPUT: id = event.text.windowID; break;
    case SDL_TEXTEDITING: id = event.edit.windowID; break;
    case SDL_MOUSEMOTION: id = event.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = event.button.windowID; break;
    case SDL_MOUSEWHEEL: id = event.wheel.windowID; break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: id = event.drop.windowID; break;
    default:
        if (event.type >= SDL_USEREVENT)
            id = event.user.windowID;
        break;
    }
    return id ? WindowFromSdlId(id) : nullptr;
}

void NotifyObservers(const SDL_Event& event, HWND window)
{
    // The list is copied so that an observer can add or remove observers without upsetting this
    // loop, and so that this function does not hold the lock during the calls. An observer removed
    // in the middle of a round may still be called from the copy.
    std::vector<Observer> observers;
    {
        State& state = GetState();
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        observers = state.observers;
    }
    for (const Observer& observer : observers)
        observer.function(event, window, observer.context);
}

// mouseButtons already holds MK_ bits, so it is the base of the low word. With the left button and
// Ctrl held the result is 0x1 | 0x8 = 0x9. The high word stays free for the X button or the wheel
// delta.
WPARAM MouseKeyFlags()
{
    State& state = GetState();
    WPARAM flags = state.mouseButtons;
    if (state.keyModifiers & KMOD_SHIFT)
        flags |= MK_SHIFT;
    if (state.keyModifiers & KMOD_CTRL)
        flags |= MK_CONTROL;
    return flags;
}

// These messages go straight to the procedure, ahead of input still waiting in the queue. The
// procedure may destroy the window, so nothing here touches the record after a call.
void TranslateWindowEvent(const SDL_WindowEvent& event, HWND window)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        CallWindow(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        FocusChanged(window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        FocusChanged(window, false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // ShowWindow makes the same test and sets the same flag, so SIZE_MINIMIZED is sent once,
        // whichever of the two notices the change first.
        if (!window->minimized) {
            window->minimized = true;
            CallWindow(window, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // ReportGeometry returns at once for a minimised window, so this flag has to go first.
        // Clearing reported then forces a WM_SIZE even if the client size is unchanged, because
        // its kind is now SIZE_MAXIMIZED.
        window->minimized = false;
        window->maximized = true;
        window->reported = false;
        ReportGeometry(window);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // After ShowWindow with SW_RESTORE both flags are already clear, and SDL's late event does
        // nothing here.
        if (window->minimized || window->maximized) {
            window->minimized = false;
            window->maximized = false;
            window->reported = false;
            ReportGeometry(window);
        }
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL may announce the same geometry repeatedly. ReportGeometry compares it with the last
        // report and sends a message just for a real change.
        ReportGeometry(window);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        // Sets a flag and queues nothing: TakeMessage makes the WM_PAINT up when no other message
        // is left.
        window->needsPaint = true;
        break;
    default:
        break;
    }
}

void TranslateKey(const SDL_KeyboardEvent& event, HWND window)
{
    State& state = GetState();
    // Stored before anything is posted, because Post stamps input messages with the modifiers it
    // finds in the state. Keys without a virtual key update it too.
    state.keyModifiers = event.keysym.mod;
    suppressText = false;
    BYTE virtualKey = VirtualKeyFromSdl(event.keysym.scancode, event.keysym.sym, event.keysym.mod);
    if (!virtualKey)
        return;
    bool down = event.type == SDL_KEYDOWN;
    if (down && DeliverHotKey(virtualKey, event.keysym.mod, event.repeat != 0)) {
        // The hot key takes the press: no key message, so no character either.
        suppressText = true;
        return;
    }
    bool extended = false;
    BYTE scanCode = ScanCodeFromSdl(event.keysym.scancode, &extended);
    bool altDown = (event.keysym.mod & KMOD_ALT) != 0;
    bool system = IsSystemKey(virtualKey, event.keysym.mod);
    // A release reports the key as previously down; a press does so just when it is an
    // auto-repeat. The last argument marks the release.
    LPARAM lParam = KeyMessageLParam(1, scanCode, extended, altDown, down ? event.repeat != 0 : true, !down);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // SDL's text event follows the press and says nothing about the key, so TranslateText borrows
    // these two values. A release must not overwrite them.
    if (down) {
        state.lastKeyWasSystem = system;
        state.lastKeyLParam = lParam;
    }
    Post(window, message, virtualKey, lParam);
}

// Delivers the characters SDL reports as text, with the lParam of the last key press. The
// characters of ControlCharacterForKey come from TranslateMessage instead.
void TranslateText(const SDL_TextInputEvent& event, HWND window)
{
    if (suppressText) {
        suppressText = false;
        return;
    }
    State& state = GetState();
    UINT message = state.lastKeyWasSystem ? WM_SYSCHAR : WM_CHAR;
    // Each byte of the converted text becomes a message of its own. The cast keeps bytes above
    // 0x7F positive: 0xE9 as a signed char would otherwise be sign-extended through the whole
    // wParam.
    for (char c : Utf8ToAnsi(event.text, 0))
        Post(window, message, (unsigned char)c, state.lastKeyLParam);
}

void TranslateMouse(const SDL_Event& event, HWND window)
{
    State& state = GetState();
    switch (event.type) {
    case SDL_MOUSEMOTION:
        // MAKELPARAM keeps 16 bits of each coordinate, so an x of -1 travels as 0xFFFF and the
        // receiver has to read it back as signed.
        Post(window, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        UINT message = 0;
        uint32_t bit = 0;
        WORD xButton = 0;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            bit = MK_LBUTTON;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            bit = MK_RBUTTON;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            bit = MK_MBUTTON;
            break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            bit = event.button.button == SDL_BUTTON_X1 ? MK_XBUTTON1 : MK_XBUTTON2;
            xButton = event.button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2;
            break;
        default:
            return;
        }
        // The state changes before the flags are built, so a press includes its own button and a
        // release does not: a lone left click gives wParam 1 and then 0.
        if (down)
            state.mouseButtons |= bit;
        else
            state.mouseButtons &= ~bit;
        // The high word names the X button and stays zero for the three ordinary buttons.
        WPARAM wParam = MouseKeyFlags() | ((WPARAM)xButton << 16);
        Post(window, message, wParam, MAKELPARAM(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        // The precise value carries fractions of a notch; the whole-number field is the fallback
        // when it is zero. Half a notch gives 0.5 * 120 = 60, and a movement that rounds to zero
        // posts nothing.
        float vertical = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : (float)event.wheel.y;
        float horizontal = event.wheel.preciseX != 0.0f ? event.wheel.preciseX : (float)event.wheel.x;
        // SDL marks a reversed wheel direction instead of correcting it, so the sign is turned
        // back here.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            vertical = -vertical;
            horizontal = -horizontal;
        }
        // Wheel messages carry the cursor in screen coordinates.
        RECT client = ClientOnScreen(window);
        // SDL gives the cursor relative to the window. With the client area at left 100 and mouseX
        // 25 the message carries 125.
        LPARAM where = MAKELPARAM(client.left + event.wheel.mouseX, client.top + event.wheel.mouseY);
        int verticalDelta = (int)std::lround(vertical * WHEEL_DELTA);
        int horizontalDelta = (int)std::lround(horizontal * WHEEL_DELTA);
        // The delta is narrowed to a signed 16-bit value first, so -120 becomes 0xFF88 in the high
        // word.
        if (verticalDelta)
            Post(window, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), (WORD)(SHORT)verticalDelta), where);
        if (horizontalDelta)
            Post(window, WM_MOUSEHWHEEL, MAKEWPARAM(MouseKeyFlags(), (WORD)(SHORT)horizontalDelta), where);
        break;
    }
    default:
        break;
    }
}

void Translate(const SDL_Event& event, HWND window)
{
    // This event has no window, so it must be handled before the null test below. The list is a
    // copy and one WM_CLOSE can destroy several windows, hence the test of each handle.
    if (event.type == SDL_QUIT) {
        // A signal to end the program: every window is asked to close, as at log-off.
        for (HWND each : AllWindows())
            if (LiveWindow(each) && !each->destroying)
                CallWindow(each, WM_CLOSE, 0, 0);
        return;
    }
    if (!window)
        return;
    // Window events still pass, so a disabled window goes on being moved, resized, painted and
    // closed.
    if (window->disabled && event.type != SDL_WINDOWEVENT)
        return; // a disabled window takes no input
    switch (event.type) {
    case SDL_WINDOWEVENT: TranslateWindowEvent(event.window, window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(event.key, window); break;
    case SDL_TEXTINPUT: TranslateText(event.text, window); break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: TranslateMouse(event, window); break;
    default: break;
    }
}

// Takes the next message for this thread; PM_REMOVE takes it off the queue.
bool TakeMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    // Three sources are tried in order: queued messages, the thread's quit code, then windows
    // waiting for a paint. The lock is held throughout, so a message cannot be taken twice.
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    const std::thread::id self = std::this_thread::get_id();
    for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
        // The oldest entry that fits wins. Entries of other threads, or outside the filter, keep
        // their place in the queue.
        if (it->thread != self || !MatchesWindow(*it, filter) || !InRange(it->msg.message, filterMin, filterMax))
            continue;
        *msg = it->msg;
        if (removeFlags & PM_REMOVE) {
            // GetKeyState answers for the message last taken, not for the keyboard as it is now.
            // If Shift was released after the A key was queued, the program still sees Shift held
            // while it handles the A.
            if (it->keyState >= 0)
                state.takenKeyState = it->keyState;
            state.queue.erase(it);
        }
        return true;
    }
    // WM_QUIT comes once the posted messages are gone, before any WM_PAINT, whatever the filter:
    // a loop that waits for one window's messages still ends.
    auto quit = state.quitCodes.find(self);
    // The exit code is widened as a signed value, so -1 survives the trip through wParam. Without
    // PM_REMOVE the code stays and is found again.
    if (quit != state.quitCodes.end()) {
        *msg = MSG{nullptr, WM_QUIT, (WPARAM)(LONG_PTR)quit->second, 0, TickCount(), POINT{0, 0}};
        if (removeFlags & PM_REMOVE)
            state.quitCodes.erase(quit);
        return true;
    }
    if (InRange(WM_PAINT, filterMin, filterMax)) {
        // A hidden window keeps its flag and gets its WM_PAINT once it is visible.
        for (HWND window : state.windows) {
            if (window->thread == self && window->needsPaint && window->visible && !window->destroying &&
                MatchesWindow(window, filter)) {
                // Stays pending until it is dispatched or the window validated.
                *msg = MSG{window, WM_PAINT, 0, 0, TickCount(), POINT{0, 0}};
                return true;
            }
        }
    }
    return false;
}

} // namespace

namespace windowLayer {

// Runs the procedure on the calling thread. The window may be deleted by the time this returns, so
// a caller must test the handle again with LiveWindow before it touches the record.
LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!LiveWindow(window))
        return 0;
    WNDPROC proc = window->proc ? window->proc : DefWindowProcA;
    // An exception ends here, so that callers finish their work; PumpEvents, for one, must still
    // lower its depth count. The result is then 0, which refuses WM_NCCREATE but accepts
    // WM_CREATE.
    try {
        return proc(window, message, wParam, lParam);
    } catch (const std::exception& error) {
        fprintf(stderr, "window procedure: exception on message 0x%04x: %s\n", message, error.what());
    } catch (...) {
        fprintf(stderr, "window procedure: exception on message 0x%04x\n", message);
    }
    return 0;
}

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    State& state = GetState();
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        // A window being destroyed takes no new messages, because its record is about to go. A
        // null window is allowed and makes a thread message.
        if (window && (!state.windows.count(window) || window->destroying))
            return false;
        QueuedMessage entry;
        entry.msg = MSG{window, message, wParam, lParam, TickCount(), POINT{0, 0}};
        // A window's messages go to the thread that created it, whoever posts them; a message
        // without a window goes to the posting thread.
        entry.thread = window ? window->thread : std::this_thread::get_id();
        entry.topLevel = window;
        if (IsInputMessage(message))
            entry.keyState = KeyStateOf(state.keyModifiers);
        state.queue.push_back(entry);
    }
    // A thread in GetMessageA may be waiting on the condition variable or on the dialogs' display,
    // so both are woken, after the lock is free again.
    state.posted.notify_all();
    WakeDialogDisplay();
    return true;
}

// The routing test at the head of many public calls. Null, the marker value and this layer's own
// windows are ruled out before the dialog layer is asked.
bool IsDialogWindow(HWND window)
{
    return window && window != kThreadMessagesOnly && !LiveWindow(window) && IsDialogLayerWindow(window);
}

void FocusChanged(HWND window, bool gained)
{
    State& state = GetState();
    HWND previous;
    bool appChanged;
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        // Nothing happens if the window already has the state reported. SetFocus and DestroyWindow
        // call this directly, and SDL's own event for the same change then ends here instead of
        // sending the messages twice.
        if (gained == (state.focus == window))
            return;
        previous = state.focus;
        state.focus = gained ? window : nullptr;
        appChanged = state.appActive != gained;
        state.appActive = gained;
    }
    // Read now, because a procedure called below may destroy the window. The messages go out after
    // the lock is released, since their handlers may call back into this layer.
    WPARAM minimized = window->minimized ? 1 : 0;
    // On a gain the order is WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS; on a loss WM_ACTIVATE,
    // WM_ACTIVATEAPP, WM_KILLFOCUS. WM_ACTIVATEAPP goes to each window, but just when the program
    // as a whole changes state.
    if (gained) {
        if (appChanged)
            for (HWND each : AllWindows())
                CallWindow(each, WM_ACTIVATEAPP, TRUE, 0);
        CallWindow(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, minimized), (LPARAM)previous);
        CallWindow(window, WM_SETFOCUS, (WPARAM)previous, 0);
    } else {
        CallWindow(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized), 0);
        if (appChanged)
            for (HWND each : AllWindows())
                CallWindow(each, WM_ACTIVATEAPP, FALSE, 0);
        CallWindow(window, WM_KILLFOCUS, 0, 0);
    }
}

void PumpEvents()
{
    // Other threads leave at once and live on posted messages alone.
    if (!OnVideoThread())
        return;
    State& state = GetState();
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        // Pumps nest when a window procedure called from here fetches messages itself. The count
        // is lowered before FinishPendingVideoQuit runs, so the outermost pump arrives there with
        // its own level already removed.
        ++state.pumpDepth;
    }
    for (HWND window : AllWindows())
        if (LiveWindow(window) && window->names.TakeRaiseRequest())
            SetForegroundWindow(window);
    SDL_Event event;
    // Observers see the raw event first, including events that belong to no window of this layer.
    // An observer may destroy the window, so the handle is tested again before it is translated.
    while (SDL_PollEvent(&event)) {
        HWND window = EventWindow(event);
        NotifyObservers(event, window);
        Translate(event, LiveWindow(window));
    }
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        --state.pumpDepth;
    }
    FinishPendingVideoQuit();
}

} // namespace windowLayer

// The id is for RemoveWindowEventObserver; 0 reports a null function. Adding the same function
// twice makes two entries, and it is called twice for an event.
int AddWindowEventObserver(WindowEventObserver observer, void* context)
{
    if (!observer)
        return 0;
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    int id = state.nextObserverId++;
    state.observers.push_back(Observer{id, observer, context});
    return id;
}

void RemoveWindowEventObserver(int id)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (auto it = state.observers.begin(); it != state.observers.end(); ++it) {
        if (it->id == id) {
            state.observers.erase(it);
            return;
        }
    }
}

// The window is not checked here, as it may belong to the dialog layer. The caller names the
// receiving thread, the top-level window used for filtering and the key state; a negative key
// state leaves the last one in force.
void PostToThreadQueue(std::thread::id thread, HWND window, HWND topLevel, UINT message, WPARAM wParam,
                       LPARAM lParam, int keyState)
{
    State& state = GetState();
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        QueuedMessage entry;
        entry.msg = MSG{window, message, wParam, lParam, TickCount(), POINT{0, 0}};
        entry.thread = thread;
        entry.topLevel = topLevel;
        entry.keyState = keyState;
        state.queue.push_back(entry);
    }
    state.posted.notify_all();
    WakeDialogDisplay();
}

void ForgetQueuedMessages(HWND window)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Matches the addressed window alone, not topLevel, and covers the queues of all threads. The
    // remaining messages keep their order.
    state.queue.erase(std::remove_if(state.queue.begin(), state.queue.end(),
                                     [window](const QueuedMessage& m) { return m.msg.hwnd == window; }),
                      state.queue.end());
}

HWND WindowFromSdlId(Uint32 windowId)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // An unknown id, such as that of a window already destroyed, gives null, and Translate then
    // drops the event.
    auto found = state.bySdlId.find(windowId);
    return found == state.bySdlId.end() ? nullptr : found->second;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    // Pumping comes before the filter test because a window procedure run by it may destroy the
    // very window the filter names. It also keeps events flowing when nothing matches.
    PumpEvents();
    PumpDialogDisplay();
    if (!FilterNamesAWindow(window))
        return FALSE;
    if (!TakeMessage(msg, window, filterMin, filterMax, removeFlags))
        return FALSE;
    // Windows asks for the cursor as it hands out each mouse move.
    if (msg->message == WM_MOUSEMOVE && (removeFlags & PM_REMOVE))
        CallWindow(msg->hwnd, WM_SETCURSOR, (WPARAM)msg->hwnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return TRUE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return -1;
    State& state = GetState();
    for (;;) {
        // Tested in each round, since the window can vanish while the loop waits.
        if (!FilterNamesAWindow(window))
            return -1;
        if (PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        // Posts wake the dialogs' display; SDL's events do not, so a thread with both looks
        // at SDL again soon.
        bool video = OnVideoThread();
        if (WaitDialogDisplay(video ? 0.01 : 0.1))
            continue;
        if (video) {
            // The null argument leaves the event in SDL's queue for PumpEvents; taking it here
            // would hide it from the observers and from Translate. The time limit matters because
            // a post from another thread does not wake SDL.
            SDL_WaitEventTimeout(nullptr, 10);
        } else {
            std::unique_lock<std::recursive_mutex> guard(state.lock);
            // The wait gives up the lock while it sleeps. An early wake-up does no harm, as the
            // loop looks again, and the limit covers a post that arrived between the look and the
            // wait.
            state.posted.wait_for(guard, std::chrono::milliseconds(10));
        }
    }
}

// TRUE means the message was a key press, whether or not it produced a character. Printable text
// needs no work here, because TranslateText has already queued it.
BOOL TranslateMessage(const MSG* msg)
{
    if (msg && IsDialogWindow(msg->hwnd))
        return DialogTranslateMessage(msg);
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    State& state = GetState();
    bool ctrl = (state.keyModifiers & KMOD_CTRL) != 0;
    bool alt = (state.keyModifiers & KMOD_ALT) != 0;
    BYTE character = ControlCharacterForKey((BYTE)msg->wParam, ctrl, alt);
    if (character) {
        // The character is the next message the thread takes, as on Windows.
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        // The window may have been destroyed between taking the key message and translating it;
        // then no character is queued.
        if (!msg->hwnd || state.windows.count(msg->hwnd)) {
            QueuedMessage entry;
            entry.msg = *msg;
            entry.msg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
            entry.msg.wParam = character;
            entry.thread = std::this_thread::get_id();
            state.queue.push_front(entry);
        }
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (msg && IsDialogWindow(msg->hwnd))
        return DialogDispatchMessageA(msg);
    if (!msg || !LiveWindow(msg->hwnd))
        return 0;
    LRESULT result = CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // Cleared even if the procedure ignored the message, as the same WM_PAINT would otherwise come
    // back for ever. The handle is tested again because the procedure may have destroyed the
    // window.
    if (msg->message == WM_PAINT && LiveWindow(msg->hwnd))
        msg->hwnd->needsPaint = false;
    return result;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsDialogWindow(window))
        return DialogPostMessageA(window, message, wParam, lParam);
    if (!Post(window, message, wParam, lParam)) {
        fprintf(stderr, "PostMessage: not a window of this program\n");
        return FALSE;
    }
    return TRUE;
}

// The procedure runs before this returns and the queue is not involved, so a sent message
// overtakes those already posted.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsDialogWindow(window))
        return DialogSendMessageA(window, message, wParam, lParam);
    return CallWindow(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    State& state = GetState();
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        // One code is kept per thread, and a second call replaces the first. It is not a queue
        // entry, which lets TakeMessage hold it back until the posted messages are gone.
        state.quitCodes[std::this_thread::get_id()] = exitCode;
    }
    state.posted.notify_all();
}

SHORT GetKeyState(int virtualKey)
{
    State& state = GetState();
    int held;
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        held = state.takenKeyState;
    }
    // Shift, Control and Alt are known; other keys get bit 0 and so read as up. The cast makes a
    // held key negative, as callers that test for a value below zero expect.
    int bit = virtualKey == VK_SHIFT ? kKeyStateShift
              : virtualKey == VK_CONTROL ? kKeyStateControl
              : virtualKey == VK_MENU ? kKeyStateAlt : 0;
    return (held & bit) ? (SHORT)0x8000 : (SHORT)0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!LiveWindow(window))
        return 0;
    switch (message) {
    // A zero here would make CreateWindowExA give up the window.
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT: {
        const char* text = lParam ? (const char*)lParam : "";
        window->title = text;
        SDL_SetWindowTitle(window->sdl, AnsiToUtf8(window->title).c_str());
        // The claim follows the new title so that a lookup by title from another process finds it.
        // A window being destroyed has released its names and must not claim them again.
        if (!window->destroying)
            window->names.Claim(window->className.c_str(), window->title.c_str());
        return TRUE;
    }
    case WM_PAINT:
        window->needsPaint = false;
        return 0;
    case WM_SETCURSOR:
        // Outside the client area, or without a class cursor, the current cursor is left as it is.
        if (LOWORD(lParam) == HTCLIENT && window->classCursor) {
            SetCursor(window->classCursor);
            return TRUE;
        }
        return FALSE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command for itself, so they are masked off: 0xF063
        // still counts as SC_CLOSE, 0xF060. Closing goes through WM_CLOSE, which lets the window's
        // own procedure object.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
        }
        return 0;
    // Bit 29 of lParam says that Alt was down. F10 also arrives as a system key, without it.
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window through the system command, as the system menu would.
        if (wParam == VK_F4 && ((DWORD)lParam & (1u << 29)))
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    default:
        return 0;
    }
}
