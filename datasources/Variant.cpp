/*
 * Builds the two kinds of variant whose values live outside the 8-byte union, and names variant
 * types for conversion errors. conversionError puts two such names into its message.
 */
#include "datasources/Variant.h"

#include <utility>

namespace datasources {

Variant Variant::decimal(DecimalValue v) {
    Variant r(VarType::Decimal);
    // Only the decimal storage is set; the union keeps the zero that the constructor gave it.
    r.dec_ = v;
    return r;
}

Variant Variant::text(std::wstring v) {
    Variant r(VarType::WText);
    r.text_ = std::move(v);
    return r;
}

// Every VarType enumerator has a case here, so the "Unknown" below is reached only for a value
// outside the enumeration, such as one cast from a number.
const char* Variant::typeName() const {
    switch (type_) {
    case VarType::Empty:
        return "Empty";
    case VarType::Null:
        return "Null";
    case VarType::Int8:
        return "ShortInt";
    case VarType::Int16:
        return "SmallInt";
    case VarType::Int32:
        return "Integer";
    case VarType::Int64:
        return "Int64";
    case VarType::UInt8:
        return "Byte";
    case VarType::UInt16:
        return "Word";
    case VarType::UInt32:
        return "LongWord";
    case VarType::UInt64:
        return "UInt64";
    case VarType::Real4:
        return "Single";
    case VarType::Real8:
        return "Double";
    case VarType::Currency:
        return "Currency";
    case VarType::Date:
        return "Date";
    case VarType::Bool:
        return "Boolean";
    case VarType::Decimal:
        return "Decimal";
    case VarType::WText:
        return "String";
    }
    return "Unknown";
}

VariantError conversionError(const char* from, const char* to) {
    return VariantError(std::string("Could not convert variant of type (") + from + ") into type (" + to +
                        ")");
}

} // namespace datasources
