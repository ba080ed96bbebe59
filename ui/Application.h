#pragma once
// The application around the window: its title, the message loop, a way for a handler to let the
// windows process pending messages, and the default error display.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace ui {

// The executable's file name without its folder, cut at its first full stop, every character after
// the first in lower case: "C:\Tools\TARVELLO.EXE" gives "Tarvello".
std::wstring applicationTitle(std::wstring_view exePath);
// The title of this process.
const std::wstring& applicationTitle();

// The default error display's text (platform/Text.h).
using platform::errorDisplayText;

// The default error display: a modal box with the error's text (8-bit, in the ANSI code page), the
// stop icon, one OK button, and the application's title. A window's close request waits while the box
// is up, and takes effect once it is answered (Form::close).
void showError(std::string_view message) noexcept;
// Whether the default error display has a box up.
bool errorShown();

// Runs a handler; an exception it throws goes to the default error display, and the program goes on.
// A close request that waited for the handler's error takes effect afterwards.
void guarded(const std::function<void()>& handler) noexcept;

// Runs the message loop until terminate(); returns the exit code.
int runMessageLoop();
// Lets the windows process every message waiting in the queue, then returns. A request to end the
// program found there is kept for the message loop (terminated() says so).
void processMessages();
// Ends the message loop once the running handler has returned.
void terminate(int exitCode = 0);
bool terminated();
// One message as the loop handles it: the form's key preview and keyboard navigation first, then the
// window's own.
void dispatchMessage(MSG& message);

} // namespace ui
