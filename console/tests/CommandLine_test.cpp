// The command line of TarvelloExport: every usage error with its exit status, the time forms, and
// the time group's values that the choices stand for.
#include <gtest/gtest.h>

#include "console/CommandLine.h"
#include "console/ConsoleRun.h"
#include "console/tests/FakeConsole.h"
#include "platform/tests/CivilTimes.h"

namespace console {
namespace {

using platform::LocalTime;
using platform::testing::local;

// The command line names local times of the zone it runs in; these tests only read them.
const platform::Zone& anyZone() {
    // The rule "UTC0" has no daylight saving, so local times here never skip or repeat; the zone
    // is built once and kept in a static, so every call returns the same object, which the address
    // check in GiveTheTimeWindow relies on.
    static const std::unique_ptr<platform::Zone> zone = platform::zoneFromPosixRule("UTC0");
    return *zone;
}

// Every relative form resolves against this moment: "-90m" gives 12:55:36.789 on the same day,
// "today" gives 2024-03-10 00:00 and "yesterday" gives 2024-03-09 00:00.
const LocalTime kNow = local(2024, 3, 10, 14, 25, 36, 789);

// Each case runs the whole console run on a FakeConsole and expects status kUsageError, a message
// that holds "TarvelloExport: " followed by the expected text, a pointer to --help, and nothing on
// standard output. The expected texts are fragments matched with find, so "not a span" also
// matches the longer message shown for "100d". The "--from --5d" case shows that a value starting
// with "--" is taken as the next option, while "-5" is read as a value and refused as a time.
TEST(Usage, EveryMistakeEndsWithStatus2AndSaysWhich) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "no --tag given"},
        {{"--out", "D:\\x"}, "no --tag given"},
        {{"--tag", "A"}, "no --out given"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--tag", "A", "--out", "D:\\x", "extra"}, "unexpected argument \"extra\""},
        {{"--tag"}, "--tag needs a value"},
        {{"--tag", "--out", "D:\\x"}, "--tag needs a value"},
        {{"--out"}, "--out needs a value"},
        {{"--tag", ""}, "--tag needs an archive or ARCHIVE\\TAG"},
        {{"--tag=", "--out", "D:\\x"}, "--tag needs an archive or ARCHIVE\\TAG"},
        {{"--project", "CC_A_1R", "--project", "CC_B_2R"}, "--project given twice"},
        {{"--out", "a", "--out", "b"}, "--out given twice"},
        {{"--from", "today", "--from", "yesterday"}, "--from given twice"},
        {{"--span", "1d", "--span", "2d"}, "--span given twice"},
        {{"--to", "today", "--to", "today"}, "--to given twice"},
        {{"--split=yes"}, "--split takes no value"},
        {{"--list=1"}, "--list takes no value"},
        {{"--from", "2024-13-01"}, "--from: not a time: \"2024-13-01\""},
        {{"--from", "2023-02-29"}, "--from: not a time"},
        {{"--from", "2024-04-31"}, "--from: not a time"},
        {{"--from", "2024-03-00"}, "--from: not a time"},
        {{"--from", "1600-12-31"}, "--from: not a time"},
        {{"--from", "2024-3-01"}, "--from: not a time"},
        {{"--from", "2024-03-01 24:00"}, "--from: not a time"},
        {{"--from", "2024-03-01 10:60"}, "--from: not a time"},
        {{"--from", "2024-03-01 10:00:60"}, "--from: not a time"},
        {{"--from", "2024-03-01 10"}, "--from: not a time"},
        {{"--from", "2024-03-01T10:00"}, "--from: not a time"},
        {{"--from", "2024-03-01 10:00:00.000"}, "--from: not a time"},
        {{"--from", "tomorrow"}, "--from: not a time: \"tomorrow\""},
        {{"--from", "-5"}, "--from: not a time"},
        {{"--from", "-d"}, "--from: not a time"},
        {{"--from", "-5y"}, "--from: not a time"},
        {{"--from", "--5d"}, "--from needs a value"},
        {{"--from", "-+5d"}, "--from: not a time"},
        {{"--from", "-100000d"}, "--from: not a time"},
        {{"--to", "Yesterday"}, "--to: not a time"},
        {{"--span", "100d"}, "not a span from 0 to 99 minutes, hours or days: \"100d\""},
        {{"--span", "5"}, "not a span"},
        {{"--span", "d"}, "not a span"},
        {{"--span", "-1d"}, "not a span"},
        {{"--span", "+1d"}, "not a span"},
        {{"--span", "5w"}, "not a span"},
        {{"--span", ""}, "not a span"},
        {{"--tag", "A", "--out", "x", "--to", "today", "--span", "1d"}, "--to and --span exclude each other"},
        {{"--list", "--tag", "A"}, "--list takes no other option than --project"},
        {{"--list", "--out", "x"}, "--list takes no other option than --project"},
        {{"--list", "--split"}, "--list takes no other option than --project"},
        {{"--list", "--from", "today"}, "--list takes no other option than --project"},
        // A server's name goes into connection strings: refused before anything is opened.
        {{"--list", "--server", "A;Integrated Security=False"},
         "--server: \"A;Integrated Security=False\" is not a server: the computer name holds \";\""},
        {{"--list", "--server=A'B"}, "--server: \"A'B\" is not a server"},
        {{"--list", "--server", "A\\"}, "--server: \"A\\\" is not a server: the instance name is empty"},
        {{"--list", "--server", "A", "--server", "B"}, "--server given twice"},
        {{"--list", "--server"}, "--server needs a value"},
        // Formats, quality and aggregates.
        {{"--format", "xlsx"}, "--format takes text or csv, not \"xlsx\""},
        {{"--format", "csv", "--format", "csv"}, "--format given twice"},
        {{"--quality=1"}, "--quality takes no value"},
        {{"--step", "0h"}, "not a step of a whole number of seconds, minutes, hours or days from 1: \"0h\""},
        {{"--step", "1"}, "not a step"},
        {{"--step", "h"}, "not a step"},
        {{"--step", "1.5h"}, "not a step"},
        {{"--step", "-1h"}, "not a step"},
        {{"--step", "+1h"}, "not a step"},
        {{"--step", "1w"}, "not a step"},
        {{"--step", "1hh"}, "not a step"},
        {{"--step", "11575d"}, "not a step"}, // more than the provider's nine digits of seconds
        {{"--step", "1h", "--step", "2h"}, "--step given twice"},
        {{"--step", "1h", "--aggregate", "min", "--aggregate", "max"}, "--aggregate given twice"},
        {{"--step", "1h", "--aggregate", "mean"},
         "--aggregate takes first, last, min, max, avg, sum or count, not \"mean\""},
        {{"--step", "1h", "--aggregate", "AVG"}, "--aggregate takes"},
        {{"--tag", "A", "--out", "x", "--aggregate", "max"}, "--aggregate needs --step"},
        {{"--tag", "A", "--out", "x", "--interpolated"}, "--interpolated needs --step"},
        {{"--list", "--format", "csv"}, "--list takes no other option than --project"},
        {{"--list", "--step", "1h"}, "--list takes no other option than --project"},
        {{"--list", "--quality"}, "--list takes no other option than --project"},
        {{"--list", "--wide", "a.csv"}, "--list takes no other option than --project"},
        {{"--tag", "A", "--wide", "a.csv", "--out", "x"}, "--wide and --out exclude each other"},
        {{"--tag", "A", "--wide", "a.csv", "--split"}, "--wide writes one file: no --split"},
        {{"--tag", "A", "--wide", "a.csv", "--format", "csv"}, "--wide writes CSV: no --format"},
        {{"--tag", "A", "--wide="}, "--wide needs a file name"},
        // Incremental exports.
        {{"--tag", "A", "--out", "x", "--incremental", "--lag", "1d"}, "not a lag of a whole number"},
        {{"--tag", "A", "--out", "x", "--incremental", "--lag", "-1m"}, "not a lag"},
        {{"--tag", "A", "--out", "x", "--incremental", "--lag", "1000h"}, "not a lag"},
        {{"--tag", "A", "--out", "x", "--incremental", "--lag", "5"}, "not a lag"},
        {{"--list", "--incremental"}, "--list takes no other option than --project"},
        {{"--list", "--log", "runs.log"}, "--list takes no other option than --project"},
        {{"--tag", "A", "--out", "x", "--log="}, "--log needs a file name"},
    };
    // The arguments are wrapped in brackets in the trace so that empty values and values with
    // spaces stay visible: {"--tag", ""} traces as "[--tag][]".
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += "[" + a + "]";
        SCOPED_TRACE(line);
        testing::FakeConsole console;
        // The usage error must come out as a status and not as an exception, because run is called
        // directly here.
        EXPECT_EQ(run(c.args, console, kNow, anyZone()), kUsageError);
        // The prefix is the program's name as main prints it, so the message must follow it
        // directly.
        EXPECT_NE(console.errText().find("TarvelloExport: " + c.says), std::string::npos)
            << console.errText();
        // Every usage error, whatever its kind, has to point the user to --help.
        EXPECT_NE(console.errText().find("--help"), std::string::npos);
        // A refused command line writes nothing to standard output, so scripts that read the
        // output see no partial result.
        EXPECT_EQ(console.outText(), "");
    }
}

