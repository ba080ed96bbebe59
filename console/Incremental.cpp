/*
 * Keeps, for one export folder, each tag's end of exported values in a tab-separated state file,
 * with an append-only journal whose lines carry a CRC-32 sum. IncrementalFolder takes a lock file,
 * reads the state, replays any journal over it and folds at once when a journal was found. Each
 * exported() sets the tag's end in memory, then appends and flushes a journal line. fold() writes
 * the whole state through staging and only then removes the journal, so a kill between the two
 * costs a replay and loses no end. nextWindow gives the window from a tag's end to the run's start
 * less the lag.
 */
#include "console/Incremental.h"

#include "export/EntryReads.h"
#include "export/ExportFormat.h"

#include "platform/BufferedFile.h"
#include "platform/CodePage.h"
#include "platform/Faults.h"
#include "platform/File.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace console {
namespace {

using platform::SysTime;

// The server of a key as the file writes it: "." for this machine's, which no server name can be.
const char* const kThisMachine = ".";

// A field with its tabs, line ends and other control characters, and "%", written as %XX: a line per
// entry whatever its text.
std::string escaped(std::string_view field) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : field) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays whole; a tab (0x09)
        // becomes "%09" and "%" itself becomes "%25", so unescaped can tell an escape from a
        // literal percent.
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

// Reverses escaped. Only the uppercase digits that escaped writes are accepted: "%0a", "%G1" or a
// trailing "%4" give nothing, which keyedEnd turns into a StateError.
std::optional<std::string> unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        const auto digit = [&](std::size_t at) -> int {
            // Past the end counts as no digit, so a truncated escape fails instead of reading
            // beyond the field.
            if (at >= field.size()) return -1;
            const char c = field[at];
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = digit(i + 1), low = digit(i + 2);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's ++i then moves past the escape.
        i += 2;
    }
    return out;
}

// Every heading line starts with '#', which parse skips when the file is read back.
const char* const kHeading =
    "# TarvelloExport --incremental: for each tag exported into this folder, the end of the values\r\n"
    "# exported so far, in UTC; the next run starts there. Delete this file and\r\n"
    "# TarvelloExport.journal to start again from --from. Fields, separated by tabs: end, server\r\n"
    "# (. for this machine's), project, archive, tag.\r\n";

// CRC-32 (IEEE), as zip computes it.
std::uint32_t crc32(std::string_view text) {
    // Built once, on the first call, as a function-local static.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : text)
        c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string hex8(std::uint32_t n) {
    char text[9];
    // Always eight uppercase digits, so the sum compares as text with the one replayJournal
    // recomputes; the nine bytes hold the digits and the terminator.
    std::snprintf(text, sizeof text, "%08X", n);
    return text;
}

// end, server, project, archive, tag: the fields of a state line, and of a journal line before its sum.
std::string keyLine(const TagReference& tag, SysTime end) {
    // The end is written unescaped and every name escaped after conversion to UTF-8, so a tab in a
    // name cannot split the line. An empty server is written as ".".
    return platform::isoText(end) + "\t" +
           (tag.server.empty() ? kThisMachine : escaped(platform::ansiToUtf8(tag.server))) + "\t" +
           escaped(platform::ansiToUtf8(tag.project)) + "\t" + escaped(platform::ansiToUtf8(tag.archive)) +
           "\t" + escaped(platform::ansiToUtf8(tag.tag));
}

// A line's fields, split at its tabs.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        // Consecutive tabs are not merged: "a\t\tb" gives three fields, the middle one empty, and
        // an empty line gives one empty field.
        fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) return fields;
        at = tab + 1;
    }
}

// The lines of a text, each without its line end, numbered from 1; the last without a line end too.
template <class Each> void forEachLine(std::string_view text, Each&& each) {
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        ++number;
        std::size_t end = text.find('\n', at);
        // The flag tells replayJournal whether the line reached its '\n'. For "x\r\ny", each gets
        // ("x", 1, true), then ("y", 2, false); a text ending in '\n' gives no empty last line.
        const bool ended = end != std::string_view::npos;
        if (!ended) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line, number, ended);
    }
}

struct KeyedEnd {
    TagReference tag;
    SysTime end;
};

