#include "console/DatabaseRun.h"

#include "catalogue/ArchiveTree.h"
#include "catalogue/DataModule.h"
#include "catalogue/ProjectDiscovery.h"
#include "catalogue/Selection.h"
#include "database/BatchWriter.h"
#include "database/Database.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "datasources/SelectionEntry.h"
#include "datasources/VariantText.h"
#include "export/ArchiveCommand.h"
#include "export/EntryReads.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace console {
namespace {

using exporting::HalfOpenWindow;
using platform::SysTime;
using std::chrono::seconds;

constexpr seconds kLongestPiece = std::chrono::days{1};

std::string utcText(SysTime t) {
    return platform::isoText(t).substr(0, 19);
}

// An entry as the database keys it, in UTF-8: ARCHIVE\TAG - COMMENT.
struct EntryParts {
    std::string archive;
    std::string tag;
    std::string comment;
};

// The parts of an entry; the tag's name and comment from its label as the station holds it, when there
// is one: the ANSI code page may lack characters of a comment.
EntryParts partsOf(const std::string& entry, const std::wstring* heldLabel) {
    const std::string reference = datasources::tagReference(entry);
    const std::size_t slash = reference.find('\\');
    if (slash == std::string::npos) throw std::runtime_error("Not a tag: " + entry);
    const std::string archive = platform::ansiToUtf8(std::string_view(reference).substr(0, slash));
    if (heldLabel) {
        const std::size_t dash = heldLabel->find(L" - ");
        if (dash != std::wstring::npos)
            return {archive, platform::toUtf8(std::wstring_view(*heldLabel).substr(0, dash)),
                    platform::toUtf8(std::wstring_view(*heldLabel).substr(dash + 3))};
    }
    return {archive, platform::ansiToUtf8(std::string_view(reference).substr(slash + 1)),
            platform::ansiToUtf8(std::string_view(entry).substr(reference.size() + 3))};
}

// Each entry's label as the station holds it, where the two readings of the tree agree.
std::map<std::string, std::wstring> heldLabels(const std::vector<catalogue::ArchiveTags>& tree,
                                               const std::vector<catalogue::HeldTextTree::Archive>& held) {
    std::map<std::string, std::wstring> labels;
    if (tree.size() != held.size()) return labels;
    for (std::size_t a = 0; a < tree.size(); ++a) {
        if (tree[a].second.size() != held[a].second.size()) continue;
        for (std::size_t t = 0; t < tree[a].second.size(); ++t)
            if (platform::toAnsi(held[a].second[t]) == tree[a].second[t])
                labels.emplace(datasources::selectionEntry(tree[a].first, tree[a].second[t]),
                               held[a].second[t]);
    }
    return labels;
}

// Stopped by Ctrl+C between two batches: the open piece is rolled back.
struct Stopped {};

class Run {
  public:
    Run(database::Database& db, datasources::Connection& archive, Console& console,
        const platform::Zone& zone)
        : db_(db), archive_(archive), console_(console), zone_(zone), writer_(db.connection()) {}

    // Writes the entry's values over [start, end) in pieces. Incremental: `from` is where the run found
    // the tag's exported_to (nothing: no run has exported it). Returns false when another run moved it on
    // meanwhile: the tag is left to that run.
    bool exportEntry(const std::string& entry, std::int64_t tagId, SysTime start, SysTime end,
                     bool incremental, std::optional<SysTime> from, std::int64_t& values) {
        seconds length = kLongestPiece;
        for (SysTime at = start; at < end;) {
            const SysTime pieceEnd = std::min<SysTime>(end, at + length);
            std::int64_t written = 0;
            try {
                database::Piece piece(db_, tagId, &writer_);
                if (incremental) {
                    if (!piece.claim(from, pieceEnd)) return false;
                } else {
                    piece.replace(at, pieceEnd);
                }
                read(entry, {at, pieceEnd}, piece);
                written = piece.commit();
            } catch (const Stopped&) {
                throw;
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string(e.what()) + ". Tag: " + entry +
                                         ". Piece: " + utcText(at) + " to " + utcText(pieceEnd) + " UTC");
            }
            values += written;
            from = at = pieceEnd;
            // The next piece's length: about kPieceValues values at this piece's rate, at most a day.
            if (written > kPieceValues)
                length = std::max(seconds{1}, length * kPieceValues / written);
            else if (written < kPieceValues / 2)
                length = std::min(kLongestPiece, length * 2);
        }
        return true;
    }

