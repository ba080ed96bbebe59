// The general format of reals against an exact reference written here from scratch: the double's
// exact decimal expansion (mantissa times a power of two or five, in base 10^9), rounded as text.
#include "datasources/VariantText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using datasources::Digits18;
using datasources::digits18;
using datasources::digits18Exact;

namespace datasources {
void PrintTo(const Digits18& d, std::ostream* out) {
    *out << d.digits << "e" << d.exponent;
}
} // namespace datasources

#include "datasources/tests/RealReference.h"

namespace {

using namespace realreference;

std::string format(double x, char separator = '.') {
    char buffer[datasources::kNumberTextMax];
    char* end = datasources::formatReal(x, separator, buffer);
    return std::string(buffer, end);
}

std::string show(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g (0x%016llx)", x,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
    return buffer;
}

// Doubles whose printing is easy to get wrong.
std::vector<double> hardCases() {
    std::vector<double> v = {0.1 + 0.2,
                             1e15,
                             1e16,
                             999999999999999.9,
                             99999999999999.98,
                             9.999999999999999e-05,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::nextafter(std::numeric_limits<double>::min(), 0.0),
                             std::numeric_limits<double>::epsilon(),
                             1234567890123.125, // tie at the 16th digit
                             1000000000000005.0,
                             1.000003814697265625,
                             1.000011444091796875, // ties at the 16th and 19th
                             123.0000152587890625,
                             267.5285978747375,
                             4.045815133721845e-08,
                             3.818726135646525e+32, // 16-18 are 499, 19th >= 5
                             9007199254740993.0,
                             9007199254740991.0,
                             18446744073709551616.0,
                             1e23,
                             5e-324,
                             2.5e-323,
                             0.30000000000000004,
                             123456789012345678.0,
                             1.7976931348623157e308,
                             2.2250738585072014e-308};
    for (int p = -325; p <= 308; ++p) {
        const double x = std::pow(10.0, p);
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, HUGE_VAL)})
            if (y != 0 && std::isfinite(y)) v.push_back(y);
    }
    for (int p = -1074; p <= 1023; ++p)
        v.push_back(std::ldexp(1.0, p));
    const std::size_t count = v.size();
    for (std::size_t i = 0; i < count; ++i)
        v.push_back(-v[i]);
    return v;
}

double randomDouble(std::mt19937_64& random) {
    for (;;) {
        const double x = std::bit_cast<double>(random());
        if (std::isfinite(x) && x != 0) return x;
    }
}

struct RealCase {
    double value;
    char separator;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const RealCase& c) {
    return out << show(c.value) << " " << c.text;
}

class RealFormat : public testing::TestWithParam<RealCase> {};

