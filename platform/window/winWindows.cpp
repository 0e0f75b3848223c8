// Window classes, windows, their geometry, focus and the mouse cursor. A handle of the dialog
// layer goes to that layer's own call.
#include "platform/dialog/dialogWindow.h"
#include "platform/window/windowLocal.h"
#include "platform/window/windowText.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace windowLayer;

namespace {

// The frame model, after the metrics of the desktop the system was designed on (96 dpi).
constexpr int kCaption = 23;
constexpr int kBorder = 1;
constexpr int kFixedFrame = 3;
constexpr int kSizeFrame = 4;
// Added to kSizeFrame for each side of a resizable frame (4 + 4 = 8), while GetSystemMetrics
// reports kSizeFrame alone.
constexpr int kPaddedBorder = 4;
// An outer size, frame included: with a plain caption frame the client area comes to 634 by 451.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Only the addresses matter here: each slot used gives a distinct non-null handle value to compare
// against.
int tokenStorage[8];
const HCURSOR kArrowCursor = reinterpret_cast<HCURSOR>(&tokenStorage[0]);
const HCURSOR kOtherCursor = reinterpret_cast<HCURSOR>(&tokenStorage[1]);
const HICON kApplicationIcon = reinterpret_cast<HICON>(&tokenStorage[2]);
const HGDIOBJ kWhiteBrush = &tokenStorage[3];
const HGDIOBJ kBlackBrush = &tokenStorage[4];
const HGDIOBJ kNullBrush = &tokenStorage[5];

bool IsAtom(LPCSTR name)
{
    // A class may be named by its atom cast to a pointer, so a value below 0x10000 is a number and
    // must not be read as a string. Null counts as no atom.
    return name && (ULONG_PTR)name < 0x10000;
}

// The caller holds state.lock, and the result points into the class table, so it is good only
// until the lock is released or the class is erased. Names are looked up by their folded key,
// atoms by a walk over the table.
const WindowClass* FindClass(State& state, LPCSTR name)
{
    if (!name)
        return nullptr;
    if (IsAtom(name)) {
        for (auto& entry : state.classes)
            if (entry.second.atom == (ATOM)(ULONG_PTR)name)
                return &entry.second;
        return nullptr;
    }
    auto found = state.classes.find(Folded(name));
    return found == state.classes.end() ? nullptr : &found->second;
}

// Windows gives every overlapped window a caption.
DWORD EffectiveStyle(DWORD style)
{
    // An overlapped window has no style bit of its own (WS_OVERLAPPED is 0); it is recognised by
    // the absence of the other two kinds.
    if (!(style & (WS_POPUP | WS_CHILD)))
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
    return style;
}

// Frame thickness on each side, tested from the widest kind down because a caption style also
// carries the border bits. WS_CAPTION alone gives 3 at the sides and 26 at the top; with
// WS_THICKFRAME it is 8 and 31.
RECT FrameOf(DWORD style)
{
    int side = 0;
    if (style & WS_THICKFRAME)
        side = kSizeFrame + kPaddedBorder;
    else if (style & WS_DLGFRAME)
        side = kFixedFrame;
    else if (style & WS_BORDER)
        side = kBorder;
    RECT frame{side, side, side, side};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a window with a mere
    // border would be given the height of a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION)
        frame.top += kCaption;
    return frame;
}

// Records that FindWindowA makes for other processes are kept in a separate list and fail this
// test, so code that must accept them asks IsWindow instead.
HWND Window(HWND window)
{
    return LiveWindow(window);
}

// The SDL window's current visibility of the cursor, from the counter and the cursor.
void ApplyCursor(State& state)
{
    // Called with state.lock held. Without video the counter and cursor are only remembered;
    // CreateWindowExA applies them once its window exists.
    if (state.videoReferences > 0)
        SDL_ShowCursor(state.cursorCount >= 0 && state.cursor ? SDL_ENABLE : SDL_DISABLE);
}

// Last step of DestroyWindow. The handle leaves the tables first, so LiveWindow refuses it before
// the memory goes. The video reference taken by CreateWindowExA is given back last, after the SDL
// window that depends on it is destroyed.
void DestroyRecord(HWND window)
{
    State& state = GetState();
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        state.windows.erase(window);
        state.bySdlId.erase(window->sdlId);
        // Messages still waiting for this window would otherwise be delivered with a handle whose
        // record has been deleted.
        state.queue.erase(std::remove_if(state.queue.begin(), state.queue.end(),
                                         [window](const QueuedMessage& m) { return m.msg.hwnd == window; }),
                          state.queue.end());
        if (state.focus == window)
            state.focus = nullptr;
    }
    ForgetHotKeys(window);
    ForgetClipboardOwner(window);
    if (window->sdl)
        SDL_DestroyWindow(window->sdl);
    delete window;
    ReleaseWindowVideo();
}

