#pragma once
// The plain controls: group box, label, icon, push and flat buttons, edit box, drop-down list, list
// box, radio button, check box with tooltip, progress bar and status bar.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Control.h"

namespace ui {

// A real parent window: its controls are its children, so disabling it makes them unusable by mouse
// and keyboard while they keep their normal look. It paints the etched frame and its caption.
class GroupBox : public Control {
  public:
    Kind kind() const override { return Kind::GroupBox; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool acceptsFocus() const override { return false; }
    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  private:
    void paint();
};

// A caption that sizes itself to its text, so that it shows whole whatever font the system
// substitutes. It keeps the left edge it was given unless its text is wider than its place: then it
// keeps the right edge and grows to the left, so that it never reaches the control beside it.
// With word wrap it breaks its text into lines no wider than its place, shows "&" as it is, and
// takes the width of its longest line and the height of its lines.
class Label : public Control {
  public:
    Kind kind() const override { return Kind::Label; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    void created(const Rect& place, const Settings& s) override;
    bool acceptsFocus() const override { return false; }
};

// One of the system's icons (Settings::icon), at the system's icon size.
class Icon : public Control {
  public:
    Kind kind() const override { return Kind::Icon; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool acceptsFocus() const override { return false; }
};

// The kinds made of the system's button class: a click, or Space while it has the focus, raises
// onClick (after a check box or radio button took its new state).
class Clickable : public Control {
  public:
    std::function<void()> onClick;

  protected:
    bool command(unsigned code) override;
};

// A push button: a click, Space or Enter presses it.
class Button : public Clickable {
  public:
    Kind kind() const override { return Kind::Button; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

// A flat button outside the tab order.
class FlatButton : public Button {
  public:
    Kind kind() const override { return Kind::FlatButton; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool acceptsFocus() const override { return false; }
};

class Edit : public Control {
  public:
    Kind kind() const override { return Kind::Edit; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
};

// What the drop-down list and the list box both offer: a list of texts with at most one selected.
// Code that fills or reads either goes through this.
class ItemList : public Control {
  public:
    void add(std::wstring_view item); // at the end
    void remove(int index);
    void clear();
    int count() const;
    std::wstring item(int index) const;
    int selected() const; // -1 when none
    void setSelected(int index);

  protected:
    // The messages by which the kind's window does each of the above.
    struct Messages {
        UINT add, remove, clear, count, textLength, text, selected, setSelected;
    };
    explicit ItemList(const Messages& messages) : messages_(messages) {}

  private:
    Messages messages_;
};

// A drop-down list: the user picks an item and cannot type. text() is the selected item.
class ComboBox : public ItemList {
  public:
    ComboBox();
    Kind kind() const override { return Kind::ComboBox; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    void created(const Rect& place, const Settings& s) override;
};

// A list box with a single selection.
class ListBox : public ItemList {
  public:
    ListBox();
    Kind kind() const override { return Kind::ListBox; }
    // How far, in pixels, the items can be scrolled sideways.
    void setHorizontalExtent(int pixels);
    int horizontalExtent() const;

    std::function<void()> onDblClick;
    // Before the list's own handling of the key.
    std::function<void(unsigned key, Shift shift)> onKeyDown;
    // The user asked for the list's context menu (right button, the menu key, Shift+F10) at a point of
    // the screen; a right click selects the item under the pointer first.
    std::function<void(POINT screen)> onContextMenu;

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool command(unsigned code) override;
    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

class RadioButton : public Clickable {
  public:
    Kind kind() const override { return Kind::RadioButton; }
    bool checked() const;
    void setChecked(bool checked);

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
};

// A check box; its hint shows as a tooltip while the mouse rests on it. The tooltip takes no clicks:
// they go to whatever it covers.
class CheckBox : public Clickable {
  public:
    Kind kind() const override { return Kind::CheckBox; }
    bool checked() const;
    void setChecked(bool checked);
    std::wstring hint() const;
    HWND tooltip() const { return tooltip_; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;

  private:
    HWND tooltip_ = nullptr;
};

class ProgressBar : public Control {
  public:
    Kind kind() const override { return Kind::ProgressBar; }
    void setRange(int minimum, int maximum);
    void setPosition(int position);
    int position() const;
    int maximum() const;

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool acceptsFocus() const override { return false; }
};

// A status bar of panels, the form places it (usually aligned to the bottom).
class StatusBar : public Control {
  public:
    Kind kind() const override { return Kind::StatusBar; }
    int panelCount() const;
    // Panels of the given widths in pixels, the last one taking the rest; none: one panel over the
    // whole bar. The texts are then set anew.
    void setPanels(const std::vector<int>& widths);
    void setPanelText(int panel, std::wstring_view text);
    std::wstring panelText(int panel) const;

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool acceptsFocus() const override { return false; }

  private:
    bool centred_ = false;
};

} // namespace ui
