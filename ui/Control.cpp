/*
 * Ties each window to one Control object. createOwn passes the object in CREATESTRUCT, and
 * windowProc enters it in the handle map at WM_NCCREATE; createSystem subclasses a system control
 * and enters it right after creation. Both procedures find the wrapper in that map and call
 * dispatch. dispatch routes WM_COMMAND and WM_NOTIFY to the sender's wrapper first and then to
 * message, runs everything under guarded, falls back to defaultProc, and detaches at WM_NCDESTROY.
 * create sets name and parent, lets the kind make its window, then sets the font and z-order
 * before calling created.
 */
#include "ui/Control.h"

#include <commctrl.h>

#include <set>
#include <stdexcept>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/SysError.h"
#include "ui/Application.h"
#include "ui/Form.h"

namespace ui {

namespace {

// The one store from a window of ours, own class or subclassed, to its wrapper. All windows live on
// the one user-interface thread.
std::unordered_map<HWND, Control*>& wrappers() {
    // A function-local static, built on first use.
    static std::unordered_map<HWND, Control*> map;
    return map;
}

std::string className(HWND hwnd) {
    // Longer class names are cut to 63 characters; the name serves only in error text.
    wchar_t name[64] = L"";
    GetClassNameW(hwnd, name, 64);
    return platform::toAnsi(name);
}

int nextControlId() {
    // One counter for all kinds, so child ids start at 101 and never repeat within a run.
    static int id = 100;
    return ++id;
}

// WM_COMMAND and WM_NOTIFY go to the wrapper of the control that raised them; everything else, and
// what that wrapper leaves, to the window's own wrapper.
bool route(Control& c, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

} // namespace

// Router is a friend of Control, which lets the free route function call its protected virtual
// handlers.
struct Router {
    static bool command(Control& c, unsigned code) { return c.command(code); }
    static bool notify(Control& c, NMHDR& h, LRESULT& r) { return c.notify(h, r); }
    static bool message(Control& c, UINT msg, WPARAM wp, LPARAM lp, LRESULT& r) {
        return c.message(msg, wp, lp, r);
    }
};

namespace {

bool route(Control& c, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // WM_COMMAND from a menu or an accelerator has lp 0 and goes straight to message. A window
    // never gets its own notification through command or notify.
    if (msg == WM_COMMAND && lp != 0) {
        Control* child = Control::fromHandle(reinterpret_cast<HWND>(lp));
        // HIWORD(wp) is the notification code. If the child does not answer, the receiving
        // window's message still sees the message.
        if (child && child != &c && Router::command(*child, HIWORD(wp))) return true;
    } else if (msg == WM_NOTIFY && lp != 0) {
        // For WM_NOTIFY, lp points at the header, and hwndFrom names the control that sent it.
        NMHDR& header = *reinterpret_cast<NMHDR*>(lp);
        Control* child = Control::fromHandle(header.hwndFrom);
        if (child && child != &c && Router::notify(*child, header, result)) return true;
    }
    return Router::message(c, msg, wp, lp, result);
}

} // namespace

LRESULT dispatch(Control& c, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCDESTROY) {
        // Read before detach. After detach the map no longer holds the handle, so later messages
        // find no wrapper.
        const bool subclassed = c.subclassed_;
        c.detach();
        return subclassed ? DefSubclassProc(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
    }
    LRESULT result = 0;
    bool answered = false;
    // An exception thrown while routing is caught inside guarded; answered then stays false and
    // defaultProc handles the message.
    guarded([&] { answered = route(c, msg, wp, lp, result); });
    return answered ? result : c.defaultProc(msg, wp, lp);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        // createOwn passed this as lpCreateParams. Attaching before the lookup below lets
        // WM_NCCREATE itself reach the wrapper; messages that come before it go to DefWindowProcW.
        auto* c = static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        if (c) c->attach(hwnd, false);
    }
    Control* c = Control::fromHandle(hwnd);
    return c ? dispatch(*c, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK subclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    Control* c = Control::fromHandle(hwnd);
    return c ? dispatch(*c, hwnd, msg, wp, lp) : DefSubclassProc(hwnd, msg, wp, lp);
}

Shift shiftState() {
    // GetKeyState is negative while the key is down, as of the message being handled.
    return Shift{GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0};
}

Control::~Control() {
    // The handle is saved because detach clears hwnd_. Detaching first keeps the destruction
    // messages from reaching an object that is being destroyed.
    HWND hwnd = hwnd_;
    detach();
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

Control* Control::fromHandle(HWND hwnd) {
    const auto found = wrappers().find(hwnd);
    return found == wrappers().end() ? nullptr : found->second;
}

Form* Control::form() const {
    const Control* c = this;
    // Climbs to the topmost parent; the result is null when that root is not a Form.
    while (c->parent_)
        c = c->parent_;
    return dynamic_cast<Form*>(const_cast<Control*>(c));
}

void Control::attach(HWND hwnd, bool subclassed) {
    // If subclassing fails, the window is destroyed and an error naming its class is thrown, and
    // hwnd_ stays unset.
    if (subclassed && !SetWindowSubclass(hwnd, subclassProc, 0, 0)) {
        const DWORD code = GetLastError();
        const std::string name = className(hwnd);
        DestroyWindow(hwnd);
        throw std::runtime_error("Cannot subclass the window " + name + ": " +
                                 platform::systemErrorText(code));
    }
    hwnd_ = hwnd;
    subclassed_ = subclassed;
    wrappers()[hwnd] = this;
}

void Control::detach() {
    // Calling it again, or before attach, does nothing.
    if (!hwnd_) return;
    wrappers().erase(hwnd_);
    if (subclassed_) RemoveWindowSubclass(hwnd_, subclassProc, 0);
    hwnd_ = nullptr;
}

void Control::registerOwnClass(const wchar_t* className, HBRUSH background, bool programIcon) {
    // Remembers the classes this process registered. A class that already exists counts as
    // registered.
    static std::set<std::wstring> registered;
    if (registered.count(className)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS lets windows of the class receive double-click messages.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    // Loads icon resource 1 of the program.
    wc.hIcon = programIcon ? LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1)) : nullptr;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("Cannot register the window class " + platform::toAnsi(className) + ": " +
                                 platform::systemErrorText(GetLastError()));
    registered.insert(className);
}

HWND Control::createOwn(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, const Rect& place,
                        std::wstring_view text) {
    const std::wstring caption(text);
    // Only child windows get an id; for a top-level window this parameter would be a menu handle.
    HMENU id = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextControlId())) : nullptr;
    CreateWindowExW(exStyle, className, caption.c_str(), style, place.left, place.top, place.width,
                    place.height, parent, id, GetModuleHandleW(nullptr), this);
    // Returns hwnd_ as attach set it during creation, not the value CreateWindowExW returned.
    return hwnd_;
}

