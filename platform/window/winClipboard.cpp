// Reading text from the clipboard: SDL's clipboard (UTF-8) served as CF_TEXT (8-bit, CR LF).
#include "platform/window/windowLocal.h"
#include "platform/window/windowText.h"

#include <SDL2/SDL.h>

#include <cstdio>

using namespace windowLayer;

namespace {

// Guarded by the layer's lock.
struct Clipboard {
    bool open = false;
    HWND owner = nullptr;
    // The thread that opened the clipboard; only it may read the data or close.
    std::thread::id thread;
    bool haveText = false;
    std::string text;
    // Locks not yet undone; while above zero `text` must not change, as callers hold pointers into
    // it.
    int locks = 0;
};

Clipboard clipboard;
// Only its address matters: it gives the one text handle a unique value that is not null.
char textHandleToken;
const HGLOBAL kTextHandle = &textHandleToken;

} // namespace

BOOL OpenClipboard(HWND owner)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (owner && !LiveWindow(owner))
        return FALSE;
    // Opening again takes no second hold on the video, so a single close balances any number of
    // opens.
    if (clipboard.open) {
        // The window that has it open may open it again.
        return clipboard.owner == owner && clipboard.thread == std::this_thread::get_id();
    }
    if (!AcquireWindowVideo("OpenClipboard"))
        return FALSE;
    clipboard.open = true;
    clipboard.owner = owner;
    clipboard.thread = std::this_thread::get_id();
    return TRUE;
}

// The text stays, so a handle fetched before closing can still be locked and read.
BOOL CloseClipboard()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!clipboard.open || clipboard.thread != std::this_thread::get_id())
        return FALSE;
    clipboard.open = false;
    clipboard.owner = nullptr;
    ReleaseWindowVideo();
    return TRUE;
}

// Works without opening the clipboard, and holds the video just for the question.
BOOL IsClipboardFormatAvailable(UINT format)
{
    if (format != CF_TEXT)
        return FALSE;
    if (!AcquireWindowVideo("IsClipboardFormatAvailable"))
        return FALSE;
    BOOL available = SDL_HasClipboardText() ? TRUE : FALSE;
    ReleaseWindowVideo();
    return available;
}

HANDLE GetClipboardData(UINT format)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!clipboard.open || clipboard.thread != std::this_thread::get_id() || format != CF_TEXT)
        return nullptr;
    // Text handed out earlier stays as it was while a caller still holds it locked.
    if (clipboard.locks > 0)
        return kTextHandle;
    if (!SDL_HasClipboardText())
        return nullptr;
    char* text = SDL_GetClipboardText();
    if (!text)
        return nullptr;
    // Characters the code page lacks read as '?', as Windows converts them.
    clipboard.text = ToWindowsLineEnds(Utf8ToAnsi(text, '?'));
    SDL_free(text);
    clipboard.haveText = true;
    return kTextHandle;
}

// Needs an earlier successful GetClipboardData. The pointer is good until the matching unlock; for
// empty text it points at the terminating zero.
LPVOID GlobalLock(HGLOBAL memory)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (memory != kTextHandle || !clipboard.haveText) {
        fprintf(stderr, "GlobalLock: not a handle of this layer\n");
        return nullptr;
    }
    ++clipboard.locks;
    return &clipboard.text[0];
}

// TRUE means that locks remain. After two locks the first unlock gives TRUE and the second FALSE,
// which is also the answer for a wrong handle.
BOOL GlobalUnlock(HGLOBAL memory)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (memory != kTextHandle || clipboard.locks == 0)
        return FALSE;
    --clipboard.locks;
    return clipboard.locks > 0 ? TRUE : FALSE;
}

namespace windowLayer {

// The clipboard stays open for its thread, which can still close it; only the pointer to the
// window is dropped.
void ForgetClipboardOwner(HWND window)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (clipboard.open && clipboard.owner == window)
        clipboard.owner = nullptr;
}

} // namespace windowLayer
