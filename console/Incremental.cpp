#include "console/Incremental.h"

#include "export/EntryReads.h"

#include "platform/BufferedFile.h"
#include "platform/CodePage.h"
#include "platform/File.h"

#include <algorithm>

namespace console {
namespace {

using platform::SysTime;

// The server of a key as the file writes it: "." for this machine's, which no server name can be.
const char* const kThisMachine = ".";

std::string utf8(const std::string& ansi) {
    return platform::toCodePage(platform::fromAnsi(ansi), platform::kUtf8CodePage);
}
std::string ansi(std::string_view utf8Text) {
    return platform::toAnsi(platform::fromCodePage(utf8Text, platform::kUtf8CodePage));
}

// A field with its tabs, line ends and other control characters, and "%", written as %XX: a line per
// entry whatever its text.
std::string escaped(std::string_view field) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : field) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '%') {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        const auto digit = [&](std::size_t at) -> int {
            if (at >= field.size()) return -1;
            const char c = field[at];
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = digit(i + 1), low = digit(i + 2);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

const char* const kHeading =
    "# TarvelloExport --incremental: for each entry exported into this folder, the end of the\r\n"
    "# values exported so far, in UTC; the next run starts there. Delete this file to start\r\n"
    "# again from --from. Fields, separated by tabs: end, server (. for this machine's),\r\n"
    "# project, entry.\r\n";

} // namespace

ExportState ExportState::read(const std::string& path) {
    if (!platform::exists(path)) return {};
    std::string text;
    try {
        platform::InFile in = platform::InFile::open(path);
        char buffer[64 * 1024];
        for (std::size_t n; (n = in.read(buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
    } catch (const platform::FileError& e) {
        throw StateError(path + " cannot be read: " + e.what());
    }
    return parse(text, path);
}

ExportState ExportState::parse(std::string_view text, const std::string& file) {
    ExportState state;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        ++number;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        const auto fail = [&](const std::string& what) {
            return StateError(file + ", line " + std::to_string(number) + ": " + what);
        };
        std::string_view fields[4];
        std::string_view rest = line;
        for (int i = 0; i < 3; ++i) {
            const std::size_t tab = rest.find('\t');
            if (tab == std::string_view::npos)
                throw fail("expected an end, a server, a project and an entry, separated by tabs");
            fields[i] = rest.substr(0, tab);
            rest.remove_prefix(tab + 1);
        }
        fields[3] = rest;
        const std::optional<SysTime> ended = platform::parseIsoText(fields[0]);
        if (!ended) throw fail("not a time yyyy-MM-dd HH:mm:ss.fff: \"" + std::string(fields[0]) + "\"");
        std::optional<std::string> server = unescaped(fields[1]), project = unescaped(fields[2]),
                                   entry = unescaped(fields[3]);
        if (!server || !project || !entry) throw fail("a % not followed by two hexadecimal digits");
        if (project->empty() || entry->empty()) throw fail("an entry without a project or text");
        EntryKey key{*server == kThisMachine ? std::string() : ansi(*server), ansi(*project), ansi(*entry)};
        if (state.end(key)) throw fail("a second line for the entry " + key.entry);
        state.ends_.emplace_back(std::move(key), *ended);
    }
    return state;
}

std::optional<SysTime> ExportState::end(const EntryKey& key) const {
    const auto found =
        std::find_if(ends_.begin(), ends_.end(), [&](const auto& e) { return e.first == key; });
    if (found == ends_.end()) return std::nullopt;
    return found->second;
}

void ExportState::setEnd(const EntryKey& key, SysTime end) {
    const auto found =
        std::find_if(ends_.begin(), ends_.end(), [&](const auto& e) { return e.first == key; });
    if (found == ends_.end())
        ends_.emplace_back(key, end);
    else
        found->second = end;
}

std::string ExportState::text() const {
    std::string text = kHeading;
    for (const auto& [key, end] : ends_)
        text += platform::isoText(end) + "\t" +
                (key.server.empty() ? kThisMachine : escaped(utf8(key.server))) + "\t" +
                escaped(utf8(key.project)) + "\t" + escaped(utf8(key.entry)) + "\r\n";
    return text;
}

void ExportState::write(const std::string& path, platform::Staging& staging) const {
    platform::StagedFiles staged(staging);
    platform::BufferedFile file;
    file.create(staged.add(path));
    try {
        file.write(text());
        file.closeToDisk();
    } catch (...) {
        file.abandon();
        throw;
    }
    staged.publish();
}

std::optional<exporting::HalfOpenWindow> nextWindow(SysTime start, SysTime runStart, std::chrono::seconds lag,
                                                    const std::optional<exporting::Aggregation>& aggregation,
                                                    const platform::Zone& zone) {
    SysTime end = std::chrono::floor<std::chrono::seconds>(runStart - lag);
    if (aggregation) end = exporting::lastWholePeriodEnd(start, end, *aggregation, zone);
    if (end <= start) return std::nullopt;
    return exporting::HalfOpenWindow{start, end};
}

} // namespace console
