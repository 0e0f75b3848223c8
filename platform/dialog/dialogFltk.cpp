// The display backend: each dialog an FLTK window, each control an FLTK widget that
// mirrors its record. User input goes back to the layer, which queues it as messages.
#include "platform/dialog/dialogLocal.h"
#include "platform/dialog/dialogWindow.h"
#include "platform/window/windowEnding.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

using namespace DialogLayer;

namespace {

// Set while the display thread waits in Fl::wait. Waking clears it, so at most one wake-up
// is ever in FLTK's pipe: a full pipe would block the thread that posts.
std::atomic<bool> displayWaiting{false};

// Our texts are 8-bit Windows text; FLTK draws UTF-8. Valid UTF-8 passes unchanged.
bool IsUtf8(const std::string& s)
{
    // Checks lead and continuation bits alone. The top bits of a lead byte give the number of
    // bytes that must follow, each starting with the bits 10. A sequence cut off by the end of the
    // string fails: for the bytes 63 61 66 E9, E9 asks for two more bytes at i = 3, and 3 + 2 >=
    // 4. An empty string counts as UTF-8.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = (unsigned char)s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + extra >= s.size()))
            return false;
        for (int k = 1; k <= extra; ++k)
            if (((unsigned char)s[i + k] >> 6) != 2)
                return false;
        i += extra + 1;
    }
    return true;
}

// Encodes one code point in one to three bytes, which covers values up to 0xFFFF and so everything
// ToUtf8 passes in. For example 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

// The choice is made for the whole string: one sequence that is not valid UTF-8 makes every byte
// count as a Windows-1252 character. Plain ASCII passes either way, so running a result through
// here again changes nothing.
std::string ToUtf8(const std::string& text)
{
    if (IsUtf8(text))
        return text;
    // Windows-1252's additions over Latin-1 in 0x80..0x9F (0 where it has none).
    static const unsigned short high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (unsigned char c : text) {
        unsigned code = c;
        // Bytes outside 0x80..0x9F equal their Unicode code point and need no table. 0x80 becomes
        // 0x20AC, while 0x81 has a zero entry and is drawn as a question mark.
        if (c >= 0x80 && c < 0xA0)
            code = high[c - 0x80] ? high[c - 0x80] : '?';
        AppendUtf8(out, code);
    }
    return out;
}

// FLTK reads '@' in labels as a symbol; Windows text has none.
std::string LabelText(const std::string& text)
{
    std::string out;
    // Conversion comes first. '@' is ASCII and cannot occur inside a multi-byte sequence, so
    // doubling it afterwards never splits a character.
    for (char c : ToUtf8(text)) {
        out += c;
        if (c == '@')
            out += '@';
    }
    return out;
}

// Menu item texts are also split at '/' and unescaped at '\'; '&' would mark a shortcut.
std::string MenuText(const std::string& text)
{
    // Works on the text after LabelText has doubled each '@', so all the escapes add up in one
    // string. For example "_a/b&c" becomes "\_a\/b&&c". A leading '_' is escaped because FLTK
    // would take it as a request for a divider line; further on it is an ordinary character.
    std::string out;
    std::string label = LabelText(text);
    for (size_t i = 0; i < label.size(); ++i) {
        char c = label[i];
        if (c == '/' || c == '\\' || (c == '_' && i == 0))
            out += '\\';
        else if (c == '&')
            out += '&';
        out += c;
    }
    return out;
}

// The window of one dialog. It catches Enter and Escape before FLTK's own window handling, which
// would treat Escape as closing the window, and sends them to the layer with the control that has
// the focus.
class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(int x, int y, int w, int h, HWND dialog) : Fl_Double_Window(x, y, w, h), dialog(dialog) {}

    int handle(int event) override
    {
        // FLTK offers a key first to the focused widget and its parents as FL_KEYBOARD, and then
        // again as FL_SHORTCUT if nobody took it. Handling both catches the key whichever way it
        // arrives, and returning 1 keeps it from being reported twice.
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            int key = Fl::event_key();
            UINT vk = (key == FL_Enter || key == FL_KP_Enter) ? VK_RETURN : key == FL_Escape ? VK_ESCAPE : 0;
            if (vk) {
                HWND target = nullptr;
                Fl_Widget* focus = Fl::focus();
                // The user data is read as a control handle only for direct children of this
                // window, since Build stored one in each of them. Any other focus, or none, leaves
                // the target null.
                if (focus && focus->parent() == this)
                    target = static_cast<HWND>(focus->user_data());
                int state = Fl::event_state();
                BYTE modifiers = (BYTE)(((state & FL_SHIFT) ? kModShift : 0) | ((state & FL_CTRL) ? kModControl : 0) |
                                        ((state & FL_ALT) ? kModAlt : 0));
                UserKey(dialog, target, vk, modifiers);
                return 1;
            }
        }
        return Fl_Double_Window::handle(event);
    }

