/*
 * Answers a message box in one of three ways, tried in order: the installed answerer, an SDL box
 * when a display is announced, or a line on stderr with the default button as the answer. Separate
 * bit fields of the type choose the buttons, the icon and the default, and the ids in the button
 * list are what the caller gets back. The answerer is shared between threads and guarded by a
 * mutex.
 */
#include "platform/win32/winMessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct Button {
    int id;
    const char* label;
};

std::vector<Button> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

int DefaultOf(const std::vector<Button>& buttons, UINT type)
{
    // MB_DEFBUTTON2 gives 0x100 >> 8 = 1, the second button. An index past the end, such as
    // MB_DEFBUTTON3 on a box of two, falls back to the first.
    size_t index = (type & MB_DEFMASK) >> 8;
    return buttons[index < buttons.size() ? index : 0].id;
}

// Escape answers as closing the box would: Cancel where there is one, else the default.
int EscapeOf(const std::vector<Button>& buttons, int fallback)
{
    for (const Button& b : buttons)
        if (b.id == IDCANCEL)
            return b.id;
    if (buttons.size() == 1)
        return buttons[0].id;
    return fallback;
}

bool HasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

Uint32 FlagsOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

std::mutex answererLock;
MessageBoxAnswerer answerer;

} // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer function)
{
    std::lock_guard<std::mutex> hold(answererLock);
    answerer = std::move(function);
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    {
        MessageBoxAnswerer current;
        {
            std::lock_guard<std::mutex> hold(answererLock);
            // The copy is called after the lock is released, so an answerer may show a box or
            // replace itself without a deadlock.
            current = answerer;
        }
        if (current)
            return current(text ? text : "", caption ? caption : "Error", type);
    }
    const char* shownText = text ? text : "";
    const char* shownCaption = caption ? caption : "Error";
    std::vector<Button> buttons = ButtonsOf(type);
    int defaultId = DefaultOf(buttons, type);

    if (HasDisplay()) {
        std::vector<SDL_MessageBoxButtonData> data;
        // One button can carry both keys: MB_YESNO has no Cancel, so Return and Escape both give
        // the default.
        int escapeId = EscapeOf(buttons, defaultId);
        for (const Button& b : buttons) {
            Uint32 flags = 0;
            if (b.id == defaultId)
                flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (b.id == escapeId)
                flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            data.push_back({flags, b.id, b.label});
        }
        SDL_MessageBoxData box{};
        box.flags = FlagsOf(type);
        box.title = shownCaption;
        box.message = shownText;
        box.numbuttons = (int)data.size();
        box.buttons = data.data();
        int chosen = -1;
        // SDL can succeed with no button pressed, when the box is closed; the negative id then
        // counts as Escape.
        if (SDL_ShowMessageBox(&box, &chosen) == 0)
            return chosen >= 0 ? chosen : escapeId;
        std::fprintf(stderr, "MessageBoxA: cannot show the box: %s\n", SDL_GetError());
    }
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    return defaultId;
}
