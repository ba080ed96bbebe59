#pragma once
// Errors of the data layer: what a provider, the server or the data layer itself reports.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace datasources {

// what() is the final text, as the default error display shows it, in the ANSI code page. A text that
// names something in another script (a tag, an archive) comes wide: what() then holds a '?' for each
// character the code page lacks, wideText() the text whole.
class DataError : public std::runtime_error {
  public:
    explicit DataError(const std::string& text, std::uint32_t code = 0)
        : std::runtime_error(text), code_(code), description_(text) {}
    DataError(const std::string& text, std::uint32_t code, std::string description)
        : std::runtime_error(text), code_(code), description_(std::move(description)) {}
    explicit DataError(const std::wstring& text, std::uint32_t code = 0);
    DataError(const std::wstring& text, std::uint32_t code, std::wstring description);
    // The provider's HRESULT or native error code; 0 when there is none.
    std::uint32_t code() const { return code_; }
    std::wstring wideText() const;
    // What the source itself said, before errorText completed it: what a provider hands on.
    std::wstring description() const;

  private:
    std::uint32_t code_;
    std::optional<std::wstring> wideText_; // when the text came wide
    std::variant<std::string, std::wstring> description_;
};

// The text of a provider's error: its description without trailing blanks, control characters and
// full stops; when nothing is left, the system's text for the code; when that is empty too,
// "OLE error 80004005" (eight upper-case hexadecimal digits).
std::string errorText(std::string_view description, std::uint32_t code, std::string_view systemText);
std::string errorText(std::string_view description, std::uint32_t code); // asks the system for its text
std::wstring errorText(std::wstring_view description, std::uint32_t code);

inline DataError providerError(std::string_view description, std::uint32_t code) {
    return DataError(errorText(description, code), code, std::string(description));
}

} // namespace datasources