bool VideoRunning()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.videoReferences > 0;
}

void RaiseAndFocus(HWND window)
{
    SDL_RaiseWindow(window->sdl);
    // Both SDL's flag and our own are asked, because ShowWindow changes the record at once while
    // SDL's flag may follow only with the display's event.
    Uint32 flags = SDL_GetWindowFlags(window->sdl);
    // X refuses the input focus for a window that is not on the screen.
    if ((flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) && !window->minimized)
        SDL_SetWindowInputFocus(window->sdl);
}

} // namespace

namespace windowLayer {

State& GetState()
{
    // Never destroyed: windows may outlive the static destructors.
    static State* state = [] {
        State* made = new State;
        // A non-null start value, so the cursor can be shown before the program has called
        // SetCursor.
        made->cursor = kArrowCursor;
        return made;
    }();
    return *state;
}

// Lower-cases A to Z only, whatever the locale; other bytes stay as they are and null becomes an
// empty string. Class keys and title comparisons both go through it, so "MainWnd" and "MAINWND"
// are the same class.
std::string Folded(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

// Looks the pointer up by value without following it, so a handle of a destroyed window can be
// passed. The answer holds only for the moment: any CallWindow may run code that destroys the
// window, which is why callers ask again after each message.
HWND LiveWindow(HWND window)
{
    if (!window)
        return nullptr;
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.windows.count(window) ? window : nullptr;
}

// SDL's position and size describe the client area, so no frame is taken off. The window must be
// live. Position 100, 80 and size 800 by 600 give the rectangle 100, 80, 900, 680.
RECT ClientOnScreen(HWND window)
{
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &w, &h);
    return RECT{x, y, x + w, y + h};
}

// Compares the present client rectangle with the one last told and sends WM_SIZE, then WM_MOVE,
// each only if its part changed. Clearing `reported` beforehand forces both. A minimised window
// reports nothing.
void ReportGeometry(HWND window)
{
    if (!LiveWindow(window) || window->minimized)
        return;
    RECT now = ClientOnScreen(window);
    RECT before = window->reportedClient;
    bool first = !window->reported;
    // The record is updated before any message goes out, so a procedure that moves or sizes the
    // window from inside WM_SIZE is compared with the new rectangle and does not get the same
    // report again.
    window->reported = true;
    window->reportedClient = now;
    LONG width = now.right - now.left, height = now.bottom - now.top;
    if (first || width != before.right - before.left || height != before.bottom - before.top) {
        WPARAM kind = window->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        CallWindow(window, WM_SIZE, kind, MAKELPARAM(width, height));
    }
    // The procedure may have destroyed the window during WM_SIZE, so it is looked up again; the
    // rectangles compared are local copies.
    if (LiveWindow(window) && (first || now.left != before.left || now.top != before.top))
        CallWindow(window, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
}

} // namespace windowLayer

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName) ||
        windowClass->cbSize != sizeof(WNDCLASSEXA)) {
        fprintf(stderr, "RegisterClassEx: invalid class description\n");
        return 0;
    }
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    std::string key = Folded(windowClass->lpszClassName);
    if (state.classes.count(key)) {
        fprintf(stderr, "RegisterClassEx: class \"%s\" already exists\n", windowClass->lpszClassName);
        return 0;
    }
    WindowClass& entry = state.classes[key];
    entry.info = *windowClass;
    entry.name = windowClass->lpszClassName;
    // The caller's string need not outlive the call, so the stored description points at the
    // entry's own copy of the name.
    entry.info.lpszClassName = entry.name.c_str();
    entry.info.lpszMenuName = nullptr;
    entry.atom = state.nextAtom++;
    return entry.atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    const WindowClass* found = FindClass(state, className);
    if (!found)
        return FALSE;
    // A window keeps a copy of its class name, not a pointer to the class, so the two are matched
    // by folded name.
    for (HWND window : state.windows) {
        if (Folded(window->className.c_str()) == Folded(found->name.c_str())) {
            fprintf(stderr, "UnregisterClass: windows of class \"%s\" still exist\n", found->name.c_str());
            return FALSE;
        }
    }
    // Folded builds a separate key, so the erase does not lean on the string inside the entry
    // being removed. `found` must not be used after this.
    state.classes.erase(Folded(found->name.c_str()));
    return TRUE;
}