  private:
    // The entry's values over the window into the piece, as the archive gives them.
    void read(const std::string& entry, const HalfOpenWindow& window, database::Piece& piece) {
        if (console_.stopRequested()) throw Stopped{};
        for (const exporting::EntryRead& r : exporting::entryReads(entry, window, std::nullopt, zone_)) {
            datasources::DataSet rows("ADODataSet_ArchiveData");
            rows.attach(archive_.execute(platform::fromAnsi(r.command), datasources::CommandType::Unknown));
            for (std::int64_t n = 1; !rows.atEnd(); rows.moveNext(), ++n) {
                const auto utc = platform::fromDayCount<SysTime>(datasources::toDateTime(rows.field(1)));
                if (r.keep && !r.keep->holds(utc)) continue;
                piece.add(utc, number(rows.field(2), "value"), integer(rows.field(3)));
                if (n % 1024 == 0 && console_.stopRequested()) throw Stopped{};
            }
        }
    }

    static std::optional<double> number(const datasources::Variant& v, const char* what) {
        if (v.isNull() || v.isEmpty()) return std::nullopt;
        if (const std::optional<double> n = datasources::numberOf(v)) return n;
        throw std::runtime_error(std::string("The archive gave a ") + what +
                                 " that is not a number: " + v.typeName());
    }

    static std::optional<std::int64_t> integer(const datasources::Variant& v) {
        const std::optional<double> n = number(v, "quality code");
        if (!n) return std::nullopt;
        return static_cast<std::int64_t>(*n);
    }

    database::Database& db_;
    datasources::Connection& archive_;
    Console& console_;
    const platform::Zone& zone_;
    // This thread reads the station (it holds the archive's connection) and formats the rows; the
    // writer's thread sends them.
    database::BatchWriter writer_;
};

struct Planned {
    std::string entry;
    std::int64_t tagId;
    std::optional<SysTime> exportedTo;
};

} // namespace

int exportIntoDatabase(const Arguments& args, const exporting::TimeWindow& window, Console& console,
                       SysTime runStart, DatabaseReport& report) {
    // The database first: one that cannot be reached ends the run before the station is read.
    std::optional<database::Database> db;
    try {
        db.emplace(platform::ansiToUtf8(*args.db));
    } catch (const database::DbError& e) {
        throw std::runtime_error(std::string("The database cannot be opened: ") + e.what());
    }

    const datasources::Server server = args.server.value_or(datasources::Server());
    catalogue::DataModule data(server);
    const std::optional<std::string> project = data.chooseProject(args.project);
    if (!project) throw std::runtime_error(platform::toAnsi(catalogue::kNoProjectMessage));
    const std::vector<catalogue::ArchiveTags> tree = data.readTree(*project);
    const std::vector<std::string> entries = catalogue::entriesForNames(tree, args.tags);
    const std::map<std::string, std::wstring> labels = heldLabels(tree, data.readHeldTexts(*project));

    // Each tag's row, and where the database says it has come: every tag is known before any is written.
    const std::string serverName = server.name().empty() ? "." : platform::ansiToUtf8(server.name());
    std::vector<Planned> plan;
    for (const std::string& entry : entries) {
        const auto held = labels.find(entry);
        const EntryParts parts = partsOf(entry, held == labels.end() ? nullptr : &held->second);
        const std::int64_t id =
            db->tag({serverName, platform::ansiToUtf8(*project), parts.archive, parts.tag}, parts.comment);
        const std::optional<SysTime> exportedTo = args.incremental ? db->exportedTo(id) : std::nullopt;
        if (args.incremental && !exportedTo && !args.from)
            throw UsageError("--from is needed for a tag that the database does not know yet: " + entry);
        plan.push_back({entry, id, exportedTo});
    }
    report.entries = static_cast<int>(plan.size());

    datasources::Connection archive("ADOConnection_ArchiveData", nullptr,
                                    datasources::CursorLocation::Server);
    archive.setConnectionString(platform::fromAnsi(exporting::archiveConnectionString(*project, server)));
    struct ClosedAtEnd {
        datasources::Connection& c;
        ~ClosedAtEnd() { c.close(); }
    } closed{archive};
    Run run(*db, archive, console, window.zone());

    const HalfOpenWindow whole = exporting::wholeSeconds(window);
    const SysTime incrementalEnd = std::chrono::floor<seconds>(runStart - args.lag);
    try {
        for (const Planned& p : plan) {
            const SysTime start = args.incremental ? p.exportedTo.value_or(whole.start) : whole.start;
            const SysTime end = args.incremental ? incrementalEnd : whole.end;
            if (end <= start) continue;
            report.window = report.window ? HalfOpenWindow{std::min(report.window->start, start),
                                                           std::max(report.window->end, end)}
                                          : HalfOpenWindow{start, end};
            if (!run.exportEntry(p.entry, p.tagId, start, end, args.incremental, p.exportedTo, report.values))
                console.err(
                    platform::fromAnsi("TarvelloExport: " + p.entry +
                                       ": another run has exported it meanwhile; left to that run\n"));
        }
    } catch (const Stopped&) {
        return kStopped;
    }
    return kDone;
}

} // namespace console
