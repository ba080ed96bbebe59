/*
 * Runs the station command line. runTool picks the command from args[0], and parse splits the
 * other arguments into positional words and --options, checked against that command's own set. The
 * command function validates them, resolves the station folder (with --server, a folder under
 * servers) and then builds, fills or configures the station. Errors are thrown, most as
 * UsageError, and runTool turns any std::exception into one line on err and exit status 1.
 * generate and import feed values through one Builder and commit only after all input is accepted;
 * create and demo run inside makeNewStation, which removes what they added if they fail.
 */
#include "station/Tool.h"

#include "datasources/Server.h"
#include "station/Builder.h"
#include "station/ExecuteTime.h"
#include "station/HostPath.h"
#include "station/Live.h"
#include "station/Settings.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>

namespace station {
namespace {

namespace fs = std::filesystem;

// Printed for no arguments or for --help, and appended to the error for an unknown command.
const char* const kUsage = "usage: tarvello-station create DIR | demo DIR | "
                           "generate DIR --project P --archive A --tags N --values M | "
                           "import DIR --project P --archive A --tag T [--comment C] FILE.csv | "
                           "live DIR --project P --archive A --tags T1,T2,... --rate R --until TIME | "
                           "slow DIR SECONDS | lag DIR SECONDS | end DIR included|excluded; each takes "
                           "--server NAME for the station of server NAME "
                           "(DIR/servers/NAME)";

// A wrong command line or input: reported as it is, without a prefix of ours.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// positional keeps the non-option words in order, with DIR first; options maps each --name to its
// value, at most one per name.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

// args[0] is the command, so the scan starts at 1. An option takes its value after = or from the
// next argument, even when that argument starts with --, so --tags --rate makes --rate the value
// of --tags. A bare -- is only two characters and counts as positional. An unknown or repeated
// option throws.
CommandLine parse(const std::vector<std::string>& args, const std::set<std::string>& known) {
    CommandLine line;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg, value;
            const auto equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
            } else {
                if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
                value = args[++i];
            }
            if (!known.count(name)) throw UsageError("unknown option " + name + " for " + args[0]);
            if (line.options.count(name)) throw UsageError(name + " is given twice");
            line.options[name] = value;
        } else {
            line.positional.push_back(arg);
        }
    }
    return line;
}

// Throws when the option is absent; an empty value given as --x= counts as present.
const std::string& required(const CommandLine& line, const std::string& name) {
    const auto it = line.options.find(name);
    if (it == line.options.end()) throw UsageError("missing " + name);
    return it->second;
}

// Rejects an empty name, any byte below 32 and a backslash. Bytes of 128 and up pass, so UTF-8
// names are allowed. import's messages join archive and tag with a backslash.
void checkName(const std::string& option, const std::string& name) {
    if (name.empty()) throw UsageError(option + " is empty");
    for (unsigned char c : name)
        if (c < 32 || c == '\\')
            throw UsageError(option + " " + name + ": names hold no control characters and no \\");
}

// from_chars must consume the whole text, so " 5", "+5" and "5x" fail, as do 0 and anything above
// most.
std::int64_t count(const CommandLine& line, const std::string& name, std::int64_t most) {
    const std::string& text = required(line, name);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > most)
        throw UsageError(name + " " + text + ": expected a whole number from 1 to " + std::to_string(most));
    return value;
}

// The folder of the station that the command works on: DIR, or with --server NAME the station of
// server NAME, DIR/servers/NAME.
std::string stationDir(const CommandLine& line) {
    // Every caller checks the size of positional first, so positional[0] exists.
    const std::string& dir = line.positional[0];
    const auto server = line.options.find("--server");
    if (server == line.options.end()) return dir;
    const std::string& name = server->second;
    if (const std::string problem = datasources::serverNameProblem(name); !problem.empty())
        throw UsageError("--server: " + problem);
    // A server name holding a backslash is refused.
    if (name.find('\\') != std::string::npos)
        throw UsageError("--server " + name + ": the stand-in serves each server's instance WINCC only");
    return dir + "/servers/" + name;
}

bool hasStation(const fs::path& folder) {
    return fs::exists(folder / "master.sqlite");
}

