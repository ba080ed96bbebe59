#pragma once
// A top-level window that owns its controls: built from a table of rows that reads like a design-time
// controls table, scaled to the screen, with the window font and its bold face, its own keyboard
// navigation in tab order, and top, bottom and client alignment of its direct children.
#include <concepts>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/Control.h"

namespace ui {

constexpr int kNoTab = -1;

// The pieces of Handlers below.
namespace binding {

struct NotRaised {
    NotRaised() = default;
    template <class H> NotRaised(H) {
        static_assert(!std::is_same_v<H, H>, "this kind of control does not raise the event bound here");
    }
};

// The handler for an event std::function<void(A...)>; NotRaised for none (void).
template <class F, class Event> struct Handler { using type = NotRaised; };
template <class F, class... A> struct Handler<F, std::function<void(A...)>> {
    using type = void (F::*)(A...);
};

// The type of C's event of each name, void when C has none (only declared: for decltype).
template <class C> auto click(int) -> decltype(C::onClick);
template <class C> void click(...);
template <class C> auto dblClick(int) -> decltype(C::onDblClick);
template <class C> void dblClick(...);
template <class C> auto keyDown(int) -> decltype(C::onKeyDown);
template <class C> void keyDown(...);
template <class C> auto change(int) -> decltype(C::onChange);
template <class C> void change(...);
template <class C> auto contextMenu(int) -> decltype(C::onContextMenu);
template <class C> void contextMenu(...);

template <class F, class Event> using HandlerOf = typename Handler<F, Event>::type;

// Makes event call the member function fn of form; leaves the event as it is when fn is null.
template <class F, class... A> void connect(std::function<void(A...)>& event, F& form, void (F::*fn)(A...)) {
    if (fn) event = [&form, fn](A... args) { (form.*fn)(args...); };
}

} // namespace binding

// What the form's controls table can bind to a control of class C: one handler, a member function of
// the form class F, for each event that C raises. The slot of an event that C does not raise takes no
// handler: one put there stops the build.
template <class F, class C> struct Handlers {
    binding::HandlerOf<F, decltype(binding::click<C>(0))> click{};
    binding::HandlerOf<F, decltype(binding::dblClick<C>(0))> dblClick{};
    binding::HandlerOf<F, decltype(binding::keyDown<C>(0))> keyDown{};
    binding::HandlerOf<F, decltype(binding::change<C>(0))> change{}; // tree view: the selected node changed
    binding::HandlerOf<F, decltype(binding::contextMenu<C>(0))> contextMenu{};

    void bind(F& form, C& c) const {
        if constexpr (requires { c.onClick; }) binding::connect(c.onClick, form, click);
        if constexpr (requires { c.onDblClick; }) binding::connect(c.onDblClick, form, dblClick);
        if constexpr (requires { c.onKeyDown; }) binding::connect(c.onKeyDown, form, keyDown);
        if constexpr (requires { c.onChange; }) binding::connect(c.onChange, form, change);
        if constexpr (requires { c.onContextMenu; }) binding::connect(c.onContextMenu, form, contextMenu);
    }
};

// One control of the form. Positions and sizes are those of a 96 dpi screen.
template <class F> struct Row {
    template <std::derived_from<Control> C>
    Row(C& control, Kind kind, Control& parent, const char* name, Rect place, const wchar_t* text,
        Settings settings = {}, int tab = kNoTab, std::type_identity_t<Handlers<F, C>> on = {})
        : control(control), kind(kind), parent(parent), name(name), place(place), text(text),
          settings(std::move(settings)), tab(tab), bind([&control, on](F& form) { on.bind(form, control); }) {
    }

    Control& control;
    Kind kind;
    Control& parent;
    const char* name;
    Rect place;
    const wchar_t* text;
    Settings settings;
    int tab;
    std::function<void(F& form)> bind; // sets the control's events to the form's handlers
};

// The window itself at design: sizes at 96 dpi.
struct FormDesign {
    const wchar_t* caption;
    int left, top;
    int clientWidth, clientHeight;
    const wchar_t* fontName;
    int fontPoints;
    bool box = false; // a modal box's frame: no minimise box, no icon in the caption
    // A window beside the main one, owned by it: a sizing frame, and closing it hides it and raises
    // onClosed while the program goes on.
    bool secondary = false;
};

class Form : public Control {
  public:
    // dpi: the screen's dots per inch (screenDpi()), which every design size is scaled to.
    explicit Form(int dpi);
    ~Form() override;
    Kind kind() const override { return Kind::Form; }

