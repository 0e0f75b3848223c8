// Dialogs and controls as in-memory records behind HWNDs, and the dialog manager. The
// records are the truth; the display backend only mirrors them and reports the user's input
// back. Their messages go through the window layer's thread queues.
#include "platform/dialog/dialogLocal.h"
#include "platform/dialog/dialogWindow.h"
#include "platform/window/hwnd.h"
#include "platform/win32/winFiles.h"
#include "platform/window/windowQueue.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

using namespace DialogLayer;

namespace {

// Adding or inserting at this count is answered with CB_ERRSPACE, for combo boxes and list boxes
// alike.
constexpr size_t kMaxListItems = 32767;

// One control of a template. The position and size are in dialog units; they become pixels when a
// dialog is created, because the scale depends on the dialog's font.
struct StoredItem {
    int id;
    DialogControlClass kind;
    std::string text;
    short x, y, cx, cy;
    DWORD style;
    // Bits taken away again after the default WS_CHILD and WS_VISIBLE and the item's own style are
    // combined; it is the way for an item to start hidden.
    DWORD notStyle;
};

// A registered template with its own copies of all strings, so the registering code need not keep
// its data. Dialogs copy what they need from it, and registering the same id again affects later
// dialogs only.
struct StoredTemplate {
    std::string caption;
    std::string fontName;
    int pointSize = 8;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::vector<StoredItem> items;
};

// The address of a table serves as its HACCEL, so a table must stay at one place in memory for as
// long as its handle is in use.
struct AcceleratorTable {
    std::vector<ACCEL> entries;
};

using ResourceKey = std::pair<HINSTANCE, WORD>;

// The whole state of the dialog layer, guarded by one mutex. Functions whose names end in Locked
// expect the caller to hold it. The mutex is not recursive, so code that holds it must release it
// before calling a function that takes it, and before running a dialog procedure, which calls back
// into those functions.
struct Layer {
    std::mutex lock;
    DialogBackend backend = DialogBackend::Display;
    std::unique_ptr<View> view; // open display backend, else null
    std::thread::id viewThread; // the thread that opened it
    // Owns the records. A pointer from FindLocked is good only while the lock is held and the
    // entry remains, so code that has let go of the lock looks the handle up again.
    std::unordered_map<HWND, std::unique_ptr<WindowRecord>> windows;
    // Never freed: the value of a destroyed window never comes to name another one.
    std::vector<std::unique_ptr<HWND__>> handles;
    std::map<ResourceKey, StoredTemplate> templates;
    std::map<ResourceKey, std::unique_ptr<IconResource>> iconResources;
    // Handles given out by DialogFindIcon, pointing at resources owned by iconResources. The
    // pointers stay valid because registering an icon again overwrites the resource's contents and
    // keeps the object.
    std::unordered_map<HICON, IconResource*> icons;
    std::map<ResourceKey, std::vector<ACCEL>> acceleratorResources;
    std::unordered_map<HACCEL, std::unique_ptr<AcceleratorTable>> accelerators;
    // One focus for the whole layer; each dialog record also remembers its own focused control.
    HWND focus = nullptr;
    // Answers are taken from the front, one for each message box, in the order they were queued.
    std::deque<int> modelAnswers;
    std::vector<DialogModelBox> modelBoxes;
};

Layer& TheLayer()
{
    static Layer* layer = new Layer; // outlives every static destructor that may still post
    return *layer;
}

using Lock = std::unique_lock<std::mutex>;

void Complain(const char* call, const char* why)
{
    std::fprintf(stderr, "%s: %s\n", call, why);
}

// Gives null for a null handle and for one whose window is gone, so callers can pass on unchecked
// handles and need to test only the result.
WindowRecord* FindLocked(HWND window)
{
    if (!window)
        return nullptr;
    Layer& layer = TheLayer();
    auto it = layer.windows.find(window);
    return it == layer.windows.end() ? nullptr : it->second.get();
}

// The isDialog test has to come first: a control's parent is its dialog, but a dialog's parent is
// its owner window, which must not be taken for the dialog itself.
WindowRecord* DialogOfLocked(WindowRecord* record)
{
    if (!record)
        return nullptr;
    return record->isDialog ? record : FindLocked(record->parent);
}

// Only dialog records get a thread at creation, so a control is judged by the thread of its
// dialog.
bool OnOwnerThreadLocked(WindowRecord* record)
{
    WindowRecord* dialog = DialogOfLocked(record);
    return dialog && dialog->thread == std::this_thread::get_id();
}

// Reduces an integer resource name to its number. A string name gives 0, which callers have to
// reject, either by the zero itself or with IS_INTRESOURCE.
WORD ResourceId(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? (WORD)(ULONG_PTR)name : 0;
}

// Shows a changed record now on its own thread, or marks it for the next pump there.
void ChangedLocked(WindowRecord* record)
{
    Layer& layer = TheLayer();
    if (!layer.view)
        return;
    // The view is updated only from the thread that owns the dialog. Another thread leaves a mark
    // on the record and wakes the display, and SyncDirtyLocked on the owner's thread does the
    // update later.
    if (OnOwnerThreadLocked(record)) {
        layer.view->Update(*record, record->isDialog ? nullptr : DialogOfLocked(record));
    } else {
        record->dirty = true;
        layer.view->Wake();
    }
}

// Brings the view up to date with changes other threads made to this thread's dialogs. Records of
// other threads' dialogs keep their mark until those threads pump.
void SyncDirtyLocked()
{
    Layer& layer = TheLayer();
    if (!layer.view)
        return;
    std::thread::id self = std::this_thread::get_id();
    for (auto& entry : layer.windows) {
        WindowRecord* record = entry.second.get();
        if (!record->dirty)
            continue;
        WindowRecord* dialog = DialogOfLocked(record);
        if (!dialog || dialog->thread != self)
            continue;
        record->dirty = false;
        layer.view->Update(*record, record->isDialog ? nullptr : dialog);
    }
}

static_assert(kModShift == kKeyStateShift && kModControl == kKeyStateControl && kModAlt == kKeyStateAlt,
              "key messages carry the modifiers as the queue keeps them");

// keyState: the modifiers held with an input message, else kKeyStateNone.
bool PostToWindowLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int keyState = kKeyStateNone)
{
    // The dialog's thread decides which queue gets the message, even when the target is a control.
    // A handle that names no window gives false and nothing is queued.
    WindowRecord* dialog = DialogOfLocked(FindLocked(window));
    if (!dialog)
        return false;
    PostToThreadQueue(dialog->thread, window, dialog->handle, message, wParam, lParam, keyState);
    return true;
}

LPARAM HandleParam(HWND window)
{
    return reinterpret_cast<LPARAM>(window);
}

// ---- Controls ----