private:
    HWND dialog;
};

class DefaultButton : public Fl_Button {
public:
    DefaultButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
    void draw() override
    {
        // The outline is drawn after the normal button and inside its bounds, so the button's own
        // box cannot paint over it.
        Fl_Button::draw();
        fl_color(active_r() ? FL_BLACK : FL_INACTIVE_COLOR);
        fl_rect(x(), y(), w(), h());
    }
};

// A horizontal slider with tick marks along its lower edge. Update sets ticFrequency, in slider
// units; zero or less means no ticks.
class TrackBar : public Fl_Slider {
public:
    TrackBar(int x, int y, int w, int h) : Fl_Slider(x, y, w, h) { type(FL_HOR_NICE_SLIDER); }
    int ticFrequency = 0;
    void draw() override
    {
        Fl_Slider::draw();
        double span = maximum() - minimum();
        if (ticFrequency <= 0 || span <= 0)
            return;
        // The thumb's centre travels between half a knob from either end.
        int knob = h() / 2;
        // With x = 0, w = 200 and h = 30 the knob is 15 wide, so left is 9 and right is 191. A
        // span of 100 with a tick every 25 then puts ticks at 9, 55, 100, 146 and 191.
        int left = x() + knob / 2 + 2, right = x() + w() - knob / 2 - 2;
        fl_color(active_r() ? FL_DARK3 : FL_INACTIVE_COLOR);
        // The small allowance keeps the tick at the far end when the frequency divides the span
        // evenly. Otherwise the last tick falls short of the end.
        for (double v = 0; v <= span + 1e-9; v += ticFrequency) {
            int tx = left + (int)std::lround((right - left) * v / span);
            fl_line(tx, y() + h() - 3, tx, y() + h() - 1);
        }
    }
};

// What this backend keeps per record. A dialog fills in window and a control fills in widget; the
// other pointer stays null. The shown values remember what was last given to FLTK, so that Update
// can skip work that would change nothing.
struct FltkData : ViewData {
    Fl_Widget* widget = nullptr;              // borrowed from the window
    std::unique_ptr<DialogWindow> window;     // a dialog's own window, owning its widgets
    std::string label;
    std::vector<std::string> shownItems;
    HWND shownFocus = nullptr;
    HICON shownSmall = nullptr;
    HICON shownBig = nullptr;
    bool everShown = false;
};

// Null before Build has run for the record and after Discard, so callers test the result. The cast
// holds because Build stores nothing but FltkData in a view.
FltkData* DataOf(const WindowRecord& r)
{
    return static_cast<FltkData*>(r.view.get());
}

// This and the next callbacks receive the control's handle as user data, not a pointer to its
// record, and leave it to the layer to find the record.
void OnButton(Fl_Widget*, void* control)
{
    UserClicked(static_cast<HWND>(control));
}

void OnChoice(Fl_Widget* w, void* control)
{
    UserChose(static_cast<HWND>(control), static_cast<Fl_Choice*>(w)->value());
}

void OnBrowser(Fl_Widget* w, void* control)
{
    // Browser lines count from 1 with 0 for no selection, while the layer counts from 0. The third
    // line arrives as index 2 and no selection as -1.
    UserChose(static_cast<HWND>(control), static_cast<Fl_Hold_Browser*>(w)->value() - 1);
}

void OnInput(Fl_Widget* w, void* control)
{
    UserTyped(static_cast<HWND>(control), static_cast<Fl_Input*>(w)->value());
}

void OnSlider(Fl_Widget* w, void* control)
{
    // The slider keeps its value as a double. Rounding instead of truncating stops a value such as
    // 6.9999 from being reported as 6.
    UserSlid(static_cast<HWND>(control), (int)std::lround(static_cast<Fl_Slider*>(w)->value()));
}

void OnClose(Fl_Widget*, void* dialog)
{
    UserCloseBox(static_cast<HWND>(dialog));
}

// The window of one message box. The loop in FltkView::MessageBox runs while answer is 0, and the
// key handler and the button and close callbacks end it by storing an ID value there. An
// escapeAnswer of 0 means the box cannot be dismissed without choosing a button.
class MessageBoxWindow : public Fl_Double_Window {
public:
    MessageBoxWindow(int w, int h) : Fl_Double_Window(w, h) {}
    int answer = 0;
    int escapeAnswer = 0;
    int defaultAnswer = IDOK;
    std::vector<std::pair<Fl_Button*, int>> buttons;