// A folder counts as a station only if master.sqlite exists in it; pathFromUtf8 turns the UTF-8
// argument into a path.
fs::path existingStation(const std::string& dir) {
    const fs::path folder = pathFromUtf8(dir);
    if (!hasStation(folder))
        throw UsageError(
            dir + " holds no station (no master.sqlite); make one with: tarvello-station create " + dir);
    return folder;
}

// Runs make in a folder that must not hold a station; on failure removes whatever it added.
template <class Make> void makeNewStation(const std::string& dir, Make make) {
    const fs::path folder = pathFromUtf8(dir);
    if (hasStation(folder)) throw UsageError(dir + " holds a station already");
    // The entries already present are recorded, so cleanup removes only what make added and never
    // the earlier contents of an existing folder.
    const bool existed = fs::exists(folder);
    std::set<fs::path> before;
    if (existed) {
        if (!fs::is_directory(folder)) throw UsageError(dir + " is not a folder");
        for (const auto& entry : fs::directory_iterator(folder))
            before.insert(entry.path());
    } else {
        fs::create_directories(folder);
    }
    try {
        make(hostPath(folder));
    } catch (...) {
        std::error_code ignored;
        if (!existed) {
            fs::remove_all(folder, ignored);
        } else {
            // Only top-level entries are compared: a new entry is removed whole, and anything new
            // inside an entry that existed before stays.
            for (const auto& entry : fs::directory_iterator(folder, ignored))
                if (!before.count(entry.path())) fs::remove_all(entry.path(), ignored);
        }
        throw;
    }
}

// A duplicate key is recognized only by the text of the exception, so this depends on SQLite's
// wording of that message.
bool isUniqueFailure(const std::exception& e) {
    return std::string(e.what()).find("UNIQUE constraint failed") != std::string::npos;
}

// Commits a Builder made with an empty project, in a folder that holds no station yet.
int create(const CommandLine& line) {
    if (line.positional.size() != 1) throw UsageError("create takes one folder: tarvello-station create DIR");
    makeNewStation(stationDir(line), [](const std::string& host) {
        Builder builder(host, "");
        builder.commit();
    });
    return 0;
}

int demo(const CommandLine& line) {
    if (line.positional.size() != 1) throw UsageError("demo takes one folder: tarvello-station demo DIR");
    // The week of values ends at this minute, so that the program's default window finds values.
    const platform::SysTime now = std::chrono::floor<std::chrono::minutes>(std::chrono::system_clock::now());
    makeNewStation(stationDir(line), [&](const std::string& host) { buildDemo(host, now); });
    return 0;
}

// Where a tag's generated values start when it holds none yet.
constexpr platform::SysTime kGenerateStart = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};

