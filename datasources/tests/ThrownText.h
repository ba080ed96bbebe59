// The text of the error a call throws, so a table of cases can hold the expected message.
#pragma once

#include <functional>
#include <string>

namespace datasources::tests {

inline constexpr const char* kNoError = "(no error)";

template <class Error> std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return kNoError;
}

} // namespace datasources::tests