namespace {

// The class's icon on the window, for the task bar and the title; an icon that is no
// resource of ours (the standard ones) leaves the display's own.
void ApplyClassIcon(SDL_Window* sdl, HICON icon)
{
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    if (!icon || !DialogIconPixels(icon, width, height, pixels))
        return;
    // The surface borrows the pixel buffer instead of copying it, so `pixels` has to outlive it.
    // Rows are packed at four bytes a pixel: an icon 32 wide has a pitch of 128.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        fprintf(stderr, "CreateWindowEx: the icon cannot be shown: %s\n", SDL_GetError());
        return;
    }
    // SDL keeps its own copy of the icon, so the surface can be freed right away.
    SDL_SetWindowIcon(sdl, surface);
    SDL_FreeSurface(surface);
}

} // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (name == IDI_APPLICATION)
        return kApplicationIcon;
    if (HICON icon = DialogFindIcon(instance, name))
        return icon;
    fprintf(stderr, "LoadIcon: no such icon resource\n");
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    if (!name)
        return nullptr;
    // All cursors but the arrow share one handle: ApplyCursor only tells null from non-null, and
    // so only shows or hides.
    return name == IDC_ARROW ? kArrowCursor : kOtherCursor;
}

HGDIOBJ GetStockObject(int object)
{
    switch (object) {
    case WHITE_BRUSH: return kWhiteBrush;
    case BLACK_BRUSH: return kBlackBrush;
    case NULL_BRUSH: return kNullBrush;
    default: return nullptr;
    }
}

