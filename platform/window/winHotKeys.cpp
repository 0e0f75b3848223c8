// Hot keys. They belong to our own windows: a press reaches them only while one of our windows
// has the keyboard, and nothing is taken from other programs.
#include "platform/window/windowKeys.h"
#include "platform/window/windowLocal.h"

#include <cstdio>

using namespace windowLayer;

namespace {
// The bits that identify a combination. Others are stored with the key and passed to
// HotKeyMatches, but do not make two registrations different.
constexpr UINT kModifierKeys = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
} // namespace

// A null window ties the key to the calling thread, whose queue then gets the message. A
// combination can be registered once across all windows and threads; the id is not checked for
// duplicates.
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (window && (!state.windows.count(window) || window->destroying)) {
        fprintf(stderr, "RegisterHotKey: not a window of this program\n");
        return FALSE;
    }
    if (virtualKey == 0 || virtualKey > 0xFF) {
        fprintf(stderr, "RegisterHotKey: invalid key %u\n", virtualKey);
        return FALSE;
    }
    for (const HotKey& key : state.hotKeys) {
        if (key.virtualKey == virtualKey && (key.modifiers & kModifierKeys) == (modifiers & kModifierKeys)) {
            fprintf(stderr, "RegisterHotKey: key 0x%02x with modifiers 0x%x is already registered\n", virtualKey,
                    modifiers & kModifierKeys);
            return FALSE;
        }
    }
    state.hotKeys.push_back(HotKey{window, std::this_thread::get_id(), id, modifiers, virtualKey});
    return TRUE;
}

// A window's key can be removed from any thread, a key without a window only by the thread that
// registered it. If an id was used twice, one call removes the earlier entry.
BOOL UnregisterHotKey(HWND window, int id)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (auto it = state.hotKeys.begin(); it != state.hotKeys.end(); ++it) {
        if (it->window == window && it->id == id && (window || it->thread == std::this_thread::get_id())) {
            state.hotKeys.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

namespace windowLayer {

// Turns a key press into WM_HOTKEY and returns true, or returns false when no registered key
// matches.
bool DeliverHotKey(UINT virtualKey, Uint16 modifiers, bool repeat)
{
    State& state = GetState();
    UINT held = HotKeyModifiersFromSdl(modifiers);
    HotKey matched{};
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        bool found = false;
        for (const HotKey& key : state.hotKeys) {
            if (HotKeyMatches(key.modifiers, key.virtualKey, held, virtualKey, repeat)) {
                // Copied, because the entry may be erased once the lock is released.
                matched = key;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    // Modifiers go in the low word and the key in the high word: modifiers 0x2 with key 0x74 give
    // 0x00740002.
    LPARAM lParam = MAKELPARAM(matched.modifiers & kModifierKeys, matched.virtualKey);
    if (matched.window) {
        Post(matched.window, WM_HOTKEY, (WPARAM)matched.id, lParam);
    } else {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        QueuedMessage entry;
        entry.msg = MSG{nullptr, WM_HOTKEY, (WPARAM)matched.id, lParam, 0, POINT{0, 0}};
        // With no window in the message, this is what says whose queue entry it is.
        entry.thread = matched.thread;
        state.queue.push_back(entry);
    }
    return true;
}

// An entry left behind would keep its combination taken and send presses to a window that is gone.
void ForgetHotKeys(HWND window)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (auto it = state.hotKeys.begin(); it != state.hotKeys.end();) {
        if (it->window == window)
            it = state.hotKeys.erase(it);
        else
            ++it;
    }
}

} // namespace windowLayer
