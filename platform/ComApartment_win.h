#pragma once
// COM on the calling thread, single-threaded, for the life of one object: each program's entry point
// holds one around everything that reaches COM (ADO, the shell's folder browser). Windows build only.
#include "platform/SysError.h"

#include <windows.h>
// after windows.h
#include <objbase.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace platform {

class ComApartment {
  public:
    ComApartment() {
        // S_FALSE: the thread had COM already; it still takes its own CoUninitialize.
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (hr != S_OK && hr != S_FALSE) {
            char code[16];
            std::snprintf(code, sizeof code, "%.8lX", static_cast<unsigned long>(hr));
            const std::string text = systemErrorText(static_cast<unsigned long>(hr));
            throw std::runtime_error("COM cannot start on this thread: " + (text.empty() ? "error" : text) +
                                     " (" + code + ")");
        }
    }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

} // namespace platform
