// Export file times ("dd.MM.yyyy HH:mm:ss.z") against the standard library's calendar, for day counts
// from any 8 bytes taken as a double (as the data layer delivers them) and for runs of nearby instants
// that share the formatter's remembered day.
#include "datasources/VariantText.h"
#include "export/ExportFormat.h"
#include "fuzz/FuzzCheck.h"
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::string referenceText(std::int64_t ms, char separator) {
    using namespace std::chrono;
    const sys_days epoch = year{1899} / December / day{30};
    const std::int64_t days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
    const std::int64_t rest = ms - days * 86'400'000;
    const year_month_day date{epoch + std::chrono::days{days}};
    char text[64];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d %02lld%c%02lld%c%02lld.%lld",
                  static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                  static_cast<int>(date.year()), static_cast<long long>(rest / 3'600'000), separator,
                  static_cast<long long>(rest / 60'000 % 60), separator,
                  static_cast<long long>(rest / 1000 % 60), static_cast<long long>(rest % 1000));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double dayCount;
    std::memcpy(&dayCount, data, sizeof dayCount);
    // Only day counts that the data layer accepts as dates reach the formatter.
    try {
        dayCount = datasources::toDateTime(datasources::Variant::date(dayCount));
    } catch (const datasources::VariantError&) {
        return 0;
    }
    const char separator = size > 8 && (data[8] & 1) ? '.' : ':';
    exporting::TimeFormatter formatter(separator);
    std::int64_t ms = platform::msFromDayCount(dayCount);
    // The rest of the input: steps (in ms, signed 16-bit) to further instants through the same formatter.
    for (std::size_t at = 9;; at += 2) {
        char buffer[exporting::kTimeTextMax];
        const std::string got(buffer, formatter.format(ms, buffer));
        const std::string want = referenceText(ms, separator);
        FUZZ_CHECK(got == want, "%lld ms prints %s, the reference %s", static_cast<long long>(ms),
                   got.c_str(), want.c_str());
        if (at + 2 > size) break;
        std::int16_t step;
        std::memcpy(&step, data + at, sizeof step);
        ms += step * 1000LL;
    }
    return 0;
}
