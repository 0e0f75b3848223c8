// The engine window of veyEngine: window procedure, messages, hot keys, clipboard and screenshot.
#include "vey/core/veyEngine.h"

#include "platform/window/window.h"
#include "vey/core/veyUtil.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace VEY {

namespace {

// StaticWindowProc answers this message with 0 once the owner is known, so it does not reach
// HandleMessage.
const UINT kSwallowedPrivateMessage = 0xC0A1;

// Writes the lowest byte first, as the BMP format wants: 0x1234 in two bytes becomes 34 12. The
// vector must already reach past offset + bytes, and bytes may be at most 4, the width of a DWORD.
void PutLittleEndian(std::vector<BYTE>& out, size_t offset, DWORD value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[offset + i] = (BYTE)(value >> (8 * i));
}

// Leaves the lock on every way out, a command hook's exception included.
class LockHold {
public:
    explicit LockHold(veyCriticalSection& held)
        : lock(held)
    {
        lock.Enter();
    }
    ~LockHold() { lock.Leave(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    veyCriticalSection& lock;
};

} // namespace

// The engine the window procedure serves, known from its window's WM_CREATE until the
// engine is destroyed.
veyEngine* veyEngine::windowOwner = nullptr;

LRESULT veyEngine::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Windows sends some messages before WM_CREATE. Until a WM_CREATE brings an engine pointer in
    // its creation parameters, messages go to the default procedure.
    if (!windowOwner) {
        if (message == WM_CREATE) {
            auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            windowOwner = create ? static_cast<veyEngine*>(create->lpCreateParams) : nullptr;
            if (windowOwner) {
                // WM_CREATE arrives while the window is still being created, before its creator
                // has the handle back. WindowProc passes this member on, so it has to be filled
                // now.
                if (!windowOwner->window)
                    windowOwner->window = window;
                return windowOwner->HandleMessage(message, wParam, lParam);
            }
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_KEYUP:
    case WM_DEADCHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_UNICHAR:
    case WM_COMMAND:
    case kSwallowedPrivateMessage:
        // Swallowing the system keys keeps the default procedure from acting on Alt combinations
        // and F10. WM_KEYDOWN and WM_CHAR are not in the list and go on to RouteKey.
        return 0;
    default:
        return windowOwner->HandleMessage(message, wParam, lParam);
    }
}

LRESULT veyEngine::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT veyEngine::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
        // Only the flag is raised. Because WM_CLOSE does not reach the default procedure, the
        // window is not destroyed here and stays until the code that reads the flag acts.
        quit = true;
        return 0;
    case WM_MOVE:
        UpdateWindowCenter();
        return WindowProc(message, wParam, lParam);
    case WM_ACTIVATEAPP:
        if (wParam == 1) {
            input.Reacquire();
        } else {
            suspended = true;
            OnSuspend(true);
        }
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
        RouteKey((DWORD)wParam, message == WM_CHAR);
        return 0;
    // Returning 0 withholds the default handling of system commands, such as minimising or moving
    // the window from its menu. Each of them counts as a suspension.
    case WM_SYSCOMMAND:
        suspended = true;
        OnSuspend(true);
        return 0;
    case WM_MOUSEMOVE:
        input.OnMouseMove(lParam);
        return WindowProc(message, wParam, lParam);
    case WM_LBUTTONUP:
        return 0;
    case WM_HOTKEY:
        switch ((int)wParam) {
        case HotKeyQuit:
            quit = true;
            break;
        case HotKeyPaste:
            PasteClipboard();
            break;
        case HotKeyScreenShot:
            ScreenShot();
            break;
        default:
            break;
        }
        return 0;
    default:
        return WindowProc(message, wParam, lParam);
    }
}

void veyEngine::RouteKey(DWORD code, bool isCharacter)
{
    // Worker threads print and add widgets under the scene lock; the pump runs outside the
    // frame, so it takes the lock too.
    LockHold hold(sceneLock);
    // The console has the first say; the gui sees the key only when the console did not take it.
    if (!console.OnKey(code, isCharacter))
        gui.OnKey(code, isCharacter);
}

void veyEngine::PasteClipboard()
{
    // Read before the lock is taken, so worker threads do not wait for the clipboard.
    const std::string text = GetClipboardText();
    // An unreadable clipboard pastes nothing; it must not empty the edit box.
    if (text.empty())
        return;
    LockHold hold(sceneLock);
    if (console.IsOpen())
        console.InsertText(text);
    else
        gui.PasteText(text);
}

std::string veyEngine::GetClipboardText()
{
    std::string text;
    // Pasting needs the keyboard focus. Failures of any kind, like an empty clipboard, come back
    // as an empty string.
    if (!window || GetFocus() != window || !IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(window))
        return text;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            // The memory belongs to the clipboard and may not be used after CloseClipboard, so the
            // text is copied out first.
            text = chars;
            GlobalUnlock(data);
        }
    }
    // Reached on every path after a successful open; a clipboard left open would block other
    // programs.
    CloseClipboard();
    return text;
}