TEST_P(RealFormat, PrintsTheGeneralFormat) {
    EXPECT_EQ(format(GetParam().value, GetParam().separator), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RealFormat,
    testing::Values(
        // Fixed notation from E = -3 to 15, scientific outside, the locale's separator.
        RealCase{12.5, '.', "12.5"}, RealCase{12.5, ',', "12,5"}, RealCase{1200, '.', "1200"},
        RealCase{0.5, '.', "0.5"}, RealCase{0.0001, '.', "0.0001"}, RealCase{0.00001, '.', "1E-5"},
        RealCase{1.5e-5, ',', "1,5E-5"}, RealCase{1e15, '.', "1E15"}, RealCase{1e14, '.', "100000000000000"},
        RealCase{1.23e20, '.', "1.23E20"}, RealCase{-1.23e-20, '.', "-1.23E-20"}, RealCase{1e16, '.', "1E16"},
        RealCase{123456789012345.6, '.', "123456789012346"}, RealCase{-0.001234, '.', "-0.001234"},
        // Zero, signs and the values that are not numbers.
        RealCase{0.0, '.', "0"}, RealCase{-0.0, '.', "0"}, RealCase{HUGE_VAL, '.', "INF"},
        RealCase{-HUGE_VAL, '.', "-INF"}, RealCase{std::nan(""), '.', "NAN"},
        RealCase{-std::nan(""), '.', "NAN"},
        // The two roundings: 0.1 + 0.2 has 18 digits 300000000000000044; a 16th digit 5 rounds away
        // from zero; 16-18 = 499 with more digits rounds to 500 first, then up.
        RealCase{0.1 + 0.2, '.', "0.3"}, RealCase{1234567890123.125, '.', "1234567890123.13"},
        RealCase{-1234567890123.125, '.', "-1234567890123.13"},
        RealCase{1000000000000005.0, '.', "1.00000000000001E15"},
        RealCase{267.5285978747375, '.', "267.528597874738"},
        // Carries that change the exponent, and with it the notation.
        RealCase{999999999999999.9, '.', "1E15"}, RealCase{99999999999999.98, '.', "100000000000000"},
        RealCase{9.999999999999999e-05, '.', "0.0001"},
        // The ends of the range.
        RealCase{1.7976931348623157e308, '.', "1.79769313486232E308"},
        RealCase{2.2250738585072014e-308, '.', "2.2250738585072E-308"},
        RealCase{5e-324, ',', "4,94065645841247E-324"}, RealCase{-5e-324, '.', "-4.94065645841247E-324"}));

TEST(RealDigits, HardCasesMatchTheReference) {
    for (double x : hardCases()) {
        const Digits18 want = reference18(x);
        ASSERT_EQ(digits18(x), want) << show(x);
        ASSERT_EQ(digits18Exact(x), want) << show(x);
        ASSERT_EQ(format(x), referenceFormat(x, '.')) << show(x);
    }
}

// Whole numbers and binary fractions, the values most archives hold, take a path of their own: every
// count of bits after the binary point up to 20 and of digits before it up to 16, and the limits where
// that path must hand over (16 significant digits, 1E15, four zeros after the separator).
TEST(RealFormat, WholeNumbersAndBinaryFractionsMatchTheReference) {
    std::mt19937_64 random(20261214);
    std::vector<double> values = {
        1e15, 1e15 - 1,           0.0001220703125,   0.00006103515625, 0.5,
        1.5,  4503599627370495.5, 999999999999999.5, 99999999999999.5, 0.0009765625};
    for (int f = 0; f <= 20; ++f)
        for (int digits = 0; digits <= 16; ++digits)
            for (int i = 0; i < 50; ++i) {
                const std::uint64_t limit =
                    digits == 0 ? 1 : static_cast<std::uint64_t>(std::pow(10.0, digits));
                const std::uint64_t whole = digits == 0 ? 0 : limit / 10 + random() % (limit - limit / 10);
                const std::uint64_t fraction = f == 0 ? 0 : (random() % (std::uint64_t{1} << f)) | 1;
                const double x = static_cast<double>(whole) + std::ldexp(static_cast<double>(fraction), -f);
                values.push_back(i % 2 ? -x : x);
            }
    for (double x : values) {
        ASSERT_EQ(format(x), referenceFormat(x, '.')) << show(x);
        ASSERT_EQ(format(x, ','), referenceFormat(x, ',')) << show(x);
    }
}

// The exact path alone is what decides the rare values the fast estimate cannot.
TEST(RealDigits, ExactPathMatchesTheReferenceOnRandomDoubles) {
    std::mt19937_64 random(20081105);
    for (int i = 0; i < 20'000; ++i) {
        const double x = randomDouble(random);
        ASSERT_EQ(digits18Exact(x), reference18(x)) << show(x);
    }
}

// Ten million random bit patterns cover every exponent about five thousand times
// (TARVELLO_REAL_SAMPLES overrides the count).
TEST(RealDigits, FormatMatchesTheReferenceOnRandomDoubles) {
    long samples = 10'000'000;
    if (const char* s = std::getenv("TARVELLO_REAL_SAMPLES")) samples = std::atol(s);
    std::mt19937_64 random(19991231);
    for (long i = 0; i < samples; ++i) {
        const double x = randomDouble(random);
        const Digits18 want = reference18(x);
        ASSERT_EQ(digits18(x), want) << show(x);
        char got[datasources::kNumberTextMax];
        char* end = datasources::formatReal(x, ',', got);
        ASSERT_EQ(std::string_view(got, static_cast<std::size_t>(end - got)),
                  referenceLayout(want, x < 0, ','))
            << show(x);
    }
}

} // namespace