// Makes tags Tag1 to TagN in one archive, each with M values one second apart, so --tags 2
// --values 3 gives Tag1 and Tag2 three values each. Everything is committed once, at the end.
int generate(const CommandLine& line) {
    if (line.positional.size() != 1) throw UsageError("generate takes one folder");
    const fs::path folder = existingStation(stationDir(line));
    const std::string& project = required(line, "--project");
    if (const std::string problem = projectNameProblem(project); !problem.empty())
        throw UsageError("--project " + project + ": " + problem);
    const std::string& archive = required(line, "--archive");
    checkName("--archive", archive);
    const std::int64_t tags = count(line, "--tags", 100'000);
    const std::int64_t values = count(line, "--values", 1'000'000'000);
    Builder builder(hostPath(folder), project);
    for (std::int64_t t = 1; t <= tags; ++t) {
        const std::string tag = "Tag" + std::to_string(t);
        builder.addTag(archive, tag);
        Builder::Values sink = builder.values(archive, tag);
        // lastTime gives the tag's newest stored time, so a rerun continues one second after it
        // instead of colliding with earlier values.
        const platform::SysTime start =
            sink.lastTime() ? *sink.lastTime() + std::chrono::seconds{1} : kGenerateStart;
        for (std::int64_t i = 0; i < values; ++i) {
            Value v{start + std::chrono::seconds{i}, std::nullopt};
            // Each i with i % 10007 == 5000 (5000, 15007, ...) gets no value. The rest follow a
            // sine around 50 plus the tag number, rounded to three decimals: for t = 1 and i = 0,
            // round((50 + 0 + 1) * 1000) / 1000 = 51.
            if (i % 10'007 != 5'000)
                v.value = std::round((50.0 + 20.0 * std::sin(static_cast<double>(i) / 900.0) +
                                      static_cast<double>(t)) *
                                     1000.0) /
                          1000.0;
            sink.add(v);
        }
    }
    builder.commit();
    return 0;
}

// Splits at the first comma to get the time, then at the next comma to get the value and an
// optional quality. An empty value, as in TIME, or TIME,,192, leaves v.value unset, while a
// trailing comma with no quality fails. No blanks are trimmed, so in TIME, 1.5 the value is not a
// number.
Value parseLine(std::string_view line) {
    const auto comma = line.find(',');
    if (comma == std::string_view::npos) throw UsageError("expected TIME,VALUE[,QUALITY]");
    Value v;
    const std::optional<platform::SysTime> time = platform::parseIsoText(line.substr(0, comma));
    if (!time)
        throw UsageError("not a time YYYY-MM-DD HH:MM:SS[.fff]: \"" + std::string(line.substr(0, comma)) +
                         "\"");
    v.time = *time;
    std::string_view rest = line.substr(comma + 1);
    const auto second = rest.find(',');
    const std::string_view valueText = rest.substr(0, second);
    if (!valueText.empty()) {
        double value = 0;
        const auto [end, error] =
            std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
        if (error != std::errc() || end != valueText.data() + valueText.size())
            throw UsageError("not a number: \"" + std::string(valueText) + "\"");
        v.value = value;
    }
    if (second != std::string_view::npos) {
        const std::string_view qualityText = rest.substr(second + 1);
        const auto [end, error] =
            std::from_chars(qualityText.data(), qualityText.data() + qualityText.size(), v.quality);
        if (qualityText.empty() || error != std::errc() || end != qualityText.data() + qualityText.size() ||
            v.quality < 0 || v.quality > 0xFFFFFFFFLL)
            throw UsageError("quality is a whole number from 0 to 4294967295, not \"" +
                             std::string(qualityText) + "\"");
    }
    return v;
}

// Reads FILE line by line. A trailing CR is stripped so CRLF files work, and lines holding only
// blanks and tabs are skipped, though number still counts them. A bad line stops the import before
// anything is committed.
int import(const CommandLine& line) {
    if (line.positional.size() != 2) throw UsageError("import takes a folder and a CSV file");
    const fs::path folder = existingStation(stationDir(line));
    const std::string& file = line.positional[1];
    const std::string& project = required(line, "--project");
    if (const std::string problem = projectNameProblem(project); !problem.empty())
        throw UsageError("--project " + project + ": " + problem);
    const std::string& archive = required(line, "--archive");
    checkName("--archive", archive);
    const std::string& tag = required(line, "--tag");
    checkName("--tag", tag);
    std::ifstream in(pathFromUtf8(file), std::ios::binary);
    if (!in) throw UsageError(file + ": cannot be read");

    Builder builder(hostPath(folder), project);
    builder.addTag(archive, tag);
    if (const auto comment = line.options.find("--comment"); comment != line.options.end())
        builder.setComment(archive, tag, comment->second);
    Builder::Values sink = builder.values(archive, tag);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        try {
            const Value v = parseLine(text);
            try {
                // A duplicate time fails with the UNIQUE message and becomes a message naming
                // archive\tag and the time. Any other failure from add passes through unchanged.
                sink.add(v);
            } catch (const std::exception& e) {
                if (!isUniqueFailure(e)) throw;
                throw UsageError(archive + "\\" + tag + " already has a value at " +
                                 platform::isoText(v.time));
            }
        } catch (const UsageError& e) {
            throw UsageError(file + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    // in.bad tells a read failure apart from the normal end of file, where getline also stops.
    if (in.bad()) throw UsageError(file + ": read error");
    builder.commit();
    return 0;
}

// slow and lag: a number of seconds stored in the station's folder.
int storeSeconds(const std::string& command, const CommandLine& line,
                 void (*write)(const fs::path&, double)) {
    if (line.positional.size() != 2) throw UsageError(command + " takes a folder and a number of seconds");
    const fs::path folder = existingStation(stationDir(line));
    const std::string& text = line.positional[1];
    const std::optional<double> seconds = parseSeconds(text);
    if (!seconds) throw UsageError("SECONDS " + text + ": expected a number of seconds from 0 to 86400");
    write(folder, *seconds);
    return 0;
}

// --until: a time in UTC, or +SECONDS from now.
platform::SysTime untilTime(const std::string& text) {
    std::optional<platform::SysTime> until;
    if (!text.empty() && text[0] == '+') {
        double seconds = 0;
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), seconds);
        // +SECONDS accepts a fraction from 0 to 1e9, so +90 means ninety seconds after now, cut to
        // whole milliseconds. A bare + or trailing text leaves until empty, and the check below
        // throws.
        if (text.size() > 1 && error == std::errc() && end == text.data() + text.size() && seconds >= 0 &&
            seconds <= 1e9)
            until = std::chrono::floor<platform::Milliseconds>(std::chrono::system_clock::now() +
                                                               std::chrono::duration<double>(seconds));
    } else {
        until = platform::parseIsoText(text);
    }
    if (!until)
        throw UsageError("--until " + text +
                         ": expected a time YYYY-MM-DD HH:MM:SS[.fff] in UTC, or +SECONDS from now");
    return *until;
}

// Fills a LiveRun from the options and hands it to runLive, whose result becomes the exit status.
int live(const CommandLine& line) {
    if (line.positional.size() != 1) throw UsageError("live takes one folder");
    const fs::path folder = existingStation(stationDir(line));
    LiveRun run;
    run.project = required(line, "--project");
    if (const std::string problem = projectNameProblem(run.project); !problem.empty())
        throw UsageError("--project " + run.project + ": " + problem);
    run.archive = required(line, "--archive");
    checkName("--archive", run.archive);
    const std::string& tags = required(line, "--tags");
    // Splits --tags at commas; min maps "no more commas" to the end, so the last piece is handled
    // like the others. A,,B and A,B, each hold an empty piece and fail; A,B,A names A twice and
    // fails.
    for (std::size_t from = 0;;) {
        const std::size_t comma = std::min(tags.find(',', from), tags.size());
        const std::string tag = tags.substr(from, comma - from);
        if (tag.empty()) throw UsageError("--tags " + tags + ": a tag without a name");
        checkName("--tags", tag);
        if (std::find(run.tags.begin(), run.tags.end(), tag) != run.tags.end())
            throw UsageError("--tags " + tags + ": " + tag + " is named twice");
        run.tags.push_back(tag);
        if (comma == tags.size()) break;
        from = comma + 1;
    }
    // count limits --rate to 1 through 1000, so the narrowing to int keeps the value.
    run.rate = static_cast<int>(count(line, "--rate", 1000));
    run.until = untilTime(required(line, "--until"));
    run.hostFolder = hostPath(folder);
    return runLive(run);
}

// Stores true for included and false for excluded; any other word fails.
int endSetting(const CommandLine& line) {
    if (line.positional.size() != 2) throw UsageError("end takes a folder and included or excluded");
    const fs::path folder = existingStation(stationDir(line));
    const std::string& word = line.positional[1];
    if (word != "included" && word != "excluded")
        throw UsageError("end " + word + ": expected included or excluded");
    writeEndSetting(folder, word == "included");
    return 0;
}

} // namespace

// With empty args the usage goes to err with status 2, and with --help or -h as the first argument
// it goes to out with status 0. Each command is parsed with its own option set, and every set
// accepts --server. Any std::exception from parsing or running becomes one line on err and status
// 1.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << kUsage << "\n";
        return args.empty() ? 2 : 0;
    }
    try {
        const std::string& command = args[0];
        if (command == "create") return create(parse(args, {"--server"}));
        if (command == "demo") return demo(parse(args, {"--server"}));
        if (command == "generate")
            return generate(parse(args, {"--project", "--archive", "--tags", "--values", "--server"}));
        if (command == "import")
            return import(parse(args, {"--project", "--archive", "--tag", "--comment", "--server"}));
        if (command == "slow") return storeSeconds(command, parse(args, {"--server"}), writeSlowSetting);
        if (command == "lag") return storeSeconds(command, parse(args, {"--server"}), writeLagSetting);
        if (command == "end") return endSetting(parse(args, {"--server"}));
        if (command == "live")
            return live(parse(args, {"--project", "--archive", "--tags", "--rate", "--until", "--server"}));
        throw UsageError("unknown command \"" + command + "\"; " + kUsage);
    } catch (const std::exception& e) {
        err << "tarvello-station: " << e.what() << "\n";
        return 1;
    }
}

} // namespace station
