/*
 * Reads TarvelloExport's arguments into an Arguments value and turns its moments and span into a
 * time window. parseArguments walks the arguments once, splitting "--option=value" forms. It hands
 * each value to a small parser (moment, span, step, lag, aggregate) that throws UsageError, and
 * stores single-use options only once. It then checks which options may be combined, in a fixed
 * order, so the first broken rule is the one reported. Moments stay symbolic (today, yesterday, N
 * back) until resolve and timeWindow apply them to the run's start time.
 */
#include "console/CommandLine.h"

#include "datasources/Server.h"

#include <charconv>

namespace console {

using platform::LocalTime;

// Joined at compile time with the TARVELLO_VERSION macro.
const char* const kVersionText = "TarvelloExport " TARVELLO_VERSION;

// The usage text states the same rules that parseArguments enforces, such as a span of 0 to 99 and
// --list taking only --project and --server, so a change to either belongs in both.
const char* const kUsage =
    "TarvelloExport: exports WinCC Tag Logging archives into text files, as Tarvello.exe does.\n"
    "\n"
    "Usage:\n"
    "  TarvelloExport --list [--project NAME] [--server NAME]\n"
    "  TarvelloExport [--project NAME] --tag ARCHIVE\\TAG [--tag ...] {--out DIR | --wide FILE | --db CONN}\n"
    "                 [--from TIME] [--to TIME | --span N{m|h|d}] [--split] [--server NAME]\n"
    "                 [--format text|csv] [--quality] [--step N{s|m|h|d} [--aggregate A] [--interpolated]]\n"
    "                 [--incremental [--lag N{s|m|h}]] [--log FILE] [--quiet]\n"
    "\n"
    "Options:\n"
    "  --project NAME   the runtime database, as --list shows it; the first one listed by default\n"
    "  --tag A\\T        tag T of archive A; an archive alone means all its tags. Repeatable\n"
    "  --from TIME      start, local time; this moment yesterday by default\n"
    "  --to TIME        end, local time\n"
    "  --span N{m|h|d}  length after the start, N from 0 to 99; 1d by default\n"
    "  --out DIR        the export folder; it must exist\n"
    "  --split          a new file every 65000 values\n"
    "  --wide FILE      one CSV file with the tags side by side: UTC, Local, a column per tag\n"
    "  --db CONNECTION  an ODBC connection string: the values go into that database (PostgreSQL or SQL\n"
    "                   Server), into the tables tarvello_tags, tarvello_values and tarvello_state, each\n"
    "                   value once; with --incremental each tag from where the database says it has come\n"
    "  --list           the projects, or with --project its archives and tags\n"
    "  --server NAME    another WinCC server, NAME or NAME\\INSTANCE; this machine's by default\n"
    "  --format F       text (the default): the text files; csv: files that Excel opens, in your locale\n"
    "  --quality        each value's quality code after it\n"
    "  --step N{s|m|h|d} one value per period of N (from 1) seconds, minutes, hours or local calendar\n"
    "                   days, computed by the archive provider from the window's start; a period holds\n"
    "                   its start and not its end\n"
    "  --aggregate A    with --step: first, last, min, max, avg (the default), sum or count\n"
    "  --interpolated   with --step: over the line through the values, a value for every period\n"
    "  --incremental    each tag from where the last run into --out ended (TarvelloExport.state there\n"
    "                   keeps it; --from for a tag it does not know yet) up to the run's start less --lag;\n"
    "                   the files' names carry the start, as TAG 20261212T000000Z.txt (UTC)\n"
    "  --lag N{s|m|h}   with --incremental: leave the last N seconds, minutes or hours, which the archive\n"
    "                   may not have made readable yet, to the next run; 15m by default\n"
    "  --log FILE       append a line about the run to FILE: its start, window, tags, values, files, status\n"
    "  --quiet          no line on standard output after an export: by default it says what the run\n"
    "                   exported, as N tags, M values in K files, window START to END UTC\n"
    "  --help           this text\n"
    "  --version        the program's name and version\n"
    "  TIME is yyyy-MM-dd[ HH:mm[:ss]] (the hour may have one digit), today, yesterday (each at 00:00),\n"
    "  or -N{m|h|d} back from now.\n"
    "\n"
    "Exit status: 0 done, 1 the export failed, 2 a usage error, 130 stopped by Ctrl+C.\n"
    "Every error line starts with \"TarvelloExport:\".\n"
    "\n"
    "Examples:\n"
    "  TarvelloExport --list\n"
    "  TarvelloExport --list --project CC_Plant_12_03_01_09_30_00R\n"
    "  TarvelloExport --tag TagArchive --from yesterday --to today --out D:\\Export\n"
    "  TarvelloExport --project CC_Plant_12_03_01_09_30_00R --tag \"TagArchive\\T1\" --tag "
    "\"TagArchive\\T2\"\n"
    "                 --from \"2024-03-01 06:00\" --to \"2024-03-01 14:00\" --out D:\\Export --split\n"
    "  TarvelloExport --tag TagArchive\\T1 --from -8h --span 8h --out D:\\Export\n"
    "  TarvelloExport --server PLANT2 --tag TagArchive --from yesterday --to today --out D:\\Plant2\n"
    "  TarvelloExport --tag TagArchive --incremental --from 2026-12-01 --out D:\\Export --log "
    "D:\\Export\\runs.log\n"
    "  TarvelloExport --tag TagArchive --incremental --from 2026-12-01\n"
    "                 --db \"Driver={ODBC Driver 18 for SQL Server};Server=central;Database=plant;"
    "Trusted_Connection=yes\"\n";

namespace {

// A whole number of digits only, at most maxDigits of them.
std::optional<int> number(std::string_view text, size_t maxDigits) {
    // Turning away over-long text first keeps from_chars from overflowing, since five digits
    // always fit an int. With maxDigits 2, "100" is refused.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    int n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars must consume the whole text, so "12a" fails. It accepts a leading minus, which
    // the sign test refuses, so "-5" gives nothing rather than -5.
    if (error != std::errc() || end != text.data() + text.size() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    return n;
}

// Only the span letters m, h and d map to a unit, and any other letter, s included, gives nothing,
// so spans and moments back never count seconds.
std::optional<exporting::SpanUnit> unit(char c) {
    switch (c) {
    case 'm':
        return exporting::SpanUnit::Minute;
    case 'h':
        return exporting::SpanUnit::Hour;
    case 'd':
        return exporting::SpanUnit::Day;
    default:
        return std::nullopt;
    }
}

// Minutes per span unit: 1, 60, or 1440 for a day.
std::int64_t unitMinutes(exporting::SpanUnit u) {
    return u == exporting::SpanUnit::Minute ? 1 : u == exporting::SpanUnit::Hour ? 60 : 1440;
}

// yyyy-MM-dd[ H:mm[:ss]], each field with exactly its digits but the hour, which may have one.
std::optional<LocalTime> dateTime(std::string_view text) {
    // Text shorter than yyyy-MM-dd is out. The first ten characters are the date and the rest, if
    // any, the time.
    if (text.size() < 10) return std::nullopt;
    std::string_view time = text.substr(10);
    text = text.substr(0, 10);
    auto field = [](std::string_view in, size_t at, size_t digits) {
        return number(in.substr(at, digits), digits);
    };
    // The dashes are checked by position and each field must be exactly its width of digits, so
    // "2024-3-01" fails on the month.
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = field(text, 0, 4), mo = field(text, 5, 2), d = field(text, 8, 2);
    std::optional<int> h = 0, mi = 0, s = 0;
    // Without a time part the moment is midnight, since h, mi and s start at 0.
    if (!time.empty()) {
        if (time[0] != ' ') return std::nullopt;
        time.remove_prefix(1);
        const size_t colon = time.find(':');
        // The hour has one or two digits before the first colon. " 6:05:30" leaves "6:05:30" with
        // the colon at 1, so h = 6. The rest, ":05:30", has six characters, giving mi = 5 and s =
        // 30, while ":05" (three characters) keeps s at 0.
        if (colon == std::string_view::npos || colon == 0 || colon > 2) return std::nullopt;
        h = number(time.substr(0, colon), 2);
        time.remove_prefix(colon);
        if (time.size() != 3 && time.size() != 6) return std::nullopt;
        if (time.size() == 6 && time[3] != ':') return std::nullopt;
        mi = field(time, 1, 2);
        if (time.size() == 6) s = field(time, 4, 2);
    }
    // A field that failed to parse is an empty optional, so this one test covers them all.
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    // Years before 1601 are refused.
    if (*y < 1601) return std::nullopt;
    const auto day = platform::civilDay(*y, *mo, *d); // none for 2023-02-29, 2024-04-31
    const auto clock = platform::clockTime(*h, *mi, *s);
    // An empty result from either civilDay or clockTime makes the text not a time, which turns
    // down impossible values that have the right shape.
    if (!day || !clock) return std::nullopt;
    return platform::LocalDays{*day} + *clock;
}

// The one message for every malformed --from or --to value; parseArguments prefixes it with the
// option's name.
UsageError notATime(std::string_view text) {
    return UsageError("not a time: \"" + std::string(text) +
                      "\"; use yyyy-MM-dd[ HH:mm[:ss]], today, yesterday or -N(m|h|d)");
}

} // namespace

Moment parseMoment(std::string_view text) {
    Moment moment;
    // The words must match exactly, so "Today" falls through to the date parser and fails.
    if (text == "today") {
        moment.kind = Moment::Kind::Today;
    } else if (text == "yesterday") {
        moment.kind = Moment::Kind::Yesterday;
    } else if (text.size() >= 3 && text[0] == '-') {
        const auto n = number(text.substr(1, text.size() - 2), 5);
        const auto u = unit(text.back());
        if (!n || !u) throw notATime(text);
        moment.kind = Moment::Kind::Back;
        moment.count = *n;
        moment.unit = *u;
    } else if (const auto at = dateTime(text)) {
        moment.at = *at;
    } else {
        throw notATime(text);
    }
    return moment;
}

Span parseSpan(std::string_view text) {
    // The text splits into up to two digits and a unit letter. "8h" is 8 hours, "0d" a zero
    // length, and "100h" is refused for its three digits, as is a bare "h".
    const auto n = text.size() >= 2 ? number(text.substr(0, text.size() - 1), 2) : std::nullopt;
    const auto u = text.empty() ? std::nullopt : unit(text.back());
    if (!n || !u)
        throw UsageError("not a span from 0 to 99 minutes, hours or days: \"" + std::string(text) + "\"");
    return Span{*n, *u};
}

namespace {

// N and a unit's letter, s, m, h or d, in seconds: nothing when the text is not one of the given units,
// or when N is below least or the seconds above most.
std::optional<std::int64_t> secondsOf(std::string_view text, std::string_view units, std::int64_t least,
                                      std::int64_t most) {
    std::int64_t n = 0;
    const char* const end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, n);
    // After the number comes exactly one character, which must be among the allowed units. A minus
    // sign parses, but the value then falls below least, so "-5m" is refused.
    if (error != std::errc() || rest == text.data() || text[0] == '+' || rest + 1 != end ||
        units.find(*rest) == std::string_view::npos || n < least)
        return std::nullopt;
    // Comparing N with most divided by the unit's seconds, rather than multiplying first, cannot
    // overflow. Integer division rounds down, so N × unit ≤ most still holds.
    const std::int64_t unit = exporting::stepUnitOf(*rest).seconds;
    if (n > most / unit) return std::nullopt;
    return n * unit;
}

} // namespace

// A step runs from 1 up to 999 999 999 seconds in all, whatever the unit letter.
std::int64_t parseStep(std::string_view text) {
    // The provider takes at most nine digits of seconds.
    if (const auto seconds = secondsOf(text, "smhd", 1, 999'999'999)) return *seconds;
    throw UsageError("not a step of a whole number of seconds, minutes, hours or days from 1: \"" +
                     std::string(text) + "\"");
}

std::chrono::seconds parseLag(std::string_view text) {
    // A lag may be 0, which holds nothing back, and is at most 999 hours, counted in seconds.
    if (const auto seconds = secondsOf(text, "smh", 0, 999 * 3600)) return std::chrono::seconds{*seconds};
    throw UsageError("not a lag of a whole number of seconds, minutes or hours: \"" + std::string(text) +
                     "\"");
}

// Names are matched exactly against exporting::kAggregates, so "AVG" is refused.
static exporting::Aggregation::Kind parseAggregate(std::string_view text) {
    for (const auto& [name, kind] : exporting::kAggregates)
        if (text == name) return kind;
    throw UsageError("--aggregate takes first, last, min, max, avg, sum or count, not \"" +
                     std::string(text) + "\"");
}

LocalTime resolve(const Moment& moment, LocalTime now) {
    switch (moment.kind) {
    case Moment::Kind::Today:
        // Today and Yesterday count from dayOf(now), the midnight that opens now's day.
        return platform::dayOf(now);
    case Moment::Kind::Yesterday:
        return platform::dayOf(now) - std::chrono::days{1};
    case Moment::Kind::Back:
        // Back subtracts whole minutes, so "-2d" is 2 × 1440 = 2880 minutes before now.
        return now - std::chrono::minutes{moment.count * unitMinutes(moment.unit)};
    case Moment::Kind::At:
        break;
    }
    // Kind::At returns the stored local time unchanged.
    return moment.at;
}

exporting::TimeWindow timeWindow(const Arguments& args, LocalTime now, const platform::Zone& zone) {
    // Without --from, the start is this moment yesterday.
    const LocalTime start = args.from ? resolve(*args.from, now) : now - std::chrono::days{1};
    // An explicit --to gives a window between two local times. Otherwise the end is relative to
    // the start, one day when --span is absent too, since Span defaults to 1 Day.
    if (args.to) return exporting::TimeWindow(start, resolve(*args.to, now), zone);
    const Span span = args.span.value_or(Span{});
    return exporting::TimeWindow(start, exporting::RelativeSpan{span.count, span.unit}, zone);
}

namespace {

// Keeps single-use options single: a second occurrence throws, even when it repeats the same
// value.
template <class T> void once(std::optional<T>& slot, T value, std::string_view option) {
    if (slot) throw UsageError(std::string(option) + " given twice");
    slot = std::move(value);
}

} // namespace

Arguments parseArguments(const std::vector<std::string>& args) {
    Arguments a;
    std::optional<std::int64_t> step;
    exporting::StepUnit stepUnit = exporting::kStepUnits[0];
    std::optional<exporting::Aggregation::Kind> aggregate;
    std::optional<std::string> format;
    std::optional<std::chrono::seconds> lag;
    bool interpolated = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" split at the first "=", so "--from=2024-03-01 06:00"
        // gives the option "--from" and that value. "-h=x" stays whole and is refused as an
        // unknown option.
        if (const size_t eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option.resize(eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            // An argument starting with "--" is taken as the next option, not a value, so a value
            // that begins with "--" needs the "=" form. A single dash passes, so "--from -8h"
            // works.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
                throw UsageError(option + " needs a value");
            return args[++i];
        };
        auto flag = [&](bool& slot) {
            // A flag refuses an inline value such as "--split=yes", and giving a flag twice is
            // accepted.
            if (inlineValue) throw UsageError(option + " takes no value");
            slot = true;
        };
        if (option == "--help" || option == "-h" || option == "/?") {
            flag(a.help);
        } else if (option == "--version") {
            flag(a.version);
        } else if (option == "--list") {
            flag(a.list);
        } else if (option == "--split") {
            flag(a.split);
        } else if (option == "--quality") {
            flag(a.quality);
        } else if (option == "--quiet") {
            flag(a.quiet);
        } else if (option == "--interpolated") {
            flag(interpolated);
        } else if (option == "--incremental") {
            flag(a.incremental);
        } else if (option == "--lag") {
            once(lag, parseLag(value()), option);
        } else if (option == "--log") {
            once(a.log, value(), option);
            if (a.log->empty()) throw UsageError("--log needs a file name");
        } else if (option == "--step") {
            const std::string text = value();
            // parseStep runs before once, so a malformed second --step reports its value rather
            // than the repetition. The unit letter is kept so the step can later be turned back
            // into a count of that unit.
            once(step, parseStep(text), option);
            stepUnit = exporting::stepUnitOf(text.back());
        } else if (option == "--aggregate") {
            once(aggregate, parseAggregate(value()), option);
        } else if (option == "--format") {
            once(format, value(), option);
            if (*format != "text" && *format != "csv")
                throw UsageError("--format takes text or csv, not \"" + *format + "\"");
            a.format = *format == "csv" ? exporting::FileFormat::Csv : exporting::FileFormat::Text;
        } else if (option == "--project") {
            once(a.project, value(), option);
        } else if (option == "--tag") {
            // --tag is the only valued option that may repeat; the tags keep their order,
            // duplicates included.
            std::string tag = value();
            if (tag.empty()) throw UsageError("--tag needs an archive or ARCHIVE\\TAG");
            a.tags.push_back(std::move(tag));
        } else if (option == "--from" || option == "--to") {
            const std::string text = value();
            std::optional<Moment> moment;
            try {
                // A moment error is rethrown with the option in front, as "--to: not a time: ...".
                moment = parseMoment(text);
            } catch (const UsageError& e) {
                throw UsageError(option + ": " + e.what());
            }
            // One once call serves both options by choosing the slot from the option's name.
            once(option == "--from" ? a.from : a.to, *moment, option);
        } else if (option == "--span") {
            once(a.span, parseSpan(value()), option);
        } else if (option == "--out") {
            once(a.out, value(), option);
        } else if (option == "--db") {
            once(a.db, value(), option);
            if (a.db->empty()) throw UsageError("--db needs an ODBC connection string");
        } else if (option == "--wide") {
            once(a.wide, value(), option);
            if (a.wide->empty()) throw UsageError("--wide needs a file name");
        } else if (option == "--server") {
            try {
                // Server::named reports a bad name with std::invalid_argument, which becomes a
                // usage error here.
                once(a.server, datasources::Server::named(value()), option);
            } catch (const std::invalid_argument& e) {
                throw UsageError("--server: " + std::string(e.what()));
            }
        } else if (option.rfind("-", 0) == 0) {
            throw UsageError("unknown option " + option);
        } else {
            throw UsageError("unexpected argument \"" + option + "\"");
        }
    }
    // --help and --version skip every combination check, so "--help --list --tag X" is still
    // answered.
    if (a.help || a.version) return a;
    if (a.to && a.span) throw UsageError("--to and --span exclude each other");
    // --aggregate and --interpolated only shape a stepped reading; when both are given without
    // --step, --aggregate is the one named.
    if ((aggregate || interpolated) && !step)
        throw UsageError(std::string(aggregate ? "--aggregate" : "--interpolated") + " needs --step");
    // The step goes back to a count of its own unit: "90m" becomes 90 with the minute unit. Avg is
    // the default aggregate.
    if (step)
        a.aggregation =
            exporting::stepAggregation(*step / stepUnit.seconds, stepUnit,
                                       aggregate.value_or(exporting::Aggregation::Avg), interpolated);
    // Without --incremental a lag is refused, and a.lag keeps its 15-minute default when none is
    // given.
    if (lag && !a.incremental) throw UsageError("--lag needs --incremental");
    if (lag) a.lag = *lag;
    if (a.list) {
        // format records whether --format was given at all, so even "--format text" is refused
        // beside --list.
        if (!a.tags.empty() || a.from || a.to || a.span || a.out || a.wide || a.split || format ||
            a.quality || step || a.incremental || a.log || a.quiet || a.db)
            throw UsageError("--list takes no other option than --project and --server");
        return a;
    }
    // Every option that shapes files or thins the values is refused with --db.
    if (a.db) {
        // The database holds every value with its quality code, nothing else.
        const std::pair<bool, const char*> excluded[] = {
            {a.out.has_value(), "--out"},     {a.wide.has_value(), "--wide"}, {step.has_value(), "--step"},
            {format.has_value(), "--format"}, {a.split, "--split"},           {a.quality, "--quality"}};
        for (const auto& [given, name] : excluded)
            if (given)
                throw UsageError(
                    std::string("--db writes every value with its quality code into the database: no ") +
                    name);
    }
    if (a.incremental) {
        // An incremental run always ends at the run's start less the lag, so a fixed end is
        // refused, and so is --wide.
        if (a.to || a.span)
            throw UsageError("--incremental ends each window at the run's start less --lag: no " +
                             std::string(a.to ? "--to" : "--span"));
        if (a.wide) throw UsageError("--incremental writes files into --out: no --wide");
    }
    // Every export needs a tag, database exports included.
    if (a.tags.empty()) throw UsageError("no --tag given");
    // A database export needs no --out, so it returns before the file checks.
    if (a.db) return a;
    if (a.wide) {
        if (a.out) throw UsageError("--wide and --out exclude each other");
        if (a.split) throw UsageError("--wide writes one file: no --split");
        if (format) throw UsageError("--wide writes CSV: no --format");
        // Wide output forces its own format, replacing the Text default.
        a.format = exporting::FileFormat::WideCsv;
        return a;
    }
    // Only per-tag file exports reach here, and they need the --out folder.
    if (!a.out) throw UsageError("no --out given");
    return a;
}

} // namespace console