// Copies the front buffer into a surface the processor can read, turns it into a 24-bit bottom-up
// BMP in memory and writes that in one go. The surface must be released on each way out after its
// creation.
bool veyEngine::ScreenShot()
{
    const int width = (int)screenWidth;
    const int height = (int)screenHeight;
    if (!device || width <= 0 || height <= 0)
        return false;

    IDirect3DSurface9* surface = nullptr;
    HRESULT created = device->CreateOffscreenPlainSurface((UINT)width, (UINT)height, D3DFMT_A8R8G8B8,
                                                          D3DPOOL_SCRATCH, &surface, nullptr);
    if (FAILED(created) || !surface) {
        log.CheckDirect3D(created);
        log.AddLine("Failed to create an image surface.");
        return false;
    }
    if (FAILED(device->GetFrontBufferData(0, surface))) {
        surface->Release();
        log.AddLine("Failed to grab the front buffer.");
        return false;
    }

    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const DWORD rowSize = ((DWORD)width * 3 + 3) & ~3u;
    const DWORD imageSize = rowSize * (DWORD)height;
    std::vector<BYTE> file;
    try {
        // The first 54 bytes hold the file header (14) and the info header (40). Filling with zero
        // settles the row padding and the header fields that are not written below.
        file.assign(54 + (size_t)imageSize, 0);
    } catch (const std::bad_alloc&) {
        surface->Release();
        log.AddValue("ScreenShot(): <font color=\"red\">Could not allocate memory for bitmap bits.</font>", true);
        return false;
    }

    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        surface->Release();
        log.AddValue("<font color=\"red\">ScreenShot() Failed:</font> Failed to lock rectangle.", true);
        return false;
    }
    BYTE* out = file.data() + 54;
    // A BMP with a positive height stores its bottom row first, so the copy starts at the last
    // row.
    for (int y = height - 1; y >= 0; --y) {
        // The surface's pitch may be larger than width * 4, so rows are found by the pitch.
        const BYTE* row = static_cast<const BYTE*>(locked.pBits) + (size_t)y * locked.Pitch;
        BYTE* dest = out;
        for (int x = 0; x < width; ++x) {
            // A8R8G8B8 is stored blue, green, red, alpha: the first three bytes are the BMP's.
            dest[0] = row[x * 4 + 0];
            dest[1] = row[x * 4 + 1];
            dest[2] = row[x * 4 + 2];
            dest += 3;
        }
        out += rowSize;
    }
    if (FAILED(surface->UnlockRect()))
        log.AddLine("Could not unlock rectangle.");
    surface->Release();

    file[0] = 'B';
    file[1] = 'M';
    // The header fields in order: file size, offset of the pixels, info header size, width,
    // height, one plane, 24 bits per pixel and image size. The offsets are fixed by the format.
    PutLittleEndian(file, 2, 54 + imageSize, 4);
    PutLittleEndian(file, 10, 54, 4);
    PutLittleEndian(file, 14, 40, 4);
    PutLittleEndian(file, 18, (DWORD)width, 4);
    PutLittleEndian(file, 22, (DWORD)height, 4);
    PutLittleEndian(file, 26, 1, 2);
    PutLittleEndian(file, 28, 24, 2);
    PutLittleEndian(file, 34, imageSize, 4);

    // Written beside the target and renamed over it, so no half-written picture is left.
    const std::string name = ScreenShotFileName();
    if (!WriteWholeFile(name.c_str(), file.data(), (DWORD)file.size())) {
        log.AddValue("<font color=\"red\">ScreenShot() Failed:</font> Could not create the bitmap file.", true);
        return false;
    }
    log.AddValue("Wrote screenshot to file: ", name.c_str());
    console.Printf(veyConsole::ColorPlain, "Wrote screenshot: %s", name.c_str());
    return true;
}

namespace {

bool CanOpenForReading(const char* name)
{
    FILE* f = OpenFile(name, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

// Tries Shot.bmp, then Shot0.bmp to Shot512.bmp, and returns the first name that cannot be opened.
std::string veyEngine::ScreenShotFileName()
{
    if (!CanOpenForReading("./Shot.bmp"))
        return "./Shot.bmp";
    char name[32];
    for (int i = 0; i <= 512; ++i) {
        std::snprintf(name, sizeof(name), "./Shot%d.bmp", i);
        if (!CanOpenForReading(name))
            return name;
    }
    // With every name taken, the last one, Shot512.bmp, is returned, so that picture is replaced.
    return name;
}

// The centre is in desktop coordinates: edges at 100 and 900 give 500. Without a usable window
// rectangle, half the screen size stands in.
void veyEngine::UpdateWindowCenter()
{
    RECT rect;
    if (window && GetWindowRect(window, &rect)) {
        centerX = (float)(rect.left + (rect.right - rect.left) / 2);
        centerY = (float)(rect.top + (rect.bottom - rect.top) / 2);
    } else {
        centerX = screenWidth * 0.5f;
        centerY = screenHeight * 0.5f;
    }
}

// Call it straight after the failing function, since other Windows calls may overwrite the error
// code.
void veyEngine::LogLastWindowsError()
{
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    log.AddValue("Windows Reports Error: ", text ? text : "");
    // FormatMessageA allocated the text, so it is freed with LocalFree. If it failed, the pointer
    // is still null, which LocalFree accepts.
    LocalFree(text);
}

} // namespace VEY