    int handle(int event) override
    {
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            int key = Fl::event_key();
            if (key == FL_Enter || key == FL_KP_Enter) {
                // The default answer applies unless one of the box's buttons has the focus; then
                // that button wins, so Enter after tabbing to Cancel means Cancel.
                answer = defaultAnswer;
                for (auto& b : buttons)
                    if (b.first == Fl::focus())
                        answer = b.second;
                return 1;
            }
            if (key == FL_Escape) {
                if (escapeAnswer)
                    answer = escapeAnswer;
                // The key is consumed even when there is no escape answer. Passed on, it would
                // reach FLTK's own Escape handling for windows.
                return 1;
            }
        }
        return Fl_Double_Window::handle(event);
    }
};

void OnBoxButton(Fl_Widget* w, void* box)
{
    MessageBoxWindow* window = static_cast<MessageBoxWindow*>(box);
    for (auto& b : window->buttons)
        if (b.first == w)
            window->answer = b.second;
}

void OnBoxClose(Fl_Widget*, void* box)
{
    // With no escape answer, as in a Yes/No box, the close request is ignored and the box stays
    // open. Installing this callback also replaces FLTK's default one, which would hide the window
    // while the loop still waits for an answer.
    MessageBoxWindow* window = static_cast<MessageBoxWindow*>(box);
    if (window->escapeAnswer)
        window->answer = window->escapeAnswer;
}

// The results are string literals because Fl_Button keeps the label pointer it is given without
// copying the text. '&' marks the shortcut letter.
const char* ButtonName(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    }
    return "";
}

