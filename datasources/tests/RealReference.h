#pragma once
// An exact reference for the general format of reals, written from scratch: the double's exact decimal
// expansion (mantissa times a power of two or five, in base 10^9), rounded as text. The tests and the
// value formatter's fuzz target check datasources::formatReal against it.
#include "datasources/VariantText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace realreference {

using datasources::Digits18;

constexpr std::uint32_t kBase = 1'000'000'000;
using Big = std::vector<std::uint32_t>; // base 10^9, least significant limb first

inline void multiplySmall(Big& x, std::uint32_t factor) {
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
inline std::size_t multiply(const Big& x, std::uint64_t m, std::uint32_t* out) {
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
inline std::vector<Big> powers(std::uint32_t base, int count) {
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
inline void appendDigits(char* out, int& count, std::uint64_t v, int width) {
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

inline Expansion expand(double x) {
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
inline bool increment(char* digits, int count) {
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
inline Digits18 reference18(double x) {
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
inline std::string referenceLayout(const Digits18& r, bool negative, char separator) {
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

inline std::string referenceFormat(double x, char separator) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    if (x == 0) return "0";
    return referenceLayout(reference18(x), std::signbit(x), separator);
}

} // namespace realreference
