/*
 * Shows one bare window of class TForm1, sized to the expanded form's outer height of 463, and
 * pumps its messages until it closes.
 */
#include <windows.h>

static LRESULT CALLBACK placeholderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Posting the quit on destroy is what ends the message loop below.
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = placeholderProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"TForm1";
    RegisterClassW(&wc);
    HWND w = CreateWindowW(L"TForm1", L"Tarvello", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 589,
                           173, 534, 463, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, show);
    MSG m;
    // The test against zero ends the loop both on WM_QUIT, which returns 0, and on an error, which
    // returns -1.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
