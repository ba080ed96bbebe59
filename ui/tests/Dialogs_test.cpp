// The system's side of the seam: the quiet stop box of our own, answered by the keyboard, the shell's
// save dialog and folder browser, answered by their buttons, and the libraries they load.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <winternl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/tests/TempFolder.h"

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/tests/Testing.h"

namespace ui {
namespace {

struct Seen {
    bool found = false;
    bool centred = false;
    std::vector<std::wstring> buttons;
    std::wstring text;
    RECT textPlace{};
    bool icon = false;
    unsigned key = 0;
    bool stayedOpen = false;
    UINT_PTR rescueTimer = 0;
    HWND owner = nullptr;
    bool ownedByIt = false;
    bool ownerDisabled = false;
};
Seen g_seen;

BOOL CALLBACK collect(HWND child, LPARAM) {
    wchar_t cls[32] = {};
    wchar_t text[512] = {};
    GetClassNameW(child, cls, 32);
    GetWindowTextW(child, text, 512);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_wcsicmp(cls, L"Button") == 0) g_seen.buttons.push_back(text);
    if (_wcsicmp(cls, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON)
        g_seen.icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
    else if (_wcsicmp(cls, L"Static") == 0) {
        g_seen.text = text;
        GetWindowRect(child, &g_seen.textPlace);
    }
    return TRUE;
}

// Closes a box that the key did not close, so that the test fails instead of waiting forever.
void CALLBACK rescue(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (HWND box = FindWindowW(nullptr, L"Quiet box test")) {
        g_seen.stayedOpen = true;
        PostMessageW(box, WM_CLOSE, 0, 0);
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
    if (g_seen.owner) {
        g_seen.ownedByIt = GetWindow(box, GW_OWNER) == g_seen.owner;
        g_seen.ownerDisabled = !IsWindowEnabled(g_seen.owner);
    }
    PostMessageW(GetFocus(), WM_KEYDOWN, g_seen.key, 1);
    PostMessageW(GetFocus(), WM_KEYUP, g_seen.key, (1u << 30) | (1u << 31) | 1);
    g_seen.rescueTimer = SetTimer(nullptr, 0, 3000, rescue);
}

// Over a window of the program, the box is modal: the window takes no input until the box is gone.
// Closing the box does not end the program.
TEST(QuietBox, IsCentredWithTheStopIconAndOneOkThatEnterAndEscapeBothAnswer) {
    testing::TestForm window;
    window.showNow();
    const struct {
        unsigned key;
        HWND owner;
    } cases[] = {{VK_RETURN, nullptr},
                 {VK_ESCAPE, nullptr},
                 {VK_RETURN, window.handle()},
                 {VK_ESCAPE, window.handle()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << (c.owner ? ", over a window" : ""));
        g_seen = Seen{};
        g_seen.key = c.key;
        g_seen.owner = c.owner;
        SetTimer(nullptr, 0, 50, answer);
        dialogs().stopBox(c.owner,
                          StopBox{L"\u041e\u0448\u0438\u0431\u043a\u0430 WinCC.", L"Quiet box test", true});
        if (g_seen.rescueTimer) KillTimer(nullptr, g_seen.rescueTimer);
        EXPECT_TRUE(g_seen.found);
        EXPECT_FALSE(g_seen.stayedOpen);
        EXPECT_TRUE(g_seen.centred);
        EXPECT_TRUE(g_seen.icon);
        EXPECT_EQ(g_seen.text, L"\u041e\u0448\u0438\u0431\u043a\u0430 WinCC.");
        EXPECT_EQ(g_seen.buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_FALSE(FindWindowW(nullptr, L"Quiet box test")) << "the box is gone";
        EXPECT_FALSE(terminated());
        if (c.owner) {
            EXPECT_TRUE(g_seen.ownedByIt);
            EXPECT_TRUE(g_seen.ownerDisabled);
            EXPECT_TRUE(IsWindowEnabled(c.owner));
        }
    }
}

// A text too long for one line breaks into lines no wider than 4 inches.
TEST(QuietBox, ALongTextBreaksIntoLinesNoWiderThanFourInches) {
    std::wstring text;
    for (int i = 0; i < 6; ++i)
        text += L"Cannot create the file C:\\Export\\Archive & Tag #" + std::to_wstring(i) + L".txt. ";
    g_seen = Seen{};
    g_seen.key = VK_RETURN;
    SetTimer(nullptr, 0, 50, answer);
    dialogs().stopBox(nullptr, StopBox{text, L"Quiet box test", true});
    if (g_seen.rescueTimer) KillTimer(nullptr, g_seen.rescueTimer);
    ASSERT_TRUE(g_seen.found);
    EXPECT_EQ(g_seen.text, text);
    const RECT& r = g_seen.textPlace;
    EXPECT_LE(r.right - r.left, 4 * screenDpi());
    EXPECT_GT(r.bottom - r.top, (r.right - r.left) / 10) << "several lines";
}

// The save dialog as the user meets it, and how the test answers it: with the name as proposed, with
// another name typed in its place, or Cancel.
struct SaveSeen {
    HWND owner = nullptr;
    std::wstring typed; // empty: the proposed name stays
    bool cancel = false;
    bool found = false;
    std::wstring title;
    std::wstring proposed; // the file name box's text when it came up
    int ticks = 0;
};
SaveSeen g_save;

BOOL CALLBACK ownedDialog(HWND hwnd, LPARAM found) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (wcscmp(cls, L"#32770") != 0 || GetWindow(hwnd, GW_OWNER) != g_save.owner || !IsWindowVisible(hwnd))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

BOOL CALLBACK nameBox(HWND child, LPARAM found) {
    wchar_t cls[16] = {};
    wchar_t text[MAX_PATH] = {};
    GetClassNameW(child, cls, 16);
    GetWindowTextW(child, text, MAX_PATH);
    if (_wcsicmp(cls, L"Edit") != 0 || std::wstring(text).find(L".csv") == std::wstring::npos) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

// Runs inside the dialog's own message loop; gives up after 20 seconds by cancelling what it finds.
void CALLBACK answerSave(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), ownedDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    HWND name = nullptr;
    EnumChildWindows(dialog, nameBox, reinterpret_cast<LPARAM>(&name));
    if (!name && ++g_save.ticks < 400) return; // the box is filled in once the folder is shown
    KillTimer(nullptr, id);
    g_save.found = name != nullptr;
    wchar_t text[MAX_PATH] = {};
    GetWindowTextW(dialog, text, MAX_PATH);
    g_save.title = text;
    if (name) {
        GetWindowTextW(name, text, MAX_PATH);
        g_save.proposed = text;
        if (!g_save.typed.empty()) SetWindowTextW(name, g_save.typed.c_str());
    }
    const int button = g_save.cancel || !name ? IDCANCEL : IDOK;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// The system's save dialog opens in the folder it is given with the name it proposes, adds the
// extension to a name typed without it, and answers Cancel with nothing.
TEST(SaveDialog, OpensInTheFolderWithTheNameProposedAndGivesTheChosenPath) {
    platform::testing::TempFolder folder;
    testing::TestForm window;
    window.showNow();
    const std::wstring dir = folder.path().wstring();
    const struct {
        std::wstring typed;
        bool cancel;
        std::wstring chosen;
    } cases[] = {
        {L"", false, dir + L"\\Tarvello 2008-11-05 10-00 to 2008-11-06 10-00.csv"},
        {L"Plant 7", false, dir + L"\\Plant 7.csv"},
        {L"", true, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "typed \"" << platform::toAnsi(c.typed) << "\"" << (c.cancel ? ", Cancel" : ""));
        g_save = SaveSeen{};
        g_save.owner = window.handle();
        g_save.typed = c.typed;
        g_save.cancel = c.cancel;
        SetTimer(nullptr, 0, 50, answerSave);
        const std::wstring chosen = dialogs().saveFile(
            window.handle(), SaveFile{.title = L"Save test",
                                      .folder = dir,
                                      .name = L"Tarvello 2008-11-05 10-00 to 2008-11-06 10-00.csv",
                                      .typeName = L"CSV files",
                                      .extension = L"csv"});
        EXPECT_TRUE(g_save.found) << "no file name box with the proposed name";
        EXPECT_EQ(g_save.title, L"Save test");
        EXPECT_EQ(g_save.proposed, L"Tarvello 2008-11-05 10-00 to 2008-11-06 10-00.csv");
        EXPECT_EQ(_wcsicmp(chosen.c_str(), c.chosen.c_str()), 0) << platform::toAnsi(chosen);
        EXPECT_TRUE(IsWindowEnabled(window.handle())) << "the owner is usable again";
    }
    EXPECT_TRUE(platform::testing::fileNames(folder.path()).empty()) << "the dialog only names the file";
}

// Cancels the folder browser owned by g_save.owner, from inside its own message loop.
int g_browsersCancelled = 0;
void CALLBACK cancelBrowser(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), ownedDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, id);
    ++g_browsersCancelled;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

// How many times the loader holds a module; 0 when it is not loaded. Wine keeps the count in the
// loader's entry of the module, after its flags, where Windows before 8 kept it too.
int loaderCount(const wchar_t* name) {
    const HMODULE module = GetModuleHandleW(name);
    if (!module) return 0;
    const auto query = reinterpret_cast<decltype(&NtQueryInformationProcess)>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION process{};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &process, sizeof process, nullptr) != 0)
        return -1;
    LIST_ENTRY* const modules = &process.PebBaseAddress->Ldr->InMemoryOrderModuleList;
    for (LIST_ENTRY* e = modules->Flink; e != modules; e = e->Flink) {
        const auto* entry = CONTAINING_RECORD(e, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
        if (entry->DllBase == module)
            return *reinterpret_cast<const SHORT*>(reinterpret_cast<const BYTE*>(&entry->Reserved5[1]) + 4);
    }
    return 0;
}

// The folder browser and the save dialog load the shell when they are shown: each frees it again, so
// that a dialog shown again and again does not hold it once more each time.
TEST(SystemDialogs, EachLibraryTheyLoadIsFreedAgain) {
    platform::testing::TempFolder folder;
    testing::TestForm window;
    window.showNow();
    g_browsersCancelled = 0;
    const auto cancelBoth = [&] {
        g_save = SaveSeen{};
        g_save.owner = window.handle();
        SetTimer(nullptr, 0, 50, cancelBrowser);
        EXPECT_EQ(dialogs().browseFolder(window.handle(), L"Select Directory"), L"");
        g_save.cancel = true;
        SetTimer(nullptr, 0, 50, answerSave);
        EXPECT_EQ(dialogs().saveFile(window.handle(), SaveFile{.title = L"Save test",
                                                               .folder = folder.path().wstring(),
                                                               .name = L"Plant 7.csv",
                                                               .typeName = L"CSV files",
                                                               .extension = L"csv"}),
                  L"");
        EXPECT_TRUE(g_save.found);
    };
    // What the dialogs bring in with them the first time may stay.
    cancelBoth();
    const int held = loaderCount(L"shell32.dll");
    constexpr int kRounds = 2;
    for (int round = 0; round < kRounds; ++round)
        cancelBoth();
    EXPECT_EQ(g_browsersCancelled, kRounds + 1);
    EXPECT_EQ(loaderCount(L"shell32.dll"), held) << "each round kept the shell once more";

    // The count read is the loader's: one more load shows.
    const HMODULE extra = LoadLibraryW(L"shell32.dll");
    EXPECT_EQ(loaderCount(L"shell32.dll"), held + 1);
    FreeLibrary(extra);
}

} // namespace
} // namespace ui
