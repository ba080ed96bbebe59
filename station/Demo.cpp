// The demo station: what a real WinCC station shows, edge cases included.
#include "station/Builder.h"
#include "station/Tool.h"

#include <cmath>
#include <limits>

namespace station {
namespace {

using platform::SysTime;
using std::chrono::days;
using std::chrono::hours;

// The steps below are multiples of this: 60 * kSecond is a minute and 3600 * kSecond an hour,
// converted to platform::Milliseconds when passed to series.
constexpr std::chrono::seconds kSecond{1};
constexpr std::int64_t kSecondsPerDay = 86'400;
// A one-second series over a week has 604,800 values.
constexpr std::int64_t kSecondsPerWeek = 7 * kSecondsPerDay;
// The arc cosine of -1 is pi.
const double kPi = std::acos(-1.0);

// Values of every kind that an export must print right.
const std::optional<double> kSpecials[] = {
    42.0,   -7.0,         0.0,     1200.0, 12.5,
    0.1,    1.0 / 3.0,    -273.15, 1e-5,   1e-300,
    5e-324, 1e15,         1.5e16,  1e300,  std::numeric_limits<double>::max(),
    -0.0,   std::nullopt, 65000.0, -1e-7,  123456789.125,
};

// Writes n values, the i-th stamped start + i * step, so the stamps are distinct for a positive
// step. A Null value comes from value(i) returning nullopt.
void series(Builder& b, const std::string& archive, const std::string& tag, SysTime start,
            platform::Milliseconds step, std::int64_t n, std::optional<double> (*value)(std::int64_t)) {
    Builder::Values sink = b.values(archive, tag);
    for (std::int64_t i = 0; i < n; ++i)
        sink.add({start + i * step, value(i)});
}

// A nullopt comment is stored as Null, which is kept apart from an empty or blank comment.
void tag(Builder& b, const std::string& archive, const std::string& name,
         const std::optional<std::string>& comment) {
    b.addTag(archive, name);
    b.setComment(archive, name, comment);
}

// Rounds to the nearest multiple of unit, so rounded(80.1234, 0.01) is about 80.12, within the
// error of the final product.
double rounded(double v, double unit) {
    return std::round(v / unit) * unit;
}

} // namespace

// A series starting one second after end minus its span ends exactly at end. For example, the
// week's last index 604,799 is stamped weekStart + 604,799 s, which equals end.
void buildDemo(const std::string& host, platform::SysTime end) {
    const SysTime weekStart = end - days{7} + kSecond;
    const SysTime dayStart = end - days{1} + kSecond;
    {
        // With an empty project, only master catalogue rows change. Each Builder lives in its own
        // block, so it is committed and destroyed before the next opens the files.
        Builder master(host, "");
        for (const char* name : {"master", "tempdb", "model", "msdb"})
            master.addDatabase(name);
        master.commit();
    }
    {
        // The project's configuration database is this name without its final R.
        Builder b(host, "CC_Plant_12_03_01_09_30_00R");
        const std::string tags = "TagArchive";
        tag(b, tags, "T1", "Boiler temperature");
        series(b, tags, "T1", weekStart, kSecond, kSecondsPerWeek,
               [](std::int64_t i) -> std::optional<double> {
                   // Indices 1800, 5400 and so on, one per 3600 samples, are Null.
                   if (i % 3600 == 1800) return std::nullopt; // a sensor drop-out every hour
                   // The sine completes one cycle per 86,400 one-second samples, which is a day,
                   // so values swing between 65 and 95.
                   return rounded(80.0 + 15.0 * std::sin(2 * kPi * static_cast<double>(i) / 86400.0), 0.01);
               });
        tag(b, tags, "T2", "Line1\r\nLine2");
        // Cycles through all 20 entries of kSpecials, index i % 20.
        series(b, tags, "T2", weekStart, kSecond, kSecondsPerWeek,
               [](std::int64_t i) { return kSpecials[static_cast<std::size_t>(i) % std::size(kSpecials)]; });
        tag(b, tags, "T3", "Setpoint: max");
        // 168 hourly values make one week, repeating 100 to 123 each day.
        series(b, tags, "T3", weekStart, 3600 * kSecond, 168,
               [](std::int64_t i) -> std::optional<double> { return static_cast<double>(100 + i % 24); });
        tag(b, tags, "T4",
            "\xD0\xA2\xD0\xB5\xD0\xBC\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x82\xD1\x83\xD1\x80\xD0\xB0 "
            "\xD0\xBA\xD0\xBE\xD1\x82\xD0\xBB\xD0\xB0"); // "Температура котла" in UTF-8
        // 1440 one-minute values make a day, ramping from -20 to 29.875 and then restarting every
        // 400 values.
        series(b, tags, "T4", dayStart, 60 * kSecond, 1440, [](std::int64_t i) -> std::optional<double> {
            return rounded(-20.0 + static_cast<double>(i % 400) * 0.125, 0.001);
        });
        tag(b, tags, "T5", std::nullopt);
        series(b, tags, "T5", dayStart, 600 * kSecond, 144,
               [](std::int64_t i) -> std::optional<double> { return static_cast<double>(i); });
        tag(b, tags, "T6", "   ");
        series(b, tags, "T6", dayStart, 600 * kSecond, 144,
               [](std::int64_t i) -> std::optional<double> { return -static_cast<double>(i) / 8.0; });
        tag(b, tags, "T7", "Spare input"); // no values
        tag(b, tags, "T8", "");
        const std::string fast = "FastArchive "; // stored with a trailing blank
        tag(b, fast, "F1", "Pump speed");
        series(b, fast, "F1", weekStart, kSecond, kSecondsPerWeek,
               [](std::int64_t i) -> std::optional<double> {
                   // Since i is never negative, the remainder is 0 to 60, keeping values from 1450
                   // to 1510.
                   return static_cast<double>(1450 + (i * 7919) % 61);
               });
        tag(b, fast, "F2", "Pump pressure");
        series(b, fast, "F2", dayStart, kSecond, kSecondsPerDay, [](std::int64_t i) -> std::optional<double> {
            return rounded(6.0 + 0.5 * std::cos(static_cast<double>(i) / 300.0), 0.0001);
        });
        // An archive with no tags at all.
        b.addArchive("EmptyArchive");
        b.commit();
    }
    {
        // addDatabase skips names already catalogued, so these rows only add to the ones written
        // above.
        Builder other(host, "");
        for (const char* name : {"CC_Backup_2011", "ReportServer", "ReportServerTempDB"})
            other.addDatabase(name);
        other.commit();
    }
    {
        Builder b(host, "CC_Mill_24_05_02_08_00_00R");
        tag(b, "Motors", "M1", "Motor 1 speed");
        series(b, "Motors", "M1", dayStart, kSecond, kSecondsPerDay,
               [](std::int64_t i) -> std::optional<double> { return static_cast<double>(2950 + i % 11); });
        tag(b, "Motors", "M2", "Motor 2 current");
        // Starting one second past end minus an hour makes the 3600th value land on end.
        series(b, "Motors", "M2", end - hours{1} + kSecond, kSecond, 3600,
               [](std::int64_t i) -> std::optional<double> {
                   return rounded(12.0 + 0.01 * static_cast<double>(i % 100), 0.01);
               });
        b.commit();
    }
}

} // namespace station
