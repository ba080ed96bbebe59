// The system's text of currency, date, Boolean and decimal values: the OLE conversion to a string in
// the user's locale.
#include "datasources/VariantText.h"

#include "platform/CodePage.h"

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

namespace datasources {
namespace {

// Owns a VARIANT for the length of one conversion.
struct OleVariant {
    VARIANT v;
    OleVariant() { VariantInit(&v); }
    ~OleVariant() { VariantClear(&v); }
    OleVariant(const OleVariant&) = delete;
    OleVariant& operator=(const OleVariant&) = delete;
};

} // namespace

std::string systemText(const Variant& value) {
    OleVariant in;
    switch (value.type()) {
    case VarType::Currency:
        in.v.vt = VT_CY;
        in.v.cyVal.int64 = value.currencyValue();
        break;
    case VarType::Date:
        in.v.vt = VT_DATE;
        in.v.date = value.realValue();
        break;
    case VarType::Bool:
        in.v.vt = VT_BOOL;
        in.v.boolVal = value.boolValue() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VarType::Decimal: {
        const DecimalValue& d = value.decimalValue();
        // The DECIMAL overlays the whole VARIANT, its reserved word being the type: set the type last.
        in.v.decVal.scale = d.scale;
        in.v.decVal.sign = d.negative ? DECIMAL_NEG : 0;
        in.v.decVal.Hi32 = d.hi32;
        in.v.decVal.Lo64 = d.lo64;
        in.v.vt = VT_DECIMAL;
        break;
    }
    default:
        throw conversionError(value.typeName(), "String");
    }
    OleVariant out;
    if (FAILED(VariantChangeTypeEx(&out.v, &in.v, LOCALE_USER_DEFAULT, 0, VT_BSTR)))
        throw conversionError(value.typeName(), "String");
    return platform::toAnsi(std::wstring_view(out.v.bstrVal, SysStringLen(out.v.bstrVal)));
}

} // namespace datasources
