#pragma once
// The base of every control of ours: one C++ object per window, one window procedure for all of
// them. One map leads from a window handle to its object: our own window classes enter it at
// WM_NCCREATE, and the system's control classes, subclassed into the same dispatch, when created. WM_COMMAND
// and WM_NOTIFY go back to the wrapper of the control that raised them, which turns them into typed events.
// Each event lives on the kinds that raise it; an empty one does nothing.
//
// No C++ exception leaves the dispatch: a handler that throws is shown by the default error display
// (ui/Application.h) and the program goes on.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Left, top, width, height in pixels of the parent's client area.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Modifier keys held when a key went down.
struct Shift {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};
Shift shiftState();

// How a direct child of a form takes its place when the form's client area changes.
enum class Align { None, Top, Bottom, Client };

// The kinds of control the layer offers, as the form's controls table names them.
enum class Kind {
    Form,
    GroupBox,
    Label,
    Icon,
    ComboBox,
    Button,
    FlatButton,
    ListBox,
    TreeView,
    Edit,
    DatePicker,
    TimePicker,
    RadioButton,
    SpinEdit,
    CheckBox,
    ProgressBar,
    StatusBar,
    Chart,
};

// Design-time settings of a control, as the form's controls table gives them. Each kind applies the
// ones it has and ignores the others. Sizes are pixels of the screen (the form scales them).
struct Settings {
    Align align = Align::None;
    bool bold = false;
    bool hidden = false;
    bool checked = false;              // radio button, check box
    bool wordWrap = false;             // label: lines broken within its width
    const wchar_t* icon = nullptr;     // icon: one of the system's (IDI_...)
    bool defaultButton = false;        // push button: drawn as the window's default button
    std::vector<std::wstring> items{}; // drop-down list
    int selected = -1;                 // drop-down list: the item selected at start
    int indent = 0;                    // tree view
    int minValue = 0;                  // spin edit
    int maxValue = 0;
    int maxLength = 0;         // edit box, spin edit; 0 for no limit
    std::wstring hint{};       // check box: tooltip
    std::vector<int> panels{}; // status bar: panel widths; the last panel takes the rest
    bool centred = false;      // status bar: panel texts centred
};

// The window styles every child starts from: hidden when the settings say so.
inline DWORD childStyle(const Settings& s) {
    return WS_CHILD | WS_CLIPSIBLINGS | (s.hidden ? 0 : WS_VISIBLE);
}

class Form;

class Control {
  public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual Kind kind() const = 0;
    HWND handle() const { return hwnd_; }
    const std::string& name() const { return name_; }
    Control* parent() const { return parent_; }
    Form* form() const;

    Rect bounds() const;
    void setBounds(const Rect& r);
    bool visible() const;
    void setVisible(bool visible);
    bool enabled() const;
    void setEnabled(bool enabled);
    std::wstring text() const;
    void setText(std::wstring_view text);
    void setFocus();
    bool focused() const;
    // Stops repainting while many items are added; repaints when turned on again.
    void setRedraw(bool on);

    Align align() const { return align_; }
    int tabOrder() const { return tab_; }
    bool tabStop() const { return tab_ >= 0 && acceptsFocus(); }

    // The wrapper of a window of ours or of a subclassed control; null for any other window.
    static Control* fromHandle(HWND hwnd);

    // Creates the window as a child of parent, at a position already scaled to the screen.
    void create(Control& parent, std::string_view name, const Rect& place, std::wstring_view text,
                const Settings& settings, int tab);

  protected:
    // The window of this kind; the settings its kind understands are applied here too.
    virtual void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) = 0;
    virtual bool acceptsFocus() const { return true; }
    // Called once the window has its font and its place in the z-order.
    virtual void created(const Rect& place, const Settings& s) {
        (void)place;
        (void)s;
    }

    // A window of one of our own classes (registered once, running the one window procedure).
    HWND createOwn(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, const Rect& place,
                   std::wstring_view text);
    // A window of a system control class, subclassed into the dispatch.
    HWND createSystem(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, const Rect& place,
                      std::wstring_view text);
    // A window of the class shows the program's icon in its caption unless told otherwise.
    static void registerOwnClass(const wchar_t* className, HBRUSH background, bool programIcon = true);

    // What the control makes of a WM_COMMAND or WM_NOTIFY that it raised; true when it answered.
    virtual bool command(unsigned code) {
        (void)code;
        return false;
    }
    virtual bool notify(NMHDR& header, LRESULT& result) {
        (void)header;
        (void)result;
        return false;
    }
    // A message of the control's own window; true when answered, false to go on with the default.
    // Here: the font of a window of our own classes, which the system's window procedure does not keep.
    virtual bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
    // The font set on a window of our own classes; null until one is.
    HFONT ownFont() const { return ownFont_; }
    LRESULT defaultProc(UINT msg, WPARAM wp, LPARAM lp);

    void raise(const std::function<void()>& event);
    // Raises a key event for a key that went down; the control's own handling comes after it.
    void raiseKeyDown(const std::function<void(unsigned key, Shift shift)>& event, UINT msg, WPARAM wp);
    void setFont(HFONT font);

    HWND hwnd_ = nullptr;

  private:
    friend struct Router;
    friend LRESULT dispatch(Control& c, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    friend LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    void attach(HWND hwnd, bool subclassed);
    void detach();

    std::string name_;
    Control* parent_ = nullptr;
    Align align_ = Align::None;
    int tab_ = -1;
    bool subclassed_ = false;
    HFONT ownFont_ = nullptr;
};

} // namespace ui
