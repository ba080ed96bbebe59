/*
 * Builds and runs top-level windows: createForm makes the scaled window and its two fonts, and add
 * creates each control at the screen's scale and records it in controls_, which realign, tab
 * navigation and find walk in the order the controls were added. Closing goes through close(),
 * which waits while a Busy is alive, ends showModal's loop for a modal form, queues the form in a
 * shared list while an error is being shown, and otherwise hides the window. A main window also
 * closes the secondary windows it owns, and closeWaiting later replays the queued requests.
 */
#include "ui/Form.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/SysError.h"
#include "ui/Application.h"

namespace ui {

namespace {

bool hasStyle(HWND hwnd, DWORD bit) {
    return (GetWindowLongW(hwnd, GWL_STYLE) & bit) != 0;
}
bool shownAndEnabled(HWND hwnd) {
    return hasStyle(hwnd, WS_VISIBLE) && !hasStyle(hwnd, WS_DISABLED);
}

// The height is negative so the font is matched on character height: 9 points at 120 dpi gives
// -MulDiv(9, 120, 72) = -15 pixels.
HFONT createFont(const wchar_t* name, int points, int dpi, bool bold) {
    return CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, name);
}

// The windows whose close request waits for an error to be shown.
std::vector<Form*>& waitingForError() {
    // Shared by every form and not owning them; ~Form takes its own entry out, so closeWaiting
    // never reaches a destroyed form.
    static std::vector<Form*> forms;
    return forms;
}

} // namespace

int screenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

Form::Form(int dpi) : dpi_(dpi > 0 ? dpi : 96) {}

Form::~Form() {
    std::erase(waitingForError(), this);
    if (hwnd_) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
    if (boldFont_) DeleteObject(boldFont_);
}

void Form::createForm(const FormDesign& d, HWND owner) {
    // A box, as the system's message boxes, has no icon in its caption.
    const wchar_t* className = d.box ? L"TarvelloBox" : L"TarvelloForm";
    registerOwnClass(className, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), !d.box);
    font_ = createFont(d.fontName, d.fontPoints, dpi_, false);
    boldFont_ = createFont(d.fontName, d.fontPoints, dpi_, true);
    // Fixed single border: no sizing frame, no maximise box.
    secondary_ = d.secondary;
    const DWORD style = d.box ? WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN
                        : d.secondary
                            ? WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN
                            : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const DWORD exStyle = d.box ? WS_EX_DLGMODALFRAME : 0;
    RECT outer{0, 0, scale(d.clientWidth), scale(d.clientHeight)};
    // Grows the client size to the outer size for this style, so the client area, not the frame,
    // has the design size: a 400 by 300 client at 144 dpi becomes 600 by 450 plus the frame.
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    const Rect place{scale(d.left), scale(d.top), outer.right - outer.left, outer.bottom - outer.top};
    if (!createOwn(className, style, exStyle, owner, place, d.caption))
        throw std::runtime_error(
            std::string(d.box ? "Cannot create a box: " : "Cannot create the main window: ") +
            platform::systemErrorText(GetLastError()));
    setFont(font_);
}

void Form::add(Control& control, Control& parent, const char* name, const Rect& place, const wchar_t* text,
               Settings settings, int tab) {
    // Every design measure, the indent and panel widths included, is scaled before the control is
    // created: at 120 dpi a width of 100 becomes MulDiv(100, 120, 96) = 125.
    const Rect scaled{scale(place.left), scale(place.top), scale(place.width), scale(place.height)};
    settings.indent = scale(settings.indent);
    for (int& width : settings.panels)
        width = scale(width);
    control.create(parent, name, scaled, text, settings, tab);
    controls_.push_back(&control);
    if (settings.align != Align::None) realign();
}

void Form::realign() {
    RECT client;
    GetClientRect(hwnd_, &client);
    int top = 0;
    int bottom = client.bottom;
    const int width = client.right;
    // Top and Bottom controls stack in the order they were added; in a 400-pixel client with a
    // 30-pixel Top and a 20-pixel Bottom control, a Client control gets top 30 and height 350.
    for (Control* c : controls_) {
        if (c->parent() != this || !hasStyle(c->handle(), WS_VISIBLE)) continue;
        const int height = c->bounds().height;
        if (c->align() == Align::Top) {
            c->setBounds({0, top, width, height});
            top += height;
        } else if (c->align() == Align::Bottom) {
            c->setBounds({0, bottom - height, width, height});
            bottom -= height;
        }
    }
    // A second pass, because the room left is known only after every Top and Bottom control has
    // taken its share; the height never goes below zero.
    for (Control* c : controls_)
        if (c->parent() == this && c->align() == Align::Client && hasStyle(c->handle(), WS_VISIBLE))
            c->setBounds({0, top, width, std::max(0, bottom - top)});
}

void Form::setOuterHeight(int designPixels) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, scale(designPixels),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Form::outerHeight() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    return r.bottom - r.top;
}

