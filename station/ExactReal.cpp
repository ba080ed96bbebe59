#include "station/ExactReal.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace station {

// Every step is integer arithmetic or a product by a power of two that the result can hold.
std::string sqlRealFromBits(const std::string& bits) {
    const std::string exponent = "((" + bits + " >> 52) & 2047)";
    const std::string fraction = "(" + bits + " & 4503599627370495)"; // the low 52 bits
    return "CASE WHEN " + exponent + " = 2047 AND " + fraction + " <> 0 THEN NULL ELSE (CASE WHEN " + bits +
           " < 0 THEN -1.0 ELSE 1.0 END) * (CASE WHEN " + exponent + " = 0 THEN " + fraction +
           " * power(2, -1074) ELSE (" + fraction + " + 4503599627370496) * power(2, " + exponent +
           " - 1075) END) END";
}

// log2 may miss the exponent by one either way; m then lies between 2^59 and 2^62, a whole number all
// the same, since a double has 53 bits.
std::string sqlExactText(const std::string& r) {
    const std::string exponent = "CAST(floor(log2(abs(" + r + "))) AS INTEGER)";
    return "CASE WHEN " + r + " IS NULL THEN 'x' WHEN " + r + " = 0 THEN '0' WHEN abs(" + r +
           ") NOT BETWEEN 1e-280 AND 1.7976931348623157e308 THEN 'x' ELSE CAST(" + r + " * power(2, 60 - " +
           exponent + ") AS INTEGER) || ' ' || (" + exponent + " - 60) END";
}

std::optional<double> realFromExactText(const char* text) {
    if (std::string_view(text) == "x") return std::nullopt;
    char* rest = nullptr;
    const long long m = std::strtoll(text, &rest, 10);
    const long e = *rest == ' ' ? std::strtol(rest, nullptr, 10) : 0;
    return std::ldexp(static_cast<double>(m), static_cast<int>(e));
}

} // namespace station
