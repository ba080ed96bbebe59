#pragma once
// A top-level window that owns its controls: built from a table of rows that reads like a design-time
// controls table, scaled to the screen, with the window font and its bold face, its own keyboard
// navigation in tab order, and top, bottom and client alignment of its direct children.
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Control.h"
#include "ui/TreeView.h"

namespace ui {

constexpr int kNoTab = -1;

// The handlers of one control, as member functions of the form class F.
template <class F> struct Handlers {
    void (F::*click)() = nullptr;
    void (F::*dblClick)() = nullptr;
    void (F::*keyDown)(unsigned key, Shift shift) = nullptr;
    void (F::*change)(TreeNode node) = nullptr; // tree view: the selected node changed
};

// One control of the form. Positions and sizes are those of a 96 dpi screen.
template <class F> struct Row {
    Control& control;
    Kind kind;
    Control& parent;
    const char* name;
    Rect place;
    const wchar_t* text;
    Settings settings{};
    int tab = kNoTab;
    Handlers<F> on{};
};

// The window itself at design: sizes at 96 dpi.
struct FormDesign {
    const wchar_t* caption;
    int left, top;
    int clientWidth, clientHeight;
    const wchar_t* fontName;
    int fontPoints;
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
    // Hides the window and ends the message loop; while a Busy is alive, once the last one ends.
    void close();
    bool closed() const { return closed_; }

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
    void createForm(const FormDesign& design);

    template <class F> void build(F& form, std::span<const Row<F>> rows) {
        for (const Row<F>& row : rows) {
            if (row.control.kind() != row.kind)
                throw std::logic_error(std::string("The control ") + row.name + " is of another kind");
            add(row.control, row.parent, row.name, row.place, row.text, row.settings, row.tab);
            bind(form, row);
        }
    }

    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
    void createWindow(HWND, const Rect&, std::wstring_view, const Settings&) override {}
    bool acceptsFocus() const override { return false; }

  private:
    void add(Control& control, Control& parent, const char* name, const Rect& place, const wchar_t* text,
             Settings settings, int tab);
    template <class F> void bind(F& form, const Row<F>& row) {
        const Handlers<F>& h = row.on;
        if (h.click) row.control.onClick = [&form, fn = h.click] { (form.*fn)(); };
        if (h.dblClick) row.control.onDblClick = [&form, fn = h.dblClick] { (form.*fn)(); };
        if (h.keyDown)
            row.control.onKeyDown = [&form, fn = h.keyDown](unsigned key, Shift shift) {
                (form.*fn)(key, shift);
            };
        if (h.change) {
            auto* tree = dynamic_cast<TreeView*>(&row.control);
            if (!tree)
                throw std::logic_error(std::string("The control ") + row.name + " has no change event");
            tree->onChange = [&form, fn = h.change](TreeNode node) { (form.*fn)(node); };
        }
    }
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
};

// The screen's dots per inch (the process declares itself DPI-aware in its manifest).
int screenDpi();

} // namespace ui