HWND Control::createSystem(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent,
                           const Rect& place, std::wstring_view text) {
    const std::wstring caption(text);
    HWND hwnd = CreateWindowExW(
        exStyle, className, caption.c_str(), style, place.left, place.top, place.width, place.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextControlId())), GetModuleHandleW(nullptr), nullptr);
    if (hwnd) attach(hwnd, true);
    return hwnd;
}

void Control::create(Control& parent, std::string_view name, const Rect& place, std::wstring_view text,
                     const Settings& settings, int tab) {
    name_ = name;
    parent_ = &parent;
    align_ = settings.align;
    tab_ = tab;
    createWindow(parent.hwnd_, place, text, settings);
    // createWindow must leave hwnd_ set; a null handle means creation failed, and GetLastError
    // explains why.
    if (!hwnd_)
        throw std::runtime_error("Cannot create the control " + name_ + ": " +
                                 platform::systemErrorText(GetLastError()));
    // Uses the form's font, or its bold one when the settings ask. For our own classes the font is
    // kept by message below.
    if (Form* f = form()) setFont(f->font(settings.bold));
    // Later controls lie above earlier ones, as the table lists them.
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    created(place, settings);
}

bool Control::message(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    // Subclassed system controls keep their own font handling.
    if (subclassed_) return false;
    if (msg == WM_SETFONT) {
        // Only stores the font. The redraw flag in lParam is not used.
        ownFont_ = reinterpret_cast<HFONT>(wp);
        return true;
    }
    if (msg == WM_GETFONT) {
        result = reinterpret_cast<LRESULT>(ownFont_);
        return true;
    }
    return false;
}

LRESULT Control::defaultProc(UINT msg, WPARAM wp, LPARAM lp) {
    return subclassed_ ? DefSubclassProc(hwnd_, msg, wp, lp) : DefWindowProcW(hwnd_, msg, wp, lp);
}

void Control::raise(const std::function<void()>& event) {
    if (event) guarded(event);
}

void Control::raiseKeyDown(const std::function<void(unsigned key, Shift shift)>& event, UINT msg, WPARAM wp) {
    if (msg != WM_KEYDOWN || !event) return;
    const auto key = static_cast<unsigned>(wp);
    const Shift shift = shiftState();
    guarded([&] { event(key, shift); });
}

void Control::setFont(HFONT font) {
    // FALSE: the control is not redrawn when the font changes.
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

Rect Control::bounds() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    // Converts the screen rectangle's two corners into the parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Control::setBounds(const Rect& r) {
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Control::visible() const {
    return IsWindowVisible(hwnd_) != FALSE;
}

// The focus must not stay on a control that cannot be used any more; the form takes it.
static void releaseFocus(HWND hwnd, Form* form) {
    HWND focus = GetFocus();
    // Focus moves to the form when it is on this window or on any window inside it.
    if (form && focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(form->handle());
}

void Control::setVisible(bool visible) {
    if (!visible) releaseFocus(hwnd_, form());
    // SW_SHOWNA shows the window without activating it. An aligned control showing or hiding
    // changes the form's layout, so the form realigns.
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    if (align_ != Align::None)
        if (Form* f = form()) f->realign();
}

bool Control::enabled() const {
    return IsWindowEnabled(hwnd_) != FALSE;
}

void Control::setEnabled(bool enabled) {
    if (!enabled) releaseFocus(hwnd_, form());
    EnableWindow(hwnd_, enabled);
}

std::wstring Control::text() const {
    // One more character for the terminator. The string is then cut to the count actually copied,
    // which can be less than the length reported.
    std::wstring s(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    s.resize(static_cast<size_t>(GetWindowTextW(hwnd_, s.data(), static_cast<int>(s.size()))));
    return s;
}

void Control::setText(std::wstring_view text) {
    SetWindowTextW(hwnd_, std::wstring(text).c_str());
}

void Control::setFocus() {
    SetFocus(hwnd_);
}

bool Control::focused() const {
    return hwnd_ && GetFocus() == hwnd_;
}

void Control::setRedraw(bool on) {
    SendMessageW(hwnd_, WM_SETREDRAW, on, 0);
    // Turning painting back on repaints the frame, the client and all children, since changes made
    // while it was off were not shown.
    if (on) RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

} // namespace ui