struct Notification {
    // A message a control owes its dialog. They are collected while the lock is held and delivered
    // after it is released, because the dialog procedure takes the lock again through the calls it
    // makes.
    HWND dialog;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The button type is a number held in the bits of BS_TYPEMASK, not a set of flags, so it has to be
// masked and compared as a whole.
bool IsButtonType(const WindowRecord& r, DWORD type)
{
    return r.kind == DialogControlClass::Button && (r.style & BS_TYPEMASK) == type;
}

bool IsPushButton(const WindowRecord& r)
{
    return IsButtonType(r, BS_PUSHBUTTON) || IsButtonType(r, BS_DEFPUSHBUTTON);
}

bool IsThreeState(const WindowRecord& r)
{
    return IsButtonType(r, BS_3STATE) || IsButtonType(r, BS_AUTO3STATE);
}

// Check boxes, three-state boxes and radio buttons pass, as does any other button type that is
// neither a push button nor a group box.
bool HasCheck(const WindowRecord& r)
{
    return r.kind == DialogControlClass::Button && !IsPushButton(r) && !IsButtonType(r, BS_GROUPBOX);
}

// Clears the other automatic radio buttons in the button's group. With controls A (WS_GROUP), B, C
// and D (WS_GROUP), a click on C walks back to A, clears A and B, and stops at D.
void UncheckRadioPeersLocked(WindowRecord& button)
{
    WindowRecord* dialog = FindLocked(button.parent);
    if (!dialog)
        return;
    auto& list = dialog->controls;
    auto self = std::find(list.begin(), list.end(), button.handle);
    if (self == list.end())
        return;
    // A group runs from a control with WS_GROUP up to the next one.
    auto first = self;
    // Without any WS_GROUP before the button, the group starts at the dialog's first control.
    while (first != list.begin()) {
        WindowRecord* r = FindLocked(*first);
        if (r && (r->style & WS_GROUP))
            break;
        --first;
    }
    for (auto it = first; it != list.end(); ++it) {
        WindowRecord* r = FindLocked(*it);
        if (!r)
            continue;
        // The first control carries WS_GROUP itself in the usual case, so only a later one ends
        // the group.
        if (it != first && (r->style & WS_GROUP))
            break;
        if (r != &button && IsButtonType(*r, BS_AUTORADIOBUTTON) && r->check != BST_UNCHECKED) {
            r->check = BST_UNCHECKED;
            ChangedLocked(r);
        }
    }
}

// Orders by lower-case bytes; when one text is the beginning of the other, the shorter comes
// first, so "ab" sorts before "ABC". The casts to unsigned char are needed because tolower is
// undefined for negative values other than EOF.
int CompareNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower((unsigned char)a[i]);
        int cb = std::tolower((unsigned char)b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The size counts the terminator and the result does not: "hello" into 4 bytes stores "hel" and a
// zero and returns 3. A null buffer or a size of 0 writes nothing.
LRESULT CopyText(const std::string& text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return (LRESULT)n;
}

// The operations combo boxes and list boxes share. The two use different message numbers for the
// same work, so ListOpOf translates them and ListMessageLocked is written once.
enum class ListOp { Add, Insert, Delete, Reset, SetSel, GetSel, GetText, GetTextLen, Count, Find, Select,
                    GetData, SetData, None };

ListOp ListOpOf(const WindowRecord& r, UINT message)
{
    if (r.kind == DialogControlClass::ComboBox) {
        switch (message) {
        case CB_ADDSTRING: return ListOp::Add;
        case CB_INSERTSTRING: return ListOp::Insert;
        case CB_DELETESTRING: return ListOp::Delete;
        case CB_RESETCONTENT: return ListOp::Reset;
        case CB_SETCURSEL: return ListOp::SetSel;
        case CB_GETCURSEL: return ListOp::GetSel;
        case CB_GETLBTEXT: return ListOp::GetText;
        case CB_GETLBTEXTLEN: return ListOp::GetTextLen;
        case CB_GETCOUNT: return ListOp::Count;
        case CB_FINDSTRING: return ListOp::Find;
        case CB_SELECTSTRING: return ListOp::Select;
        case CB_GETITEMDATA: return ListOp::GetData;
        case CB_SETITEMDATA: return ListOp::SetData;
        }
    } else if (r.kind == DialogControlClass::ListBox) {
        switch (message) {
        case LB_ADDSTRING: return ListOp::Add;
        case LB_INSERTSTRING: return ListOp::Insert;
        case LB_DELETESTRING: return ListOp::Delete;
        case LB_RESETCONTENT: return ListOp::Reset;
        case LB_SETCURSEL: return ListOp::SetSel;
        case LB_GETCURSEL: return ListOp::GetSel;
        case LB_GETTEXT: return ListOp::GetText;
        case LB_GETTEXTLEN: return ListOp::GetTextLen;
        case LB_GETCOUNT: return ListOp::Count;
        case LB_FINDSTRING: return ListOp::Find;
        case LB_GETITEMDATA: return ListOp::GetData;
        case LB_SETITEMDATA: return ListOp::SetData;
        }
    }
    // A message with no entry above ends up here and is answered with 0, without changing the
    // control.
    return ListOp::None;
}

// Searches from the item after start and wraps round, so start itself is tried last: with 5 items
// and start 2 the order is 3, 4, 0, 1, 2. A start of -1 or beyond the end begins at item 0. An
// empty list skips the loop, so there is no division by a zero count.
int FindPrefix(const WindowRecord& r, WPARAM start, const char* prefix)
{
    if (!prefix)
        return -1;
    int count = (int)r.items.size();
    int from = ((int)start < 0 || (int)start >= count) ? 0 : (int)start + 1;
    for (int k = 0; k < count; ++k) {
        int i = (from + k) % count;
        if (StartsWithNoCase(r.items[i].text, prefix))
            return i;
    }
    return -1;
}

// CB_ERR and LB_ERR are the same value, as are the two ERRSPACE codes.
LRESULT ListMessageLocked(WindowRecord& r, ListOp op, WPARAM wParam, LPARAM lParam, bool& changed)
{
    int count = (int)r.items.size();
    // The cast turns a WPARAM of -1 back into a negative index, which the cases below test for.
    int index = (int)wParam;
    bool sorted = r.kind == DialogControlClass::ComboBox ? (r.style & CBS_SORT) != 0 : (r.style & LBS_SORT) != 0;
    switch (op) {
    case ListOp::Add:
    case ListOp::Insert: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text)
            return CB_ERR;
        if (r.items.size() >= kMaxListItems)
            return CB_ERRSPACE;
        int at = count;
        // An insert goes where it is told even in a sorted list; a negative index appends, and one
        // beyond the count is refused. Only an add looks for the sorted place.
        if (op == ListOp::Insert) {
            if (index > count)
                return CB_ERR;
            if (index >= 0)
                at = index;
        } else if (sorted) {
            std::string key = text;
            // The upper bound puts a new text behind those equal to it apart from case: adding
            // "pear" to "Apple", "Pear", "Plum" gives index 2. This relies on the items being in
            // order already.
            at = (int)(std::upper_bound(r.items.begin(), r.items.end(), key,
                                        [](const std::string& k, const ListItem& item) {
                                            return CompareNoCase(k, item.text) < 0;
                                        }) - r.items.begin());
        }
        r.items.insert(r.items.begin() + at, ListItem{text, 0});
        // Keeps the same item selected when it moves down. With item 1 selected, an insert at 1
        // makes the selection 2; a selection of -1 is below every index and stays.
        if (r.selection >= at)
            ++r.selection;
        changed = true;
        return at;
    }
    case ListOp::Delete:
        if (index < 0 || index >= count)
            return CB_ERR;
        r.items.erase(r.items.begin() + index);
        // Deleting the selected item leaves nothing selected. Deleting one above it moves the
        // selection up by one, so it still names the same item.
        if (r.selection == index)
            r.selection = -1;
        else if (r.selection > index)
            --r.selection;
        changed = true;
        return (LRESULT)r.items.size();
    case ListOp::Reset:
        r.items.clear();
        r.selection = -1;
        changed = true;
        return CB_OKAY;
    case ListOp::SetSel:
        // Set before the index is checked, because a refused index clears the selection and the
        // view has to show that too.
        changed = true;
        if (index < 0 || index >= count) {
            // Both clear the selection; -1 is reported as an error although it is none.
            r.selection = -1;
            return CB_ERR;
        }
        r.selection = index;
        return index;
    case ListOp::GetSel:
        return r.selection;
    case ListOp::GetText:
        if (index < 0 || index >= count)
            return CB_ERR;
        // The message carries no buffer size, so the whole text and its terminator are written.
        // The caller's buffer must hold one byte more than the length the GetTextLen operation
        // reports.
        return CopyText(r.items[index].text, reinterpret_cast<char*>(lParam), r.items[index].text.size() + 1);
    case ListOp::GetTextLen:
        if (index < 0 || index >= count)
            return CB_ERR;
        return (LRESULT)r.items[index].text.size();
    case ListOp::Count:
        return count;
    case ListOp::Find:
        return FindPrefix(r, wParam, reinterpret_cast<const char*>(lParam));
    case ListOp::Select: {
        // Looks for the prefix as Find does and selects what it finds. Without a match the old
        // selection stays and -1 is returned.
        int found = FindPrefix(r, wParam, reinterpret_cast<const char*>(lParam));
        if (found >= 0) {
            r.selection = found;
            changed = true;
        }
        return found;
    }
    case ListOp::GetData:
        if (index < 0 || index >= count)
            return CB_ERR;
        return r.items[index].data;
    case ListOp::SetData:
        if (index < 0 || index >= count)
            return CB_ERR;
        r.items[index].data = lParam;
        return TRUE;
    case ListOp::None:
        break;
    }
    return 0;
}

// The lower bound is tested last and so wins when the range is reversed: 5 within low 10 and high
// 3 first becomes 3, then 10.
int Clamp(int value, int low, int high)
{
    if (value > high)
        value = high;
    if (value < low)
        value = low;
    return value;
}

