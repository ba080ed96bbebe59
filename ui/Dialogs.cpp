#include "ui/Dialogs.h"

#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// The quiet box: a dialog of our own with the stop icon, the text and one OK button. Enter presses OK
// (the default button) and Escape answers IDCANCEL, which ends it the same way. Unlike the system's
// message box it plays no sound.
void layOutQuietBox(HWND dialog, const StopBox& box) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    RECT text{0, 0, MulDiv(GetDeviceCaps(dc, LOGPIXELSX), 4, 1), 0};
    DrawTextW(dc, box.text.c_str(), static_cast<int>(box.text.size()), &text,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);

    const int unit = tm.tmHeight;
    const int margin = unit;
    const int icon = GetSystemMetrics(SM_CXICON);
    const int buttonWidth = unit * 6;
    const int buttonHeight = unit * 2 - unit / 4;
    const int textLeft = margin + icon + margin;
    const int textTop = margin + std::max(0, (icon - static_cast<int>(text.bottom)) / 2);
    const int contentBottom = std::max(margin + icon, textTop + static_cast<int>(text.bottom));
    const int width = std::max(textLeft + static_cast<int>(text.right) + margin, buttonWidth + 2 * margin);
    const int height = contentBottom + margin + buttonHeight + margin;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND iconWindow = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, margin, margin,
                                      icon, icon, dialog, nullptr, instance, nullptr);
    SendMessageW(iconWindow, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_HAND)), 0);
    HWND textWindow =
        CreateWindowExW(0, L"STATIC", box.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                        textLeft, textTop, text.right, text.bottom, dialog, nullptr, instance, nullptr);
    SendMessageW(textWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                              (width - buttonWidth) / 2, contentBottom + margin, buttonWidth, buttonHeight,
                              dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // Centred on the work area of the screen.
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = outer.right - outer.left;
    const int h = outer.bottom - outer.top;
    SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER);
    SetFocus(ok);
}

INT_PTR CALLBACK quietBoxProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        layOutQuietBox(dialog, *reinterpret_cast<const StopBox*>(lp));
        return FALSE; // the focus is set
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// A dialog template without controls: caption, system menu, the dialog font.
std::vector<WORD> quietBoxTemplate(const std::wstring& title) {
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(t.data());
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    header->cdit = 0;
    t.push_back(0); // no menu
    t.push_back(0); // the standard dialog class
    for (wchar_t c : title)
        t.push_back(static_cast<WORD>(c));
    t.push_back(0);
    t.push_back(8); // points
    for (wchar_t c : std::wstring(L"MS Shell Dlg"))
        t.push_back(static_cast<WORD>(c));
    t.push_back(0);
    return t;
}

template <class F> F procedure(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class SystemDialogs : public Dialogs {
  public:
    void stopBox(HWND owner, const StopBox& box) override {
        if (!box.quiet) {
            MessageBoxW(owner, box.text.c_str(), box.title.c_str(), MB_OK | MB_ICONSTOP);
            return;
        }
        std::vector<WORD> tmpl = quietBoxTemplate(box.title);
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(tmpl.data()), owner,
                                quietBoxProc, reinterpret_cast<LPARAM>(&box));
    }

    bool askYesNo(HWND owner, const std::wstring& text, const std::wstring& title) override {
        return MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

    std::wstring browseFolder(HWND owner, const std::wstring& instruction) override {
        // The shell is loaded when first needed: it costs the start of the program a tenth of a second.
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        if (!shell) return {};
        const auto browse = procedure<decltype(&SHBrowseForFolderW)>(shell, "SHBrowseForFolderW");
        const auto pathOf = procedure<decltype(&SHGetPathFromIDListW)>(shell, "SHGetPathFromIDListW");
        if (!browse || !pathOf) return {};
        BROWSEINFOW info{};
        info.hwndOwner = owner;
        info.pidlRoot = nullptr; // the desktop
        info.lpszTitle = instruction.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        PIDLIST_ABSOLUTE chosen = browse(&info);
        if (!chosen) return {};
        wchar_t path[MAX_PATH] = {};
        const bool ok = pathOf(chosen, path) != FALSE;
        CoTaskMemFree(chosen);
        return ok ? path : L"";
    }
};

SystemDialogs g_system;
Dialogs* g_dialogs = &g_system;

} // namespace

Dialogs& dialogs() {
    return *g_dialogs;
}

void setDialogs(Dialogs* replacement) {
    g_dialogs = replacement ? replacement : &g_system;
}

} // namespace ui