// Implements the view with FLTK. Open must succeed before the other calls, because measuring fonts
// and creating windows need the display connection. Build creates the widgets, Update copies a
// record's state into them, and Discard takes them away.
class FltkView : public View {
public:
    bool Open() override
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) {
            std::fprintf(stderr, "dialogs: no display (DISPLAY is not set)\n");
            return false;
        }
        // FLTK ends the process when it cannot connect; ask first.
        Display* probe = XOpenDisplay(nullptr);
        if (!probe) {
            std::fprintf(stderr, "dialogs: cannot open the display %s\n", name);
            return false;
        }
        XCloseDisplay(probe);
        fl_open_display();
        // FLTK's own handler of a lost display runs the exit handlers; ours goes over it.
        WatchProgramEnding();
        // Kept for the whole process, so opening the view again after Close does not take FLTK's
        // lock a second time. The lock stays with the thread that called Open; Fl::wait releases
        // it while it sleeps.
        static bool threadsEnabled = false;
        if (!threadsEnabled) {
            Fl::lock(); // makes Fl::awake usable from other threads
            threadsEnabled = true;
        }
        Fl::scheme("gtk+");
        return true;
    }

    void Close() override
    {
        fl_close_display();
    }

    // Gives each font name one FLTK font number, in the order the names first appear: the first
    // gets FL_FREE_FONT, the next FL_FREE_FONT + 1. An empty name uses Helvetica and takes no
    // number.
    Fl_Font FontFor(const std::string& name)
    {
        if (name.empty())
            return FL_HELVETICA;
        auto found = fonts.find(name);
        if (found != fonts.end())
            return found->second;
        // The names live in a deque because adding to its end does not move the existing strings.
        // In a vector, growth could move them and leave FLTK with dangling pointers to earlier
        // names.
        fontNames.push_back(name); // FLTK keeps the pointer
        Fl_Font face = (Fl_Font)(FL_FREE_FONT + (int)fonts.size());
        Fl::set_font(face, fontNames.back().c_str());
        fonts[name] = face;
        return face;
    }

    // Turns points into pixels at 96 dots per inch, with 72 points to the inch. 8 points give
    // 10.67, rounded to 11.
    static int PixelSize(int points)
    {
        return ScaleDialogUnits(points, 96, 72);
    }

    void BaseUnits(const std::string& font, int points, int& x, int& y) override
    {
        // fl_width and fl_height measure whichever font was selected last, so this call has to
        // come first. Measuring the 52 letters together gives an average character width without
        // rounding each letter.
        fl_font(FontFor(font), PixelSize(points));
        int width = (int)std::lround(fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        BaseUnitsFromFont(width, fl_height(), x, y);
    }

    void ScreenSize(int& width, int& height) override
    {
        width = Fl::w();
        height = Fl::h();
    }

    // Creates the window and its widgets, then fills them from the records through Update. Each
    // record's view holds its own part; the window owns the widgets, and the control views merely
    // point at them.
    bool Build(WindowRecord& dialog, const std::vector<WindowRecord*>& controls) override
    {
        auto data = std::make_unique<FltkData>();
        const RECT& r = dialog.rect;
        data->window = std::make_unique<DialogWindow>(r.left, r.top, r.right - r.left, r.bottom - r.top, dialog.handle);
        DialogWindow* window = data->window.get();
        window->user_data(dialog.handle);
        window->callback(OnClose, dialog.handle);
        Fl_Font face = FontFor(dialog.fontName);
        int size = PixelSize(dialog.pointSize);
        window->labelfont(face);
        window->labelsize(size);

        // Widgets created between begin and end become children of this window, in the order of
        // the controls. That order is also FLTK's drawing and tab order.
        window->begin();
        for (WindowRecord* control : controls) {
            auto cdata = std::make_unique<FltkData>();
            cdata->widget = MakeWidget(*control);
            // Set here for every kind of control, including boxes and progress bars that have no
            // callback. Update, FocusedControl and the window's key handler all go from a widget
            // back to its handle through this value.
            cdata->widget->user_data(control->handle);
            cdata->widget->labelfont(face);
            cdata->widget->labelsize(size);
            // labelfont and labelsize affect the label alone. Widgets that show text of their own
            // keep a separate text font, which has to be set as well.
            if (Fl_Choice* choice = dynamic_cast<Fl_Choice*>(cdata->widget)) {
                choice->textfont(face);
                choice->textsize(size);
            } else if (Fl_Browser* browser = dynamic_cast<Fl_Browser*>(cdata->widget)) {
                browser->textfont(face);
                browser->textsize(size);
            } else if (Fl_Input* input = dynamic_cast<Fl_Input*>(cdata->widget)) {
                input->textfont(face);
                input->textsize(size);
            }
            control->view = std::move(cdata);
        }
        window->end();
        // The views must be in place before the updates, because Update returns at once for a
        // record without one. The controls go first, so that the window already has its contents
        // when the last update shows it.
        dialog.view = std::move(data);
        for (WindowRecord* control : controls)
            Update(*control, &dialog);
        Update(dialog, nullptr);
        return true;
    }

    // Creates the widget for a control from its kind and style. Nothing here sets text, items or
    // values; those come with the first Update. The rectangle is relative to the dialog, as FLTK
    // expects for children of a window.
    Fl_Widget* MakeWidget(const WindowRecord& c)
    {
        const RECT& r = c.rect;
        int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        switch (c.kind) {
        case DialogControlClass::Button: {
            DWORD type = c.style & BS_TYPEMASK;
            Fl_Button* button = nullptr;
            if (type == BS_GROUPBOX) {
                // The frame hangs half a line below the top, its title over it.
                int half = PixelSize(8) / 2;
                Fl_Box* box = new Fl_Box(FL_ENGRAVED_FRAME, x, y + half, w, h - half, nullptr);
                box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
                return box;
            }
            if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE)
                button = new Fl_Check_Button(x, y, w, h);
            else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
                button = new Fl_Round_Button(x, y, w, h);
            else if (type == BS_DEFPUSHBUTTON)
                button = new DefaultButton(x, y, w, h);
            else
                button = new Fl_Button(x, y, w, h);
            // FLTK flips a toggle button by itself when clicked, and Update later sets it from the
            // record. Radio buttons are toggles too, so FLTK does not clear the others in the
            // window, which may belong to a different group.
            if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
                button->type(FL_TOGGLE_BUTTON); // the layer decides the check state
            button->callback(OnButton, c.handle);
            return button;
        }
        case DialogControlClass::Static: {
            Fl_Box* box = new Fl_Box(x, y, w, h);
            if (c.style & (WS_BORDER | SS_SUNKEN))
                box->box(FL_THIN_DOWN_BOX);
            // The low two bits of the style tell left, centre and right apart; other values in
            // them fall back to left. Wrapping is on in each case.
            DWORD align = c.style & 3;
            box->align((align == SS_CENTER ? FL_ALIGN_CENTER : align == SS_RIGHT ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT) |
                       FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
            return box;
        }
        case DialogControlClass::Edit: {
            Fl_Input* input = new Fl_Input(x, y, w, h);
            // Makes the callback run at each edit and not just when the field loses the focus, so
            // the layer's text follows the typing.
            input->when(FL_WHEN_CHANGED);
            input->callback(OnInput, c.handle);
            return input;
        }
        case DialogControlClass::ComboBox: {
            // A drop-down list's template height includes the dropped list; the field is one line.
            int field = std::min(h, PixelSize(8) + 10);
            Fl_Choice* choice = new Fl_Choice(x, y, w, field);
            choice->callback(OnChoice, c.handle);
            return choice;
        }
        case DialogControlClass::ListBox: {
            Fl_Hold_Browser* browser = new Fl_Hold_Browser(x, y, w, h);
            // Turns off the browser's '@' formatting codes. List lines can therefore be added with
            // ToUtf8 alone, without the doubling that LabelText does.
            browser->format_char(0);
            browser->callback(OnBrowser, c.handle);
            return browser;
        }
        case DialogControlClass::TrackBar: {
            TrackBar* slider = new TrackBar(x, y, w, h);
            slider->step(1);
            slider->callback(OnSlider, c.handle);
            return slider;
        }
        case DialogControlClass::ProgressBar: {
            Fl_Progress* progress = new Fl_Progress(x, y, w, h);
            progress->box((c.style & WS_BORDER) ? FL_THIN_DOWN_BOX : FL_FLAT_BOX);
            progress->color(FL_BACKGROUND_COLOR);
            progress->selection_color(fl_rgb_color(0, 120, 215));
            return progress;
        }
        }
        return new Fl_Box(x, y, w, h);
    }

    void SetIcon(DialogWindow* window, HICON icon)
    {
        // An unknown icon leaves the window's current one as it is. The lookup needs the layer
        // lock, which is held during Update.
        const IconResource* resource = FindIconLocked(icon);
        if (!resource)
            return;
        std::vector<unsigned char> rgba;
        rgba.reserve(resource->pixels.size() * 4);
        // Each pixel holds alpha in its top byte, then red, green and blue, while FLTK wants the
        // bytes as red, green, blue, alpha. 0x80FF4000 becomes FF 40 00 80.
        for (DWORD p : resource->pixels) {
            rgba.push_back((unsigned char)(p >> 16));
            rgba.push_back((unsigned char)(p >> 8));
            rgba.push_back((unsigned char)p);
            rgba.push_back((unsigned char)(p >> 24));
        }
        // The image refers to the array without copying it, so rgba has to outlive it, as it does
        // here.
        Fl_RGB_Image image(rgba.data(), resource->width, resource->height, 4);
        window->icon(&image); // copied by FLTK
    }

    // Brings the FLTK side into line with the record. It may run often, so labels, lists,
    // positions and icons are compared first and set again only if they differ. A control needs
    // its dialog passed in; a dialog is updated without one.
    void Update(WindowRecord& r, const WindowRecord* dialog) override
    {
        FltkData* data = DataOf(r);
        if (!data)
            return;
        if (r.isDialog) {
            DialogWindow* window = data->window.get();
            std::string label = LabelText(r.text);
            if (label != data->label) {
                data->label = label;
                window->copy_label(label.c_str());
            }
            const RECT& rc = r.rect;
            if (window->x() != rc.left || window->y() != rc.top || window->w() != rc.right - rc.left ||
                window->h() != rc.bottom - rc.top)
                window->resize(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
            if (r.enabled)
                window->activate();
            else
                window->deactivate();
            if (r.smallIcon != data->shownSmall || r.bigIcon != data->shownBig) {
                data->shownSmall = r.smallIcon;
                data->shownBig = r.bigIcon;
                SetIcon(window, r.bigIcon ? r.bigIcon : r.smallIcon);
            }
            // In FLTK shown() stays true for an iconized window while visible() turns false. The
            // second branch therefore brings back a window that exists but is iconized, and the
            // first opens one that was never shown or was hidden.
            if (r.visible && !window->shown()) {
                window->show();
            } else if (r.visible && !window->visible()) {
                window->show();
            } else if (!r.visible && window->shown()) {
                window->hide();
            }
            if (r.visible && r.minimized)
                window->iconize();
            // The focus is given over only when the record's focus changes. An update made for
            // another reason, such as a new title, does not pull it back from a control the user
            // has since moved to.
            if (r.focus != data->shownFocus) {
                data->shownFocus = r.focus;
                for (int i = 0; i < window->children(); ++i) {
                    Fl_Widget* child = window->child(i);
                    if (child->user_data() == static_cast<void*>(r.focus))
                        child->take_focus();
                }
            }
            return;
        }

        Fl_Widget* w = data->widget;
        if (!w || !dialog)
            return;
        const RECT& rc = r.rect;
        // Drop-down lists and group boxes keep the geometry MakeWidget gave them, which differs
        // from the record's rectangle. Comparing them here would find a difference and undo it.
        if (r.kind != DialogControlClass::ComboBox && !(r.kind == DialogControlClass::Button &&
                                                         (r.style & BS_TYPEMASK) == BS_GROUPBOX)) {
            if (w->x() != rc.left || w->y() != rc.top || w->w() != rc.right - rc.left ||
                w->h() != rc.bottom - rc.top)
                w->resize(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        }
        if (r.visible)
            w->show();
        else
            w->hide();
        if (r.enabled)
            w->activate();
        else
            w->deactivate();

        switch (r.kind) {
        case DialogControlClass::Button:
        case DialogControlClass::Static: {
            std::string label = LabelText(r.text);
            if (label != data->label) {
                data->label = label;
                w->copy_label(label.c_str());
            }
            if (r.kind == DialogControlClass::Button) {
                // A group box is of the Button kind but its widget is an Fl_Box, so the cast gives
                // null and it has no check state to set.
                if (Fl_Button* button = dynamic_cast<Fl_Button*>(w)) {
                    DWORD type = r.style & BS_TYPEMASK;
                    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
                        button->value(r.check != BST_UNCHECKED);
                }
            }
            break;
        }
        case DialogControlClass::Edit: {
            Fl_Input* input = static_cast<Fl_Input*>(w);
            // Setting the value moves the caret, so a field that already shows the record's text
            // is left alone. Without the comparison an update during typing would disturb the
            // user's position.
            if (r.text != input->value())
                input->value(r.text.c_str());
            break;
        }
        case DialogControlClass::ComboBox:
        case DialogControlClass::ListBox: {
            std::vector<std::string> texts;
            for (const ListItem& item : r.items)
                texts.push_back(item.text);
            bool combo = r.kind == DialogControlClass::ComboBox;
            // Rebuilding a list drops its selection and scroll position, so it is done only when
            // the texts differ. The selection is set after this block, because it refers to the
            // new items.
            if (texts != data->shownItems) {
                data->shownItems = texts;
                if (combo) {
                    Fl_Choice* choice = static_cast<Fl_Choice*>(w);
                    choice->clear();
                    for (const std::string& t : texts)
                        choice->add(MenuText(t).c_str());
                } else {
                    Fl_Hold_Browser* browser = static_cast<Fl_Hold_Browser*>(w);
                    browser->clear();
                    for (const std::string& t : texts)
                        browser->add(ToUtf8(t).c_str());
                }
            }
            if (combo) {
                Fl_Choice* choice = static_cast<Fl_Choice*>(w);
                if (choice->value() != r.selection)
                    choice->value(r.selection);
            } else {
                Fl_Hold_Browser* browser = static_cast<Fl_Hold_Browser*>(w);
                if (browser->value() != r.selection + 1) {
                    if (r.selection >= 0)
                        browser->select(r.selection + 1);
                    else
                        browser->deselect();
                }
            }
            break;
        }
        case DialogControlClass::TrackBar: {
            TrackBar* slider = static_cast<TrackBar*>(w);
            // The range is set before the value and the ticks. Without TBS_AUTOTICKS the frequency
            // passed is 0, which makes TrackBar draw no ticks.
            slider->bounds(r.minimum, r.maximum);
            slider->value(r.position);
            slider->ticFrequency = (r.style & TBS_AUTOTICKS) ? r.ticFrequency : 0;
            break;
        }
        case DialogControlClass::ProgressBar: {
            Fl_Progress* progress = static_cast<Fl_Progress*>(w);
            progress->minimum((float)r.minimum);
            // Keeps the range at least one wide: a minimum and maximum of 5 become 5..6, so the
            // bar never gets an empty or reversed range.
            progress->maximum((float)(r.maximum > r.minimum ? r.maximum : r.minimum + 1));
            progress->value((float)r.position);
            break;
        }
        }
        // Some of the changes above, such as the plain field ticFrequency, do not mark the widget
        // as needing to be drawn, so it is done here for every control.
        w->redraw();
    }

    // Deleting a dialog's window also deletes its widgets, and the pointers in the control views
    // then dangle. Controls that are to go through here must do so before their dialog. A record
    // without a view is ignored, so a second call does nothing.
    void Discard(WindowRecord& r) override
    {
        FltkData* data = DataOf(r);
        if (!data)
            return;
        if (r.isDialog) {
            data->window->hide();
            r.view.reset(); // the window deletes its widgets
            return;
        }
        if (data->widget) {
            // The widget leaves its window first because Fl::delete_widget puts the deletion off
            // until the event loop runs, which lets a widget go away during its own callback. Were
            // it still a child, destroying the window in the meantime would delete it as well.
            if (Fl_Group* parent = data->widget->parent())
                parent->remove(data->widget);
            Fl::delete_widget(data->widget);
        }
        r.view.reset();
    }

    bool Shown(const WindowRecord& r, const WindowRecord* dialog) override
    {
        FltkData* data = DataOf(r);
        if (!data)
            return false;
        if (r.isDialog)
            return data->window->shown() && data->window->visible();
        FltkData* owner = dialog ? DataOf(*dialog) : nullptr;
        // visible_r() also checks the parents, so a control in an iconized dialog counts as not
        // shown even if its own flag is set.
        return owner && owner->window->shown() && data->widget && data->widget->visible_r();
    }

    HWND FocusedControl(const WindowRecord& dialog) override
    {
        FltkData* data = DataOf(dialog);
        Fl_Widget* focus = Fl::focus();
        // Only a direct child of this dialog's window counts. A focus in another dialog or in a
        // message box gives null.
        if (!data || !focus || focus->parent() != data->window.get())
            return nullptr;
        return static_cast<HWND>(focus->user_data());
    }

    void Wait(double seconds) override
    {
        // The flag has to be up before the wait begins. Otherwise WakeDialogDisplay would find it
        // down during the wait and skip Fl::awake, and the wait would last its full time.
        displayWaiting = true;
        Fl::wait(seconds);
        displayWaiting = false;
    }

    void Poll() override
    {
        Fl::check();
    }

    void Wake() override
    {
        WakeDialogDisplay();
    }

    // Builds the box on the stack, runs its own event loop until a button, a key or the close box
    // sets an answer, and returns that ID. The widgets made with new belong to the box and go with
    // it on return.
    int MessageBox(const RECT* owner, const std::string& text, const std::string& caption, UINT type) override
    {
        std::vector<int> ids = MessageBoxButtons(type);
        const int pad = 12, icon = 32, buttonW = 75, buttonH = 23, gap = 6, size = 13;
        std::string body = LabelText(text);
        fl_font(FL_HELVETICA, size);
        // A width of 0 on entry tells fl_measure not to wrap, so line breaks come from the text
        // alone and the box grows as wide as its longest line.
        int tw = 0, th = 0;
        fl_measure(body.c_str(), tw, th, 0);
        UINT iconKind = type & MB_ICONMASK;
        // With an icon, two buttons and text 100 by 16, textX is 56 and the button row is 156
        // wide. The width is then max(168, 180) = 180 and the height 12 + 32 + 12 + 23 + 12 = 91.
        int textX = pad + (iconKind ? icon + pad : 0);
        int contentH = std::max(th, iconKind ? icon : 0);
        int buttonsW = (int)ids.size() * buttonW + ((int)ids.size() - 1) * gap;
        int w = std::max(textX + tw + pad, buttonsW + 2 * pad);
        int h = pad + contentH + pad + buttonH + pad;

        MessageBoxWindow box(w, h);
        std::string title = LabelText(caption);
        box.copy_label(title.c_str());
        box.callback(OnBoxClose, &box);
        box.defaultAnswer = DefaultMessageBoxAnswer(type);
        // Escape and the close box answer Cancel when there is such a button, and OK in a box with
        // nothing but OK. For other sets escapeAnswer stays 0 and both are ignored.
        for (int id : ids)
            if (id == IDCANCEL)
                box.escapeAnswer = IDCANCEL;
        if ((type & MB_TYPEMASK) == MB_OK)
            box.escapeAnswer = IDOK;
        box.begin();
        if (iconKind) {
            Fl_Box* mark = new Fl_Box(FL_OVAL_BOX, pad, pad, icon, icon, nullptr);
            const char* sign = iconKind == MB_ICONSTOP ? "X" : iconKind == MB_ICONQUESTION ? "?"
                               : iconKind == MB_ICONEXCLAMATION ? "!" : "i";
            mark->copy_label(sign);
            mark->color(iconKind == MB_ICONSTOP ? FL_RED : iconKind == MB_ICONEXCLAMATION ? FL_YELLOW
                                                                                        : fl_rgb_color(0, 90, 200));
            mark->labelcolor(iconKind == MB_ICONEXCLAMATION ? FL_BLACK : FL_WHITE);
            mark->labelfont(FL_HELVETICA_BOLD);
            mark->labelsize(20);
        }
        Fl_Box* message = new Fl_Box(textX, pad, tw, contentH);
        message->copy_label(body.c_str());
        message->labelsize(size);
        message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_TOP);
        // The row is placed against the right margin. In a box wider than its buttons the spare
        // room is on the left.
        int bx = w - pad - buttonsW;
        Fl_Button* focus = nullptr;
        for (int id : ids) {
            Fl_Button* button = new Fl_Button(bx, h - pad - buttonH, buttonW, buttonH, ButtonName(id));
            button->labelsize(size);
            button->callback(OnBoxButton, &box);
            box.buttons.push_back({button, id});
            if (id == box.defaultAnswer)
                focus = button;
            bx += buttonW + gap;
        }
        box.end();
        int sx = 0, sy = 0, sw = Fl::w(), sh = Fl::h();
        if (owner) {
            sx = owner->left;
            sy = owner->top;
            sw = owner->right - owner->left;
            sh = owner->bottom - owner->top;
        }
        // Centres on the owner, or on the screen when there is none. An owner from 100 to 500 and
        // a box 180 wide give a left edge of 100 + 200 - 90 = 210.
        box.position(sx + sw / 2 - w / 2, sy + sh / 2 - h / 2);
        box.set_modal();
        box.show();
        if (focus)
            focus->take_focus();
        while (!box.answer) {
            // The wait is limited to a tenth of a second so that changes other threads make to
            // this thread's dialogs still appear while the box is open and the user does nothing.
            Fl::wait(0.1);
            SyncDirtyViews();
        }
        box.hide();
        return box.answer;
    }

    // Sends a press and a release of the left button through the X server to the middle of the
    // control. They come back through FLTK's event loop like a user's click, so the control reacts
    // when that loop next runs and not before this returns.
    bool Click(const WindowRecord& control, const WindowRecord& dialog) override
    {
        FltkData* data = DataOf(dialog);
        if (!data || !fl_display)
            return false;
        // The X window exists only once the dialog has been shown; until then the id is 0 and
        // there is nothing to click.
        Window xid = fl_xid(data->window.get());
        if (!xid)
            return false;
        int x = (control.rect.left + control.rect.right) / 2;
        int y = (control.rect.top + control.rect.bottom) / 2;
        // The widget's own geometry is preferred to the record's. For a drop-down list the
        // record's rectangle may include the dropped list, and its middle could lie below the
        // field.
        if (FltkData* c = DataOf(control)) {
            if (c->widget) {
                x = c->widget->x() + c->widget->w() / 2;
                y = c->widget->y() + c->widget->h() / 2;
            }
        }
        Window root = DefaultRootWindow(fl_display);
        Window child = 0;
        int rootX = 0, rootY = 0;
        // The event carries the point both relative to the window and relative to the root window,
        // so the second pair is worked out from where the window is now.
        XTranslateCoordinates(fl_display, xid, root, x, y, &rootX, &rootY, &child);
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xbutton.type = ButtonPress;
        event.xbutton.display = fl_display;
        event.xbutton.window = xid;
        event.xbutton.root = root;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        if (!XSendEvent(fl_display, xid, True, ButtonPressMask, &event))
            return false;
        event.xbutton.type = ButtonRelease;
        // X reports the button state as it was just before the event: nothing held for the press,
        // the left button held for the release.
        event.xbutton.state = Button1Mask;
        if (!XSendEvent(fl_display, xid, True, ButtonReleaseMask, &event))
            return false;
        // Xlib buffers requests, so without the flush the events could stay in this process until
        // something else empties the buffer.
        XFlush(fl_display);
        return true;
    }

    // Sends a key press and release to the dialog's window, to return through
    // DialogWindow::handle. Enter and Escape are the keys it knows; any other gives false with
    // nothing sent.
    bool Key(const WindowRecord& dialog, UINT virtualKey, BYTE modifiers) override
    {
        FltkData* data = DataOf(dialog);
        if (!data || !fl_display)
            return false;
        Window xid = fl_xid(data->window.get());
        KeySym sym = virtualKey == VK_RETURN ? XK_Return : virtualKey == VK_ESCAPE ? XK_Escape : NoSymbol;
        if (!xid || sym == NoSymbol)
            return false;
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xkey.type = KeyPress;
        event.xkey.display = fl_display;
        event.xkey.window = xid;
        event.xkey.root = DefaultRootWindow(fl_display);
        event.xkey.time = CurrentTime;
        // X key events carry a keycode that depends on the keyboard mapping, so the symbol is
        // looked up on this display.
        event.xkey.keycode = XKeysymToKeycode(fl_display, sym);
        // The modifiers are tested against FSHIFT, FCONTROL and FALT. These are not the kMod bits
        // that the window's key handler passes to UserKey, and the two sets cannot be exchanged.
        event.xkey.state = ((modifiers & FSHIFT) ? ShiftMask : 0) | ((modifiers & FCONTROL) ? ControlMask : 0) |
                           ((modifiers & FALT) ? Mod1Mask : 0);
        event.xkey.same_screen = True;
        if (!XSendEvent(fl_display, xid, True, KeyPressMask, &event))
            return false;
        event.xkey.type = KeyRelease;
        if (!XSendEvent(fl_display, xid, True, KeyReleaseMask, &event))
            return false;
        XFlush(fl_display);
        return true;
    }

private:
    std::map<std::string, Fl_Font> fonts;
    std::deque<std::string> fontNames;
};

} // namespace

void WakeDialogDisplay()
{
    // The exchange tests and clears the flag in one step. If several threads post during one wait,
    // the first gets true and wakes the display, and the others get false and write nothing.
    if (displayWaiting.exchange(false))
        Fl::awake();
}

namespace DialogLayer {

std::unique_ptr<View> MakeFltkView()
{
    return std::make_unique<FltkView>();
}

} // namespace DialogLayer