LRESULT ControlMessageLocked(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam,
                             std::vector<Notification>& out, bool& changed)
{
    // Text messages are the same for every kind of control, so they are answered here before the
    // kind is looked at. The function only changes the record; the caller updates the view when
    // changed is set and delivers what was put into out.
    switch (message) {
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        r.text = text ? text : "";
        changed = true;
        // Text set by the program raises EN_CHANGE as typing does, so a dialog procedure that sets
        // an edit's text while handling EN_CHANGE is called again from within its own call.
        if (r.kind == DialogControlClass::Edit)
            out.push_back({r.parent, WM_COMMAND, MAKEWPARAM(r.id, EN_CHANGE), HandleParam(r.handle)});
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyText(r.text, reinterpret_cast<char*>(lParam), wParam);
    case WM_GETTEXTLENGTH:
        return (LRESULT)r.text.size();
    }

    switch (r.kind) {
    case DialogControlClass::Button:
        switch (message) {
        case BM_GETCHECK:
            return HasCheck(r) ? r.check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (HasCheck(r)) {
                UINT state = (UINT)wParam;
                // A three-state button caps the value, so 7 becomes BST_INDETERMINATE; the other
                // buttons take every nonzero value as checked.
                r.check = IsThreeState(r) ? (int)std::min<UINT>(state, BST_INDETERMINATE)
                                          : (state ? BST_CHECKED : BST_UNCHECKED);
                changed = true;
            }
            return 0;
        case BM_CLICK:
            if (!r.enabled)
                return 0;
            if (IsButtonType(r, BS_AUTOCHECKBOX)) {
                r.check = r.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            } else if (IsButtonType(r, BS_AUTO3STATE)) {
                // Steps from unchecked to checked to indeterminate and back to unchecked, the
                // values 0, 1 and 2.
                r.check = (r.check + 1) % 3;
            } else if (IsButtonType(r, BS_AUTORADIOBUTTON)) {
                r.check = BST_CHECKED;
                // The button's own check is set first; the call skips this button and clears the
                // rest of its group.
                UncheckRadioPeersLocked(r);
            }
            changed = true;
            // The new check state is already stored, so the dialog procedure reads it when
            // BN_CLICKED arrives. Push buttons come here without a change of state, and group
            // boxes send nothing.
            if (!IsButtonType(r, BS_GROUPBOX))
                out.push_back({r.parent, WM_COMMAND, MAKEWPARAM(r.id, BN_CLICKED), HandleParam(r.handle)});
            return 0;
        }
        return 0;
    case DialogControlClass::ComboBox:
    case DialogControlClass::ListBox:
        return ListMessageLocked(r, ListOpOf(r, message), wParam, lParam, changed);
    case DialogControlClass::TrackBar:
        switch (message) {
        case TBM_GETPOS:
            return r.position;
        case TBM_GETRANGEMIN:
            return r.minimum;
        case TBM_GETRANGEMAX:
            return r.maximum;
        case TBM_SETPOS:
            // The position comes in lParam; wParam, the redraw flag, plays no part here.
            r.position = Clamp((int)lParam, r.minimum, r.maximum);
            changed = true;
            return 0;
        case TBM_SETRANGE:
            // Each word is read as a signed 16-bit number, so a low word of 0xFFF6 is a minimum of
            // -10. A wider range needs the separate minimum and maximum messages.
            r.minimum = (SHORT)LOWORD(lParam);
            r.maximum = (SHORT)HIWORD(lParam);
            // Every change of the range pulls the position back inside it, so later reads and the
            // view find it within the limits.
            r.position = Clamp(r.position, r.minimum, r.maximum);
            changed = true;
            return 0;
        case TBM_SETRANGEMIN:
            r.minimum = (int)lParam;
            r.position = Clamp(r.position, r.minimum, r.maximum);
            changed = true;
            return 0;
        case TBM_SETRANGEMAX:
            r.maximum = (int)lParam;
            r.position = Clamp(r.position, r.minimum, r.maximum);
            changed = true;
            return 0;
        case TBM_SETTICFREQ:
            r.ticFrequency = (int)wParam > 0 ? (int)wParam : 1;
            changed = true;
            return 0;
        }
        return 0;
    case DialogControlClass::ProgressBar:
        switch (message) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // Taken before the range is overwritten. The answer has 16 bits for each limit, so
            // limits set by PBM_SETRANGE32 that need more come back cut to their low words.
            LRESULT previous = MAKELONG(r.minimum, r.maximum);
            if (message == PBM_SETRANGE) {
                // Unlike the track bar's words, these are read as unsigned, so a limit can go up
                // to 65535 but not below 0.
                r.minimum = LOWORD(lParam);
                r.maximum = HIWORD(lParam);
            } else {
                r.minimum = (int)wParam;
                r.maximum = (int)lParam;
            }
            r.position = Clamp(r.position, r.minimum, r.maximum);
            changed = true;
            return previous;
        }
        case PBM_SETPOS:
        case PBM_DELTAPOS: {
            int previous = r.position;
            // One message sets the position, the other moves it by a step that may be negative. At
            // 95 in a range of 0 to 100, a step of 10 gives 100 and the answer is the old 95.
            int wanted = message == PBM_SETPOS ? (int)wParam : r.position + (int)wParam;
            r.position = Clamp(wanted, r.minimum, r.maximum);
            changed = true;
            return previous;
        }
        case PBM_GETPOS:
            return r.position;
        }
        return 0;
    case DialogControlClass::Static:
    case DialogControlClass::Edit:
        return 0;
    }
    return 0;
}

// ---- Dialog procedures and the dialog manager's defaults ----

LRESULT DefaultDialogLocked(WindowRecord& dialog, UINT message, WPARAM wParam, LPARAM lParam, bool& changed)
{
    // Answers the messages whose state lives in the dialog's own record. It calls no dialog
    // procedure, so it can run with the lock held and also serves requests from other threads.
    switch (message) {
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        dialog.text = text ? text : "";
        changed = true;
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyText(dialog.text, reinterpret_cast<char*>(lParam), wParam);
    case WM_GETTEXTLENGTH:
        return (LRESULT)dialog.text.size();
    case WM_SETICON: {
        HICON icon = reinterpret_cast<HICON>(lParam);
        // Every value other than ICON_BIG selects the small icon. The icon replaced is returned,
        // and the handle is stored without checking that it names a resource.
        HICON& slot = wParam == ICON_BIG ? dialog.bigIcon : dialog.smallIcon;
        HICON previous = slot;
        slot = icon;
        changed = true;
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? dialog.bigIcon : dialog.smallIcon);
    }
    return 0;
}

// Searches in the order the controls were created, so the first one wins when several share an id.
WindowRecord* ControlByIdLocked(WindowRecord* dialog, int id)
{
    if (!dialog)
        return nullptr;
    for (HWND h : dialog->controls) {
        WindowRecord* r = FindLocked(h);
        if (r && r->id == id)
            return r;
    }
    return nullptr;
}

// Calls the dialog procedure on the dialog's thread, then what the dialog manager does
// with a message the procedure left alone.
LRESULT CallDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Layer& layer = TheLayer();
    DLGPROC proc = nullptr;
    {
        // The procedure's address is read under the lock, but the procedure is called without it,
        // since it will send messages and read controls through functions that take the lock.
        Lock lock(layer.lock);
        WindowRecord* dialog = FindLocked(window);
        if (!dialog || !dialog->isDialog)
            return 0;
        proc = dialog->proc;
    }
    INT_PTR handled = proc ? proc(window, message, wParam, lParam) : 0;
    // A nonzero answer means the procedure dealt with the message, and the defaults below are
    // skipped.
    if (handled)
        return handled;

    Lock lock(layer.lock);
    // The procedure may have destroyed the dialog, so the record from before the call cannot be
    // used and the handle is looked up afresh.
    WindowRecord* dialog = FindLocked(window);
    if (!dialog || dialog->destroying)
        return 0;
    switch (message) {
    case WM_CLOSE: {
        // Closing is turned into the command of the Cancel button, which is posted and so runs
        // after the current message. A disabled Cancel button blocks closing; a dialog without one
        // still gets the command, with a null control handle.
        WindowRecord* cancel = ControlByIdLocked(dialog, IDCANCEL);
        if (cancel && !cancel->enabled)
            return 0;
        PostToWindowLocked(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           cancel ? HandleParam(cancel->handle) : 0);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system, so 0xF063 counts as
        // SC_CLOSE (0xF060) too.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            // The nested call takes the lock itself and would block forever if it were still held
            // here.
            lock.unlock();
            return CallDialog(window, WM_CLOSE, 0, 0);
        }
        return 0;
    }
    bool changed = false;
    LRESULT result = DefaultDialogLocked(*dialog, message, wParam, lParam, changed);
    if (changed)
        ChangedLocked(dialog);
    return result;
}

// Applies a message to the control's record on the calling thread, whichever that is. What the
// control has to tell its dialog is a direct call on the dialog's own thread, finished before this
// returns; from another thread it is queued, since a dialog procedure must run only on its own
// thread.
LRESULT SendToControl(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Layer& layer = TheLayer();
    std::vector<Notification> out;
    LRESULT result = 0;
    bool onOwner = false;
    {
        Lock lock(layer.lock);
        WindowRecord* r = FindLocked(window);
        if (!r)
            return 0;
        bool changed = false;
        result = ControlMessageLocked(*r, message, wParam, lParam, out, changed);
        if (changed)
            ChangedLocked(r);
        // Decided while the record is known to exist; after the lock is released the control may
        // be gone.
        onOwner = OnOwnerThreadLocked(r);
        if (!onOwner) {
            for (const Notification& n : out)
                PostToWindowLocked(n.dialog, n.message, n.wParam, n.lParam);
            out.clear();
        }
    }
    // The lock is free here. A notification may destroy the control or its dialog, so nothing
    // after this line touches the record.
    for (const Notification& n : out)
        CallDialog(n.dialog, n.message, n.wParam, n.lParam);
    return result;
}

