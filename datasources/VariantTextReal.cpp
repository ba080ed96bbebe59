// Reals in general format. The 18 significant digits come from a 64 x 128-bit product with a table
// of powers of ten built at compile time; when that estimate lies too close to the rounding boundary
// to decide (about once in 2^62 values), the standard library's exact conversion decides.
#include "datasources/VariantText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace datasources {
namespace {

constexpr std::uint64_t kPow10_17 = 100'000'000'000'000'000ULL;
constexpr std::uint64_t kPow10_18 = 1'000'000'000'000'000'000ULL;

struct U128 {
    std::uint64_t hi = 0, lo = 0;
};

U128 multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
#endif
}

// floor(log10(2^e)) for |e| below 1650.
constexpr int floorLog10Pow2(int e) {
    return (e * 78913) >> 18;
}

// |value| = mantissa x 2^exponent, mantissa below 2^53 and non-zero for finite non-zero values.
struct Binary {
    std::uint64_t mantissa;
    int exponent;
};

Binary decompose(double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, -1074};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// 10^q ~ (hi:lo) x 2^exp2 with hi:lo in [2^127, 2^128); exact when 5^q fits in 128 bits (0 <= q <= 55),
// otherwise rounded down and strictly below the true power.
struct Pow10 {
    std::uint64_t hi = 0, lo = 0;
    int exp2 = 0;
    bool exact = false;
};

// A fixed-width unsigned integer for building the tables at compile time. Multiplying and dividing by
// a small factor are all it needs, and both are exact: floor(floor(a / 5) / 5) = floor(a / 25), so
// 2^959 divided by 5 n times is floor(2^959 / 5^n) with no rounding error.
struct Wide {
    static constexpr int kLimbs = 30; // 960 bits: 5^341, and 2^959 / 5^323 with more than 128 bits left
    std::array<std::uint32_t, kLimbs> limbs{};

    constexpr void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs) {
            const std::uint64_t p = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
    }
    constexpr void divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            const std::uint64_t n = (remainder << 32) | limbs[static_cast<std::size_t>(i)];
            limbs[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(n / divisor);
            remainder = n % divisor;
        }
    }
    constexpr int bitLength() const {
        for (int i = kLimbs - 1; i >= 0; --i)
            if (limbs[static_cast<std::size_t>(i)])
                return i * 32 + 32 - std::countl_zero(limbs[static_cast<std::size_t>(i)]);
        return 0;
    }
    // The 64 bits from bit pos up; bits below 0 read as zeros.
    constexpr std::uint64_t bitsAt(int pos) const {
        std::uint64_t r = 0;
        for (int i = 63; i >= 0; --i) {
            const int b = pos + i;
            const std::uint64_t bit = b < 0 ? 0 : (limbs[static_cast<std::size_t>(b / 32)] >> (b % 32)) & 1u;
            r = (r << 1) | bit;
        }
        return r;
    }
    // The top 128 bits and the power of two of the lowest of them.
    constexpr Pow10 top(int power) const {
        const int low = bitLength() - 128;
        return {bitsAt(low + 64), bitsAt(low), power + low, false};
    }
};

// The smallest double not below 10^j: 10^j rounded up at the spacing of doubles there.
constexpr double smallestDoubleFrom(const Pow10& p) {
    const int quantum = std::max(p.exp2 + 75, -1074);
    const int shift = quantum - p.exp2; // 75 and more
    std::uint64_t n = 0;
    bool remainder = !p.exact;
    if (shift >= 128) {
        remainder = true;
    } else if (shift >= 64) {
        n = p.hi >> (shift - 64);
        remainder = remainder || p.lo != 0 || (shift > 64 && (p.hi << (128 - shift)) != 0);
    }
    if (remainder) ++n;
    // n x 2^quantum, n at most 2^53: the bits of the double, normal or subnormal alike.
    if (n == std::uint64_t{1} << 53) return std::bit_cast<double>(std::uint64_t(quantum + 1076) << 52);
    const std::uint64_t biased = n >> 52 ? std::uint64_t(quantum + 1075) : 0;
    return std::bit_cast<double>((biased << 52) | (n & ((std::uint64_t{1} << 52) - 1)));
}

// q = 17 - k for every decimal exponent k of a double (-324 to 308); j = k0 + 1 for every estimate.
constexpr int kMinQ = -291;
constexpr int kMaxQ = 341;
constexpr int kMinJ = -323;
constexpr int kMaxJ = 308;
constexpr int kMinPower = std::min(kMinQ, kMinJ);
constexpr int kMaxPower = std::max(kMaxQ, kMaxJ);

struct Tables {
    std::array<Pow10, kMaxQ - kMinQ + 1> powers;
    std::array<double, kMaxJ - kMinJ + 1> thresholds;
};