// Grows a client rectangle to the outer one, the reverse of what CreateWindowExA and SetWindowPos
// do with a size. For a resizable captioned style, 0, 0, 800, 600 becomes -8, -31, 808, 608, an
// outer size of 816 by 639. The menu and extended style add nothing.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD)
{
    if (!rect)
        return FALSE;
    RECT frame = FrameOf(style);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    State& state = GetState();
    WindowClass windowClass;
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        const WindowClass* found = FindClass(state, className);
        if (!found) {
            fprintf(stderr, "CreateWindowEx: class \"%s\" is not registered\n",
                    IsAtom(className) || !className ? "(atom)" : className);
            return nullptr;
        }
        // A copy, so the lock can be released before the window procedure runs. The copied
        // info.lpszClassName still points into the table, so later steps read `name` instead.
        windowClass = *found;
    }
    if (style & WS_CHILD) {
        fprintf(stderr, "CreateWindowEx: child windows are not supported\n");
        return nullptr;
    }
    // From here on every failure has to give the video reference back: directly while there is no
    // record yet, later through DestroyWindow.
    if (!AcquireWindowVideo("CreateWindowEx"))
        return nullptr;

    style = EffectiveStyle(style);
    RECT frame = FrameOf(style);
    // A default width replaces the height too, whatever height was passed.
    if (width == CW_USEDEFAULT) {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    // Callers give the outer size but SDL wants the client size, so the frame comes off; a request
    // smaller than its frame still yields one pixel.
    int clientWidth = std::max(1, width - (int)(frame.left + frame.right));
    int clientHeight = std::max(1, height - (int)(frame.top + frame.bottom));
    // As on Windows, a default x makes y default too.
    int clientX = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : x + (int)frame.left;
    int clientY = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : y + (int)frame.top;

    // Created hidden, so nothing appears before the procedure has accepted WM_NCCREATE and
    // WM_CREATE; WS_VISIBLE is honoured at the end.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP && !(style & WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    std::string title = windowName ? windowName : "";
    // The device draws straight into the window when it can: give it the depth and
    // stencil of the deepest automatic depth format.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // SDL reads these attributes while creating an OpenGL window, so they have to be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // SDL takes UTF-8, whereas the record keeps the title in the caller's bytes for GetWindowTextA
    // and FindWindowA.
    SDL_Window* sdl = SDL_CreateWindow(AnsiToUtf8(title).c_str(), clientX, clientY, clientWidth, clientHeight, flags);
    if (!sdl) {
        fprintf(stderr, "CreateWindowEx: SDL_CreateWindow failed: %s\n", SDL_GetError());
        ReleaseWindowVideo();
        return nullptr;
    }

    ApplyClassIcon(sdl, windowClass.info.hIcon);

    HWND window = new HWND__;
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->className = windowClass.name;
    window->title = title;
    window->proc = windowClass.info.lpfnWndProc;
    window->classCursor = windowClass.info.hCursor;
    window->instance = instance;
    // These three bits only say how the window is first shown. The record tracks that state in its
    // own flags, and the local `style` keeps the bits for CREATESTRUCTA and the final ShowWindow.
    window->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    window->exStyle = exStyle;
    window->thread = std::this_thread::get_id();
    window->needsPaint = true;
    // A second window of the same class and title stays unnamed; FindWindow finds the first.
    window->names.Claim(window->className.c_str(), title.c_str());
    {
        // The window must be in the tables before its first message, or the LiveWindow checks
        // below and calls the procedure makes on its own handle would refuse it.
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        state.windows.insert(window);
        state.bySdlId[window->sdlId] = window;
        ApplyCursor(state);
    }

    // Carries the outer size with defaults filled in, but x and y as passed, so CW_USEDEFAULT can
    // still stand there. The strings belong to the record and last no longer than it does.
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, (LONG)style,
                         window->title.c_str(), window->className.c_str(), exStyle};
    // WM_NCCREATE refuses with 0, WM_CREATE below with -1. The procedure may also have destroyed
    // the window itself, in which case DestroyWindow finds no record left to remove.
    if (!CallWindow(window, WM_NCCREATE, 0, (LPARAM)&create) || !LiveWindow(window)) {
        fprintf(stderr, "CreateWindowEx: the window procedure refused WM_NCCREATE\n");
        DestroyWindow(window);
        return nullptr;
    }
    if (CallWindow(window, WM_CREATE, 0, (LPARAM)&create) == -1 || !LiveWindow(window)) {
        fprintf(stderr, "CreateWindowEx: the window procedure refused WM_CREATE\n");
        DestroyWindow(window);
        return nullptr;
    }
    // `reported` is still false, so the procedure gets both WM_SIZE and WM_MOVE here, before the
    // window is shown.
    ReportGeometry(window);
    if (LiveWindow(window) && (style & WS_VISIBLE)) {
        int show = (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW;
        ShowWindow(window, show);
    }
    // Null when one of the messages sent above led to the window's destruction.
    return LiveWindow(window);
}