void PurgeLocked(HWND window)
{
    ForgetQueuedMessages(window);
}

// Opens the display when it is first needed: for a dialog, a screen size or a message box. True
// does not mean that there is a view, as the control model succeeds without one, so callers still
// test layer.view. After a failed opening nothing is stored, and the next call tries again.
bool EnsureViewLocked()
{
    Layer& layer = TheLayer();
    if (layer.backend == DialogBackend::ControlModel || layer.view)
        return true;
    std::unique_ptr<View> view = MakeFltkView();
    if (!view || !view->Open())
        return false;
    layer.view = std::move(view);
    // Remembered because this thread may run the display's events even while it has no dialog of
    // its own.
    layer.viewThread = std::this_thread::get_id();
    return true;
}

// Without a view the font and size are ignored and the model's constants are used, so layouts in
// tests do not depend on installed fonts.
void BaseUnitsLocked(const std::string& font, int points, int& x, int& y)
{
    Layer& layer = TheLayer();
    if (layer.view) {
        layer.view->BaseUnits(font, points, x, y);
    } else {
        x = kDialogModelBaseUnitX;
        y = kDialogModelBaseUnitY;
    }
}

void ScreenSizeLocked(int& width, int& height)
{
    Layer& layer = TheLayer();
    if (layer.view) {
        layer.view->ScreenSize(width, height);
    } else {
        width = kDialogModelScreenWidth;
        height = kDialogModelScreenHeight;
    }
}

// The object behind a handle holds nothing of use here; only its address matters, as a unique key
// into the window map.
HWND NewHandleLocked()
{
    Layer& layer = TheLayer();
    layer.handles.push_back(std::make_unique<HWND__>());
    return layer.handles.back().get();
}

// Tells whether the user could operate the window: it must be visible and enabled, and its dialog
// enabled and not being destroyed. For a dialog record the second half tests the dialog itself.
bool UsableLocked(WindowRecord* r)
{
    if (!r || !r->visible || !r->enabled)
        return false;
    WindowRecord* dialog = DialogOfLocked(r);
    return dialog && dialog->enabled && !dialog->destroying;
}

} // namespace

// ---- Pure helpers ----

namespace DialogLayer {

// Rounds to the nearest pixel, halves away from zero, and treats both signs alike: 5 units at base
// 7 and divisor 4 make 35/4, giving 9, and -5 gives -9. The product is formed in 64 bits, so it
// cannot overflow for int arguments.
int ScaleDialogUnits(int value, int baseUnit, int divisor)
{
    long long product = (long long)value * baseUnit;
    long long half = divisor / 2;
    return (int)(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

void BaseUnitsFromFont(int alphabetWidth, int height, int& x, int& y)
{
    // The average width of the 52 letters, rounded.
    x = (alphabetWidth / 26 + 1) / 2;
    y = height;
}

// Accepts blanks, a minus sign if signed, at least one digit, and blanks up to the end; "12a",
// "+5" and an empty text fail. The value is 0 after every failure.
bool ParseDialogInt(const char* text, bool isSigned, long long& value)
{
    value = 0;
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-' && isSigned) {
        negative = true;
        ++text;
    }
    if (*text < '0' || *text > '9')
        return false;
    unsigned long long magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (unsigned)(*text - '0');
        // Tested after each digit, so the 64-bit magnitude stays small enough that the next
        // multiplication by ten cannot wrap, however long the text is.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text != '\0')
        return false;
    if (isSigned) {
        // The negative side reaches one further than the positive: -2147483648 is accepted and
        // 2147483648 is not.
        if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull)
            return false;
        value = negative ? -(long long)magnitude : (long long)magnitude;
    } else {
        value = (long long)magnitude;
    }
    return true;
}

// The order of the buttons matters, because DefaultMessageBoxAnswer picks the default by its place
// in this list.
std::vector<int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int DefaultMessageBoxAnswer(UINT type)
{
    std::vector<int> buttons = MessageBoxButtons(type);
    // The default button's number sits in bits 8 to 11 and counts from 0. MB_YESNO with
    // MB_DEFBUTTON2 gives index 1, so IDNO; with MB_DEFBUTTON3 the index 2 is outside the list and
    // the first button, IDYES, is taken.
    size_t which = (type & MB_DEFMASK) >> 8;
    return buttons[which < buttons.size() ? which : 0];
}

int CloseEveryDialog()
{
    Lock lock(TheLayer().lock);
    int asked = 0;
    for (auto& entry : TheLayer().windows) {
        const WindowRecord& record = *entry.second;
        // Only dialogs without an owner are asked, since destroying a dialog takes the ones it
        // owns along. The message is only queued, so the dialogs are still open when this returns,
        // and the count says how many were asked, not how many closed.
        if (record.isDialog && !record.parent && PostToWindowLocked(record.handle, WM_CLOSE, 0, 0))
            ++asked;
    }
    return asked;
}

// The handle is used only as a key and is not followed as a pointer, so a value DialogFindIcon did
// not give out yields null.
const IconResource* FindIconLocked(HICON icon)
{
    auto& icons = TheLayer().icons;
    auto it = icons.find(icon);
    return it == icons.end() ? nullptr : it->second;
}

void UserClicked(HWND control)
{
    Lock lock(TheLayer().lock);
    // The click is queued, not applied: the check state changes when the dialog's thread handles
    // BM_CLICK, in step with its other messages.
    if (UsableLocked(FindLocked(control)))
        PostToWindowLocked(control, BM_CLICK, 0, 0);
}

void UserChose(HWND control, int index)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(control);
    if (!UsableLocked(r) || index < 0 || index >= (int)r->items.size())
        return;
    // The record changes before the notification is queued, so a dialog procedure that asks for
    // the selection gets the new one.
    r->selection = index;
    ChangedLocked(r);
    bool combo = r->kind == DialogControlClass::ComboBox;
    // A combo box reports every choice; a list box reports it only if its style has LBS_NOTIFY.
    if (combo || (r->style & LBS_NOTIFY))
        PostToWindowLocked(r->parent, WM_COMMAND, MAKEWPARAM(r->id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                           HandleParam(control));
}

void UserTyped(HWND control, const std::string& text)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(control);
    // Text equal to the record's raises no EN_CHANGE, so a report that merely repeats what the
    // program has set goes no further.
    if (!UsableLocked(r) || r->text == text)
        return;
    r->text = text;
    ChangedLocked(r);
    PostToWindowLocked(r->parent, WM_COMMAND, MAKEWPARAM(r->id, EN_CHANGE), HandleParam(control));
}

void UserSlid(HWND control, int position)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(control);
    if (!UsableLocked(r))
        return;
    r->position = Clamp(position, r->minimum, r->maximum);
    ChangedLocked(r);
    // A move is reported as two messages: the final position, then the end of tracking. The
    // position fills the high word and so has 16 bits there; the control's handle lets the
    // procedure ask for the full value.
    PostToWindowLocked(r->parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, r->position), HandleParam(control));
    PostToWindowLocked(r->parent, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), HandleParam(control));
}

void UserKey(HWND dialog, HWND target, UINT virtualKey, BYTE modifiers)
{
    Lock lock(TheLayer().lock);
    WindowRecord* d = FindLocked(dialog);
    if (!d || !d->isDialog)
        return;
    WindowRecord* t = FindLocked(target);
    // A key whose target is no control of this dialog, for instance because nothing has the focus,
    // goes to the dialog itself, so Return and Escape still reach IsDialogMessageA.
    HWND to = (t && t->parent == dialog) ? target : dialog;
    PostToWindowLocked(to, WM_KEYDOWN, virtualKey, 1, modifiers);
}

