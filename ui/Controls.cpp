/*
 * Implements the concrete kinds of control. Most of them create a system control class through
 * createSystem and turn their settings into window styles and first messages. GroupBox runs on its
 * own class and paints its frame and caption itself. ComboBox and ListBox give ItemList a table of
 * message ids, so one set of methods adds, reads and selects items in both. Notification codes
 * become events in command. Label and ComboBox correct their size in created, after the font is
 * set.
 */
#include "ui/Controls.h"

#include "ui/Application.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "ui/Form.h"

namespace ui {

namespace {

std::wstring itemText(HWND hwnd, UINT lengthMsg, UINT textMsg, int index) {
    // Asks for the length first and sizes the buffer one larger for the terminator. A negative
    // answer (the error value) gives an empty string, and the result is cut to the count copied.
    const LRESULT length = SendMessageW(hwnd, lengthMsg, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::wstring s(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(hwnd, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return s;
}

LPARAM textParam(const std::wstring& s) {
    // The pointer lives only as long as s. SendMessageW returns after the control has handled the
    // message, so a temporary that lasts to the end of the call is enough.
    return reinterpret_cast<LPARAM>(s.c_str());
}

} // namespace

// Group box

void GroupBox::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    // COLOR_BTNFACE + 1 is how a system colour is given as a class brush.
    registerOwnClass(L"TarvelloGroupBox", reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // WS_CLIPCHILDREN keeps the group's painting off its children, and WS_EX_CONTROLPARENT lets
    // dialog keyboard navigation go into them.
    createOwn(L"TarvelloGroupBox", childStyle(s) | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent, place, text);
}

bool GroupBox::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_PAINT:
        // paint calls BeginPaint and EndPaint itself.
        paint();
        return true;
    case WM_SETTEXT:
        result = defaultProc(msg, wp, lp);
        // The default procedure stores the text. The erase then clears the old caption before the
        // new one is drawn.
        InvalidateRect(hwnd_, nullptr, TRUE);
        return true;
    }
    return Control::message(msg, wp, lp, result);
}

void GroupBox::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    // Uses the stock GUI font until a font has been set.
    HGDIOBJ old = SelectObject(dc, ownFont() ? ownFont() : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT frame = client;
    // Moves the frame's top half a text line down, so the etched line runs through the middle of
    // the caption.
    frame.top = tm.tmHeight / 2 - 1;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const std::wstring caption = text();
    if (!caption.empty()) {
        const int indent = form() ? form()->scale(8) : 8;
        RECT r{indent, 0, client.right - indent, tm.tmHeight};
        // An opaque button-face background hides the frame line behind the caption.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    SelectObject(dc, old);
    EndPaint(hwnd_, &ps);
}

// Label

void Label::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    // SS_LEFT wraps lines and SS_NOPREFIX shows '&' as it is; otherwise the text stays on one
    // line.
    const DWORD style = s.wordWrap ? SS_LEFT | SS_NOPREFIX : SS_LEFTNOWORDWRAP;
    createSystem(L"STATIC", childStyle(s) | style, 0, parent, place, text);
}

void Label::created(const Rect& place, const Settings& s) {
    const std::wstring caption = text();
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    // With DT_CALCRECT nothing is drawn; the rectangle comes back sized to the text. A width of 0
    // measures one line; a given width measures the wrapped height.
    RECT r{0, 0, s.wordWrap ? place.width : 0, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_CALCRECT | (s.wordWrap ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    const int width = r.right;
    if (s.wordWrap) {
        setBounds({place.left, place.top, width, r.bottom});
        return;
    }
    // Text wider than the place keeps the right edge and grows to the left, but not past 0.
    // Example: left 50, width 100, text 130 gives left 20. Narrower text keeps its left edge and
    // shrinks.
    const int left = width > place.width ? std::max(0, place.left + place.width - width) : place.left;
    setBounds({left, place.top, width, r.bottom});
}

// Icon

void Icon::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    // The size comes from the system icon metrics; the size in place is not used.
    const Rect size{place.left, place.top, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    if (!createSystem(L"STATIC", childStyle(s) | SS_ICON, 0, parent, size, L"")) return;
    // s.icon names a system icon, so it is loaded with a null instance.
    if (s.icon) SendMessageW(hwnd_, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, s.icon)), 0);
}

// Buttons

bool Clickable::command(unsigned code) {
    if (code != BN_CLICKED) return false;
    raise(onClick);
    return true;
}

void Button::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    const DWORD look = s.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    createSystem(L"BUTTON", childStyle(s) | look | WS_TABSTOP, 0, parent, place, text);
}

bool Button::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Enter presses the focused button, once per press (a held key repeats with bit 30 set).
    if (msg == WM_KEYDOWN && wp == VK_RETURN && (lp & (1 << 30)) == 0 && GetKeyState(VK_MENU) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0) {
        // BM_CLICK makes the button send BN_CLICKED, which comes back through command as onClick.
        SendMessageW(hwnd_, BM_CLICK, 0, 0);
        result = 0;
        return true;
    }
    return Clickable::message(msg, wp, lp, result);
}

