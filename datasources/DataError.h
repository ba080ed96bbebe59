#pragma once
// Errors of the data layer: what a provider, the server or the data layer itself reports.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace datasources {

// what() is the final text, as the default error display shows it.
class DataError : public std::runtime_error {
  public:
    explicit DataError(const std::string& text, std::uint32_t code = 0)
        : std::runtime_error(text), code_(code), description_(text) {}
    DataError(const std::string& text, std::uint32_t code, std::string description)
        : std::runtime_error(text), code_(code), description_(std::move(description)) {}
    // The provider's HRESULT or native error code; 0 when there is none.
    std::uint32_t code() const { return code_; }
    // What the source itself said, before errorText completed it: what a provider hands on.
    const std::string& description() const { return description_; }

  private:
    std::uint32_t code_;
    std::string description_;
};

// The text of a provider's error: its description without trailing blanks, control characters and
// full stops; when nothing is left, the system's text for the code; when that is empty too,
// "OLE error 80004005" (eight upper-case hexadecimal digits).
std::string errorText(std::string_view description, std::uint32_t code, std::string_view systemText);
std::string errorText(std::string_view description, std::uint32_t code); // asks the system for its text

inline DataError providerError(std::string_view description, std::uint32_t code) {
    return DataError(errorText(description, code), code, std::string(description));
}

} // namespace datasources