BOOL DestroyWindow(HWND window)
{
    if (IsDialogWindow(window))
        return DialogDestroyWindow(window);
    if (!Window(window) || window->destroying)
        return FALSE;
    // Set before any message, so a DestroyWindow from inside WM_DESTROY returns FALSE instead of
    // deleting the record twice, and FindWindowA passes the window over. The handle stays in the
    // tables until DestroyRecord, so the procedure can still use it in both messages.
    window->destroying = true;
    if (window->visible)
        SDL_HideWindow(window->sdl);
    window->visible = false;
    window->names.Release();
    FocusChanged(window, false);
    CallWindow(window, WM_DESTROY, 0, 0);
    CallWindow(window, WM_NCDESTROY, 0, 0);
    DestroyRecord(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    if (Window(window))
        return !window->destroying;
    if (IsDialogWindow(window))
        return TRUE;
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // A record for another process's window outlives that window, so finding the pointer is not
    // enough: the handle counts only while its names are still claimed.
    for (auto& foreign : state.foreignWindows)
        if (foreign.get() == window)
            return IsWindowNameClaimed(window->className.c_str(),
                                       window->title.empty() ? nullptr : window->title.c_str());
    return FALSE;
}

BOOL IsWindowVisible(HWND window)
{
    if (IsDialogWindow(window))
        return DialogIsWindowVisible(window);
    return Window(window) && window->visible;
}

BOOL IsIconic(HWND window)
{
    return Window(window) && window->minimized;
}

// The result is whether the window was visible before, not whether the call succeeded: the first
// show of a hidden window returns FALSE.
BOOL ShowWindow(HWND window, int command)
{
    if (IsDialogWindow(window))
        return DialogShowWindow(window, command);
    if (!Window(window))
        return FALSE;
    BOOL wasVisible = window->visible;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(window->sdl);
        window->visible = false;
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        SDL_ShowWindow(window->sdl);
        window->visible = true;
        SDL_MinimizeWindow(window->sdl);
        // WM_SIZE is sent only on the change to minimised, and the flag goes up first, so
        // repeating the command sends nothing more.
        if (!window->minimized) {
            window->minimized = true;
            CallWindow(window, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        return wasVisible;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(window->sdl);
        window->visible = true;
        SDL_MaximizeWindow(window->sdl);
        window->minimized = false;
        window->maximized = true;
        window->reported = false; // the maximised size arrives with SDL's events
        RaiseAndFocus(window);
        return wasVisible;
    default:
        break;
    }
    SDL_ShowWindow(window->sdl);
    window->visible = true;
    // Only these two commands undo the minimised and maximised flags; SW_SHOW and the no-activate
    // commands leave them as they were.
    if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
        SDL_RestoreWindow(window->sdl);
        window->maximized = false;
        if (window->minimized) {
            window->minimized = false;
            // The procedure last heard SIZE_MINIMIZED, so it must be told the size again even when
            // the rectangle equals the one from before minimising.
            window->reported = false;
            ReportGeometry(window);
        }
    }
    if (Window(window) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
        RaiseAndFocus(window);
    return wasVisible;
}

BOOL IsWindowEnabled(HWND window)
{
    if (IsDialogWindow(window))
        return DialogIsWindowEnabled(window);
    return Window(window) && !window->disabled;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    if (IsDialogWindow(window))
        return DialogEnableWindow(window, enable);
    if (!Window(window)) {
        fprintf(stderr, "EnableWindow: not a window\n");
        return FALSE;
    }
    // The result is the earlier disabled state: disabling an enabled window returns FALSE,
    // enabling it again TRUE.
    BOOL wasDisabled = window->disabled;
    window->disabled = !enable;
    if (window->disabled)
        window->style |= WS_DISABLED;
    else
        window->style &= ~WS_DISABLED;
    return wasDisabled;
}

HWND GetParent(HWND window)
{
    if (IsDialogWindow(window))
        return DialogGetParent(window);
    // Windows of this layer are never children, as CreateWindowExA refuses WS_CHILD; the parent it
    // is given goes only into CREATESTRUCTA.
    return nullptr;
}

HMENU GetMenu(HWND)
{
    return nullptr;
}

BOOL UpdateWindow(HWND window)
{
    if (!Window(window))
        return FALSE;
    if (window->needsPaint) {
        // Cleared before WM_PAINT, so an InvalidateRect made while painting asks for another paint
        // instead of being wiped out.
        window->needsPaint = false;
        CallWindow(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// The rectangle is ignored: the whole window is marked, and nothing is painted until a later step
// such as UpdateWindow.
BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    if (!Window(window))
        return FALSE;
    window->needsPaint = true;
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    if (!Window(window))
        return FALSE;
    // Position and size arrive as outer values and are converted with the frame model. With a
    // plain caption frame, position 10, 20 puts the client area at 13, 46.
    RECT frame = FrameOf(window->style);
    if (!(flags & SWP_NOSIZE))
        SDL_SetWindowSize(window->sdl, std::max(1, width - (int)(frame.left + frame.right)),
                          std::max(1, height - (int)(frame.top + frame.bottom)));
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(window->sdl, x + (int)frame.left, y + (int)frame.top);
    // Only the two topmost values have an effect; a place behind a particular window is not
    // applied.
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            SDL_SetWindowAlwaysOnTop(window->sdl, SDL_TRUE);
        else if (insertAfter == HWND_NOTOPMOST)
            SDL_SetWindowAlwaysOnTop(window->sdl, SDL_FALSE);
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (Window(window) && (flags & SWP_HIDEWINDOW))
        ShowWindow(window, SW_HIDE);
    if (Window(window) && !(flags & SWP_NOREDRAW))
        window->needsPaint = true;
    // Tells the procedure about the new rectangle before returning. The ShowWindow calls above may
    // have ended the window, which ReportGeometry checks for itself.
    ReportGeometry(window);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    if (IsDialogWindow(window))
        return DialogMoveWindow(window, x, y, width, height, repaint);
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (IsDialogWindow(window))
        return DialogGetClientRect(window, rect);
    if (!Window(window) || !rect)
        return FALSE;
    if (window->minimized) {
        *rect = RECT{0, 0, 0, 0};
        return TRUE;
    }
    RECT client = ClientOnScreen(window);
    *rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (IsDialogWindow(window))
        return DialogGetWindowRect(window, rect);
    if (!Window(window) || !rect)
        return FALSE;
    // The frame comes from the model, not from the display's real decorations, so the result can
    // be handed back to SetWindowPos unchanged. A client area of 108, 81, 908, 681 in a resizable
    // captioned window gives 100, 50, 916, 689.
    RECT client = ClientOnScreen(window);
    AdjustWindowRectEx(&client, window->style, FALSE, window->exStyle);
    *rect = client;
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    if (IsDialogWindow(window))
        return DialogSetWindowTextA(window, text);
    if (!Window(window))
        return FALSE;
    // The title is not changed here: the text goes to the procedure as WM_SETTEXT, and its answer
    // decides the result.
    return CallWindow(window, WM_SETTEXT, 0, (LPARAM)(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size)
{
    if (IsDialogWindow(window))
        return DialogGetWindowTextA(window, buffer, size);
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    // IsWindow rather than Window, so the title of another process's window can be read from its
    // record too.
    if (!IsWindow(window))
        return 0;
    // One byte is kept for the terminator: "Engine" into a buffer of 5 gives "Engi" and the result
    // 4.
    int length = std::min((int)window->title.size(), size - 1);
    memcpy(buffer, window->title.data(), (size_t)length);
    buffer[length] = 0;
    return length;
}

int GetWindowTextLengthA(HWND window)
{
    if (IsDialogWindow(window))
        return DialogGetWindowTextLengthA(window);
    if (!IsWindow(window))
        return 0;
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return (int)window->title.size();
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    if (!Window(window) || !point)
        return FALSE;
    RECT client = ClientOnScreen(window);
    point->x += client.left;
    point->y += client.top;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    if (!Window(window) || !point)
        return FALSE;
    RECT client = ClientOnScreen(window);
    point->x -= client.left;
    point->y -= client.top;
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFixedFrame;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return kSizeFrame;
    case SM_SHUTTINGDOWN: return DialogSessionEnding() ? 1 : 0;
    case SM_CXSCREEN:
    case SM_CYSCREEN: break;
    default: return 0;
    }
    // A program that shows only dialogs measures the screen they are on.
    if (!VideoRunning() && DialogLayerInUse())
        return DialogGetSystemMetrics(index);
    // Video may not be running yet, so a reference is held just for this query and released below.
    // The size is that of SDL's display 0.
    if (!AcquireWindowVideo("GetSystemMetrics"))
        return 0;
    SDL_DisplayMode mode;
    int result = 0;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        result = index == SM_CXSCREEN ? mode.w : mode.h;
    else
        fprintf(stderr, "GetSystemMetrics: no desktop mode: %s\n", SDL_GetError());
    ReleaseWindowVideo();
    return result;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    std::string wantedClass = Folded(className);
    std::string wantedTitle = Folded(windowName);
    // Windows of this process come first. A null class or title matches anything here, and windows
    // being destroyed are skipped.
    for (HWND window : state.windows) {
        if (window->destroying)
            continue;
        if (className && Folded(window->className.c_str()) != wantedClass)
            continue;
        if (windowName && Folded(window->title.c_str()) != wantedTitle)
            continue;
        return window;
    }
    // Other processes can only be asked by class.
    if (!className || !IsWindowNameClaimed(className, windowName))
        return nullptr;
    // An existing record is reused, so asking again for the same names returns the same handle.
    // The list holds pointers to the records, so its growth does not move those already handed
    // out.
    for (auto& foreign : state.foreignWindows)
        if (Folded(foreign->className.c_str()) == wantedClass && Folded(foreign->title.c_str()) == wantedTitle)
            return foreign.get();
    auto foreign = std::make_unique<HWND__>();
    foreign->foreign = true;
    foreign->className = className;
    foreign->title = windowName ? windowName : "";
    state.foreignWindows.push_back(std::move(foreign));
    return state.foreignWindows.back().get();
}

HWND GetFocus()
{
    {
        // Focus is answered per thread: a window of another thread is not reported, unlike in
        // GetForegroundWindow. The scope drops the lock before the dialog layer is asked.
        State& state = GetState();
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        if (state.focus && state.focus->thread == std::this_thread::get_id())
            return state.focus;
    }
    return DialogGetFocus();
}

HWND GetForegroundWindow()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.focus;
}

HWND SetFocus(HWND window)
{
    if (IsDialogWindow(window))
        return DialogSetFocus(window);
    HWND previous = GetFocus();
    if (!Window(window))
        return nullptr;
    RaiseAndFocus(window);
    // Recorded at once instead of waiting for SDL's focus event, so a GetFocus straight after this
    // call can see the change.
    FocusChanged(window, true);
    return previous;
}

BOOL SetForegroundWindow(HWND window)
{
    if (window && !Window(window)) {
        if (!IsWindow(window))
            return FALSE;
        // Another process's window cannot be raised from here, so its owner is asked by name; an
        // empty title is passed as null, meaning none was given.
        return SendRaiseRequest(window->className.c_str(), window->title.empty() ? nullptr : window->title.c_str());
    }
    // SetFocus returns the previous window, which is null also when nothing had the focus before,
    // so GetFocus settles whether it worked.
    return SetFocus(window) != nullptr || GetFocus() == window;
}

int ShowCursor(BOOL show)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Hides and shows are counted: from 0, two hides give -2, and one show brings it to -1, still
    // hidden. The cursor returns at 0.
    state.cursorCount += show ? 1 : -1;
    ApplyCursor(state);
    return state.cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    HCURSOR previous = state.cursor;
    // Null hides the cursor whatever the counter says, since ApplyCursor needs both a cursor and a
    // count of at least 0.
    state.cursor = cursor;
    ApplyCursor(state);
    return previous;
}

HCURSOR GetCursor()
{
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.cursor;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point || !VideoRunning())
        return FALSE;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *point = POINT{x, y};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (!VideoRunning())
        return FALSE;
    // SDL returns 0 on success, the opposite of a BOOL, and a negative value where the pointer
    // cannot be moved.
    return SDL_WarpMouseGlobal(x, y) == 0;
}
