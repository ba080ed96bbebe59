// What of the ADO backend runs without a provider: values and error texts. (Windows build only.)
#ifdef _WIN32
#include "datasources/AdoBackend.h"

#include "datasources/Connection.h"
#include "datasources/DataError.h"

#include <gtest/gtest.h>

namespace datasources {
namespace {

// Every VARIANT type in the table must come out as the Variant type beside it. Real, date, BSTR
// and DECIMAL values are then read back, and an array type must throw DataError.
TEST(AdoBackend, VariantsBecomeValuesOfTheSameType) {
    VARIANT v;
    VariantInit(&v);
    // A capture-less lambda converts to a plain function pointer, so the table can hold each
    // case's payload writer as `set` next to the expected VarType.
    struct Case {
        VARTYPE vt;
        void (*set)(VARIANT&);
        VarType type;
    };
    const Case cases[] = {
        {VT_EMPTY, [](VARIANT&) {}, VarType::Empty},
        {VT_NULL, [](VARIANT&) {}, VarType::Null},
        {VT_I2, [](VARIANT& x) { x.iVal = -2; }, VarType::Int16},
        {VT_I4, [](VARIANT& x) { x.lVal = -4; }, VarType::Int32},
        {VT_I8, [](VARIANT& x) { x.llVal = -8; }, VarType::Int64},
        {VT_UI1, [](VARIANT& x) { x.bVal = 200; }, VarType::UInt8},
        {VT_R4, [](VARIANT& x) { x.fltVal = 0.5f; }, VarType::Real4},
        {VT_R8, [](VARIANT& x) { x.dblVal = 12.5; }, VarType::Real8},
        {VT_CY, [](VARIANT& x) { x.cyVal.int64 = 125000; }, VarType::Currency},
        {VT_DATE, [](VARIANT& x) { x.date = 39757.291666666664; }, VarType::Date},
        {VT_BOOL, [](VARIANT& x) { x.boolVal = VARIANT_TRUE; }, VarType::Bool},
    };
    for (const Case& c : cases) {
        // VariantInit sets vt to VT_EMPTY before each case writes its own vt and union member, so
        // the previous case's type tag does not carry over.
        VariantInit(&v);
        v.vt = c.vt;
        c.set(v);
        // Streaming c.vt names the failing VARTYPE in the message when one case of the loop fails.
        EXPECT_EQ(variantFromOle(v).type(), c.type) << c.vt;
    }
    // After the loop, v still holds the last case (VT_BOOL); these lines overwrite both tag and
    // payload. A date must keep its serial double exactly, as realValue shows.
    v.vt = VT_R8;
    v.dblVal = 12.5;
    EXPECT_EQ(variantFromOle(v).realValue(), 12.5);
    v.vt = VT_DATE;
    v.date = 39757.291666666664;
    EXPECT_EQ(variantFromOle(v).realValue(), 39757.291666666664);

    // The BSTR case uses a VARIANT of its own because it owns allocated memory, which VariantClear
    // below releases.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocStringLen(L"Line1\0Line2", 11); // the NUL is kept here; text conversion cuts it
    // The expected wstring is built with an explicit length of 11, so it holds the NUL and "Line2"
    // too; without the length it would end at "Line1".
    EXPECT_EQ(variantFromOle(text).textValue(), std::wstring(L"Line1\0Line2", 11));
    VariantClear(&text);

    VARIANT dec;
    VariantInit(&dec);
    dec.vt = VT_DECIMAL;
    // Each DECIMAL part (scale 2, negative sign, Hi32 1, Lo64 5) must reach decimalValue() as it
    // was set, not as a number computed from them.
    dec.decVal.scale = 2;
    dec.decVal.sign = DECIMAL_NEG;
    dec.decVal.Hi32 = 1;
    dec.decVal.Lo64 = 5;
    const Variant d = variantFromOle(dec);
    EXPECT_EQ(d.decimalValue().scale, 2);
    EXPECT_TRUE(d.decimalValue().negative);
    EXPECT_EQ(d.decimalValue().hi32, 1u);
    EXPECT_EQ(d.decimalValue().lo64, 5u);

    VARIANT array;
    VariantInit(&array);
    // An array type has no counterpart among the VarTypes above, and variantFromOle must throw
    // DataError for it rather than return a value.
    array.vt = VT_ARRAY | VT_UI1;
    EXPECT_THROW(variantFromOle(array), DataError);
}

// The description stays wide: a Cyrillic name is whole whatever the ANSI code page.
TEST(AdoBackend, ErrorTextIsTheTrimmedDescriptionOrTheCode) {
    // Each case holds the description put into the EXCEPINFO as a BSTR (nullptr leaves
    // bstrDescription null), the scode, and the expected text; trailing ".\r\n" and "." are cut
    // from the first two.
    const struct {
        const wchar_t* description; // nullptr: none
        std::uint32_t scode;
        std::wstring text;
    } cases[] = {
        {L"Invalid object name 'PDE#TAGs'.\r\n", 0x80040E37, L"Invalid object name 'PDE#TAGs'"},
        {L"Tag \"\u0410\u0440\u0445\u0438\u0432\\\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435\" not "
         L"found.",
         0x80004005,
         L"Tag \"\u0410\u0440\u0445\u0438\u0432\\\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435\" not "
         L"found"},
        {nullptr, 0, L"OLE error A000BEEF"},
    };
    for (const auto& c : cases) {
        EXCEPINFO info{};
        info.bstrDescription = c.description ? SysAllocString(c.description) : nullptr;
        info.scode = static_cast<SCODE>(c.scode);
        // With an scode the HRESULT passed is DISP_E_EXCEPTION, so the text comes from the
        // EXCEPINFO. The last case passes 0xA000BEEF and no description, and expects "OLE error "
        // with that HRESULT as eight upper-case hex digits.
        EXPECT_EQ(oleErrorText(info, c.scode ? DISP_E_EXCEPTION : static_cast<HRESULT>(0xA000BEEF)), c.text);
        // SysFreeString does nothing for a null BSTR, so the case without a description needs no
        // special handling here.
        SysFreeString(info.bstrDescription);
    }
}

// Wine's ADO cannot open providers: opening must fail with a text, never crash or succeed.
TEST(AdoBackend, AConnectionThatCannotOpenReportsWhy) {
    // This uses the real ADO backend, not a test double; the connection string names a provider
    // that does not exist.
    Connection connection("ADOConnection1", &adoBackend());
    connection.setConnectionString(L"Provider=NoSuchProvider.1;Data Source=.\\WINCC");
    try {
        connection.open();
        // ADD_FAILURE records the failure but lets the check on isOpen below still run.
        ADD_FAILURE() << "opened a connection to a provider that does not exist";
    } catch (const DataError& e) {
        // Any non-empty text passes: the wording comes from the provider and is not pinned down.
        EXPECT_STRNE(e.what(), "");
    }
    // A failed open must leave the connection reporting closed.
    EXPECT_FALSE(connection.isOpen());
}

} // namespace
} // namespace datasources
#endif
