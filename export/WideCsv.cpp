/*
 * Builds the wide CSV file in two passes. While entries are read, each entry's sink writes its
 * rows through SpoolWriter into a spool file of its own: one binary record per row, holding both
 * times and the cells already formatted. WideOutput::finish() then calls mergeWide, which opens a
 * SpoolReader on every spool and keeps taking the earliest universal time among the readers'
 * current records to write one row. WideOutput holds the column list, and the Spool sinks fill in
 * their spool paths, so every entry's sink must be done before finish(). Both the spools and the
 * merged file are named through the staging, and the merged file gets its real name only when
 * whole.
 */
#include "export/WideCsv.h"

#include "export/CsvWriter.h"
#include "export/ExportFormat.h"
#include "platform/CodePage.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace exporting {
namespace {

// A spool record: the universal and the local time in milliseconds since 1970, the cells' length,
// then the cells.
struct RecordHead {
    // Milliseconds since 1970, as the writer takes them from the times' counts.
    std::int64_t universal;
    std::int64_t local;
    std::uint32_t length;
};
// The head's size on disk is 20 bytes. sizeof(RecordHead) may be larger through padding after
// length, so writer and reader copy the fields at the fixed offsets 0, 8 and 16 instead of copying
// the struct.
constexpr std::size_t kHeadSize = 2 * sizeof(std::int64_t) + sizeof(std::uint32_t);

// Reads a spool's records in order. An entry without rows has no spool and reads as empty.
class SpoolReader {
  public:
    // Without a path, has() stays false and no file is opened. With one, the first record is read
    // at once, so the accessors describe the current record from construction on.
    SpoolReader(const std::optional<std::string>& path, std::size_t bufferSize) {
        if (!path) return;
        file_ = platform::InFile::open(*path);
        buffer_.resize(bufferSize);
        advance();
    }

    bool has() const { return has_; }
    std::int64_t universal() const { return head_.universal; }
    std::int64_t local() const { return head_.local; }
    std::string_view cells() const { return cells_; }

    // A clean end of file before a head clears has(). A file that ends inside a head or inside the
    // cells throws FileError. The cells are read whole, so the length in the head sets the memory
    // one record takes.
    void advance() {
        char head[kHeadSize];
        if (!read(head, kHeadSize, true)) {
            has_ = false;
            return;
        }
        std::memcpy(&head_.universal, head, 8);
        std::memcpy(&head_.local, head + 8, 8);
        std::memcpy(&head_.length, head + 16, 4);
        // cells_ is reused from record to record and is resized to the new length, so that read
        // fills it exactly.
        cells_.resize(head_.length);
        read(cells_.data(), head_.length, false);
        has_ = true;
    }

  private:
    // Exactly size bytes; false at the end of the file only where a record may end there.
    bool read(char* out, std::size_t size, bool mayEnd) {
        // A record may span any number of buffer refills: each pass copies what the buffer holds
        // and refills it when it is used up.
        while (size > 0) {
            if (pos_ == end_) {
                pos_ = 0;
                end_ = file_.read(buffer_.data(), buffer_.size());
                if (end_ == 0) {
                    // size == kHeadSize means no byte of this head has been read yet, so the file
                    // ended between two records. An end after part of a head is a cut record.
                    if (mayEnd && size == kHeadSize) return false;
                    throw platform::FileError(100, file_.path()); // Read beyond end of file
                }
            }
            // Example: with 10 bytes left in the buffer and a 20-byte head asked for, the first
            // pass copies 10 bytes, refills the buffer, and the second pass copies the other 10.
            const std::size_t n = std::min(size, end_ - pos_);
            std::memcpy(out, buffer_.data() + pos_, n);
            pos_ += n;
            out += n;
            size -= n;
        }
        return true;
    }

    platform::InFile file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    RecordHead head_{};
    std::string cells_;
    bool has_ = false;
};

// Headings are ANSI entry texts and the file is UTF-8, so each heading is converted before it is
// quoted as a CSV field.
std::string utf8Heading(const std::string& ansi, char separator) {
    std::string field;
    appendCsvField(field, platform::ansiToUtf8(ansi), separator);
    return field;
}

} // namespace