// The step becomes whole seconds, for example 1h → 3600, 15m → 900, 2d → 172800, and 11574d →
// 999993600, the largest day count under nine digits; 11575d would be 1000080000 and is refused in
// the usage test. Without --aggregate the kind is Avg. --interpolated sets the last member. The
// order of options does not matter, and --format and --quality are read independently of the step.
TEST(Usage, StepAndAggregateGiveTheProvidersAggregation) {
    using exporting::Aggregation;
    const struct {
        std::vector<std::string> extra;
        std::optional<Aggregation> aggregation;
        exporting::FileFormat format;
        bool quality;
    } cases[] = {
        {{}, std::nullopt, exporting::FileFormat::Text, false},
        {{"--step", "1h"}, Aggregation{3600, Aggregation::Avg, false}, exporting::FileFormat::Text, false},
        {{"--step=15m", "--aggregate", "max"},
         Aggregation{900, Aggregation::Max, false},
         exporting::FileFormat::Text,
         false},
        {{"--step", "30s", "--aggregate=first", "--interpolated"},
         Aggregation{30, Aggregation::First, true},
         exporting::FileFormat::Text,
         false},
        {{"--interpolated", "--step", "2d", "--aggregate", "count"},
         Aggregation{172800, Aggregation::Count, true},
         exporting::FileFormat::Text,
         false},
        {{"--step", "11574d", "--aggregate", "last"},
         Aggregation{999993600, Aggregation::Last, false},
         exporting::FileFormat::Text,
         false},
        {{"--format", "csv", "--quality"}, std::nullopt, exporting::FileFormat::Csv, true},
        {{"--format=text", "--aggregate", "sum", "--step", "1s"},
         Aggregation{1, Aggregation::Sum, false},
         exporting::FileFormat::Text,
         false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--tag", "A", "--out", "x"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Arguments a = parseArguments(args);
        // An ASSERT here ends the case before the expected or the parsed aggregation is
        // dereferenced when one of them is empty.
        ASSERT_EQ(a.aggregation.has_value(), c.aggregation.has_value());
        if (c.aggregation) {
            // Only the provider's code and the seconds are compared, not the whole objects.
            EXPECT_EQ(a.aggregation->code(), c.aggregation->code());
            EXPECT_EQ(a.aggregation->seconds, c.aggregation->seconds);
        }
        EXPECT_EQ(a.format, c.format);
        EXPECT_EQ(a.quality, c.quality);
    }
}

// A plain computer name, a dotted name, and an address with an instance after the backslash are
// all accepted and returned unchanged by name().
TEST(Usage, ServerTakesAComputerNameAndAnInstance) {
    for (const char* name : {"PLANT2", "plant-2.example.local", "10.1.2.3\\WINCC"}) {
        const Arguments a = parseArguments({"--list", "--server", name});
        ASSERT_TRUE(a.server);
        EXPECT_EQ(a.server->name(), name);
    }
    // Without --server, no server is set at all.
    EXPECT_FALSE(parseArguments({"--list"}).server);
}

// All three spellings of help succeed with kDone and write only to standard output. "-h" given
// after other options still shows help instead of checking that --out is missing.
TEST(Usage, HelpShowsTheOptionsWithExamples) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"/?"}, {"--tag", "A", "-h"}}) {
        SCOPED_TRACE(args.front());
        testing::FakeConsole console;
        EXPECT_EQ(run(args, console, kNow, anyZone()), kDone);
        EXPECT_EQ(console.errText(), "");
        for (const char* part : {"--project", "--tag", "--from", "--to", "--span", "--out", "--split",
                                 "--server", "--list", "Examples:", "--from yesterday --to today"})
            EXPECT_NE(console.outText().find(part), std::string::npos) << part;
    }
    // A mistake before --help is still a mistake.
    testing::FakeConsole console;
    // Options are checked in order, so an unknown option before --help makes the run end with a
    // usage error and show no help.
    EXPECT_EQ(run({"--bogus", "--help"}, console, kNow, anyZone()), kUsageError);
}

