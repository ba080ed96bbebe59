#pragma once
// The console as the tests see it: what went to standard output and error, progress on or off, and
// Ctrl+C pressed at the n-th time the run asks.
#include "console/ConsoleRun.h"
#include "platform/CodePage.h"

#include <string>

namespace console::testing {

struct FakeConsole : Console {
    std::wstring out_;
    std::wstring err_;
    bool progress = false;
    int stopAt = 0; // the ask that finds Ctrl+C pressed, counting from 1; 0: never
    int asks = 0;
    std::wstring pressOnErr; // Ctrl+C pressed once standard error has shown this text
    bool pressed = false;

    void out(const std::wstring& text) override { out_ += text; }
    void err(const std::wstring& text) override {
        err_ += text;
        pressed = pressed || (!pressOnErr.empty() && err_.find(pressOnErr) != std::wstring::npos);
    }
    bool showsProgress() override { return progress; }
    bool stopRequested() override {
        ++asks;
        return pressed || (stopAt > 0 && asks >= stopAt);
    }

    std::string outText() const { return platform::toAnsi(out_); }
    std::string errText() const { return platform::toAnsi(err_); }
};

} // namespace console::testing
