/*
 * Builds data-layer errors and their texts. Narrow errors keep their text in what(); wide ones
 * also keep it whole, with an ANSI copy in what(). errorText trims a provider's description and
 * falls back to the system's text for the code, then to the code in hexadecimal.
 */
#include "datasources/DataError.h"

#include "platform/CodePage.h"
#include "platform/SysError.h"

#include <cstdio>
#include <type_traits>

namespace datasources {
namespace {

// The length of a description without its trailing blanks, control characters and full stops.
template <class Char> std::size_t meaningfulLength(std::basic_string_view<Char> description) {
    std::size_t end = description.size();
    while (end > 0) {
        // The cast to unsigned keeps bytes above 127 from comparing as negative and being trimmed.
        // For example, "Login failed. \r\n" keeps its first 12 characters.
        const auto c = static_cast<std::make_unsigned_t<Char>>(description[end - 1]);
        if (c > ' ' && c != '.') break;
        --end;
    }
    return end;
}

} // namespace

DataError::DataError(const std::wstring& text, std::uint32_t code) : DataError(text, code, text) {}

DataError::DataError(const std::wstring& text, std::uint32_t code, std::wstring description)
    : std::runtime_error(platform::toAnsi(text)), code_(code), wideText_(text),
      description_(std::move(description)) {}

std::wstring DataError::wideText() const {
    // An error built from narrow text has no wide copy, so the ANSI what() is converted back.
    return wideText_ ? *wideText_ : platform::fromAnsi(what());
}

std::wstring DataError::description() const {
    if (const auto* wide = std::get_if<std::wstring>(&description_)) return *wide;
    return platform::fromAnsi(std::get<std::string>(description_));
}

std::string errorText(std::string_view description, std::uint32_t code, std::string_view systemText) {
    const std::size_t end = meaningfulLength(description);
    if (end > 0) return std::string(description.substr(0, end));
    if (!systemText.empty()) return std::string(systemText);
    char text[24];
    // %.8X pads to eight digits, so code 5 gives "OLE error 00000005", 18 characters, which fit
    // the buffer.
    std::snprintf(text, sizeof text, "OLE error %.8X", static_cast<unsigned>(code));
    return text;
}

std::string errorText(std::string_view description, std::uint32_t code) {
    return errorText(description, code, platform::systemErrorText(code));
}

std::wstring errorText(std::wstring_view description, std::uint32_t code) {
    const std::size_t end = meaningfulLength(description);
    if (end > 0) return std::wstring(description.substr(0, end));
    // When the wide description trims to nothing, the narrow overload supplies the system text or
    // the hexadecimal fallback, converted from ANSI.
    return platform::fromAnsi(errorText(std::string_view(), code));
}

} // namespace datasources