void FlatButton::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    createSystem(L"BUTTON", childStyle(s) | BS_PUSHBUTTON | BS_FLAT, 0, parent, place, text);
}

// Edit box

void Edit::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    createSystem(L"EDIT", childStyle(s) | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, parent, place, text);
    // Only a positive maxLength sets a limit; 0 leaves the control's default.
    if (hwnd_ && s.maxLength > 0) SendMessageW(hwnd_, EM_LIMITTEXT, static_cast<WPARAM>(s.maxLength), 0);
}

// Item lists

void ItemList::add(std::wstring_view item) {
    SendMessageW(hwnd_, messages_.add, 0, textParam(std::wstring(item)));
}
void ItemList::remove(int index) {
    SendMessageW(hwnd_, messages_.remove, static_cast<WPARAM>(index), 0);
}
void ItemList::clear() {
    SendMessageW(hwnd_, messages_.clear, 0, 0);
}
int ItemList::count() const {
    return static_cast<int>(SendMessageW(hwnd_, messages_.count, 0, 0));
}
std::wstring ItemList::item(int index) const {
    return itemText(hwnd_, messages_.textLength, messages_.text, index);
}
int ItemList::selected() const {
    return static_cast<int>(SendMessageW(hwnd_, messages_.selected, 0, 0));
}
void ItemList::setSelected(int index) {
    SendMessageW(hwnd_, messages_.setSelected, static_cast<WPARAM>(index), 0);
}

// Drop-down list

ComboBox::ComboBox()
    : ItemList({CB_ADDSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT,
                CB_GETCURSEL, CB_SETCURSEL}) {}

void ComboBox::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    // The window's height includes the dropped-down list; the closed box is given its height below.
    Rect withList = place;
    // The height given at creation includes the dropped list, here nine more box heights.
    withList.height = place.height * 10;
    if (!createSystem(L"COMBOBOX", childStyle(s) | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, parent,
                      withList, L""))
        return;
    for (const std::wstring& item : s.items)
        add(item);
    // -1 means no item starts selected.
    if (s.selected >= 0) setSelected(s.selected);
}

void ComboBox::created(const Rect& place, const Settings&) {
    // The closed box's height follows the height of its selection field; the frame around it differs
    // between systems, so measure it once and correct.
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), place.height - 6);
    const int frame = bounds().height - (place.height - 6);
    SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), place.height - frame);
}

// List box

ListBox::ListBox()
    : ItemList({LB_ADDSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT,
                LB_GETCURSEL, LB_SETCURSEL}) {}

void ListBox::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    // LBS_NOTIFY is needed for LBN_DBLCLK. LBS_NOINTEGRALHEIGHT keeps the exact height given.
    createSystem(L"LISTBOX",
                 childStyle(s) | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                 WS_EX_CLIENTEDGE, parent, place, L"");
}

bool ListBox::command(unsigned code) {
    if (code != LBN_DBLCLK) return false;
    raise(onDblClick);
    return true;
}

bool ListBox::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // The key event comes first; raiseKeyDown ignores every message but WM_KEYDOWN.
    raiseKeyDown(onKeyDown, msg, wp);
    if (msg == WM_CONTEXTMENU && onContextMenu) {
        POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        // lp is -1 when the menu was asked for from the keyboard.
        if (lp == -1) {
            // From the keyboard: at the selected item, or the list's corner.
            RECT item{};
            const int index = selected();
            if (index < 0 || SendMessageW(hwnd_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(&item)) == LB_ERR)
                item = RECT{0, 0, 0, 0};
            at = POINT{item.left, item.bottom};
            ClientToScreen(hwnd_, &at);
        } else {
            POINT client = at;
            ScreenToClient(hwnd_, &client);
            const LRESULT hit = SendMessageW(hwnd_, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
            // A high word of 0 means the point is on an item, so a right-click selects that item
            // before the menu opens.
            if (HIWORD(hit) == 0) setSelected(LOWORD(hit));
        }
        guarded([&] { onContextMenu(at); });
        // Answered, so the default context-menu handling does not run.
        result = 0;
        return true;
    }
    return ItemList::message(msg, wp, lp, result);
}

void ListBox::setHorizontalExtent(int pixels) {
    // The scrollable width in pixels; the horizontal scroll bar comes up when it exceeds the
    // list's width.
    SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(pixels), 0);
}
int ListBox::horizontalExtent() const {
    return static_cast<int>(SendMessageW(hwnd_, LB_GETHORIZONTALEXTENT, 0, 0));
}