void UserCloseBox(HWND dialog)
{
    Lock lock(TheLayer().lock);
    WindowRecord* d = FindLocked(dialog);
    // Sent as a system command, so the dialog procedure sees it first. If the procedure leaves it
    // alone, CallDialog turns it into WM_CLOSE and that into the Cancel command.
    if (d && d->isDialog)
        PostToWindowLocked(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void SyncDirtyViews()
{
    Lock lock(TheLayer().lock);
    SyncDirtyLocked();
}

} // namespace DialogLayer

// ---- Registration ----

BOOL RegisterDialogTemplate(HINSTANCE instance, WORD id, const DialogTemplate& t)
{
    if (t.itemCount && !t.items) {
        Complain("RegisterDialogTemplate", "no items given");
        return FALSE;
    }
    StoredTemplate stored;
    stored.caption = t.caption ? t.caption : "";
    stored.fontName = t.fontName ? t.fontName : "";
    stored.pointSize = t.pointSize > 0 ? t.pointSize : 8;
    stored.x = t.x;
    stored.y = t.y;
    stored.cx = t.cx;
    stored.cy = t.cy;
    stored.style = t.style;
    stored.exStyle = t.exStyle;
    for (size_t i = 0; i < t.itemCount; ++i) {
        const DialogItemTemplate& item = t.items[i];
        // A null item text is stored as an empty one, since a std::string must not be built from a
        // null pointer.
        stored.items.push_back({item.id, item.kind, item.text ? item.text : "", item.x, item.y, item.cx, item.cy,
                                item.style, item.notStyle});
    }
    Lock lock(TheLayer().lock);
    TheLayer().templates[{instance, id}] = std::move(stored);
    return TRUE;
}

BOOL RegisterIconResource(HINSTANCE instance, WORD id, int width, int height, const DWORD* pixels)
{
    if (width <= 0 || height <= 0 || !pixels) {
        Complain("RegisterIconResource", "an icon needs a size and pixels");
        return FALSE;
    }
    auto icon = std::make_unique<IconResource>();
    icon->width = width;
    icon->height = height;
    // The caller's array must hold width times height pixels. The cast makes the product a size_t,
    // so a large icon does not overflow int.
    icon->pixels.assign(pixels, pixels + (size_t)width * height);
    Layer& layer = TheLayer();
    Lock lock(layer.lock);
    auto& slot = layer.iconResources[{instance, id}];
    if (slot) {
        // Handles already loaded keep naming the resource: update it in place.
        *slot = std::move(*icon);
    } else {
        slot = std::move(icon);
    }
    return TRUE;
}

BOOL RegisterAcceleratorResource(HINSTANCE instance, WORD id, const ACCEL* entries, int count)
{
    if (count < 0 || (count > 0 && !entries)) {
        Complain("RegisterAcceleratorResource", "no entries given");
        return FALSE;
    }
    Lock lock(TheLayer().lock);
    // Replaces the entries stored under this id. A count of 0 is accepted and leaves an empty
    // table, which LoadAcceleratorsA then treats as missing.
    TheLayer().acceleratorResources[{instance, id}].assign(entries, entries + count);
    return TRUE;
}

// ---- Backend switch ----

BOOL SelectDialogBackend(DialogBackend backend)
{
    Layer& layer = TheLayer();
    std::unique_ptr<View> closing;
    {
        Lock lock(layer.lock);
        if (backend == layer.backend)
            return TRUE;
        // Open dialogs are tied to the view that built them, so the backend can change only when
        // no records are left.
        if (!layer.windows.empty()) {
            Complain("SelectDialogBackend", "dialogs are still open");
            return FALSE;
        }
        layer.backend = backend;
        // The view is taken out of the layer under the lock but closed after it is released, so
        // whatever Close sets off can take the lock.
        closing = std::move(layer.view);
        layer.viewThread = std::thread::id();
    }
    if (closing)
        closing->Close();
    return TRUE;
}

DialogBackend CurrentDialogBackend()
{
    Lock lock(TheLayer().lock);
    return TheLayer().backend;
}

// ---- Dialog creation and destruction ----

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam)
{
    DialogWatchSessionEnd();
    Layer& layer = TheLayer();
    WORD id = ResourceId(templateName);
    HWND handle = nullptr;
    HWND firstTabStop = nullptr;
    bool showAfterInit = false;
    {
        Lock lock(layer.lock);
        auto found = layer.templates.find({instance, id});
        if (!id || found == layer.templates.end()) {
            Complain("CreateDialogParamA", "no such dialog template");
            return nullptr;
        }
        if (parent && !FindLocked(parent)) {
            Complain("CreateDialogParamA", "the parent window is not a window");
            return nullptr;
        }
        // Has to come before the layout, since base units and screen size are taken from the view
        // if there is one.
        if (!EnsureViewLocked())
            return nullptr;
        const StoredTemplate& t = found->second;

        int baseX = 0, baseY = 0;
        BaseUnitsLocked(t.fontName, t.pointSize, baseX, baseY);
        // Horizontal units are quarters of the base width and vertical ones eighths of the base
        // height: with units of 8 by 16, a size of 100 by 50 becomes 200 by 100 pixels. Width and
        // height are scaled on their own and added to the corner, so controls of equal size stay
        // equal wherever they stand.
        auto dlu = [&](short x, short y, short cx, short cy) {
            RECT r;
            r.left = ScaleDialogUnits(x, baseX, 4);
            r.top = ScaleDialogUnits(y, baseY, 8);
            r.right = r.left + ScaleDialogUnits(cx, baseX, 4);
            r.bottom = r.top + ScaleDialogUnits(cy, baseY, 8);
            return r;
        };

        auto dialog = std::make_unique<WindowRecord>();
        handle = NewHandleLocked();
        dialog->handle = handle;
        dialog->parent = parent;
        dialog->isDialog = true;
        dialog->style = t.style;
        dialog->exStyle = t.exStyle;
        dialog->text = t.caption;
        dialog->fontName = t.fontName;
        dialog->pointSize = t.pointSize;
        dialog->enabled = !(t.style & WS_DISABLED);
        dialog->proc = proc;
        dialog->thread = std::this_thread::get_id();
        RECT r = dlu(t.x, t.y, t.cx, t.cy);
        // Centring replaces both the template's position and the owner's offset: 400 pixels on a
        // width of 1280 give a left edge of 640 - 200 = 440.
        if (t.style & DS_CENTER) {
            int screenW = 0, screenH = 0;
            ScreenSizeLocked(screenW, screenH);
            int w = r.right - r.left, h = r.bottom - r.top;
            r.left = screenW / 2 - w / 2;
            r.top = screenH / 2 - h / 2;
            r.right = r.left + w;
            r.bottom = r.top + h;
        } else if (WindowRecord* owner = FindLocked(parent)) {
            // The template's position counts from the owner's corner. An owner that is a control
            // has a rectangle relative to its own dialog, so that dialog's corner is added to get
            // screen coordinates.
            RECT o = owner->rect;
            if (!owner->isDialog) {
                if (WindowRecord* d = DialogOfLocked(owner)) {
                    o.left += d->rect.left;
                    o.top += d->rect.top;
                }
            }
            r.left += o.left;
            r.right += o.left;
            r.top += o.top;
            r.bottom += o.top;
        }
        dialog->rect = r;
        // Showing waits until WM_INITDIALOG is done, so the user does not see controls that are
        // still being filled.
        showAfterInit = (t.style & WS_VISIBLE) != 0;

        std::vector<WindowRecord*> controls;
        for (const StoredItem& item : t.items) {
            auto control = std::make_unique<WindowRecord>();
            control->handle = NewHandleLocked();
            control->parent = handle;
            control->kind = item.kind;
            control->id = item.id;
            // An item with style 0 still becomes a visible child; WS_VISIBLE in notStyle takes
            // that back and makes it start hidden.
            control->style = ((WS_CHILD | WS_VISIBLE) | item.style) & ~item.notStyle;
            control->text = item.text;
            control->rect = dlu(item.x, item.y, item.cx, item.cy);
            control->visible = (control->style & WS_VISIBLE) != 0;
            control->enabled = !(control->style & WS_DISABLED);
            dialog->controls.push_back(control->handle);
            if (!firstTabStop && control->visible && control->enabled && (control->style & WS_TABSTOP))
                firstTabStop = control->handle;
            // The plain pointer stays good after the move below: the map takes over ownership, and
            // the record itself does not move in memory.
            controls.push_back(control.get());
            layer.windows[control->handle] = std::move(control);
        }
        WindowRecord* d = dialog.get();
        layer.windows[handle] = std::move(dialog);
        if (layer.view && !layer.view->Build(*d, controls)) {
            // The dialog procedure has not been called yet, so the records are simply taken out
            // again and no WM_DESTROY is sent.
            for (HWND h : d->controls)
                layer.windows.erase(h);
            layer.windows.erase(handle);
            Complain("CreateDialogParamA", "the dialog could not be shown on the display");
            return nullptr;
        }
    }

    // Runs without the lock, with all controls in place, so the procedure can look them up and
    // fill them. wParam names the control that will get the focus.
    LRESULT init = CallDialog(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam);
    if (!IsDialogLayerWindow(handle))
        return nullptr; // destroyed by its own initialisation
    // A nonzero answer asks for the default focus; with 0 the procedure has set the focus itself,
    // and it is left where it is.
    if (init && firstTabStop)
        DialogSetFocus(firstTabStop);
    if (showAfterInit)
        DialogShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DialogDestroyWindow(HWND window)
{
    Layer& layer = TheLayer();
    {
        Lock lock(layer.lock);
        WindowRecord* r = FindLocked(window);
        if (!r) {
            Complain("DestroyWindow", "not a window");
            return FALSE;
        }
        if (!OnOwnerThreadLocked(r)) {
            Complain("DestroyWindow", "the window belongs to another thread");
            return FALSE;
        }
        if (!r->isDialog) {
            if (WindowRecord* dialog = FindLocked(r->parent)) {
                auto& list = dialog->controls;
                // A single control is removed at once and the dialog procedure is not told. Its
                // handle must leave the dialog's list and both focus fields, or they would go on
                // naming a window that no longer exists.
                list.erase(std::remove(list.begin(), list.end(), window), list.end());
                if (dialog->focus == window)
                    dialog->focus = nullptr;
            }
            if (layer.view)
                layer.view->Discard(*r);
            if (layer.focus == window)
                layer.focus = nullptr;
            PurgeLocked(window);
            layer.windows.erase(window);
            return TRUE;
        }
        if (r->destroying)
            return TRUE; // already on its way, e.g. DestroyWindow from its WM_DESTROY
        // Set before WM_DESTROY goes out: it ends a nested destroy early, turns off the default
        // handling in CallDialog and makes the controls refuse simulated input.
        r->destroying = true;
        r->visible = false;
        ChangedLocked(r);
    }

    // The controls' records still exist during this call, so the procedure can read its final
    // values from them.
    CallDialog(window, WM_DESTROY, 0, 0);

    // Keeps the removed records alive until the function returns, so the controls' records still
    // exist while the view discards the dialog.
    std::vector<std::unique_ptr<WindowRecord>> gone;
    Lock lock(layer.lock);
    WindowRecord* r = FindLocked(window);
    if (!r)
        return TRUE;
    // Dialogs owned by this one go with it, as owned windows do.
    std::vector<HWND> owned;
    // Only collected here, as destroying them takes the lock and changes the map this loop is
    // walking. Dialogs owned by those dialogs follow in the nested calls.
    for (auto& entry : layer.windows)
        if (entry.second->isDialog && entry.second->parent == window)
            owned.push_back(entry.first);
    for (HWND h : r->controls) {
        auto it = layer.windows.find(h);
        if (it != layer.windows.end()) {
            if (layer.focus == h)
                layer.focus = nullptr;
            // Messages still queued for the control are dropped, so the message loop does not hand
            // out work for a window that is gone.
            PurgeLocked(h);
            gone.push_back(std::move(it->second));
            layer.windows.erase(it);
        }
    }
    if (layer.view)
        layer.view->Discard(*r);
    if (layer.focus == window)
        layer.focus = nullptr;
    PurgeLocked(window);
    gone.push_back(std::move(layer.windows[window]));
    layer.windows.erase(window);
    lock.unlock();
    for (HWND h : owned)
        DialogDestroyWindow(h);
    return TRUE;
}

BOOL EndDialog(HWND dialog, INT_PTR)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(dialog);
    if (!r || !r->isDialog) {
        Complain("EndDialog", "not a dialog");
        return FALSE;
    }
    // A modeless dialog is only hidden; DestroyWindow ends it.
    r->visible = false;
    ChangedLocked(r);
    return TRUE;
}

