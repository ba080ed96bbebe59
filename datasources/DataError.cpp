#include "datasources/DataError.h"

#include "platform/SysError.h"

#include <cstdio>

namespace datasources {

std::string errorText(std::string_view description, std::uint32_t code, std::string_view systemText) {
    std::size_t end = description.size();
    while (end > 0) {
        const auto c = static_cast<unsigned char>(description[end - 1]);
        if (c > ' ' && c != '.') break;
        --end;
    }
    if (end > 0) return std::string(description.substr(0, end));
    if (!systemText.empty()) return std::string(systemText);
    char text[24];
    std::snprintf(text, sizeof text, "OLE error %.8X", static_cast<unsigned>(code));
    return text;
}

std::string errorText(std::string_view description, std::uint32_t code) {
    return errorText(description, code, platform::systemErrorText(code));
}

} // namespace datasources
