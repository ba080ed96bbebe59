#include "ui/Application.h"

#include <exception>

#include "platform/CodePage.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

namespace ui {

namespace {

bool g_quitRequested = false; // terminate() was called or a quit message was seen
bool g_quitTaken = false;     // processMessages() took the quit message off the queue
int g_exitCode = 0;
int g_errorsShown = 0; // boxes of the default error display up, one within another

} // namespace

std::wstring applicationTitle(std::wstring_view exePath) {
    const size_t slash = exePath.find_last_of(L"\\/");
    std::wstring title(slash == std::wstring_view::npos ? exePath : exePath.substr(slash + 1));
    title = title.substr(0, title.find(L'.'));
    if (title.size() > 1) CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
    return title;
}

const std::wstring& applicationTitle() {
    static const std::wstring title = [] {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n < path.size()) {
                path.resize(n);
                break;
            }
            path.resize(path.size() * 2);
        }
        return applicationTitle(path);
    }();
    return title;
}

void showError(std::string_view message) noexcept {
    // The quit that a close request posts would end the box's loop: the box would vanish unanswered.
    ++g_errorsShown;
    try {
        dialogs().stopBox(GetActiveWindow(),
                          StopBox{platform::fromAnsi(errorDisplayText(message)), applicationTitle(), false});
    } catch (...) {
        // Nothing is left to show an error with.
    }
    if (--g_errorsShown == 0) Form::closeWaiting();
}

bool errorShown() {
    return g_errorsShown > 0;
}

void guarded(const std::function<void()>& handler) noexcept {
    try {
        if (handler) handler();
    } catch (const std::exception& e) {
        showError(e.what());
    } catch (...) {
        showError("Unknown exception");
    }
    // A handler that caught its own error lets a close request go too, as one that returned.
    if (!errorShown()) Form::closeWaiting();
}

void dispatchMessage(MSG& m) {
    if (m.message == WM_KEYDOWN) {
        if (Form* form = Form::of(m.hwnd)) {
            if (form->onKeyPreview) {
                bool taken = false;
                const auto key = static_cast<unsigned>(m.wParam);
                const Shift shift = shiftState();
                guarded([&] { taken = form->onKeyPreview(key, shift); });
                if (taken) return;
            }
            if (m.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
                form->selectNext(GetKeyState(VK_SHIFT) >= 0);
                return;
            }
        }
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
}

int runMessageLoop() {
    MSG m;
    while (!g_quitTaken) {
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == 0) {
            g_exitCode = static_cast<int>(m.wParam);
            break;
        }
        if (got == -1) break;
        dispatchMessage(m);
    }
    // The quit message may still wait when a handler's processMessages() saw the request first.
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    g_quitRequested = g_quitTaken = false;
    return g_exitCode;
}

void processMessages() {
    // A pass ends after a while even when messages keep coming: a timer whose handler outlasts its
    // period always has the next tick waiting, and the caller must get on with its work.
    constexpr DWORD kPassMs = 50;
    const DWORD started = GetTickCount();
    MSG m;
    while (!g_quitTaken && GetTickCount() - started < kPassMs && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            g_quitRequested = g_quitTaken = true;
            g_exitCode = static_cast<int>(m.wParam);
            break;
        }
        dispatchMessage(m);
    }
}

void terminate(int exitCode) {
    g_quitRequested = true;
    g_exitCode = exitCode;
    PostQuitMessage(exitCode);
}

bool terminated() {
    return g_quitRequested;
}

} // namespace ui
