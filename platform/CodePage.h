#pragma once
// 8-bit text in the system's ANSI code page, and conversion from and to wide text.
#include <string>
#include <string_view>

namespace platform {

// The system's ANSI code page: GetACP() on Windows; on POSIX 1251 for Cyrillic languages of the
// locale (LC_ALL, LC_CTYPE, LANG), otherwise 1252.
unsigned ansiCodePage();

// UTF-8 as a code page, as Windows numbers it (CP_UTF8).
constexpr unsigned kUtf8CodePage = 65001;

// Wide to 8-bit: characters the code page lacks become its default character ('?'); the text ends
// at the first embedded NUL.
std::string toCodePage(std::wstring_view text, unsigned codePage);
std::wstring fromCodePage(std::string_view text, unsigned codePage);

inline std::string toAnsi(std::wstring_view text) {
    return toCodePage(text, ansiCodePage());
}
inline std::wstring fromAnsi(std::string_view text) {
    return fromCodePage(text, ansiCodePage());
}

// UTF-8, as the CSV files, the incremental state and the database take text.
inline std::string toUtf8(std::wstring_view text) {
    return toCodePage(text, kUtf8CodePage);
}
inline std::string ansiToUtf8(std::string_view ansi) {
    return toUtf8(fromAnsi(ansi));
}
inline std::string utf8ToAnsi(std::string_view utf8) {
    return toAnsi(fromCodePage(utf8, kUtf8CodePage));
}

// Native file-system path of an ANSI path (UTF-8 with '/' for '\\' on POSIX, unchanged on Windows).
std::string nativePath(std::string_view ansiPath);

} // namespace platform
