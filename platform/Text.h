#pragma once
// Small text helpers that more than one folder needs.
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// The text without the blanks and control characters (codes 0 to 32) at its ends.
template <class Char> constexpr std::basic_string_view<Char> trimmed(std::basic_string_view<Char> text) {
    while (!text.empty() && static_cast<std::make_unsigned_t<Char>>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<std::make_unsigned_t<Char>>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}
constexpr std::string_view trimmed(std::string_view text) {
    return trimmed<char>(text);
}
constexpr std::wstring_view trimmed(std::wstring_view text) {
    return trimmed<wchar_t>(text);
}

// The text with its ASCII capitals in lower case, and every other byte as it is: names that the
// system and SQL compare without the case of their (ASCII) letters.
inline std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The text that the default error display shows for an error, in the window and on the command line:
// the message, followed by a full stop when it is not empty and the code of its last character is
// above 46, the full stop's own ("Disk full." but "I/O error (32)").
inline std::string errorDisplayText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 46) text += '.';
    return text;
}

} // namespace platform
