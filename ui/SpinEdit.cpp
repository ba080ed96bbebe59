/*
 * Holds a whole number in an edit box with an up-down control as its child: the edit's text is the
 * value, min_ and max_ come from the settings, and every change from the buttons or the arrow keys
 * goes through step, which reads the text, moves it by one and writes it back clamped.
 */
#include "ui/SpinEdit.h"

#include <commctrl.h>

#include <climits>
#include <string>

#include "platform/CodePage.h"
#include "platform/Regional.h"

namespace ui {

bool parseWholeNumber(std::wstring_view text, int& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        v = v * 10 + (text[i] - L'0');
        // Checked inside the loop so long texts cannot overflow v, while INT_MAX + 1 still passes:
        // "-2147483648" parses to INT_MIN and "2147483648" fails below.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

void SpinEdit::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    min_ = s.minValue;
    max_ = s.maxValue;
    if (!createSystem(L"EDIT", childStyle(s) | ES_AUTOHSCROLL | WS_TABSTOP | WS_CLIPCHILDREN,
                      WS_EX_CLIENTEDGE, parent, place, text))
        return;
    if (s.maxLength > 0) SendMessageW(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(s.maxLength), 0);
    buttons_ = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // The buttons' own position stays in the middle of a wide range: the edit's text is the value.
    SendMessageW(buttons_, UDM_SETRANGE32, 0, 100);
    SendMessageW(buttons_, UDM_SETPOS32, 0, 50);
    placeButtons();
}

void SpinEdit::placeButtons() {
    RECT client;
    GetClientRect(hwnd_, &client);
    const int width = GetSystemMetrics(SM_CXVSCROLL);
    SetWindowPos(buttons_, nullptr, client.right - width, 0, width, client.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // A right margin as wide as the buttons keeps the text from running under them.
    SendMessageW(hwnd_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width));
}

int SpinEdit::value() const {
    int v = 0;
    return parseWholeNumber(text(), v) ? v : min_;
}

void SpinEdit::setValue(int value) {
    setText(std::to_wstring(clamp(value)));
}

void SpinEdit::step(int by) {
    const int v = value();
    // Only the sign of by counts: a value at or beyond the bound it moves toward is set to that
    // bound, and setValue clamps the rest.
    setValue(by > 0 ? (v >= max_ ? max_ : v + 1) : (v <= min_ ? min_ : v - 1));
}

static bool acceptsTyped(wchar_t c) {
    if (c == L'\r') return false;
    if (c < 32) return true; // Backspace and the editing keys
    if ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-') return true;
    // The regional decimal separator is a single ANSI character, converted so it can be compared
    // with the typed wide character.
    const std::wstring separator = platform::fromAnsi(std::string(1, platform::separators().decimal));
    return !separator.empty() && c == separator[0];
}

bool SpinEdit::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_CHAR:
        if (acceptsTyped(static_cast<wchar_t>(wp))) break;
        MessageBeep(0);
        return true;
    case WM_KEYDOWN:
        if (wp != VK_UP && wp != VK_DOWN) return false;
        step(wp == VK_UP ? 1 : -1);
        return true;
    case WM_KILLFOCUS:
        if (clamp(value()) != value()) setValue(value());
        break;
    case WM_SIZE:
        if (buttons_) placeButtons();
        break;
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lp);
        if (header.hwndFrom != buttons_ || header.code != UDN_DELTAPOS) break;
        // The edit takes the focus first, so a click on the buttons leaves the caret in the edit
        // and the range check on WM_KILLFOCUS still runs when it leaves.
        if (GetFocus() != hwnd_) SetFocus(hwnd_);
        step(reinterpret_cast<const NMUPDOWN&>(header).iDelta);
        result = 1; // the buttons keep their own position
        return true;
    }
    }
    return Control::message(msg, wp, lp, result);
}

} // namespace ui