// Dates resolve to local midnight. Relative forms subtract from kNow and keep its milliseconds,
// "-0d" is kNow itself, and leading zeros are allowed, as in "-00015m". 1601-01-01 is read, while
// 1600-12-31 is refused in the usage test.
TEST(TimeForms, NameTheLocalMomentsThatTheWindowWouldTake) {
    const struct {
        const char* text;
        LocalTime at;
    } cases[] = {
        {"2024-03-01", local(2024, 3, 1)},
        {"2024-03-01 06:30", local(2024, 3, 1, 6, 30)},
        {"2024-03-01 06:30:15", local(2024, 3, 1, 6, 30, 15)},
        {"2024-02-29 23:59:59", local(2024, 2, 29, 23, 59, 59)},
        {"1601-01-01", local(1601, 1, 1)},
        {"today", local(2024, 3, 10)},
        {"yesterday", local(2024, 3, 9)},
        {"-90m", local(2024, 3, 10, 12, 55, 36, 789)},
        {"-8h", local(2024, 3, 10, 6, 25, 36, 789)},
        {"-2d", local(2024, 3, 8, 14, 25, 36, 789)},
        {"-0d", kNow},
        {"-00015m", local(2024, 3, 10, 14, 10, 36, 789)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resolve(parseMoment(c.text), kNow), c.at);
    }
}