    int dpi() const { return dpi_; }
    int scale(int designPixels) const { return MulDiv(designPixels, dpi_, 96); }
    HFONT font(bool bold) const { return bold ? boldFont_ : font_; }

    // The window's height including its caption and border, in design pixels (scaled here).
    void setOuterHeight(int designPixels);
    int outerHeight() const;

    // Runs onShow, then shows and paints the window unless onShow closed it.
    void show(int showCommand = SW_SHOWNORMAL);
    // Shows the window as show() does and runs its own message loop until it closes; meanwhile the
    // window that owns it takes no input. A request to end the program ends the loop too, and stays
    // for the loop outside.
    void showModal();
    // Hides the window and ends the message loop (of the program, or of showModal). While a Busy is
    // alive, once the last one ends. A window's close request that comes while the default error
    // display has a box up, or that a failing handler's end let go, takes effect once the error has
    // been shown: the box stays until it is answered, and the window behind it.
    void close();
    bool closed() const { return closed_; }
    // Closes the windows whose close request waited for an error to be shown (the error display and
    // the handlers' guard call it once none is up).
    static void closeWaiting();

    // Keeps close requests (the window's close box) waiting while a handler works through messages.
    class Busy {
      public:
        explicit Busy(Form& form) : form_(form) { ++form_.busy_; }
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        Form& form_;
    };

    std::function<void()> onShow;
    // A secondary window was closed (hidden); its owner may destroy it once the handler has returned.
    std::function<void()> onClosed;
    std::function<void()> onSettingChange;
    // A key pressed in any of the form's windows comes here first; true when the form took it, and
    // then the window with the focus never sees it.
    std::function<bool(unsigned key, Shift shift)> onKeyPreview;

    // Lays out the aligned direct children: top ones from the top, bottom ones from the bottom, the
    // client one in what is left. Hidden ones take no room.
    void realign();
    // Moves the focus to the next (or previous) control in tab order that can take it.
    void selectNext(bool forward);
    // The controls that can take the focus, in tab order.
    std::vector<Control*> tabStops() const;

    Control* find(std::string_view name) const;
    const std::vector<Control*>& controls() const { return controls_; }

    // The form that a window belongs to, or null.
    static Form* of(HWND hwnd);

  protected:
    // The window, owned by owner when one is given (it then stays above it).
    void createForm(const FormDesign& design, HWND owner = nullptr);

    template <class F> void build(F& form, std::span<const Row<F>> rows) {
        for (const Row<F>& row : rows) {
            if (row.control.kind() != row.kind)
                throw std::logic_error(std::string("The control ") + row.name + " is of another kind");
            add(row.control, row.parent, row.name, row.place, row.text, row.settings, row.tab);
            row.bind(form);
        }
    }

    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
    void createWindow(HWND, const Rect&, std::wstring_view, const Settings&) override {}
    bool acceptsFocus() const override { return false; }

  private:
    void add(Control& control, Control& parent, const char* name, const Rect& place, const wchar_t* text,
             Settings settings, int tab);
    void collectTabStops(const Control& container, std::vector<Control*>& out) const;
    bool usable(const Control& c) const;

    int dpi_;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    std::vector<Control*> controls_;
    HWND lastFocus_ = nullptr;
    int busy_ = 0;
    bool closePending_ = false;
    bool closed_ = false;
    bool modal_ = false;
    bool secondary_ = false;
};

// The screen's dots per inch (the process declares itself DPI-aware in its manifest).
int screenDpi();

} // namespace ui
