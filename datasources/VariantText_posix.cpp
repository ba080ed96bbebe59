// The system's text of currency, date, Boolean and decimal values, as the OLE conversion to a string
// gives it (checked under Wine) for the locales the system is tested in: en_US, ru_RU, de_DE, fi_FI.
#include "datasources/VariantText.h"

#include "platform/DateTime.h"
#include "platform/Regional.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace datasources {
namespace {

// The short date and the long time of a locale, as the system prints them.
struct DateStyle {
    bool monthFirst; // M/d/yyyy rather than d.M.yyyy
    int dayDigits;   // at least this many digits
    int monthDigits;
    char dateSeparator;
    bool twelveHour; // h AM/PM
    int hourDigits;
    char timeSeparator;
};

constexpr DateStyle kEnglish{true, 1, 1, '/', true, 1, ':'};
constexpr DateStyle kRussian{false, 2, 2, '.', false, 2, ':'};
constexpr DateStyle kGerman{false, 1, 1, '.', false, 2, ':'};
constexpr DateStyle kFinnish{false, 1, 1, '.', false, 1, '.'};

const DateStyle& dateStyle() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string_view language = std::string_view(value).substr(0, 2);
        if (language == "ru") return kRussian;
        if (language == "de") return kGerman;
        if (language == "fi") return kFinnish;
        return kEnglish;
    }
    return kEnglish;
}

void appendNumber(std::string& out, long long value, int minDigits) {
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
    out += digits;
}

// Digits of a non-negative integer, with the decimal separator before the last `scale` of them,
// trailing zeros of the fraction and a bare separator dropped.
std::string withScale(std::string digits, int scale, char decimalSeparator) {
    if (scale <= 0) return digits;
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale - digits.size() + 1, '0');
    std::string fraction = digits.substr(digits.size() - scale);
    digits.resize(digits.size() - scale);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty()) digits += decimalSeparator + fraction;
    return digits;
}

std::string currencyText(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                             : static_cast<std::uint64_t>(tenThousandths);
    const std::string text = withScale(std::to_string(magnitude), 4, platform::readSeparators().decimal);
    return negative && magnitude != 0 ? "-" + text : text;
}

std::string decimalText(const DecimalValue& d) {
    // The 96-bit magnitude in decimal, by repeated division of three 32-bit words.
    std::uint32_t words[3] = {d.hi32, static_cast<std::uint32_t>(d.lo64 >> 32),
                              static_cast<std::uint32_t>(d.lo64)};
    std::string reversed;
    do {
        std::uint64_t rest = 0;
        for (std::uint32_t& w : words) {
            const std::uint64_t current = (rest << 32) | w;
            w = static_cast<std::uint32_t>(current / 10);
            rest = current % 10;
        }
        reversed.push_back(static_cast<char>('0' + rest));
    } while (words[0] || words[1] || words[2]);
    const std::string digits(reversed.rbegin(), reversed.rend());
    const std::string text = withScale(digits, d.scale, platform::readSeparators().decimal);
    return d.negative && text != "0" ? "-" + text : text;
}

std::string dateText(double dayCount) {
    if (!(dayCount > -657435.0 && dayCount < 2958466.0)) throw conversionError("Date", "String");
    // Whole part toward zero is the day; the fraction, whatever the sign, the time of that day. The
    // time is taken apart hour by minute by second with a small nudge against truncation, and the
    // leftover rounds the second up when it exceeds one half, carrying into the date.
    const double whole = dayCount < 0 ? std::ceil(dayCount) : std::floor(dayCount);
    const double fraction = std::fabs(dayCount - whole);
    const bool timeOnly = whole == 0.0;
    const bool dateOnly = !timeOnly && fraction < 1e-12;
    double t = fraction + 1e-11;
    if (t >= 1.0) t -= 1e-11;
    t *= 24.0;
    int hour = static_cast<int>(t);
    t -= hour;
    t *= 60.0;
    int minute = static_cast<int>(t);
    t -= minute;
    t *= 60.0;
    int second = static_cast<int>(t);
    t -= second;
    std::int64_t day = static_cast<std::int64_t>(whole);
    if (t > 0.5 && ++second == 60) {
        second = 0;
        if (++minute == 60) {
            minute = 0;
            if (++hour == 24) {
                hour = 0;
                ++day;
            }
        }
    }
    const platform::CivilFields c =
        platform::civilFields(platform::fromDayCount<platform::LocalTime>(static_cast<double>(day)));
    const DateStyle& style = dateStyle();
    std::string out;
    if (!timeOnly) {
        appendNumber(out, style.monthFirst ? c.month : c.day,
                     style.monthFirst ? style.monthDigits : style.dayDigits);
        out += style.dateSeparator;
        appendNumber(out, style.monthFirst ? c.day : c.month,
                     style.monthFirst ? style.dayDigits : style.monthDigits);
        out += style.dateSeparator;
        appendNumber(out, c.year, 1);
    }
    if (!dateOnly) {
        if (!out.empty()) out += ' ';
        appendNumber(out, style.twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour, style.hourDigits);
        out += style.timeSeparator;
        appendNumber(out, minute, 2);
        out += style.timeSeparator;
        appendNumber(out, second, 2);
        if (style.twelveHour) out += hour < 12 ? " AM" : " PM";
    }
    return out;
}

} // namespace

std::string systemText(const Variant& value) {
    switch (value.type()) {
    case VarType::Currency:
        return currencyText(value.currencyValue());
    case VarType::Date:
        return dateText(value.realValue());
    case VarType::Bool:
        return value.boolValue() ? "-1" : "0";
    case VarType::Decimal:
        return decimalText(value.decimalValue());
    default:
        throw conversionError(value.typeName(), "String");
    }
}

} // namespace datasources