constexpr Tables makeTables() {
    std::array<Pow10, kMaxPower - kMinPower + 1> all{};
    Wide five; // 5^q
    five.limbs[0] = 1;
    for (int q = 0; q <= kMaxPower; ++q, five.multiply(5)) {
        Pow10 p = five.top(q);
        p.exact = five.bitLength() <= 128;
        all[static_cast<std::size_t>(q - kMinPower)] = p;
    }
    Wide reciprocal; // floor(2^959 / 5^n)
    reciprocal.limbs[Wide::kLimbs - 1] = 1u << 31;
    for (int n = 1; n <= -kMinPower; ++n) {
        reciprocal.divide(5);
        // 10^-n = 2^-n / 5^n ~ top x 2^(low - 959 - n)
        all[static_cast<std::size_t>(-n - kMinPower)] = reciprocal.top(-959 - n);
    }
    Tables t{};
    for (int q = kMinQ; q <= kMaxQ; ++q)
        t.powers[static_cast<std::size_t>(q - kMinQ)] = all[static_cast<std::size_t>(q - kMinPower)];
    for (int j = kMinJ; j <= kMaxJ; ++j)
        t.thresholds[static_cast<std::size_t>(j - kMinJ)] =
            smallestDoubleFrom(all[static_cast<std::size_t>(j - kMinPower)]);
    return t;
}

constexpr Tables kTables = makeTables();

// Two decimal digits per entry, "00" to "99".
constexpr std::array<char, 200> makePairs() {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> kPairs = makePairs();

inline void writePair(unsigned v, char* out) {
    std::memcpy(out, &kPairs[2 * v], 2);
}

// Exactly eight digits of v < 10^8.
inline void writeEight(std::uint32_t v, char* out) {
    const std::uint32_t hi = v / 10000, lo = v % 10000;
    writePair(hi / 100, out);
    writePair(hi % 100, out + 2);
    writePair(lo / 100, out + 4);
    writePair(lo % 100, out + 6);
}

// Exactly fifteen digits of v < 10^15.
inline void writeFifteen(std::uint64_t v, char* out) {
    const auto hi = static_cast<std::uint32_t>(v / 100'000'000);
    const auto lo = static_cast<std::uint32_t>(v % 100'000'000);
    char eight[8];
    writeEight(hi, eight);
    std::memcpy(out, eight + 1, 7);
    writeEight(lo, out + 7);
}

} // namespace

Digits18 digits18Exact(double value) {
    // "d.ddddddddddddddddde-ddd": exact, rounded to nearest with ties to even.
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 17).ptr;
    std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 19; ++i)
        digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    int exponent = 0;
    for (const char* p = text + 21; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    return {digits, text[20] == '-' ? -exponent : exponent};
}

Digits18 digits18(double value) {
    const Binary b = decompose(value);
    // Normalise the mantissa to the top bit: |value| = m x 2^e2 with m in [2^63, 2^64).
    const int shift = std::countl_zero(b.mantissa);
    const std::uint64_t m = b.mantissa << shift;
    const int e2 = b.exponent - shift;
    // The decimal exponent of the first digit is k0 or k0 + 1; the smallest double from 10^(k0 + 1)
    // tells which.
    const Tables& t = kTables;
    int k = floorLog10Pow2(e2 + 63);
    if (std::fabs(value) >= t.thresholds[static_cast<std::size_t>(k + 1 - kMinJ)]) ++k;
    const Pow10& p = t.powers[static_cast<std::size_t>(17 - k - kMinQ)];

    // m x 10^(17 - k) ~ m x (hi:lo) x 2^(e2 + exp2): a 192-bit product w2:w1:w0 shifted right by
    // 128 + r bits, which leaves 18 digits.
    const U128 a = multiply(m, p.lo);
    const U128 c = multiply(m, p.hi);
    const std::uint64_t w0 = a.lo;
    const std::uint64_t w1 = a.hi + c.lo;
    const std::uint64_t w2 = c.hi + (w1 < a.hi);
    const int r = -(e2 + p.exp2) - 128;
    if (r <= 0 || r >= 64) return digits18Exact(value); // never for a double
    const std::uint64_t whole = w2 >> r;
    // The fraction below the integer part, scaled by 2^128, and whether bits below that are set.
    const std::uint64_t fHi = (w2 << (64 - r)) | (w1 >> r);
    const std::uint64_t fLo = (w1 << (64 - r)) | (w0 >> r);
    const bool rest = (w0 & ((std::uint64_t{1} << r) - 1)) != 0;
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    bool up;
    if (p.exact) {
        if (fHi != half)
            up = fHi > half;
        else if (fLo != 0 || rest)
            up = true;
        else
            up = (whole & 1) != 0; // an exact tie: to even
    } else if (fHi >= half) {
        // The true fraction is strictly above the estimate, by less than 2^65 units of 2^-128.
        up = true;
    } else if (fHi < half - 2 || (fHi == half - 2 && fLo == 0)) {
        up = false;
    } else {
        return digits18Exact(value);
    }
    const std::uint64_t n = whole + (up ? 1 : 0);
    if (n == kPow10_18) return {kPow10_17, k + 1};
    if (n < kPow10_17 || n > kPow10_18) return digits18Exact(value); // never: the estimate is that close
    return {n, k};
}

