#pragma once
// Private to the dialog layer: the record behind each dialog and control handle, and the
// view interface that the display backend implements (the control model has none).
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialogBackend.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace DialogLayer {

// Whatever a view keeps for one window; destroyed on the dialog's thread.
struct ViewData {
    virtual ~ViewData() = default;
};

struct ListItem {
    std::string text;
    LPARAM data = 0;
};

struct WindowRecord {
    HWND handle = nullptr;
    HWND parent = nullptr; // a control's dialog; a dialog's owner
    bool isDialog = false;
    DialogControlClass kind = DialogControlClass::Static;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    RECT rect{}; // pixels: a dialog's client area on the screen, a control in its dialog
    bool visible = false;
    bool enabled = true;

    int check = BST_UNCHECKED;
    std::vector<ListItem> items;
    int selection = -1;
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int ticFrequency = 1;

    // Dialogs only.
    DLGPROC proc = nullptr;
    std::thread::id thread;
    std::vector<HWND> controls; // template order
    HWND focus = nullptr;
    HICON smallIcon = nullptr;
    HICON bigIcon = nullptr;
    bool destroying = false;
    bool minimized = false;
    std::string fontName;
    int pointSize = 8;

    std::unique_ptr<ViewData> view;
    bool dirty = false;
};

struct IconResource {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

// The display backend. Every call is made on the dialog's thread. Build, Update and
// Discard run with the layer lock held and must not run FLTK's event loop; Wait, Poll
// and MessageBox run without it, and the callbacks they fire may call into the layer.
class View {
public:
    virtual ~View() = default;
    virtual bool Open() = 0; // false with a line on stderr
    virtual void Close() = 0;
    virtual void BaseUnits(const std::string& font, int points, int& x, int& y) = 0;
    virtual void ScreenSize(int& width, int& height) = 0;
    virtual bool Build(WindowRecord& dialog, const std::vector<WindowRecord*>& controls) = 0;
    virtual void Update(WindowRecord& record, const WindowRecord* dialog) = 0;
    virtual void Discard(WindowRecord& record) = 0;
    virtual bool Shown(const WindowRecord& record, const WindowRecord* dialog) = 0;
    virtual HWND FocusedControl(const WindowRecord& dialog) = 0;
    virtual void Wait(double seconds) = 0;
    virtual void Poll() = 0;
    virtual void Wake() = 0; // any thread
    // Modal until answered; centred on the owner's rectangle when there is one.
    virtual int MessageBox(const RECT* owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // Real input through the display server; false when it could not be sent.
    virtual bool Click(const WindowRecord& control, const WindowRecord& dialog) = 0;
    virtual bool Key(const WindowRecord& dialog, UINT virtualKey, BYTE modifiers) = 0;
};

std::unique_ptr<View> MakeFltkView();

// For views, with the layer lock held.
const IconResource* FindIconLocked(HICON icon);
// Posts WM_CLOSE to every dialog that has no owner; the number of dialogs asked.
int CloseEveryDialog();

// User input from a view's callbacks (dialog thread, layer lock not held).
void UserClicked(HWND control);
void UserChose(HWND control, int index);
void UserTyped(HWND control, const std::string& text);
void UserSlid(HWND control, int position);
void UserKey(HWND dialog, HWND target, UINT virtualKey, BYTE modifiers);
void UserCloseBox(HWND dialog);
// Shows changes that other threads made to this thread's dialogs.
void SyncDirtyViews();

// Pure helpers.
int ScaleDialogUnits(int value, int baseUnit, int divisor); // MulDiv rounding
void BaseUnitsFromFont(int alphabetWidth, int height, int& x, int& y);
bool ParseDialogInt(const char* text, bool isSigned, long long& value);
// The answer of a box with the given MB_ flags when the user takes its default button.
int DefaultMessageBoxAnswer(UINT type);
// The buttons of a box, left to right, as ID values.
std::vector<int> MessageBoxButtons(UINT type);

// Modifier bits carried with key messages.
constexpr BYTE kModShift = 1;
constexpr BYTE kModControl = 2;
constexpr BYTE kModAlt = 4;

} // namespace DialogLayer
