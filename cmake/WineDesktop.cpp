// Keeps Wine's desktop alive for a test session: a hidden window and its message loop, for as long as
// the session's wineserver runs (scripts/wine-session.sh starts it, detached).
//
// Without a window on it, the desktop process (explorer.exe /desktop) ends a moment after each
// program, and the next program starts it again: a child of that program's, it holds the program's
// standard error open for about a second after the program has ended, and CTest waits for it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (!CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
