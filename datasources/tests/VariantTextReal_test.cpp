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

namespace {

constexpr std::uint32_t kBase = 1'000'000'000;
using Big = std::vector<std::uint32_t>; // base 10^9, least significant limb first

void multiplySmall(Big& x, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : x) {
        const std::uint64_t p = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(p % kBase);
        carry = p / kBase;
    }
    while (carry) {
        x.push_back(static_cast<std::uint32_t>(carry % kBase));
        carry /= kBase;
    }
}

// x * m for m below 2^53, m = hi * 10^9 + lo: limb i of the product gets x[i] * lo + x[i-1] * hi.
// Writes into out (which must have room for x.size() + 2 limbs) and returns the limb count.
std::size_t multiply(const Big& x, std::uint64_t m, std::uint32_t* out) {
    const std::uint64_t lo = m % kBase, hi = m / kBase;
    std::uint64_t carry = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i <= x.size(); ++i) {
        const std::uint64_t t = (i < x.size() ? x[i] * lo : 0) + (i > 0 ? x[i - 1] * hi : 0) + carry;
        out[n++] = static_cast<std::uint32_t>(t % kBase);
        carry = t / kBase;
    }
    while (carry) {
        out[n++] = static_cast<std::uint32_t>(carry % kBase);
        carry /= kBase;
    }
    while (n > 1 && out[n - 1] == 0)
        --n;
    return n;
}

// powers[k] = base^k for k up to count - 1.
std::vector<Big> powers(std::uint32_t base, int count) {
    std::vector<Big> result{{1}};
    for (int k = 1; k < count; ++k) {
        result.push_back(result.back());
        multiplySmall(result.back(), base);
    }
    return result;
}

// The first digits of the exact decimal value of |x| (finite, non-zero), at least 20 of them when
// there are that many, whether any non-zero digit follows, and the power of ten of the first digit.
struct Expansion {
    char digits[32] = {}; // ASCII digits, the first `count` of the value
    int count = 0;
    bool sticky = false;
    int exponent = 0;
};

// Appends the decimal digits of v, padded with zeros to `width` (0: no padding).
void appendDigits(char* out, int& count, std::uint64_t v, int width) {
    char reversed[20];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width)
        reversed[n++] = '0';
    while (n > 0)
        out[count++] = reversed[--n];
}

Expansion expand(double x) {
    static const std::vector<Big> pow5 = powers(5, 1075);
    static const std::vector<Big> pow2 = powers(2, 972);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased) {
        m |= std::uint64_t{1} << 52;
        e = biased - 1075;
    }
    // |x| = m * 2^e = m * 5^-e / 10^-e when e < 0.
    std::uint32_t n[100];
    std::size_t i =
        multiply(e >= 0 ? pow2[static_cast<std::size_t>(e)] : pow5[static_cast<std::size_t>(-e)], m, n);
    Expansion r;
    appendDigits(r.digits, r.count, n[--i], 0);
    const int totalDigits = r.count + 9 * static_cast<int>(i);
    while (i > 0 && r.count < 20)
        appendDigits(r.digits, r.count, n[--i], 9);
    while (i > 0)
        if (n[--i] != 0) r.sticky = true;
    r.exponent = totalDigits - 1 + (e < 0 ? e : 0);
    return r;
}

// Adds one to the last of `count` digits; true when it carried out of the first one (which then
// reads 1 and the rest 0).
bool increment(char* digits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits[0] = '1';
    return true;
}

// The 18 digits, rounded to nearest with ties to even.
Digits18 reference18(double x) {
    Expansion ex = expand(x);
    for (int i = ex.count; i < 19; ++i)
        ex.digits[i] = '0';
    bool below = ex.sticky;
    for (int i = 19; i < ex.count; ++i)
        below = below || ex.digits[i] != '0';
    const char next = ex.digits[18];
    const bool up = next > '5' || (next == '5' && (below || (ex.digits[17] - '0') % 2 == 1));
    int exponent = ex.exponent;
    if (up && increment(ex.digits, 18)) ++exponent;
    std::uint64_t v = 0;
    for (int i = 0; i < 18; ++i)
        v = v * 10 + static_cast<std::uint64_t>(ex.digits[i] - '0');
    return {v, exponent};
}

// The general format of a value with these 18 digits, as described: 15 digits, trailing zeros
// dropped, fixed or scientific by the exponent.
std::string referenceLayout(const Digits18& r, bool negative, char separator) {
    char digits[20];
    int count = 0;
    appendDigits(digits, count, r.digits, 0);
    int k = r.exponent;
    if (digits[15] >= '5' && increment(digits, 15)) ++k;
    int n = 15;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    const int e = k + 1;
    char out[48];
    int size = 0;
    if (negative) out[size++] = '-';
    if (e < -3 || e > 15) {
        out[size++] = digits[0];
        if (n > 1) out[size++] = separator;
        for (int i = 1; i < n; ++i)
            out[size++] = digits[i];
        out[size++] = 'E';
        if (k < 0) out[size++] = '-';
        appendDigits(out, size, static_cast<std::uint64_t>(k < 0 ? -k : k), 0);
    } else if (e <= 0) {
        out[size++] = '0';
        out[size++] = separator;
        for (int i = 0; i < -e; ++i)
            out[size++] = '0';
        for (int i = 0; i < n; ++i)
            out[size++] = digits[i];
    } else {
        for (int i = 0; i < std::max(n, e); ++i) {
            if (i == e) out[size++] = separator;
            out[size++] = i < n ? digits[i] : '0';
        }
    }
    return std::string(out, static_cast<std::size_t>(size));
}

std::string referenceFormat(double x, char separator) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    if (x == 0) return "0";
    return referenceLayout(reference18(x), std::signbit(x), separator);
}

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
