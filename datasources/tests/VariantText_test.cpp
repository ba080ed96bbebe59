/*
 * Tests that Variants convert to text and to day counts as expected. The locale tests hand a check
 * to forEachLocale. Natively it runs the check once under each of four LC_ALL values, with
 * LocaleScope restoring the environment after each run. Under Wine it runs once, under the locale
 * the process was started with. localeIndex then picks that locale's column from a case table.
 * Other tests cover round trips from a value's type and bits, refused dates, lenient and strict
 * text, and toDateTime. Each error is checked by comparing thrownText's capture of the
 * VariantError with the expected message.
 */
#include "datasources/VariantText.h"
#include "datasources/tests/ThrownText.h"

#include "platform/Regional.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using datasources::DecimalValue;
using datasources::Variant;
using datasources::VariantError;
using datasources::VarType;
using datasources::tests::thrownText;

namespace {

#ifndef _WIN32
// Sets LC_ALL for the test's lifetime (POSIX reads the locale at each conversion).
class LocaleScope {
  public:
    // Records whether LC_ALL was set, and its value, before overwriting it, so the destructor can
    // put back exactly what was there. refreshSeparators follows each change so that the cached
    // separators match the new locale.
    explicit LocaleScope(const char* locale) {
        const char* saved = std::getenv("LC_ALL");
        had_ = saved != nullptr;
        // Copied into a std::string because the setenv call that follows may overwrite the text
        // that getenv returned.
        if (had_) saved_ = saved;
        setenv("LC_ALL", locale, 1);
        platform::refreshSeparators();
    }
    // Unsets LC_ALL when it was unset before, rather than setting it to an empty value. It
    // refreshes the separators again so that later tests see the original locale's separators.
    ~LocaleScope() {
        if (had_)
            setenv("LC_ALL", saved_.c_str(), 1);
        else
            unsetenv("LC_ALL");
        platform::refreshSeparators();
    }
    // Copies are deleted so that only one object restores the saved value.
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

