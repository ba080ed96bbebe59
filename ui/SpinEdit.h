#pragma once
// An edit box for a whole number with spin buttons inside it. Typed characters other than digits,
// sign characters, the decimal separator and control keys (Enter excepted) are refused with a beep;
// pasted text is not filtered but is held to the maximum length. The spin buttons and the Up and Down
// keys change the value by 1 within the range; on losing the focus the value is brought into the
// range.
#include <string_view>

#include "ui/Control.h"

namespace ui {

class SpinEdit : public Control {
  public:
    Kind kind() const override { return Kind::SpinEdit; }
    // The whole number in the text (an optional sign and digits); the minimum when it is not one.
    int value() const;
    // Shows the value brought into the range.
    void setValue(int value);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    HWND buttons() const { return buttons_; }

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  private:
    void step(int by);
    int clamp(int v) const { return v < min_ ? min_ : (v > max_ ? max_ : v); }
    void placeButtons();
    HWND buttons_ = nullptr;
    int min_ = 0;
    int max_ = 0;
};

// The whole number of a text: an optional sign and one or more digits, nothing else. False when the
// text is not one (or does not fit an int).
bool parseWholeNumber(std::wstring_view text, int& value);

} // namespace ui