// The tag and end of a line's fields: end, server, project, archive, tag; or end, server, project,
// entry, as the state was written before it was keyed on the tag.
template <class Fail>
KeyedEnd keyedEnd(const std::vector<std::string_view>& fields, Fail&& fail, bool& earlier) {
    // Five fields are the current form; four are the form keyed on the entry.
    if (fields.size() != 4 && fields.size() != 5)
        throw fail("expected an end, a server, a project, an archive and a tag, separated by tabs");
    const std::optional<SysTime> ended = platform::parseIsoText(fields[0]);
    if (!ended) throw fail("not a time yyyy-MM-dd HH:mm:ss.fff: \"" + std::string(fields[0]) + "\"");
    std::vector<std::string> texts;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::optional<std::string> text = unescaped(fields[i]);
        if (!text) throw fail("a % not followed by two hexadecimal digits");
        texts.push_back(platform::utf8ToAnsi(*text));
    }
    // Maps "." back to the empty server, mirroring keyLine.
    const std::string server = texts[0] == kThisMachine ? std::string() : texts[0];
    earlier = fields.size() == 4;
    if (earlier) {
        if (texts[1].empty() || texts[2].empty()) throw fail("an entry without a project or text");
        // texts[2] is the whole entry here, which tagOf splits into the tag's reference.
        return {exporting::tagOf(server, texts[1], texts[2]), *ended};
    }
    // The archive, texts[2], may be empty; the project and the tag's name may not.
    if (texts[1].empty() || texts[3].empty()) throw fail("a tag without a project or name");
    return {{server, texts[1], texts[2], texts[3]}, *ended};
}

std::string tagText(const TagReference& tag) {
    return tag.archive + "\\" + tag.tag;
}

