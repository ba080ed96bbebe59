/*
 * Converts field values to text and to day counts. formatPlain writes integers and reals into a
 * caller's buffer without allocating. toTextLenient tries formatPlain first, then converts wide
 * text to ANSI, and leaves every other type to systemText. toTextStrict adds the refusal of Null.
 * numberOf gathers every numeric type as a double, and toDateTime builds on it before checking the
 * OLE date range.
 */
#include "datasources/VariantText.h"

#include "platform/CodePage.h"
#include "platform/Regional.h"

#include <cmath>

namespace datasources {
namespace {

// The OLE date range: day counts strictly between these are 1 January 100 to 31 December 9999.
constexpr double kDayCountBelowRange = -657435.0;
constexpr double kDayCountAboveRange = 2958466.0;

double decimalAsDouble(const DecimalValue& d) {
    // The 96-bit magnitude is hi32 x 2^64 + lo64, and the scale then divides it by a power of ten:
    // lo64 12345 with scale 2 gives 123.45.
    double v = static_cast<double>(d.hi32) * 18446744073709551616.0 + static_cast<double>(d.lo64);
    v /= std::pow(10.0, d.scale);
    return d.negative ? -v : v;
}

} // namespace

char* formatPlain(const Variant& value, char decimalSeparator, char* out) {
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        // Nothing is written, so the caller gets empty text.
        return out;
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        return formatSigned(value.signedValue(), out);
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        return formatUnsigned(value.unsignedValue(), out);
    case VarType::Real4:
    case VarType::Real8:
        return formatReal(value.realValue(), decimalSeparator, out);
    // nullptr tells toTextLenient to take the wide-text or system route.
    default:
        return nullptr;
    }
}

std::string toTextLenient(const Variant& value) {
    // Sized at kNumberTextMax because formatReal uses the whole buffer as scratch.
    char buffer[kNumberTextMax];
    if (char* end = formatPlain(value, platform::separators().decimal, buffer))
        return std::string(buffer, end);
    if (value.type() == VarType::WText) return platform::toAnsi(value.textValue());
    return systemText(value);
}

std::string toTextStrict(const Variant& value) {
    if (value.isNull()) throw conversionError("Null", "String");
    return toTextLenient(value);
}

std::optional<double> numberOf(const Variant& value) {
    switch (value.type()) {
    case VarType::Int8:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Int64:
        return static_cast<double>(value.signedValue());
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        return static_cast<double>(value.unsignedValue());
    case VarType::Real4:
    case VarType::Real8:
        return value.realValue();
    case VarType::Currency:
        // Currency is held in ten-thousandths, so 12345 becomes 1.2345.
        return static_cast<double>(value.currencyValue()) / 10000.0;
    case VarType::Decimal:
        return decimalAsDouble(value.decimalValue());
    default:
        return std::nullopt;
    }
}

double toDateTime(const Variant& value) {
    double days = 0;
    if (const std::optional<double> number = numberOf(value)) {
        days = *number;
    } else if (value.type() == VarType::Date) {
        days = value.realValue();
    } else if (value.type() == VarType::Bool) {
        // True is -1, as in the OLE conversion.
        days = value.boolValue() ? -1.0 : 0.0;
    } else if (value.type() != VarType::Empty) {
        throw conversionError(value.typeName(), "Date"); // Null and text
    }
    // The comparison is negated so that a NaN fails both bounds and is refused too.
    if (!(days > kDayCountBelowRange && days < kDayCountAboveRange)) {
        char text[kNumberTextMax];
        // Formatted with '.' so the message does not depend on the locale.
        char* end = formatReal(days, '.', text);
        throw VariantError(std::string("Overflow while converting variant of type (") + value.typeName() +
                           ") into type (Date): " + std::string(text, end) +
                           " is outside 1 January 100 to 31 December 9999");
    }
    return days;
}

} // namespace datasources
