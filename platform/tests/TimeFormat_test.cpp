// Times by pattern: the patterns the system writes with, the separators they take from the user's
// settings, literal text, and the text kept for the last minute printed.
#include "platform/TimeFormat.h"

#include "platform/tests/CivilTimes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using platform::Separators;
using platform::SysTime;
using platform::TimeFormatter;
using platform::testing::local;
using platform::testing::utc;

// A pattern's text of t, through a formatter that printed another day before, and one that is new.
template <platform::TimePattern P> std::function<std::string(SysTime)> printer(Separators separators = {}) {
    return [separators](SysTime t) {
        TimeFormatter<P> used(separators);
        used.text(t + std::chrono::days{400});
        const std::string text = used.text(t);
        EXPECT_EQ(TimeFormatter<P>(separators).text(t), text);
        return text;
    };
}

TEST(TimeFormatter, WritesThePatternsOfTheFilesAndTheCommands) {
    const Separators finnish{'.', ',', ';'};
    const struct {
        const char* what;
        std::function<std::string(SysTime)> print;
        SysTime at;
        const char* expected;
    } cases[] = {
        {"text file", printer<"dd.MM.yyyy HH:mm:ss.z">(), utc(2008, 11, 5, 7), "05.11.2008 07:00:00.0"},
        {"text file, ms", printer<"dd.MM.yyyy HH:mm:ss.z">(), utc(2008, 11, 5, 7, 0, 0, 250),
         "05.11.2008 07:00:00.250"},
        {"text file, 5 ms", printer<"dd.MM.yyyy HH:mm:ss.z">(), utc(2008, 11, 5, 7, 0, 0, 5),
         "05.11.2008 07:00:00.5"},
        {"text file, 50 ms", printer<"dd.MM.yyyy HH:mm:ss.z">(), utc(2008, 11, 5, 7, 0, 0, 50),
         "05.11.2008 07:00:00.50"},
        {"text file, fi_FI", printer<"dd.MM.yyyy HH:mm:ss.z">(finnish), utc(2008, 11, 5, 23, 59, 59, 999),
         "05.11.2008 23.59.59.999"},
        {"CSV, fi_FI", printer<"yyyy-MM-dd HH':'mm':'ss,fff">(finnish), utc(2024, 2, 29, 13, 5, 9, 7),
         "2024-02-29 13:05:09,007"},
        {"CSV, en_US", printer<"yyyy-MM-dd HH':'mm':'ss,fff">({':', '.', ','}), utc(1999, 12, 31, 23, 59, 59),
         "1999-12-31 23:59:59.000"},
        {"file name", printer<"yyyyMMdd'T'HHmmss'Z'">(finnish), utc(2026, 12, 12, 0, 0, 1, 999),
         "20261212T000001Z"},
        {"command: milliseconds dropped", printer<"yyyy-MM-dd HH':'mm':'ss'.000'">(finnish),
         utc(2008, 11, 5, 7, 0, 0, 999), "2008-11-05 07:00:00.000"},
        {"command before 1970", printer<"yyyy-MM-dd HH':'mm':'ss'.000'">(),
         utc(1899, 12, 29, 23, 59, 59, 999), "1899-12-29 23:59:59.000"},
        {"quotes", printer<"'T'HH'h' 'o''clock' ''ss''">(), utc(2008, 11, 5, 7), "T07h o'clock '00'"},
        {"date after the time", printer<"HH:mm, dd.MM.yyyy">({':', ';'}), utc(2008, 11, 5, 7, 30),
         "07:30; 05.11.2008"},
        {"year 0", printer<"yyyy-MM-dd">(), utc(0, 1, 1), "0000-01-01"},
        {"year 12", printer<"dd.MM.yyyy">(), utc(12, 3, 4), "04.03.0012"},
        {"a year before 1", printer<"dd.MM.yyyy HH:mm:ss.z">(), utc(-5, 3, 1, 1), "01.03.-0005 01:00:00.0"},
        {"a year after 9999", printer<"dd.MM.yyyy HH:mm:ss.z">(), utc(12345, 6, 7, 8, 9, 10, 11),
         "07.06.12345 08:09:10.11"},
        {"the longest time", printer<"dd.MM.yyyy HH:mm:ss.z">({'.', ','}),
         utc(-32767, 12, 31, 23, 59, 59, 999), "31.12.-32767 23.59.59.999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.print(c.at), c.expected) << c.what;
}

// One formatter over a run of stamps, as a file's lines use it: across midnight, the end of a year, a
// leap day and the epoch, then back and forth between days and between two minutes, each as a
// formatter of its own prints it.
TEST(TimeFormatter, KeepsTheTextOfTheLastMinuteOnly) {
    TimeFormatter<"dd.MM.yyyy HH:mm:ss.z"> file;
    TimeFormatter<"HH:mm:ss dd.MM.yyyy"> dateLast;
    const auto check = [&](platform::LocalTime t) {
        ASSERT_EQ(file.text(t), TimeFormatter<"dd.MM.yyyy HH:mm:ss.z">().text(t));
        ASSERT_EQ(dateLast.text(t), TimeFormatter<"HH:mm:ss dd.MM.yyyy">().text(t));
    };
    using namespace std::chrono_literals;
    for (auto t = local(1999, 12, 31, 22); t < local(2000, 1, 1, 2); t += 997ms)
        check(t);
    for (auto t = local(2024, 2, 28, 23, 59); t < local(2024, 3, 1, 0, 1); t += 7s)
        check(t);
    for (auto t = local(1969, 12, 31, 23, 58, 59, 900); t < local(1970, 1, 1, 0, 1, 1); t += 37ms)
        check(t);
    for (int i = 0; i < 1000; ++i)
        check(i % 2 ? local(2008, 11, 5, 7, 0, 0, i) : local(1969, 12, 31, 23, 59, 59, i));
    for (int i = 0; i < 100; ++i)
        check(i % 2 ? local(2008, 11, 5, 7, 0, 59, 999 - i) : local(2008, 11, 5, 7, 1, 0, i));
}

} // namespace
