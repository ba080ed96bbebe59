#pragma once
// What the console adds to an error for whoever reads a scheduled task's log; the window's texts stay as
// they are.
#include <cwctype>
#include <string>
#include <string_view>

namespace console {

// The text with " (the file is open in another program)" after each "I/O error 32", the text of a
// sharing violation.
inline std::wstring withHint(std::wstring_view text) {
    constexpr std::wstring_view sharing = L"I/O error 32";
    std::wstring hinted;
    std::size_t from = 0;
    for (std::size_t found; (found = text.find(sharing, from)) != std::wstring_view::npos;) {
        const std::size_t end = found + sharing.size();
        hinted += text.substr(from, end - from);
        if (end == text.size() || !std::iswdigit(text[end]))
            hinted += L" (the file is open in another program)";
        from = end;
    }
    hinted += text.substr(from);
    return hinted;
}

} // namespace console
