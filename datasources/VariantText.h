#pragma once
// Field values to text, as the catalogue and the export files print them, and to a day count.
#include "datasources/Variant.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace datasources {

// Text of a value: integers in plain decimal, reals in the general format below (with the cached
// decimal separator of platform::separators()), wide text as ANSI text cut at an embedded NUL,
// currency, date, Boolean and decimal values by the system's conversion in the user's locale.
// Empty gives empty text. The strict conversion refuses Null; the lenient one gives empty text.
std::string toTextStrict(const Variant& value);
std::string toTextLenient(const Variant& value);

// The number a value holds: integers, reals, currency and decimal; none for any other type.
std::optional<double> numberOf(const Variant& value);

// A value as a day count from 30 December 1899: a date gives its own; numbers, currency and decimal
// give their value, Boolean gives -1 or 0 and Empty 0, as the OLE conversion to a date does. Null
// and text are refused with a conversion error, and so is a day count outside the OLE date range
// (1 January 100 to 31 December 9999) or a NaN, so that callers can turn it into milliseconds safely.
double toDateTime(const Variant& value);

// The system's text of a currency, date, Boolean or decimal value in the user's locale (the OLE
// conversion to a string on Windows, the same output on POSIX). Other types are a conversion error.
std::string systemText(const Variant& value);

// Room that formatReal, formatSigned and formatUnsigned never exceed. formatReal uses all of it as
// scratch: bytes past the end it returns may change.
constexpr std::size_t kNumberTextMax = 40;

// A real in general format with 15 significant digits: first rounded to 18 significant digits to
// nearest, then those to 15 (a 16th digit of 5 or more rounds away from zero); trailing zeros
// dropped; fixed notation for decimal exponents E (value = 0.d1d2... x 10^E) from -3 to 15, otherwise
// d[.ddd]E[-]x. Zero (negative zero too) prints 0; INF, -INF, NAN. Writes no terminating NUL and
// returns the end.
char* formatReal(double value, char decimalSeparator, char* out);
char* formatSigned(std::int64_t value, char* out);
char* formatUnsigned(std::uint64_t value, char* out);

// Writes the text of a value that needs neither the system nor an allocation (Empty and Null as
// nothing, integers, reals) and returns the end; nullptr for the other types.
char* formatPlain(const Variant& value, char decimalSeparator, char* out);

// The 18 significant digits of a finite non-zero |value|, correctly rounded (ties to even):
// 10^17 <= digits < 10^18, and exponent is the power of ten of the first digit.
struct Digits18 {
    std::uint64_t digits = 0;
    int exponent = 0;
    friend bool operator==(const Digits18&, const Digits18&) = default;
};
Digits18 digits18(double value);
// The same by the standard library's exact conversion alone (std::to_chars): what digits18 falls back
// to when its fast 128-bit estimate lies too close to a rounding boundary to decide.
Digits18 digits18Exact(double value);

} // namespace datasources