// Each text --from and --to take, read or refused with the option and the forms named.
TEST(TimeForms, TextsAreReadOrRefusedNamingTheOptionAndTheForms) {
    // An absent time marks a text that must be refused with the exact message.
    const struct {
        const char* text;
        std::optional<LocalTime> at; // none: refused
    } cases[] = {
        {"2026-12-12", local(2026, 12, 12)},
        {"2026-12-12 06:00", local(2026, 12, 12, 6)},
        {"2026-12-12 6:00", local(2026, 12, 12, 6)}, // the hour with one digit
        {"2026-12-12 0:00", local(2026, 12, 12)},
        {"2026-12-12 6:05:09", local(2026, 12, 12, 6, 5, 9)},
        {"2026-12-12 23:59:59", local(2026, 12, 12, 23, 59, 59)},
        {"today", local(2024, 3, 10)},
        {"-8h", local(2024, 3, 10, 6, 25, 36, 789)},
        {"12/12/2026", std::nullopt},
        {"12.12.2026", std::nullopt},
        {"2026-12-12T6:00", std::nullopt},
        {"2026-12-12 6", std::nullopt},
        {"2026-12-12 6:0", std::nullopt},
        {"2026-12-12 6:00:0", std::nullopt},
        {"2026-12-12 6:00:", std::nullopt},
        {"2026-12-12 6:00 ", std::nullopt},
        {"2026-12-12 006:00", std::nullopt},
        {"2026-12-12 24:00", std::nullopt},
        {"2026-12-12 :00", std::nullopt},
        {"2026-12-12 +6:00", std::nullopt},
        {"2026-12-12 -6:00", std::nullopt},
        {"2026-12-12  6:00", std::nullopt},
        {"2026-12-12 ", std::nullopt},
        {"2026-12-1", std::nullopt},
        {"", std::nullopt},
        {"-8w", std::nullopt},
    };
    // Each text is tried under both --from and --to, since both options share one parser and one
    // message. The hour may have one digit, but minutes and seconds need two, and no spaces are
    // allowed beyond the single one between date and time.
    for (const auto& c : cases) {
        for (const std::string option : {"--from", "--to"}) {
            SCOPED_TRACE(option + " \"" + c.text + "\"");
            const std::vector<std::string> args = {"--tag", "A", "--out", "x", option, c.text};
            // A text that is read must land in the option it was given to, so the moment is picked
            // from a.from or a.to by the option's name.
            if (c.at) {
                const Arguments a = parseArguments(args);
                const std::optional<Moment>& moment = option == "--from" ? a.from : a.to;
                ASSERT_TRUE(moment);
                EXPECT_EQ(resolve(*moment, kNow), *c.at);
                continue;
            }
            // A text that is read when it should be refused fails the case through ADD_FAILURE; an
            // exception other than UsageError escapes and fails the test.
            try {
                parseArguments(args);
                ADD_FAILURE() << "read";
            } catch (const UsageError& e) {
                // The whole message is compared, so it must quote the text and list every accepted
                // form.
                EXPECT_EQ(std::string(e.what()),
                          option + ": not a time: \"" + c.text +
                              "\"; use yyyy-MM-dd[ HH:mm[:ss]], today, yesterday or -N(m|h|d)");
            }
        }
    }
}

