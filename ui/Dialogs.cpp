#include "ui/Dialogs.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/Com_win.h"
#include "platform/SysError.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace ui {

namespace {

// The quiet box: a window of our own with the stop icon, the text and one OK button, laid out and
// centred as a message box is. Enter and Escape close it as OK does. Unlike the system's message box
// it plays no sound.
class QuietBox : public Form {
  public:
    QuietBox(HWND owner, const StopBox& box) : Form(screenDpi()) {
        createForm(FormDesign{box.title.c_str(), 0, 0, 0, 0, L"MS Shell Dlg", 8, true}, owner);
        // Places are set by layOut() once the text is measured; the text breaks within 4 inches.
        // clang-format off
        const Row<QuietBox> rows[] = {
        // control  kind          parent  name          position           text
        //     settings, tab order, handlers
        {icon_,     Kind::Icon,   *this,  "Image_Stop", {},                L"",
             {.icon = IDI_HAND}},
        {text_,     Kind::Label,  *this,  "Label_Text", {0, 0, 4 * 96, 0}, box.text.c_str(),
             {.wordWrap = true}},
        {ok_,       Kind::Button, *this,  "Button_OK",  {},                L"OK",
             {.defaultButton = true}, 0, {.click = &QuietBox::Button_OKClick}},
        };
        // clang-format on
        build(*this, std::span<const Row<QuietBox>>(rows));
        layOut();
        onKeyPreview = [this](unsigned key, Shift) {
            if (key != VK_RETURN && key != VK_ESCAPE) return false;
            close();
            return true;
        };
    }

    void Button_OKClick() { close(); }

  private:
    // The font's height is the unit of the margins and of the button's size.
    void layOut() {
        HDC dc = GetDC(handle());
        HGDIOBJ old = SelectObject(dc, font(false));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(handle(), dc);

        const int unit = tm.tmHeight;
        const int margin = unit;
        const int icon = GetSystemMetrics(SM_CXICON);
        const int buttonWidth = unit * 6;
        const int buttonHeight = unit * 2 - unit / 4;
        const Rect text = text_.bounds();
        const int textLeft = margin + icon + margin;
        const int textTop = margin + std::max(0, (icon - text.height) / 2);
        const int contentBottom = std::max(margin + icon, textTop + text.height);
        const int width = std::max(textLeft + text.width + margin, buttonWidth + 2 * margin);
        const int height = contentBottom + margin + buttonHeight + margin;
        icon_.setBounds({margin, margin, icon, icon});
        text_.setBounds({textLeft, textTop, text.width, text.height});
        ok_.setBounds({(width - buttonWidth) / 2, contentBottom + margin, buttonWidth, buttonHeight});

        // Centred on the work area of the screen.
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(handle(), GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(handle(), GWL_EXSTYLE)));
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int w = outer.right - outer.left;
        const int h = outer.bottom - outer.top;
        SetWindowPos(handle(), nullptr, work.left + (work.right - work.left - w) / 2,
                     work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    Icon icon_;
    Label text_;
    Button ok_;
};

// A library loaded when first needed and freed when done with: the shell costs the start of the program
// a tenth of a second, and a dialog shown again and again must not keep adding to its count.
class Library {
  public:
    explicit Library(const wchar_t* name) : module_(LoadLibraryW(name)) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    explicit operator bool() const { return module_ != nullptr; }
    template <class F> F procedure(const char* name) const {
        return module_ ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)))
                       : nullptr;
    }

  private:
    HMODULE module_;
};

class SystemDialogs : public Dialogs {
  public:
    void stopBox(HWND owner, const StopBox& box) override {
        if (!box.quiet) {
            MessageBoxW(owner, box.text.c_str(), box.title.c_str(), MB_OK | MB_ICONSTOP);
            return;
        }
        QuietBox(owner, box).showModal();
    }

    bool askYesNo(HWND owner, const std::wstring& text, const std::wstring& title) override {
        return MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
    }

    std::wstring browseFolder(HWND owner, const std::wstring& instruction) override {
        const Library shell(L"shell32.dll");
        const auto browse = shell.procedure<decltype(&SHBrowseForFolderW)>("SHBrowseForFolderW");
        const auto pathOf = shell.procedure<decltype(&SHGetPathFromIDListW)>("SHGetPathFromIDListW");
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

void checkSaveDialog(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    char code[16];
    std::snprintf(code, sizeof code, "%.8lX", static_cast<unsigned long>(hr));
    const std::string text = platform::systemErrorText(static_cast<unsigned long>(hr));
    throw std::runtime_error("The save dialog cannot be shown: " + (text.empty() ? "error" : text) + " (" +
                             code + ")");
}

SystemDialogs g_system;
Dialogs* g_dialogs = &g_system;

} // namespace

std::wstring Dialogs::saveFile(HWND owner, const SaveFile& file) {
    // The shell makes the folder's item, which the dialog holds until it goes: loaded before the dialog,
    // freed after it.
    std::optional<Library> shell;
    if (!file.folder.empty()) shell.emplace(L"shell32.dll");
    // The Common Item Dialog: unlike GetSaveFileName's, it opens in the folder it is given even after
    // the user chose another one before. COM is the program's, held by its entry point.
    IFileSaveDialog* created = nullptr;
    checkSaveDialog(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                     reinterpret_cast<void**>(&created)));
    const platform::ComRef<IFileSaveDialog> dialog(created);
    FILEOPENDIALOGOPTIONS options = 0;
    checkSaveDialog(dialog->GetOptions(&options));
    checkSaveDialog(dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM |
                                       FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR));
    const std::wstring pattern = L"*." + file.extension;
    const COMDLG_FILTERSPEC types[] = {{file.typeName.c_str(), pattern.c_str()}};
    checkSaveDialog(dialog->SetFileTypes(1, types));
    checkSaveDialog(dialog->SetDefaultExtension(file.extension.c_str()));
    checkSaveDialog(dialog->SetTitle(file.title.c_str()));
    checkSaveDialog(dialog->SetFileName(file.name.c_str()));
    // A folder that does not exist leaves the dialog where the system opens it.
    if (shell && *shell) {
        const auto itemOf =
            shell->procedure<decltype(&SHCreateItemFromParsingName)>("SHCreateItemFromParsingName");
        IShellItem* folder = nullptr;
        if (itemOf && SUCCEEDED(itemOf(file.folder.c_str(), nullptr, IID_IShellItem,
                                       reinterpret_cast<void**>(&folder)))) {
            const platform::ComRef<IShellItem> held(folder);
            dialog->SetFolder(folder);
        }
    }
    const HRESULT shown = dialog->Show(owner);
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {};
    checkSaveDialog(shown);
    IShellItem* result = nullptr;
    checkSaveDialog(dialog->GetResult(&result));
    const platform::ComRef<IShellItem> chosen(result);
    PWSTR path = nullptr;
    checkSaveDialog(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path));
    std::wstring text(path);
    CoTaskMemFree(path);
    return text;
}

int Dialogs::popupMenu(HWND owner, POINT at, const std::vector<std::wstring>& items) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        AppendMenuW(menu, MF_STRING, i + 1, items[i].c_str());
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
    DestroyMenu(menu);
    return chosen - 1;
}

Dialogs& dialogs() {
    return *g_dialogs;
}

void setDialogs(Dialogs* replacement) {
    g_dialogs = replacement ? replacement : &g_system;
}

} // namespace ui