void Form::show(int showCommand) {
    raise(onShow);
    if (closed_) return;
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    HWND focus = GetFocus();
    if (!focus || !IsChild(hwnd_, focus)) {
        const std::vector<Control*> stops = tabStops();
        if (!stops.empty()) stops.front()->setFocus();
    }
}

void Form::showModal() {
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    // EnableWindow returns nonzero when the window was already disabled, so only an owner that
    // this call disabled is enabled again afterwards.
    const bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
    modal_ = true;
    show();
    MSG m;
    while (!closed_) {
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT was taken here, so it is posted again with its exit code for the program's
            // own loop; a failure (-1) only ends this loop.
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        dispatchMessage(m);
    }
    // The owner is usable again before this window hides, so that it becomes the active window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    ShowWindow(hwnd_, SW_HIDE);
    modal_ = false;
}

void Form::close() {
    // A request while a handler works is only remembered; the last Busy to end replays it.
    if (busy_ > 0) {
        closePending_ = true;
        return;
    }
    if (closed_) return;
    if (modal_) {
        closed_ = true; // showModal's loop ends and hides the window
        return;
    }
    // An error shown, or on its way to be shown from a handler that failed, is seen first.
    if (errorShown() || std::uncaught_exceptions() > 0) {
        if (std::find(waitingForError().begin(), waitingForError().end(), this) == waitingForError().end())
            waitingForError().push_back(this);
        return;
    }
    closed_ = true;
    ShowWindow(hwnd_, SW_HIDE);
    if (secondary_) {
        raise(onClosed);
        return;
    }
    // The secondary windows it owns close with it.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM owner) -> BOOL {
            // Every window of the thread is visited; only secondary forms owned by this window are
            // closed, each through its own close().
            Form* f = dynamic_cast<Form*>(fromHandle(hwnd));
            if (f && f->secondary_ && GetWindow(hwnd, GW_OWNER) == reinterpret_cast<HWND>(owner)) f->close();
            return TRUE;
        },
        reinterpret_cast<LPARAM>(hwnd_));
    terminate(0);
}

void Form::closeWaiting() {
    std::vector<Form*> waiting;
    // Swapped out first, so a form whose close is deferred again goes into a fresh list rather
    // than the one being walked.
    waiting.swap(waitingForError());
    for (Form* form : waiting)
        form->close();
}

Form::Busy::~Busy() {
    if (--form_.busy_ == 0 && form_.closePending_) {
        form_.closePending_ = false;
        form_.close();
    }
}

bool Form::message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_SIZE:
        realign();
        break;
    case WM_CLOSE:
        close();
        result = 0;
        return true;
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(font_);
        return true;
    case WM_SETTINGCHANGE:
        raise(onSettingChange);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        }
        break;
    case WM_SETFOCUS:
        if (lastFocus_ && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_)) {
            bool ok = true;
            // The remembered control gets the focus back only if it and every window between it
            // and the form are visible and enabled; otherwise the focus stays where it is.
            for (HWND h = lastFocus_; h && h != hwnd_; h = GetParent(h))
                ok = ok && shownAndEnabled(h);
            if (ok) SetFocus(lastFocus_);
        }
        return true;
    }
    return Control::message(msg, wp, lp, result);
}

void Form::collectTabStops(const Control& container, std::vector<Control*>& out) const {
    std::vector<Control*> children;
    for (Control* c : controls_)
        if (c->parent() == &container && c->tabOrder() >= 0) children.push_back(c);
    std::stable_sort(children.begin(), children.end(),
                     [](const Control* a, const Control* b) { return a->tabOrder() < b->tabOrder(); });
    for (Control* c : children) {
        // A hidden or disabled group box takes its whole content out of the tab order; a shown one
        // puts its own tab stops in its place.
        if (!shownAndEnabled(c->handle())) continue;
        if (c->kind() == Kind::GroupBox)
            collectTabStops(*c, out);
        else if (c->tabStop())
            out.push_back(c);
    }
}

std::vector<Control*> Form::tabStops() const {
    std::vector<Control*> out;
    collectTabStops(*this, out);
    return out;
}

void Form::selectNext(bool forward) {
    const std::vector<Control*> stops = tabStops();
    if (stops.empty()) return;
    HWND focus = GetFocus();
    const int n = static_cast<int>(stops.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (focus && (stops[i]->handle() == focus || IsChild(stops[i]->handle(), focus))) at = i;
    // Adding n - 1 steps back one with wraparound: with 4 stops, backward from 0 gives 3 and
    // forward from 3 gives 0; with no focused stop it starts at the first or last.
    const int next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    HWND target = stops[next]->handle();
    SetFocus(target);
    // Tabbing into an edit box selects its text, as dialogs do.
    if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
}

Control* Form::find(std::string_view name) const {
    for (Control* c : controls_)
        if (c->name() == name) return c;
    return nullptr;
}

Form* Form::of(HWND hwnd) {
    HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    return dynamic_cast<Form*>(fromHandle(root));
}

} // namespace ui