// ---- Window state ----

BOOL IsDialogLayerWindow(HWND window)
{
    Lock lock(TheLayer().lock);
    return FindLocked(window) != nullptr;
}

BOOL DialogLayerInUse()
{
    Lock lock(TheLayer().lock);
    return TheLayer().windows.empty() ? FALSE : TRUE;
}

BOOL DialogIsWindowVisible(HWND window)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    if (!r || !r->visible)
        return FALSE;
    if (r->isDialog)
        return TRUE;
    // A control keeps its own flag while its dialog is hidden, so both have to be set for it to
    // count as visible.
    WindowRecord* dialog = FindLocked(r->parent);
    return dialog && dialog->visible;
}

BOOL DialogIsWindowEnabled(HWND window)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    return r && r->enabled;
}

BOOL DialogShowWindow(HWND window, int command)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    if (!r) {
        Complain("ShowWindow", "not a window");
        return FALSE;
    }
    // The return value is the former visibility, not success. Hiding keeps the minimized state,
    // and SW_SHOWNA shows the window without changing it.
    BOOL wasVisible = r->visible;
    if (command == SW_HIDE) {
        r->visible = false;
    } else {
        r->visible = true;
        if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)
            r->minimized = true;
        else if (command != SW_SHOWNA)
            r->minimized = false;
    }
    ChangedLocked(r);
    return wasVisible;
}

BOOL DialogEnableWindow(HWND window, BOOL enable)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    if (!r) {
        Complain("EnableWindow", "not a window");
        return FALSE;
    }
    // The answer is whether the window was disabled before, so FALSE is also the normal result for
    // a window that was enabled.
    BOOL wasDisabled = !r->enabled;
    r->enabled = enable != FALSE;
    ChangedLocked(r);
    return wasDisabled;
}

HWND DialogGetParent(HWND window)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    return r ? r->parent : nullptr;
}

BOOL DialogSetWindowTextA(HWND window, LPCSTR text)
{
    {
        Lock lock(TheLayer().lock);
        WindowRecord* r = FindLocked(window);
        if (!r) {
            Complain("SetWindowTextA", "not a window");
            return FALSE;
        }
        if (r->isDialog) {
            r->text = text ? text : "";
            ChangedLocked(r);
            return TRUE;
        }
    }
    // A control's text goes the way of a message so that an edit box raises EN_CHANGE; a dialog's
    // title was set above without calling its procedure. The lock's block has ended, as
    // SendToControl takes the lock.
    return SendToControl(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int DialogGetWindowTextA(HWND window, LPSTR buffer, int size)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    if (!r || !buffer || size <= 0) {
        // A failed call still leaves an empty string, so the caller can read the buffer without
        // looking at the result.
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return (int)CopyText(r->text, buffer, (size_t)size);
}

int DialogGetWindowTextLengthA(HWND window)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    return r ? (int)r->text.size() : 0;
}

BOOL DialogGetWindowRect(HWND window, RECT* rect)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    if (!r || !rect)
        return FALSE;
    *rect = r->rect;
    if (!r->isDialog) {
        // Control rectangles are stored relative to the dialog, so its corner is added for screen
        // coordinates: a control at 10, 20 in a dialog at 100, 100 is reported at 110, 120.
        if (WindowRecord* dialog = FindLocked(r->parent)) {
            rect->left += dialog->rect.left;
            rect->right += dialog->rect.left;
            rect->top += dialog->rect.top;
            rect->bottom += dialog->rect.top;
        }
    }
    return TRUE;
}

BOOL DialogGetClientRect(HWND window, RECT* rect)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    if (!r || !rect)
        return FALSE;
    *rect = RECT{0, 0, r->rect.right - r->rect.left, r->rect.bottom - r->rect.top};
    return TRUE;
}

BOOL DialogMoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(window);
    if (!r) {
        Complain("MoveWindow", "not a window");
        return FALSE;
    }
    // Negative sizes become 0, so the right and bottom edges do not come before the left and top.
    // For a control, x and y count from the dialog's corner.
    r->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    ChangedLocked(r);
    return TRUE;
}

int DialogGetSystemMetrics(int index)
{
    Lock lock(TheLayer().lock);
    // Asking for the screen size can be what opens the display. When that fails the answer is 0,
    // as it is for an index not handled below.
    if (!EnsureViewLocked())
        return 0;
    int width = 0, height = 0;
    ScreenSizeLocked(width, height);
    switch (index) {
    case SM_CXSCREEN: return width;
    case SM_CYSCREEN: return height;
    }
    return 0;
}

HWND DialogGetFocus()
{
    Layer& layer = TheLayer();
    Lock lock(layer.lock);
    WindowRecord* r = FindLocked(layer.focus);
    // A thread is told only of focus in its own dialogs.
    if (!r || !OnOwnerThreadLocked(r))
        return nullptr;
    WindowRecord* d = DialogOfLocked(r);
    if (!layer.view || !d)
        return layer.focus;
    // The user can move the focus on the display without going through DialogSetFocus, so the
    // view's answer comes before the recorded one.
    HWND shown = layer.view->FocusedControl(*d);
    return shown ? shown : layer.focus;
}

HWND DialogSetFocus(HWND window)
{
    Lock lock(TheLayer().lock);
    Layer& layer = TheLayer();
    WindowRecord* r = FindLocked(window);
    HWND previous = layer.focus;
    if (!r)
        return previous;
    layer.focus = window;
    if (!r->isDialog) {
        if (WindowRecord* dialog = FindLocked(r->parent)) {
            // The dialog remembers its focused control, which is where DialogUserKey sends keys on
            // the control model. Marking the dialog as changed passes the new focus on to the
            // view.
            dialog->focus = window;
            ChangedLocked(dialog);
        }
    }
    return previous;
}

// ---- Dialog items ----

HWND GetDlgItem(HWND dialog, int id)
{
    Lock lock(TheLayer().lock);
    WindowRecord* d = FindLocked(dialog);
    if (!d || !d->isDialog) {
        Complain("GetDlgItem", "not a dialog");
        return nullptr;
    }
    WindowRecord* control = ControlByIdLocked(d, id);
    if (!control) {
        std::fprintf(stderr, "GetDlgItem: the dialog has no control %d\n", id);
        return nullptr;
    }
    return control->handle;
}

