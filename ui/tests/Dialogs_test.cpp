// The system's side of the seam: the quiet stop box of our own, answered by the keyboard.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/Dialogs.h"

namespace ui {
namespace {

struct Seen {
    bool found = false;
    bool centred = false;
    std::vector<std::wstring> buttons;
    std::wstring text;
    bool icon = false;
    unsigned key = 0;
    bool stayedOpen = false;
    UINT_PTR rescueTimer = 0;
};
Seen g_seen;

BOOL CALLBACK collect(HWND child, LPARAM) {
    wchar_t cls[32] = {};
    wchar_t text[128] = {};
    GetClassNameW(child, cls, 32);
    GetWindowTextW(child, text, 128);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_wcsicmp(cls, L"Button") == 0) g_seen.buttons.push_back(text);
    if (_wcsicmp(cls, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON)
        g_seen.icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
    else if (_wcsicmp(cls, L"Static") == 0)
        g_seen.text = text;
    return TRUE;
}

// Closes a box that the key did not close, so that the test fails instead of waiting forever.
void CALLBACK rescue(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (HWND box = FindWindowW(nullptr, L"Quiet box test")) {
        g_seen.stayedOpen = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

// Runs inside the box's own message loop: looks at it, then presses the key.
void CALLBACK answer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowW(nullptr, L"Quiet box test");
    if (!box) return;
    KillTimer(nullptr, id);
    g_seen.found = true;
    RECT r, work;
    GetWindowRect(box, &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    g_seen.centred = std::abs((r.left + r.right) - (work.left + work.right)) <= 1 &&
                     std::abs((r.top + r.bottom) - (work.top + work.bottom)) <= 1;
    EnumChildWindows(box, collect, 0);
    PostMessageW(GetFocus(), WM_KEYDOWN, g_seen.key, 1);
    PostMessageW(GetFocus(), WM_KEYUP, g_seen.key, (1u << 30) | (1u << 31) | 1);
    g_seen.rescueTimer = SetTimer(nullptr, 0, 3000, rescue);
}

TEST(QuietBox, IsCentredWithTheStopIconAndOneOkThatEnterAndEscapeBothAnswer) {
    for (unsigned key : {VK_RETURN, VK_ESCAPE}) {
        g_seen = Seen{};
        g_seen.key = key;
        SetTimer(nullptr, 0, 50, answer);
        dialogs().stopBox(nullptr,
                          StopBox{L"\u041e\u0448\u0438\u0431\u043a\u0430 WinCC.", L"Quiet box test", true});
        if (g_seen.rescueTimer) KillTimer(nullptr, g_seen.rescueTimer);
        EXPECT_TRUE(g_seen.found) << key;
        EXPECT_FALSE(g_seen.stayedOpen) << key;
        EXPECT_TRUE(g_seen.centred) << key;
        EXPECT_TRUE(g_seen.icon) << key;
        EXPECT_EQ(g_seen.text, L"\u041e\u0448\u0438\u0431\u043a\u0430 WinCC.") << key;
        EXPECT_EQ(g_seen.buttons, std::vector<std::wstring>{L"OK"}) << key;
    }
}

} // namespace
} // namespace ui