// Radio button and check box

void RadioButton::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    if (createSystem(L"BUTTON", childStyle(s) | BS_AUTORADIOBUTTON | WS_TABSTOP, 0, parent, place, text))
        setChecked(s.checked);
}
bool RadioButton::checked() const {
    return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void RadioButton::setChecked(bool checked) {
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBox::createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) {
    if (!createSystem(L"BUTTON", childStyle(s) | BS_AUTOCHECKBOX | WS_TABSTOP, 0, parent, place, text))
        return;
    setChecked(s.checked);
    if (s.hint.empty()) return;
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOANIMATE | TTS_NOFADE, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetAncestor(parent, GA_ROOT),
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    // The tooltip comes up below the check box, over other controls ("..." and EXPORT >> here): the
    // mouse goes through it to them. The system skips a window that is layered and transparent when it
    // looks for the window under the mouse; fully opaque, it looks as before.
    SetWindowLongW(tooltip_, GWL_EXSTYLE,
                   GetWindowLongW(tooltip_, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TRANSPARENT);
    // Alpha 255 keeps it fully opaque.
    SetLayeredWindowAttributes(tooltip_, 0, 255, LWA_ALPHA);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND makes uId the check box's handle. TTF_SUBCLASS lets the tooltip watch the mouse
    // itself, and TTF_TRANSPARENT passes mouse messages on.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    std::wstring hint = s.hint;
    tool.lpszText = hint.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}
bool CheckBox::checked() const {
    return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void CheckBox::setChecked(bool checked) {
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::wstring CheckBox::hint() const {
    if (!tooltip_) return {};
    wchar_t buffer[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The same parent and uId pair names the tool added in createWindow.
    tool.hwnd = GetParent(hwnd_);
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = buffer;
    // Reads at most 255 characters plus the terminator.
    SendMessageW(tooltip_, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&tool));
    return buffer;
}

// Progress bar

void ProgressBar::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    createSystem(PROGRESS_CLASSW, childStyle(s), 0, parent, place, L"");
}
void ProgressBar::setRange(int minimum, int maximum) {
    // PBM_SETRANGE32 takes the full int range for both limits.
    SendMessageW(hwnd_, PBM_SETRANGE32, minimum, maximum);
}
void ProgressBar::setPosition(int position) {
    SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}
int ProgressBar::position() const {
    return static_cast<int>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0));
}
int ProgressBar::maximum() const {
    // FALSE asks PBM_GETRANGE for the high limit.
    return static_cast<int>(SendMessageW(hwnd_, PBM_GETRANGE, FALSE, 0));
}

// Status bar

void StatusBar::createWindow(HWND parent, const Rect& place, std::wstring_view, const Settings& s) {
    if (!createSystem(STATUSCLASSNAMEW, childStyle(s) | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0,
                      parent, place, L""))
        return;
    // Set before the texts below, so even the first empty texts get the centring tab.
    centred_ = s.centred;
    if (!s.panels.empty()) setPanels(s.panels);
    for (int i = 0; i < panelCount(); ++i)
        setPanelText(i, L"");
}

void StatusBar::setPanels(const std::vector<int>& widths) {
    std::vector<int> edges;
    int right = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        right += widths[i];
        // Widths become running right edges, and the last panel's edge is -1 to reach the bar's
        // right end. Example: {100, 80, 50} gives {100, 180, -1}, so the last width is not used.
        // An empty list gives one panel.
        edges.push_back(i + 1 == widths.size() ? -1 : right);
    }
    if (edges.empty()) edges.push_back(-1);
    SendMessageW(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

int StatusBar::panelCount() const {
    return static_cast<int>(SendMessageW(hwnd_, SB_GETPARTS, 0, 0));
}

void StatusBar::setPanelText(int panel, std::wstring_view text) {
    // A leading tab centres a panel's text.
    const std::wstring shown = (centred_ ? L"\t" : L"") + std::wstring(text);
    SendMessageW(hwnd_, SB_SETTEXTW, static_cast<WPARAM>(panel), textParam(shown));
}

std::wstring StatusBar::panelText(int panel) const {
    // The length is in the low word of the result.
    const LRESULT length = LOWORD(SendMessageW(hwnd_, SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
    std::wstring s(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(hwnd_, SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(s.data()));
    // Cuts the string at the terminator the control wrote.
    s.resize(wcslen(s.c_str()));
    // Drops all leading tabs, the centring tab and any tabs the caller gave, so a text of only
    // tabs comes back empty.
    const size_t start = s.find_first_not_of(L'\t');
    return start == std::wstring::npos ? std::wstring() : s.substr(start);
}

} // namespace ui
