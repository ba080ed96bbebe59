#pragma once
// Helpers for tests that drive real windows: dialogs that answer and record instead of asking a
// person, a bare form to put controls on, and mouse and key messages as a user's would arrive.
#include <windows.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

namespace ui::testing {

// Stands in for the system's dialogs while it lives.
class RecordingDialogs : public Dialogs {
  public:
    struct Asked {
        HWND owner;
        StopBox box;
        bool ownerVisible; // was the owner on screen when the box came up
    };
    std::vector<Asked> boxes;
    std::vector<std::wstring> instructions; // of each folder browser
    std::wstring folderAnswer;              // what the folder browser answers; empty for Cancel
    std::function<void()> whileBoxIsUp;     // runs as if the box were on screen
    struct Question {
        HWND owner;
        std::wstring text;
        std::wstring title;
    };
    std::vector<Question> questions; // of each Yes/No box
    bool answerYes = false;          // what the Yes/No box answers
    struct Saved {
        HWND owner;
        SaveFile file;
    };
    std::vector<Saved> saves; // what each save dialog was asked
    std::wstring saveAnswer;  // the path the save dialog answers; empty for Cancel
    struct Menu {
        HWND owner;
        POINT at;
        std::vector<std::wstring> items;
    };
    std::vector<Menu> menus; // each context menu
    int menuAnswer = -1;     // the item that context menus answer; -1 for none (dismissed)

    RecordingDialogs() { setDialogs(this); }
    ~RecordingDialogs() override { setDialogs(nullptr); }

    void stopBox(HWND owner, const StopBox& box) override {
        boxes.push_back({owner, box, owner && IsWindowVisible(owner)});
        if (whileBoxIsUp) whileBoxIsUp();
    }
    std::wstring browseFolder(HWND, const std::wstring& instruction) override {
        instructions.push_back(instruction);
        return folderAnswer;
    }
    bool askYesNo(HWND owner, const std::wstring& text, const std::wstring& title) override {
        questions.push_back({owner, text, title});
        return answerYes;
    }
    std::wstring saveFile(HWND owner, const SaveFile& file) override {
        saves.push_back({owner, file});
        return saveAnswer;
    }
    int popupMenu(HWND owner, POINT at, const std::vector<std::wstring>& items) override {
        menus.push_back({owner, at, items});
        return menuAnswer;
    }
};

// A form to put a few controls on, at 96 dpi unless told otherwise.
class TestForm : public Form {
  public:
    explicit TestForm(int dpi = 96) : Form(dpi) {
        createForm(FormDesign{L"Test", 40, 40, 400, 300, L"MS Sans Serif", 8});
    }
    void add(const Row<TestForm>& row) { build(*this, std::span<const Row<TestForm>>(&row, 1)); }
    void showNow() {
        show(SW_SHOWNORMAL);
        SetForegroundWindow(handle());
        processMessages();
    }
};

inline void pump() {
    processMessages();
}

inline POINT centre(const Control& c) {
    RECT r;
    GetClientRect(c.handle(), &r);
    return POINT{r.right / 2, r.bottom / 2};
}

// A left click at a point of the window's client area, as the mouse sends it.
inline void clickAt(HWND hwnd, POINT p, bool twice = false) {
    const LPARAM at = MAKELPARAM(p.x, p.y);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    if (twice) {
        PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    }
    pump();
}
inline void click(const Control& c) {
    clickAt(c.handle(), centre(c));
}
inline void doubleClick(const Control& c) {
    clickAt(c.handle(), centre(c), true);
}

// While it lives, this process alone sends input through the system's queue, and the form lies above
// the windows of other tests that run at the same time (on the same display).
class ScreenInput {
  public:
    explicit ScreenInput(const Form& form)
        : mutex_(CreateMutexW(nullptr, FALSE, L"Tarvello.Tests.ScreenInput")) {
        WaitForSingleObject(mutex_, 120000);
        SetWindowPos(form.handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(form.handle());
        processMessages();
    }
    ~ScreenInput() {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    ScreenInput(const ScreenInput&) = delete;
    ScreenInput& operator=(const ScreenInput&) = delete;

  private:
    HANDLE mutex_;
};

// A click through the system's input queue at a point of the screen: it reaches whatever window the
// system finds there. Hold a ScreenInput meanwhile.
inline void clickScreen(POINT p) {
    SetCursorPos(p.x, p.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    for (int i = 0; i < 5; ++i) {
        Sleep(10);
        pump();
    }
}

// A key pressed and released on the window that has the focus (or on hwnd).
inline void key(HWND hwnd, unsigned vk) {
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
    PostMessageW(hwnd, WM_KEYUP, vk, (1u << 30) | (1u << 31) | 1);
    pump();
}
inline void key(unsigned vk) {
    key(GetFocus(), vk);
}

// Typed characters, as TranslateMessage makes them from key presses.
inline void type(HWND hwnd, std::wstring_view text) {
    for (wchar_t c : text)
        PostMessageW(hwnd, WM_CHAR, c, 1);
    pump();
}

} // namespace ui::testing