int GetDlgCtrlID(HWND control)
{
    Lock lock(TheLayer().lock);
    WindowRecord* r = FindLocked(control);
    return (r && !r->isDialog) ? r->id : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The lock is released between finding the control and sending. If the control is destroyed in
    // between, the handle names nothing, because handle values are not used again, and the message
    // is refused.
    HWND control = GetDlgItem(dialog, id);
    return control ? DialogSendMessageA(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? DialogSetWindowTextA(control, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return (UINT)DialogGetWindowTextA(control, buffer, size);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // Room for the longest result, "-2147483648", which takes 12 bytes with its terminator.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", (int)value);
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    // Cleared first, so each early return below reports failure. The result alone cannot, as 0 is
    // also a proper value.
    if (translated)
        *translated = FALSE;
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return 0;
    std::string text;
    {
        Lock lock(TheLayer().lock);
        if (WindowRecord* r = FindLocked(control))
            text = r->text;
    }
    long long value = 0;
    if (!ParseDialogInt(text.c_str(), isSigned != FALSE, value))
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative number comes back as its 32-bit pattern: "-1" gives 0xFFFFFFFF, which the caller
    // casts to int.
    return (UINT)value;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    DialogSendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return (UINT)SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0);
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    std::vector<std::pair<HWND, bool>> buttons;
    {
        Lock lock(TheLayer().lock);
        WindowRecord* d = FindLocked(dialog);
        if (!d || !d->isDialog) {
            Complain("CheckRadioButton", "not a dialog");
            return FALSE;
        }
        for (HWND h : d->controls) {
            WindowRecord* r = FindLocked(h);
            // Every control with an id in the range is collected, wherever it stands in the
            // dialog; groups play no part. With a range of 10 to 12 and checkId 11, the buttons 10
            // and 12 are cleared, and a checkId outside the range clears them all.
            if (r && r->id >= firstId && r->id <= lastId)
                buttons.push_back({h, r->id == checkId});
        }
    }
    // Sent after the lock is released, since each send takes it.
    for (auto& b : buttons)
        DialogSendMessageA(b.first, BM_SETCHECK, b.second ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// ---- Messages ----

LRESULT DialogSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Layer& layer = TheLayer();
    {
        Lock lock(layer.lock);
        WindowRecord* r = FindLocked(window);
        if (!r) {
            Complain("SendMessageA", "not a window");
            return 0;
        }
        if (r->isDialog && !OnOwnerThreadLocked(r)) {
            // Another thread: text and icon queries are answered here; everything that
            // would run the dialog procedure is queued to the dialog's thread.
            if (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH ||
                message == WM_GETICON) {
                bool changed = false;
                LRESULT result = DefaultDialogLocked(*r, message, wParam, lParam, changed);
                if (changed)
                    ChangedLocked(r);
                return result;
            }
            // The call returns 0 at once and does not wait for the dialog. Only the parameter
            // values are queued, so a pointer among them must still be valid when the dialog's
            // thread gets to the message.
            PostToWindowLocked(window, message, wParam, lParam);
            return 0;
        }
        if (!r->isDialog) {
            lock.unlock();
            return SendToControl(window, message, wParam, lParam);
        }
    }
    return CallDialog(window, message, wParam, lParam);
}

BOOL DialogPostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Lock lock(TheLayer().lock);
    if (!PostToWindowLocked(window, message, wParam, lParam)) {
        Complain("PostMessageA", "not a window");
        return FALSE;
    }
    return TRUE;
}

BOOL DialogTranslateMessage(const MSG* msg)
{
    // Typing reaches edit boxes through the display's own text input; nothing to make here.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP);
}

LRESULT DialogDispatchMessageA(const MSG* msg)
{
    // A window may be destroyed after its message has left the queue. Such a message is dropped
    // here quietly, without the complaint DialogSendMessageA would print.
    if (!msg || !msg->hwnd || !IsDialogLayerWindow(msg->hwnd))
        return 0;
    return DialogSendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {

// The display's events run on the thread that opened it and on threads with dialogs of their own.
View* DisplayOfThisThreadLocked()
{
    Layer& layer = TheLayer();
    if (!layer.view)
        return nullptr;
    std::thread::id self = std::this_thread::get_id();
    if (layer.viewThread == self)
        return layer.view.get();
    for (auto& entry : layer.windows)
        if (entry.second->isDialog && entry.second->thread == self)
            return layer.view.get();
    return nullptr;
}

} // namespace

bool PumpDialogDisplay()
{
    Lock lock(TheLayer().lock);
    View* view = DisplayOfThisThreadLocked();
    if (!view)
        return false;
    // Changes made by other threads are shown before events are handled, so the user's input meets
    // up-to-date controls.
    SyncDirtyLocked();
    // Input found by Poll is reported through functions such as UserClicked, which take the lock.
    lock.unlock();
    view->Poll();
    return true;
}

bool WaitDialogDisplay(double seconds)
{
    Lock lock(TheLayer().lock);
    View* view = DisplayOfThisThreadLocked();
    // False comes back at once, without waiting, when this thread has no part in the display; the
    // caller then has to wait in some other way.
    if (!view)
        return false;
    SyncDirtyLocked();
    lock.unlock();
    view->Wait(seconds);
    return true;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg)
{
    if (!msg)
        return FALSE;
    HWND pressed = nullptr;
    int command = 0;
    {
        Lock lock(TheLayer().lock);
        WindowRecord* d = FindLocked(dialog);
        WindowRecord* target = FindLocked(msg->hwnd);
        // Only messages for the dialog itself or one of its own controls are handled. Everything
        // else is left for the caller to dispatch.
        if (!d || !d->isDialog || !target || (target != d && target->parent != dialog))
            return FALSE;
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
            WindowRecord* button = nullptr;
            if (msg->wParam == VK_ESCAPE) {
                command = IDCANCEL;
                button = ControlByIdLocked(d, IDCANCEL);
            } else {
                // The focused push button, else the default push button, else IDOK.
                if (target != d && IsPushButton(*target)) {
                    button = target;
                } else {
                    for (HWND h : d->controls) {
                        WindowRecord* r = FindLocked(h);
                        if (r && IsButtonType(*r, BS_DEFPUSHBUTTON)) {
                            button = r;
                            break;
                        }
                    }
                    if (!button)
                        button = ControlByIdLocked(d, IDOK);
                }
                // Without any button the command is still sent, as IDOK here and as IDCANCEL for
                // Escape, with a null control handle.
                command = button ? button->id : IDOK;
            }
            // A button that is disabled or hidden swallows the key: no command is sent, yet the
            // message counts as handled.
            if (button && (!button->enabled || !button->visible))
                return TRUE;
            pressed = button ? button->handle : nullptr;
        }
    }
    if (command) {
        // The command goes straight to the dialog and not through BM_CLICK, after the lock is
        // released, because the dialog procedure runs inside this call.
        DialogSendMessageA(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), HandleParam(pressed));
        return TRUE;
    }
    DialogTranslateMessage(msg);
    // The message is dispatched here, so a caller that gets TRUE must not dispatch it a second
    // time.
    DialogDispatchMessageA(msg);
    return TRUE;
}

// ---- Resources ----

HICON DialogFindIcon(HINSTANCE instance, LPCSTR name)
{
    Layer& layer = TheLayer();
    Lock lock(layer.lock);
    auto found = layer.iconResources.find({instance, ResourceId(name)});
    if (!IS_INTRESOURCE(name) || found == layer.iconResources.end())
        return nullptr;
    // The handle is the resource's own address, as loaded icons are shared resources.
    HICON icon = static_cast<HICON>(static_cast<void*>(found->second.get()));
    // Entering the handle is what lets FindIconLocked recognise it. Loading the same icon again
    // gives the same handle and the same entry.
    layer.icons[icon] = found->second.get();
    return icon;
}

bool DialogIconPixels(HICON icon, int& width, int& height, std::vector<DWORD>& pixels)
{
    Lock lock(TheLayer().lock);
    const IconResource* resource = FindIconLocked(icon);
    if (!resource)
        return false;
    width = resource->width;
    height = resource->height;
    // The pixels are copied, so the caller's data does not change when the resource is registered
    // again.
    pixels = resource->pixels;
    return true;
}