// Without --from, the start is kNow less one day, 2024-03-09 14:25:36.789, and the end is a span
// of 1 day. --to gives an end at a local time instead of a span. A span of 0h is accepted and kept
// as zero hours.
TEST(TimeForms, GiveTheTimeWindow) {
    using exporting::RelativeSpan;
    using exporting::SpanUnit;
    const struct {
        std::vector<std::string> args;
        LocalTime start;
        exporting::TimeWindow::End end;
    } cases[] = {
        // Nothing chosen: the window's defaults, from this moment yesterday for 1 day.
        {{}, local(2024, 3, 9, 14, 25, 36, 789), RelativeSpan{1, SpanUnit::Day}},
        {{"--from", "yesterday"}, local(2024, 3, 9), RelativeSpan{1, SpanUnit::Day}},
        {{"--from", "2024-03-01 06:00", "--span", "15m"},
         local(2024, 3, 1, 6),
         RelativeSpan{15, SpanUnit::Minute}},
        {{"--from", "-8h", "--span", "0h"},
         local(2024, 3, 10, 6, 25, 36, 789),
         RelativeSpan{0, SpanUnit::Hour}},
        {{"--span", "99d"}, local(2024, 3, 9, 14, 25, 36, 789), RelativeSpan{99, SpanUnit::Day}},
        {{"--from", "2024-03-01 06:00", "--to", "2024-03-01 14:00:30"},
         local(2024, 3, 1, 6),
         local(2024, 3, 1, 14, 0, 30)},
        {{"--from", "today", "--to", "-1m"}, local(2024, 3, 10), local(2024, 3, 10, 14, 24, 36, 789)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // The required options are appended after the time options, which shows that their
        // position on the command line does not matter.
        args.insert(args.end(), {"--tag", "A", "--out", "x"});
        const exporting::TimeWindow w = timeWindow(parseArguments(args), kNow, anyZone());
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(w.start(), c.start);
        EXPECT_TRUE(w.end() == c.end);
        // The window must hold the very zone it was given, not a copy, so the test compares
        // addresses.
        EXPECT_EQ(&w.zone(), &anyZone());
    }
}

// After an equals sign, a value may start with "-", as "--from=-2h" does, and a tag may hold a
// backslash. A relative time is read as a Moment of kind Back.
TEST(TimeForms, OptionsTakeTheirValuesAfterAnEqualsSignToo) {
    const Arguments a = parseArguments(
        {"--project=CC_A_1R", "--tag=Arc\\T1", "--from=-2h", "--span=1h", "--out=D:\\x", "--split"});
    EXPECT_EQ(a.project, "CC_A_1R");
    EXPECT_EQ(a.tags, std::vector<std::string>{"Arc\\T1"});
    ASSERT_TRUE(a.from);
    EXPECT_EQ(a.from->kind, Moment::Kind::Back);
    EXPECT_EQ(a.out, "D:\\x");
    // --split takes no value and simply sets the flag.
    EXPECT_TRUE(a.split);
}

} // namespace
} // namespace console