// cells_ formats with the same separators and quality setting as the wide file, so the stored
// cells go into the merged file unchanged.
SpoolWriter::SpoolWriter(platform::Separators separators, bool quality)
    : ValueWriter(platform::BufferedFile::kDefaultCapacity), cells_(separators, quality) {}

// Closes any earlier spool, then refuses a too-long path before anything is created.
void SpoolWriter::create(const std::string& path) {
    file_.close();
    checkPathLength(path);
    file_.create(path);
}

// The row number is not stored: the wide file has no Row column.
void SpoolWriter::writeValueLine(std::uint64_t, platform::SysTime universal, platform::LocalTime local,
                                 const datasources::Variant& value, const datasources::Variant& quality) {
    cells_.format(value, quality);
    const std::string_view v = cells_.value(), q = cells_.quality();
    const bool withQuality = cells_.withQuality();
    // The length counts the value and, when quality is written, the separator and the quality
    // text. Example: "12,5" with quality 128 and ';' gives "12,5;128", 8 bytes.
    const std::size_t length = v.size() + (withQuality ? 1 + q.size() : 0);
    if (length > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("A value's text is too long");
    char head[kHeadSize];
    const std::int64_t u = universal.time_since_epoch().count(), l = local.time_since_epoch().count();
    const auto n = static_cast<std::uint32_t>(length);
    // The fields are copied in the machine's byte order, at the offsets SpoolReader reads them
    // from.
    std::memcpy(head, &u, 8);
    std::memcpy(head + 8, &l, 8);
    std::memcpy(head + 16, &n, 4);
    file_.write(std::string_view(head, kHeadSize));
    file_.write(v);
    if (withQuality) {
        const char separator = cells_.separator();
        file_.write(std::string_view(&separator, 1));
        file_.write(q);
    }
}

bool mergeWide(const std::string& path, const std::vector<WideColumn>& columns,
               platform::Separators separators, bool quality, const std::function<bool()>& keepUp,
               platform::Staging& staging) {
    const char separator = csvSeparator(separators);
    const std::string_view sep(&separator, 1);
    // Buffers that together stay near 8 MB, however many columns there are.
    const std::size_t bufferSize = std::clamp<std::size_t>(
        (std::size_t{8} << 20) / std::max<std::size_t>(columns.size(), 1), 4096, 256 * 1024);
    // Each reader reads its first record here, before the output file is created, so a cut first
    // record throws first.
    std::vector<std::unique_ptr<SpoolReader>> spools;
    for (const WideColumn& c : columns)
        spools.push_back(std::make_unique<SpoolReader>(c.spool, bufferSize));

    checkPathLength(path);
    // The output is created under the staging's temporary name. Until publish(), no file at path
    // is touched.
    platform::StagedFiles staged(staging);
    platform::BufferedFile out;
    out.create(staged.add(path));
    try {
        std::string header(kUtf8ByteOrderMark);
        header += "UTC" + std::string(sep) + "Local";
        for (const WideColumn& c : columns) {
            // After each heading comes a Quality heading when quality is set, matching the value,
            // separator and quality that SpoolWriter stored.
            header += separator + utf8Heading(c.heading, separator);
            if (quality) header += std::string(sep) + "Quality";
        }
        out.write(header + "\r\n");

        CsvTimeFormatter universalText(separators), localText(separators);
        // A missing entry still fills its columns: with ';' and quality, ";" before the column and
        // emptyCell ";" give two empty cells.
        const std::string emptyCell = quality ? std::string(sep) : std::string();
        // rows only times the keepUp calls. Starting at 1 puts the first check after row 4096.
        for (std::int64_t rows = 1;; ++rows) {
            const SpoolReader* first = nullptr;
            // On a tie, the earliest column wins, and its local time is the one the row shows.
            for (const auto& s : spools)
                if (s->has() && (!first || s->universal() < first->universal())) first = s.get();
            if (!first) break;
            const std::int64_t at = first->universal();
            // Both times and the separator between them fit here: kMax characters for each time,
            // plus one.
            char times[2 * CsvTimeFormatter::kMax + 1];
            char* end = universalText.format(platform::SysTime{platform::Milliseconds{at}}, times);
            *end++ = separator;
            end = localText.format(platform::LocalTime{platform::Milliseconds{first->local()}}, end);
            out.write(std::string_view(times, static_cast<std::size_t>(end - times)));
            for (const auto& s : spools) {
                out.write(sep);
                // Only spools whose current record is at exactly this instant give a cell and
                // advance. A spool with two records at one time stamp gives the second on the next
                // row, with the same time.
                if (s->has() && s->universal() == at) {
                    out.write(s->cells());
                    s->advance();
                } else {
                    out.write(emptyCell);
                }
            }
            out.write("\r\n");
            // A false return deletes the unfinished temporary file and returns without publishing.
            if (rows % 4096 == 0 && !keepUp()) {
                out.abandon();
                return false;
            }
        }
        // The bytes reach the disk before publish() gives the file its name. keepUp runs
        // meanwhile, but its result is not used here.
        out.closeToDisk([&keepUp] { keepUp(); });
        staged.publish();
    } catch (...) {
        out.abandon();
        throw;
    }
    return true;
}

// One entry's rows, into its spool. The first row creates the spool.
class WideOutput::Spool final : public EntrySink {
  public:
    // The sink names its column by index, not by pointer: columns_ grows with each entry() call
    // and may reallocate.
    Spool(WideOutput& output, std::size_t column)
        : output_(output), column_(column), writer_(output.separators_, output.quality_) {}
    // For a sink destroyed without finish(), abandon() deletes the spool's unclosed file.
    ~Spool() override { writer_.abandon(); }

    void write(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
               const datasources::Variant& value, const datasources::Variant& quality) override {
        // The spool is created at the first row, so an entry without rows keeps no spool and
        // merges as an all-empty column. Its path comes from the output's spool StagedFiles.
        if (!writer_.isOpen()) {
            const std::string spool = output_.spools_.add(output_.path_);
            writer_.create(spool);
            output_.columns_[column_].spool = spool;
        }
        writer_.writeValueLine(row, universal, local, value, quality);
    }

    // The spool is read back by this run alone: it need not reach the disk. The entry's values take
    // their name with the wide file.
    EntryFinish finish(const std::function<void()>&) override {
        writer_.close();
        return {0, false};
    }

    const std::string& path() const override { return output_.path_; }

  private:
    WideOutput& output_;
    std::size_t column_;
    SpoolWriter writer_;
};

WideOutput::WideOutput(std::string path, platform::Separators separators, bool quality,
                       platform::Staging& staging, std::size_t entries)
    : path_(std::move(path)), separators_(separators), quality_(quality), staging_(staging),
      spools_(staging) {
    // Either check's error is rethrown with the file named, before any row is read.
    try {
        checkPathLength(path_);
        // The last temporary path is the longest: its number has the most digits.
        checkPathLength(staging.temporaryPathAhead(path_, static_cast<int>(entries) + 1));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + ". File: " + path_);
    }
    // What runs that died here left goes now, even when this run writes nothing.
    platform::removeDeadRunsFiles(platform::folderOf(path_), staging.run());
}

// Columns follow the order in which entries are opened. The spool path is filled in by the sink's
// first row.
std::unique_ptr<EntrySink> WideOutput::entry(const EntryInfo& entry) {
    columns_.push_back({entry.text, std::nullopt});
    return std::make_unique<Spool>(*this, columns_.size() - 1);
}

std::optional<int> WideOutput::finish(const std::function<bool()>& keepUp) {
    try {
        // nullopt when keepUp stopped the merge, otherwise 1 for the single wide file.
        if (!mergeWide(path_, columns_, separators_, quality_, keepUp, staging_)) return std::nullopt;
        return 1;
    } catch (const std::exception& e) {
        // Any failure, in the merge or in publishing, is reported with the file's path.
        throw std::runtime_error(std::string(e.what()) + ". File: " + path_);
    }
}

} // namespace exporting