BOOL RegisterIconResourceFromFile(HINSTANCE instance, WORD id, const char* pngFile)
{
    if (!pngFile) {
        Complain("RegisterIconResourceFromFile", "no file name");
        return FALSE;
    }
    std::string path = ResolveFileName(pngFile);
    png_image image;
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::fprintf(stderr, "RegisterIconResourceFromFile: %s: %s\n", pngFile, image.message);
        return FALSE;
    }
    // The limit is 256 pixels each way, checked from the header before memory for the pixels is
    // set aside. The image is freed by hand here because reading was begun and will not be
    // finished.
    if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256) {
        png_image_free(&image);
        std::fprintf(stderr, "RegisterIconResourceFromFile: %s is not an icon's size\n", pngFile);
        return FALSE;
    }
    // Bytes B, G, R, A: the 0xAARRGGBB words of this little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    std::vector<DWORD> pixels((size_t)image.width * image.height);
    // A row stride of 0 means rows packed without gaps, which matches the vector of width times
    // height pixels. No background colour is needed, as the format keeps the alpha channel.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "RegisterIconResourceFromFile: %s: %s\n", pngFile, image.message);
        png_image_free(&image);
        return FALSE;
    }
    return RegisterIconResource(instance, id, (int)image.width, (int)image.height, pixels.data());
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count)
{
    if (count <= 0 || !entries) {
        Complain("CreateAcceleratorTableA", "no entries");
        return nullptr;
    }
    auto table = std::make_unique<AcceleratorTable>();
    table->entries.assign(entries, entries + count);
    // Taken before the move below, which empties the pointer; the table itself stays at the same
    // address.
    HACCEL handle = static_cast<HACCEL>(static_cast<void*>(table.get()));
    Lock lock(TheLayer().lock);
    TheLayer().accelerators[handle] = std::move(table);
    return handle;
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    std::vector<ACCEL> entries;
    {
        Lock lock(TheLayer().lock);
        auto& resources = TheLayer().acceleratorResources;
        auto found = resources.find({instance, ResourceId(name)});
        if (!IS_INTRESOURCE(name) || found == resources.end() || found->second.empty()) {
            Complain("LoadAcceleratorsA", "no such accelerator table");
            return nullptr;
        }
        // Copied out so that the lock is free for CreateAcceleratorTableA. Each load makes a new
        // table with its own handle, to be destroyed on its own.
        entries = found->second;
    }
    return CreateAcceleratorTableA(entries.data(), (int)entries.size());
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    Lock lock(TheLayer().lock);
    return TheLayer().accelerators.erase(table) ? TRUE : FALSE;
}

int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return 0;
    WORD command = 0;
    {
        Lock lock(TheLayer().lock);
        auto found = TheLayer().accelerators.find(table);
        if (found == TheLayer().accelerators.end() || !FindLocked(window))
            return 0;
        // The high bit of GetKeyState means the key is down. The flags are put together in the
        // form the table entries use, for the comparison below.
        BYTE held = (BYTE)(((GetKeyState(VK_SHIFT) & 0x8000) ? FSHIFT : 0) |
                           ((GetKeyState(VK_CONTROL) & 0x8000) ? FCONTROL : 0) |
                           ((GetKeyState(VK_MENU) & 0x8000) ? FALT : 0));
        for (const ACCEL& a : found->second->entries) {
            // The modifiers must match exactly: an entry for Ctrl+S does not answer to
            // Ctrl+Shift+S. Entries without FVIRTKEY are passed over, and the first match wins.
            if ((a.fVirt & FVIRTKEY) && a.key == msg->wParam && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == held) {
                command = a.cmd;
                break;
            }
        }
        // A command of 0 stands for no match, so an entry whose command is 0 has no effect.
        if (!command)
            return 0;
    }
    // The 1 in the high word tells the procedure that the command came from an accelerator. The
    // caller gets 1 whatever the procedure answers and must not process the key further.
    DialogSendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return 1;
}

// ---- Message boxes ----

int DialogMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    Layer& layer = TheLayer();
    std::string body = text ? text : "";
    std::string title = caption ? caption : "Error";
    Lock lock(layer.lock);
    if (layer.backend == DialogBackend::ControlModel) {
        int answer = DefaultMessageBoxAnswer(type);
        // A queued answer is used as it is, even if the box has no such button.
        if (!layer.modelAnswers.empty()) {
            answer = layer.modelAnswers.front();
            layer.modelAnswers.pop_front();
        }
        layer.modelBoxes.push_back({owner, body, title, type, answer});
        return answer;
    }
    if (!EnsureViewLocked())
        return 0;
    WindowRecord* ownerRecord = DialogOfLocked(FindLocked(owner));
    HWND ownerDialog = ownerRecord ? ownerRecord->handle : nullptr;
    bool reenable = false;
    // Only an owner that was enabled is disabled, and only then enabled again, so a dialog the
    // program had disabled itself stays that way. An owner given as a control stands for its
    // dialog.
    if (ownerRecord && ownerRecord->enabled) {
        ownerRecord->enabled = false; // the owner takes no input while its box is up
        ChangedLocked(ownerRecord);
        reenable = true;
    }
    RECT ownerRect{};
    if (ownerRecord)
        ownerRect = ownerRecord->rect;
    View* view = layer.view.get();
    // The box stays up until it is answered, and meanwhile other threads and the display's own
    // events need the lock.
    lock.unlock();
    // The owner's record may be destroyed while the box is up, so its rectangle was copied and the
    // old pointer is only tested for null.
    int answer = view->MessageBox(ownerRecord ? &ownerRect : nullptr, body, title, type);
    if (reenable && IsDialogLayerWindow(ownerDialog))
        DialogEnableWindow(ownerDialog, TRUE);
    return answer;
}

void DialogModelQueueAnswer(int answer)
{
    Lock lock(TheLayer().lock);
    TheLayer().modelAnswers.push_back(answer);
}

std::vector<DialogModelBox> DialogModelTakeBoxes()
{
    Lock lock(TheLayer().lock);
    std::vector<DialogModelBox> boxes;
    // The swap leaves the layer's list empty, so each box is handed out once.
    boxes.swap(TheLayer().modelBoxes);
    return boxes;
}

// ---- Simulated input ----

BOOL DialogUserClick(HWND control)
{
    Layer& layer = TheLayer();
    Lock lock(layer.lock);
    WindowRecord* r = FindLocked(control);
    if (!UsableLocked(r) || r->isDialog || r->kind != DialogControlClass::Button)
        return FALSE;
    // With a view the click is made on the real widget and comes back as the user's own would. On
    // the control model the message is queued directly.
    if (layer.view)
        return layer.view->Click(*r, *DialogOfLocked(r)) ? TRUE : FALSE;
    return PostToWindowLocked(control, BM_CLICK, 0, 0);
}

BOOL DialogUserChoose(HWND control, int index)
{
    {
        Lock lock(TheLayer().lock);
        WindowRecord* r = FindLocked(control);
        if (!UsableLocked(r) || (r->kind != DialogControlClass::ComboBox && r->kind != DialogControlClass::ListBox) ||
            index < 0 || index >= (int)r->items.size())
            return FALSE;
    }
    // The lock's block has ended, since UserChose takes the lock. It repeats the checks, as the
    // control may have changed in between.
    UserChose(control, index);
    return TRUE;
}

BOOL DialogUserType(HWND control, LPCSTR text)
{
    {
        Lock lock(TheLayer().lock);
        WindowRecord* r = FindLocked(control);
        if (!UsableLocked(r) || r->kind != DialogControlClass::Edit)
            return FALSE;
    }
    // The text replaces the whole content and is not added to it. Typing what is already there
    // returns TRUE but sends no EN_CHANGE.
    UserTyped(control, text ? text : "");
    return TRUE;
}

BOOL DialogUserSlide(HWND control, int position)
{
    {
        Lock lock(TheLayer().lock);
        WindowRecord* r = FindLocked(control);
        if (!UsableLocked(r) || r->kind != DialogControlClass::TrackBar)
            return FALSE;
    }
    // A position outside the track bar's range is not refused; UserSlid moves it to the nearest
    // limit.
    UserSlid(control, position);
    return TRUE;
}

BOOL DialogUserKey(HWND dialog, UINT virtualKey, BYTE modifiers)
{
    Layer& layer = TheLayer();
    HWND focus = nullptr;
    {
        Lock lock(layer.lock);
        WindowRecord* d = FindLocked(dialog);
        if (!d || !d->isDialog || !d->visible || !d->enabled)
            return FALSE;
        // The view gets the modifiers as FSHIFT, FCONTROL and FALT. The queue keeps them as other
        // flags, so the control model's path translates them below.
        if (layer.view)
            return layer.view->Key(*d, virtualKey, modifiers) ? TRUE : FALSE;
        // May be null when no control has had the focus; UserKey then sends the key to the dialog
        // itself.
        focus = d->focus;
    }
    BYTE held = (BYTE)(((modifiers & FSHIFT) ? kModShift : 0) | ((modifiers & FCONTROL) ? kModControl : 0) |
                       ((modifiers & FALT) ? kModAlt : 0));
    UserKey(dialog, focus, virtualKey, held);
    return TRUE;
}

BOOL DialogUserCloseBox(HWND dialog)
{
    {
        Lock lock(TheLayer().lock);
        WindowRecord* d = FindLocked(dialog);
        if (!d || !d->isDialog || !d->visible)
            return FALSE;
    }
    UserCloseBox(dialog);
    return TRUE;
}

BOOL DialogIsOnDisplay(HWND window)
{
    Layer& layer = TheLayer();
    Lock lock(layer.lock);
    WindowRecord* r = FindLocked(window);
    if (!r || !layer.view)
        return FALSE;
    return layer.view->Shown(*r, r->isDialog ? nullptr : DialogOfLocked(r)) ? TRUE : FALSE;
}

