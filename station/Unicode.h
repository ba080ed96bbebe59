#pragma once
// Wide text to and from UTF-8 (SQLite's text) and UTF-16 (ODBC's SQLWCHAR). wchar_t is UTF-16 on
// Windows and UTF-32 elsewhere; invalid sequences become U+FFFD.
#include <string>
#include <string_view>

namespace station {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
std::u16string toUtf16(std::wstring_view text);
std::wstring fromUtf16(std::u16string_view text);

} // namespace station