namespace {

// base^0 to base^15.
constexpr std::array<std::uint64_t, 16> powersOf(std::uint64_t base) {
    std::array<std::uint64_t, 16> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * base;
    return p;
}
constexpr std::array<std::uint64_t, 16> kPow5 = powersOf(5);
constexpr std::array<std::uint64_t, 16> kPow10 = powersOf(10);

// Most process values are whole numbers or binary fractions such as 40.375: |value| = n / 2^f with at
// most 15 bits after the binary point is the exact decimal with f digits after the separator. When
// those digits are 15 at most and need no exponent, rounding leaves them as they are, and they are
// the text. Writes it after the sign and returns the end; nullptr for any other value.
char* formatShort(double magnitude, std::uint64_t bits, char decimalSeparator, char* out) {
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || !(magnitude < 1e15)) return nullptr; // subnormal, or 16 digits before the point
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int zeros = std::countr_zero(m);
    const int f = 1075 - biased - zeros; // bits after the binary point
    if (f <= 0) return formatUnsigned(static_cast<std::uint64_t>(magnitude), out);
    if (f > 15) return nullptr;
    const std::uint64_t n = m >> zeros; // odd: the last decimal digit is a 5
    const std::uint64_t whole = n >> f;
    std::uint64_t fraction = (n & ((std::uint64_t{1} << f) - 1)) * kPow5[static_cast<std::size_t>(f)];
    if (whole > 0 ? whole >= kPow10[static_cast<std::size_t>(15 - f)]
                  : f > 4 && fraction < kPow10[static_cast<std::size_t>(f - 4)])
        return nullptr; // more than 15 significant digits, or an exponent below -3
    out = formatUnsigned(whole, out);
    *out++ = decimalSeparator;
    char* const end = out + f; // f digits, with the zeros before the first
    for (char* p = end; p > out; fraction /= 10)
        *--p = static_cast<char>('0' + fraction % 10);
    return end;
}

} // namespace

char* formatReal(double value, char decimalSeparator, char* out) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        const char* text = (bits << 12) != 0 ? "NAN" : (negative ? "-INF" : "INF");
        const std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        return out + length;
    }
    if ((bits << 1) == 0) {
        *out++ = '0';
        return out;
    }
    if (negative) *out++ = '-';
    if (char* end = formatShort(std::fabs(value), bits, decimalSeparator, out)) return end;

    const Digits18 d18 = digits18(value);
    std::uint64_t digits = d18.digits / 1000;
    if (d18.digits % 1000 >= 500) ++digits;
    int k = d18.exponent;
    if (digits == 1'000'000'000'000'000ULL) {
        digits /= 10;
        ++k;
    }
    // The 15 digits with their trailing zeros; n counts the digits without them. Copies below are of
    // a fixed 16 bytes, so that the length of the number costs no mispredicted branch: the bytes past
    // the text's end are scratch, within kNumberTextMax.
    char text[32];
    writeFifteen(digits, text);
    int n = 15;
    while (text[n - 1] == '0')
        --n;

    const int e = k + 1; // value = 0.d1d2... x 10^e
    if (e < -3 || e > 15) {
        out[0] = text[0];
        out[1] = decimalSeparator;
        std::memcpy(out + 2, text + 1, 16);
        out += n > 1 ? n + 1 : 1;
        *out++ = 'E';
        if (k < 0) *out++ = '-';
        const int x = k < 0 ? -k : k;
        if (x >= 100) *out++ = static_cast<char>('0' + x / 100);
        if (x >= 10) *out++ = static_cast<char>('0' + x / 10 % 10);
        *out++ = static_cast<char>('0' + x % 10);
    } else if (e <= 0) {
        std::memcpy(out, "0.000", 5);
        out[1] = decimalSeparator;
        std::memcpy(out + 2 - e, text, 16);
        out += 2 - e + n;
    } else if (n <= e) {
        // The digits and the zeros up to the separator's place are the first e of the fifteen.
        std::memcpy(out, text, 16);
        out += e;
    } else {
        std::memcpy(out, text, 16);
        out[e] = decimalSeparator;
        std::memcpy(out + e + 1, text + e, 16);
        out += n + 1;
    }
    return out;
}

char* formatUnsigned(std::uint64_t value, char* out) {
    int length = 1;
    for (std::uint64_t limit = 10; length < 20 && value >= limit; limit *= 10)
        ++length;
    char* p = out + length;
    while (value >= 100) {
        p -= 2;
        writePair(static_cast<unsigned>(value % 100), p);
        value /= 100;
    }
    if (value >= 10)
        writePair(static_cast<unsigned>(value), p - 2);
    else
        p[-1] = static_cast<char>('0' + value);
    return out + length;
}

char* formatSigned(std::int64_t value, char* out) {
    if (value >= 0) return formatUnsigned(static_cast<std::uint64_t>(value), out);
    *out++ = '-';
    return formatUnsigned(0 - static_cast<std::uint64_t>(value), out);
}

} // namespace datasources
