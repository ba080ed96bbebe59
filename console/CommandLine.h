#pragma once
// The command line of TarvelloExport.exe: its options, read into the choices that the window offers,
// and the usage text.
#include "datasources/Server.h"
#include "export/ArchiveCommand.h"
#include "export/ExportRun.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// A mistake on the command line; its text says which.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A moment as --from and --to take it: a local date and time, today or yesterday at 00:00, or a
// number of minutes, hours or days back from now.
struct Moment {
    enum class Kind { At, Today, Yesterday, Back };
    Kind kind = Kind::At;
    platform::LocalTime at; // Kind::At
    int count = 0;          // Kind::Back
    exporting::SpanUnit unit = exporting::SpanUnit::Day;
};

// The window's relative range: 0 to 99 minutes, hours or days.
struct Span {
    int count = 1;
    exporting::SpanUnit unit = exporting::SpanUnit::Day;
};

struct Arguments {
    bool help = false;
    bool version = false;
    bool list = false;
    std::optional<std::string> project; // 8-bit text in the ANSI code page, as every text below
    std::vector<std::string> tags;      // ARCHIVE\TAG or ARCHIVE, in the order given
    std::optional<Moment> from;         // the window's default when absent: this moment yesterday
    std::optional<Moment> to;
    std::optional<Span> span; // the window's default when neither --to nor --span: 1 day
    std::optional<std::string> out;
    std::optional<std::string> wide; // --wide: one CSV file of every entry, in place of --out
    bool split = false;
    std::optional<datasources::Server> server; // none: this machine's
    exporting::FileFormat format = exporting::FileFormat::Text;
    std::optional<exporting::Aggregation> aggregation; // --step, with --aggregate and --interpolated
    bool quality = false;
    // --incremental: each entry's window from where the last run into --out ended, to a lag before now.
    bool incremental = false;
    std::chrono::seconds lag{15 * 60};
    std::optional<std::string> log; // --log: a line per run appended to this file
    bool quiet = false;             // --quiet: no line on standard output after an export
    // --db: an ODBC connection string; the values go into that database in place of files.
    std::optional<std::string> db;
};

// Reads the arguments after the program's name. Throws UsageError.
Arguments parseArguments(const std::vector<std::string>& args);

Moment parseMoment(std::string_view text); // throws UsageError
Span parseSpan(std::string_view text);     // throws UsageError
// N{s|m|h|d} in seconds, N a whole number from 1. Throws UsageError.
std::int64_t parseStep(std::string_view text);
// N{s|m|h}, N a whole number from 0, up to 999 hours. Throws UsageError.
std::chrono::seconds parseLag(std::string_view text);

// The local time that a moment names, now being the local time of the run's start.
platform::LocalTime resolve(const Moment& moment, platform::LocalTime now);

// The time window of these choices in a zone, now being the local time of the run's start: from
// --from (this moment yesterday without it) to --to, or over --span (one day without either).
exporting::TimeWindow timeWindow(const Arguments& args, platform::LocalTime now, const platform::Zone& zone);

// What --help prints.
extern const char* const kUsage;
// What --version prints: the name and the version that the program's version resource carries.
extern const char* const kVersionText;

} // namespace console
