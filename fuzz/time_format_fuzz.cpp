// Export file times ("dd.MM.yyyy HH:mm:ss.z") against the standard library's calendar, for day counts
// from any 8 bytes taken as a double (as the data layer delivers them) and for runs of nearby instants
// that share the formatter's remembered day.
#include "datasources/VariantText.h"
#include "export/ExportFormat.h"
#include "export/tests/ReferenceTime.h"
#include "fuzz/FuzzCheck.h"
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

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
    exporting::TextTimeFormatter formatter(platform::Separators{.time = separator});
    auto t = platform::fromDayCount<platform::SysTime>(dayCount);
    // The rest of the input: steps (in ms, signed 16-bit) to further instants through the same formatter.
    for (std::size_t at = 9;; at += 2) {
        char buffer[exporting::kTimeTextMax];
        const std::string got(buffer, formatter.format(t, buffer));
        const std::string want = exporting::reference::timeText(t, separator);
        FUZZ_CHECK(got == want, "%lld ms prints %s, the reference %s",
                   static_cast<long long>(t.time_since_epoch().count()), got.c_str(), want.c_str());
        if (at + 2 > size) break;
        std::int16_t step;
        std::memcpy(&step, data + at, sizeof step);
        t += std::chrono::seconds{step};
    }
    return 0;
}