// The whole file at path; nothing when there is none.
std::optional<std::string> readWhole(const std::string& path) {
    std::string text;
    try {
        platform::InFile in = platform::InFile::open(path);
        char buffer[64 * 1024];
        for (std::size_t n; (n = in.read(buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
    } catch (const platform::FileError& e) {
        // Only error code 2 yields nothing, so a folder without the file starts from an empty
        // state; any other read failure throws a StateError naming the path.
        if (e.code() == 2) return std::nullopt;
        throw StateError(path + " cannot be read: " + e.what());
    }
    return text;
}

} // namespace

ExportState ExportState::read(const std::string& path) {
    const std::optional<std::string> text = readWhole(path);
    return text ? parse(*text, path) : ExportState();
}

ExportState ExportState::parse(std::string_view text, const std::string& file) {
    ExportState state;
    forEachLine(text, [&](std::string_view line, int number, bool) {
        if (line.empty() || line[0] == '#') return;
        const auto fail = [&](const std::string& what) {
            return StateError(file + ", line " + std::to_string(number) + ": " + what);
        };
        bool earlier = false;
        KeyedEnd read = keyedEnd(fieldsOf(line), fail, earlier);
        // Once any line has four fields the whole state counts as upgraded; the constructor then
        // forces a fold that rewrites it in five fields.
        state.upgraded_ = state.upgraded_ || earlier;
        // A repeated tag in the state is an error, unlike the journal, where a later line
        // overrides an earlier one.
        if (state.end(read.tag)) throw fail("a second line for the tag " + tagText(read.tag));
        state.ends_.emplace(std::move(read.tag), read.end);
    });
    return state;
}

std::optional<SysTime> ExportState::end(const TagReference& tag) const {
    const auto found = ends_.find(tag);
    if (found == ends_.end()) return std::nullopt;
    return found->second;
}

void ExportState::setEnd(const TagReference& tag, SysTime end) {
    ends_.insert_or_assign(tag, end);
}

std::string ExportState::text() const {
    std::string text = kHeading;
    for (const auto& [tag, end] : ends_)
        text += keyLine(tag, end) + "\r\n";
    return text;
}

// The file goes through staging: publish is reached only after the text is written and closed to
// disk, and any failure abandons the staged file and rethrows.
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

std::string journalLine(const TagReference& tag, SysTime end) {
    const std::string fields = keyLine(tag, end);
    // The sum covers the fields without the tab before it; replayJournal recomputes it over the
    // same span.
    return fields + "\t" + hex8(crc32(fields)) + "\r\n";
}

void replayJournal(std::string_view text, const std::string& file, ExportState& state) {
    forEachLine(text, [&](std::string_view line, int number, bool ended) {
        // A kill while the line was appended: it never was made durable, and its entry is exported again.
        if (!ended) return;
        const auto fail = [&](const std::string& what) {
            return StateError(file + ", line " + std::to_string(number) + ": " + what);
        };
        // The sum is the last field, and escaped names hold no tab, so the last tab is its
        // separator.
        const std::size_t tab = line.rfind('\t');
        if (tab == std::string_view::npos || line.substr(tab + 1) != hex8(crc32(line.substr(0, tab))))
            throw fail("a line whose checksum does not match");
        bool earlier = false;
        std::vector<std::string_view> fields = fieldsOf(line.substr(0, tab));
        // The journal is written only in the five-field form, so a four-field line is rejected
        // here even though keyedEnd accepts it.
        if (fields.size() != 5) throw fail("expected an end, a server, a project, an archive and a tag");
        KeyedEnd read = keyedEnd(fields, fail, earlier);
        // setEnd overwrites, so replaying in file order leaves each tag at its latest journalled
        // end.
        state.setEnd(read.tag, read.end);
    });
}

IncrementalFolder::IncrementalFolder(const std::string& folder)
    : statePath_(exporting::exportDirectory(folder) + kStateFileName),
      journalPath_(exporting::exportDirectory(folder) + kJournalFileName) {
    const std::string lockPath = exporting::exportDirectory(folder) + kLockFileName;
    // The lock comes before any read; when it cannot be taken the constructor throws, and the
    // state is neither read nor written.
    std::optional<platform::FileLock> lock = platform::FileLock::tryTake(lockPath);
    if (!lock) throw std::runtime_error("Another incremental run is exporting into " + folder);
    lock_ = std::move(*lock);
    // The state is read first and the journal replayed over it, since the journal's lines are
    // newer than the last fold.
    state_ = ExportState::read(statePath_);
    earlierFormat_ = state_.upgraded();
    const std::optional<std::string> journal = readWhole(journalPath_);
    if (journal) replayJournal(*journal, journalPath_, state_);
    // The state of the earlier format is written anew by the run's own fold: a run that stops at a
    // mistake leaves it as it was.
    unfolded_ = journal.has_value();
    if (unfolded_) fold();
}

IncrementalFolder::~IncrementalFolder() {
    try {
        // Errors are swallowed because a destructor must not throw; the journal is left for the
        // next run.
        if (unfolded_) fold();
    } catch (...) {
        // The journal stays: the next run folds it.
    }
}

void IncrementalFolder::exported(const TagReference& tag, SysTime end) {
    // The end is set in memory before the journal is written, and the journal is opened on the
    // first call only.
    state_.setEnd(tag, end);
    unfolded_ = true;
    try {
        if (!journal_.isOpen()) journal_ = platform::OutFile::append(journalPath_);
        journal_.write(journalLine(tag, end));
        unsigned long code = 0;
        // When shouldFail reports the StateJournal point, the code it sets is thrown as a flush
        // failure, taking the same path as a real one.
        if (platform::faults::shouldFail(platform::faults::Point::StateJournal, code))
            throw platform::FileError(code, journalPath_, platform::FileOperation::Flush);
        journal_.flushToDisk();
    } catch (const platform::FileError& e) {
        throw e.named();
    }
}

void IncrementalFolder::fold() {
    // Nothing to do when no line was journalled since the last fold and the state is already in
    // the current form.
    if (!unfolded_ && !earlierFormat_) return;
    try {
        // The journal is closed before the state is written and before it is removed.
        journal_.close();
        state_.write(statePath_, staging_);
        unsigned long code = 0;
        if (platform::faults::shouldFail(platform::faults::Point::StateFold, code))
            throw platform::FileError(code, journalPath_, platform::FileOperation::Remove);
    } catch (const platform::FileError& e) {
        throw std::runtime_error("Cannot write " + statePath_ + ": " + e.describe());
    }
    // Once the state holds every line, the journal says nothing new: a kill before it goes costs a replay.
    if (!platform::removeFile(journalPath_) && platform::exists(journalPath_))
        throw std::runtime_error("Cannot remove " + journalPath_);
    // The flags are cleared only after the journal is gone; when removal fails they stay set and
    // the destructor tries the fold again.
    unfolded_ = false;
    earlierFormat_ = false;
}

std::optional<exporting::HalfOpenWindow> nextWindow(SysTime start, SysTime runStart, std::chrono::seconds lag,
                                                    const std::optional<exporting::Aggregation>& aggregation,
                                                    const platform::Zone& zone) {
    // Example: runStart 12:00:30.5 with a 30 s lag gives an end of 12:00:00; for a tag whose end
    // is already 12:00:00 the window is empty and nothing is returned.
    SysTime end = std::chrono::floor<std::chrono::seconds>(runStart - lag);
    // With an aggregation, the end is pulled back to the last whole period after start, so a
    // period is never exported half done.
    if (aggregation) end = exporting::lastWholePeriodEnd(start, end, *aggregation, zone);
    if (end <= start) return std::nullopt;
    return exporting::HalfOpenWindow{start, end};
}

} // namespace console