  private:
    bool had_ = false;
    std::string saved_;
};
#endif

// Runs check once per tested locale: natively by switching LC_ALL; under Wine the locale is fixed when
// the process starts, so CTest runs the binary once per locale and this runs the one it was given.
void forEachLocale(const std::function<void(const std::string&)>& check) {
#ifdef _WIN32
    const char* locale = std::getenv("LC_ALL");
    // With no LC_ALL given, the test is skipped instead of guessing a locale.
    if (!locale) GTEST_SKIP() << "runs per locale, with LC_ALL set";
    check(locale);
#else
    for (const char* locale : {"en_US.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "fi_FI.UTF-8"}) {
        // One scope per iteration, so each locale is undone before the next one is set.
        LocaleScope scope(locale);
        check(locale);
    }
#endif
}

// Maps the two-letter language prefix to a table column: "ru_RU.UTF-8" gives "ru" and column 1.
// Any other language, English included, gives column 0.
int localeIndex(const std::string& locale) {
    const std::string language = locale.substr(0, 2);
    return language == "ru" ? 1 : language == "de" ? 2 : language == "fi" ? 3 : 0;
}

// The 96-bit magnitude is hi32 above lo64, divided by ten to the power of scale. For example,
// decimal(3, false, 0, 1500) is 1500 / 10^3 = 1.5.
Variant decimal(std::uint8_t scale, bool negative, std::uint32_t hi32, std::uint64_t lo64) {
    return Variant::decimal(DecimalValue{scale, negative, hi32, lo64});
}

// The system's text in en_US, ru_RU, de_DE and fi_FI, as the OLE conversion gives it under Wine.
struct SystemCase {
    const char* what;
    Variant value;
    // One expected text per locale, in the order localeIndex numbers them.
    const char* text[4];
};

// Currency counts ten-thousandths: 125000 is 12.5, and -1 is -0.0001. Dates count days, with the
// fraction as time of day: 39757.291666666664 is 7:00 on 5 November 2008, and -1.25 is 6:00 on 29
// December 1899. True prints as -1. The largest decimal is 2^96 − 1 =
// 79228162514264337593543950335.
const SystemCase kSystemCases[] = {
    {"currency", Variant::currency(125000), {"12.5", "12,5", "12,5", "12,5"}},
    {"currency whole", Variant::currency(10000), {"1", "1", "1", "1"}},
    {"currency zero", Variant::currency(0), {"0", "0", "0", "0"}},
    {"currency smallest", Variant::currency(-1), {"-0.0001", "-0,0001", "-0,0001", "-0,0001"}},
    {"currency lowest",
     Variant::currency(std::numeric_limits<std::int64_t>::min()),
     {"-922337203685477.5808", "-922337203685477,5808", "-922337203685477,5808", "-922337203685477,5808"}},
    {"date and time",
     Variant::date(39757.291666666664),
     {"11/5/2008 7:00:00 AM", "05.11.2008 07:00:00", "5.11.2008 07:00:00", "5.11.2008 7.00.00"}},
    {"afternoon",
     Variant::date(39757.75),
     {"11/5/2008 6:00:00 PM", "05.11.2008 18:00:00", "5.11.2008 18:00:00", "5.11.2008 18.00.00"}},
    {"date alone", Variant::date(39757.0), {"11/5/2008", "05.11.2008", "5.11.2008", "5.11.2008"}},
    {"time alone", Variant::date(0.5), {"12:00:00 PM", "12:00:00", "12:00:00", "12.00.00"}},
    {"before the epoch",
     Variant::date(-1.25),
     {"12/29/1899 6:00:00 AM", "29.12.1899 06:00:00", "29.12.1899 06:00:00", "29.12.1899 6.00.00"}},
    {"rounded into the next day",
     Variant::date(39757.999999999),
     {"11/6/2008 12:00:00 AM", "06.11.2008 00:00:00", "6.11.2008 00:00:00", "6.11.2008 0.00.00"}},
    {"rounded to the second",
     Variant::date(60000.123456),
     {"4/8/2064 2:57:47 AM", "08.04.2064 02:57:47", "8.4.2064 02:57:47", "8.4.2064 2.57.47"}},
    {"true", Variant::boolean(true), {"-1", "-1", "-1", "-1"}},
    {"false", Variant::boolean(false), {"0", "0", "0", "0"}},
    {"decimal", decimal(3, false, 0, 1500), {"1.5", "1,5", "1,5", "1,5"}},
    {"decimal negative", decimal(2, true, 0, 12345), {"-123.45", "-123,45", "-123,45", "-123,45"}},
    {"decimal whole", decimal(4, false, 0, 100000), {"10", "10", "10", "10"}},
    {"decimal negative zero", decimal(2, true, 0, 0), {"0", "0", "0", "0"}},
    {"decimal smallest",
     decimal(28, false, 0, 1),
     {"0.0000000000000000000000000001", "0,0000000000000000000000000001", "0,0000000000000000000000000001",
      "0,0000000000000000000000000001"}},
    {"decimal largest",
     decimal(0, false, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF),
     {"79228162514264337593543950335", "79228162514264337593543950335", "79228162514264337593543950335",
      "79228162514264337593543950335"}},
    {"decimal all digits",
     decimal(28, true, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF),
     {"-7.9228162514264337593543950335", "-7,9228162514264337593543950335", "-7,9228162514264337593543950335",
      "-7,9228162514264337593543950335"}},
};

TEST(VariantTextLocale, SystemConversionInTheUserLocale) {
    forEachLocale([](const std::string& locale) {
        for (const SystemCase& c : kSystemCases) {
            // systemText and toTextLenient must agree on these types, each giving the locale's own
            // text.
            EXPECT_EQ(datasources::systemText(c.value), c.text[localeIndex(locale)])
                << c.what << " in " << locale;
            EXPECT_EQ(datasources::toTextLenient(c.value), c.text[localeIndex(locale)])
                << c.what << " in " << locale;
        }
    });
}

TEST(VariantTextLocale, RealsTakeTheCachedDecimalSeparator) {
    forEachLocale([](const std::string& locale) {
        const char* want[4] = {"12.5", "12,5", "12,5", "12,5"};
        // 12.5 takes the locale's decimal separator from the cache that LocaleScope refreshed, so
        // the German and Russian columns expect a comma.
        EXPECT_EQ(datasources::toTextLenient(Variant::real(12.5)), want[localeIndex(locale)]) << locale;
    });
}

// A value of every type held in place goes through its type and bits and comes back the same: the
// sign of a small integer, the unsigned top, a NaN's payload, the sign of a zero, a Boolean.
TEST(Variant, EveryValueHeldInPlaceComesBackWholeFromItsBits) {
    // A quiet NaN with nonzero low bits, so a round trip that dropped the payload would be caught.
    const double nan = std::bit_cast<double>(std::uint64_t{0x7FF8000000000123});
    const Variant cases[] = {
        Variant(),
        Variant::null(),
        Variant::fromSigned(VarType::Int8, -128),
        Variant::fromSigned(VarType::Int16, -2),
        Variant::int32(std::numeric_limits<std::int32_t>::min()),
        Variant::int64(std::numeric_limits<std::int64_t>::min()),
        Variant::fromUnsigned(VarType::UInt8, 255),
        Variant::fromUnsigned(VarType::UInt64, std::numeric_limits<std::uint64_t>::max()),
        Variant::fromReal(VarType::Real4, -0.0),
        Variant::real(nan),
        Variant::real(std::numeric_limits<double>::denorm_min()),
        Variant::currency(std::numeric_limits<std::int64_t>::min()),
        Variant::date(-657434.75),
        Variant::boolean(true),
        Variant::boolean(false),
    };
    for (const Variant& v : cases) {
        SCOPED_TRACE(v.typeName());
        // ASSERT ends the whole test at the first value that is not held in place, since its bits
        // would mean nothing.
        ASSERT_TRUE(v.isInPlace());
        const Variant back = Variant::fromBits(v.type(), v.bits());
        ASSERT_EQ(back.type(), v.type());
        switch (v.type()) {
        case VarType::Real4:
        case VarType::Real8:
        case VarType::Date:
            // Compared as bit patterns, because NaN never equals itself and -0.0 equals 0.0,
            // either of which would hide a lost payload or sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back.realValue()),
                      std::bit_cast<std::uint64_t>(v.realValue()));
            break;
        case VarType::Bool:
            EXPECT_EQ(back.boolValue(), v.boolValue());
            break;
        case VarType::UInt8:
        case VarType::UInt64:
            EXPECT_EQ(back.unsignedValue(), v.unsignedValue());
            break;
        // The remaining types, Empty, Null, the signed integers and Currency, compare through
        // signedValue.
        default:
            EXPECT_EQ(back.signedValue(), v.signedValue());
        }
    }
    // Text and decimals are stored elsewhere and must report that they are not held in place.
    EXPECT_FALSE(Variant::text(L"x").isInPlace());
    EXPECT_FALSE(Variant::decimal(DecimalValue{}).isInPlace());
}

TEST(VariantText, DatesOutsideTheOleRangeAreRefused) {
    // -657435 lies one day before the first accepted day and 2958466 just after the last; ±1e300
    // are far out. Each gives the same String conversion error.
    for (double dayCount : {-657435.0, 2958466.0, 1e300, -1e300})
        EXPECT_EQ(thrownText<VariantError>([&] { datasources::systemText(Variant::date(dayCount)); }),
                  "Could not convert variant of type (Date) into type (String)")
            << dayCount;
}

struct TextCase {
    const char* what;
    Variant value;
    const char* text;
};

TEST(VariantText, LenientAndStrictText) {
    const TextCase cases[] = {
        {"empty", Variant(), ""},
        {"integer", Variant::int32(-5), "-5"},
        {"lowest int64", Variant::int64(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"highest uint64", Variant::fromUnsigned(VarType::UInt64, std::numeric_limits<std::uint64_t>::max()),
         "18446744073709551615"},
        {"byte", Variant::fromUnsigned(VarType::UInt8, 255), "255"},
        {"small int", Variant::fromSigned(VarType::Int16, -32768), "-32768"},
        // A single is widened exactly and printed with the double's 15 digits.
        {"single", Variant::fromReal(VarType::Real4, static_cast<double>(0.1f)), "0.100000001490116"},
        {"scientific", Variant::real(1.5e-5), "1.5E-5"},
        {"text cut at NUL", Variant::text(std::wstring(L"Tag\0Rest", 8)), "Tag"},
        {"text", Variant::text(L"Boiler temperature"), "Boiler temperature"},
    };
    for (const TextCase& c : cases) {
        // Only Real4 and Real8 texts carry a decimal separator, so only they have '.' replaced by
        // the current one.
        std::string want = c.text; // written with '.', which stands for the locale's decimal separator
        if (c.value.type() == VarType::Real4 || c.value.type() == VarType::Real8)
            for (char& ch : want)
                if (ch == '.') ch = platform::separators().decimal;
        EXPECT_EQ(datasources::toTextLenient(c.value), want) << c.what;
        // The same text is expected from both conversions for every type in this table.
        EXPECT_EQ(datasources::toTextStrict(c.value), want) << c.what;
    }
}

TEST(VariantText, NullIsEmptyLenientlyAndAnErrorStrictly) {
    // Null is the case where the two conversions differ: lenient gives an empty string, strict
    // throws.
    EXPECT_EQ(datasources::toTextLenient(Variant::null()), "");
    EXPECT_EQ(thrownText<VariantError>([] { datasources::toTextStrict(Variant::null()); }),
              "Could not convert variant of type (Null) into type (String)");
}

struct DateCase {
    const char* what;
    Variant value;
    double dayCount; // NaN: refused with the error
    const char* error;
};

TEST(VariantText, ToDateTime) {
    // A NaN day count marks a case expected to throw, since no valid day count is NaN.
    const double refused = std::nan("");
    // Non-date types convert to day counts: currency 25000 is 2.5 days, true is -1.0, and
    // decimal(1, false, 0, 15) is 1.5. Text is not parsed and is refused. Overflow messages quote
    // the day count, for example 1E300 or NAN.
    const DateCase cases[] = {
        {"date", Variant::date(39757.291666666664), 39757.291666666664, ""},
        {"before the epoch", Variant::date(-1.25), -1.25, ""},
        {"empty", Variant(), 0.0, ""},
        {"integer", Variant::int32(2), 2.0, ""},
        {"real", Variant::real(39757.5), 39757.5, ""},
        {"currency", Variant::currency(25000), 2.5, ""},
        {"true", Variant::boolean(true), -1.0, ""},
        {"decimal", decimal(1, false, 0, 15), 1.5, ""},
        {"last day", Variant::date(2958465.99), 2958465.99, ""},
        {"first day", Variant::date(-657434.99), -657434.99, ""},
        {"null", Variant::null(), refused, "Could not convert variant of type (Null) into type (Date)"},
        {"text", Variant::text(L"2008-11-05"), refused,
         "Could not convert variant of type (String) into type (Date)"},
        {"past the last day", Variant::date(2958466.0), refused,
         "Overflow while converting variant of type (Date) into type (Date): 2958466 is outside 1 January "
         "100 "
         "to 31 December 9999"},
        {"before the first day", Variant::real(-657435.0), refused,
         "Overflow while converting variant of type (Double) into type (Date): -657435 is outside 1 January "
         "100 "
         "to 31 December 9999"},
        {"huge", Variant::date(1e300), refused,
         "Overflow while converting variant of type (Date) into type (Date): 1E300 is outside 1 January 100 "
         "to "
         "31 December 9999"},
        {"not a number", Variant::real(std::nan("")), refused,
         "Overflow while converting variant of type (Double) into type (Date): NAN is outside 1 January 100 "
         "to "
         "31 December 9999"},
    };
    for (const DateCase& c : cases) {
        // Chooses between expecting the error message and expecting the day count.
        if (std::isnan(c.dayCount))
            EXPECT_EQ(thrownText<VariantError>([&] { datasources::toDateTime(c.value); }), c.error) << c.what;
        else
            EXPECT_EQ(datasources::toDateTime(c.value), c.dayCount) << c.what;
    }
}

} // namespace
