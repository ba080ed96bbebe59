#include "export/EntryFiles.h"

#include "export/CsvWriter.h"
#include "export/ExportFormat.h"
#include "export/LineWriter.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace exporting {
namespace {

// A large file goes to the disk on the way, while the writing thread would otherwise wait for the next
// rows, so that its close has little left to wait for.
constexpr std::size_t kToDiskEvery = 16 * 1024 * 1024;

// One entry's files: the first, then continuation files 1, 2, ... The first row opens the first file.
class EntryFiles final : public EntrySink {
  public:
    EntryFiles(const EntryFilesOutput::Settings& settings, platform::Staging& staging,
               const EntryFilesOutput::FolderNames& names, const EntryInfo& entry)
        : settings_(settings), names_(names), staged_(staging),
          directory_(exportDirectory(settings.exportPath)), base_(entry.baseName),
          extension_(settings.format == FileFormat::Csv ? ".csv" : ".txt"),
          replacesOwnParts_(entry.ownWindow), path_(firstFileName(directory_, base_, extension_)),
          writer_(makeWriter(settings)) {
        writer_->toDiskEvery(kToDiskEvery);
    }

    ~EntryFiles() override { writer_->abandon(); }

    // The first file, and for a window that replaces its own earlier parts, those parts.
    void checkReplaceable() override {
        checkPathLength(path_);
        naming([&] {
            if (wasThere(path_)) platform::checkReplaceable(path_);
            if (replacesOwnParts_)
                for (int k = 1; wasThere(part(k)) && isThere(part(k)); ++k)
                    platform::checkReplaceable(part(k));
        });
    }

    void write(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
               const datasources::Variant& value, const datasources::Variant& quality) override {
        if (files_ == 0) {
            open(path_);
        } else if (settings_.split && inFile_ >= kValuesPerFile) {
            writer_->closeToDisk();
            open(part(files_));
        }
        writer_->writeValueLine(row, universal, local, value, quality);
        ++inFile_;
    }

    EntryFinish finish(const std::function<void()>& meanwhile) override {
        if (files_ == 0) return {};
        writer_->closeToDisk(meanwhile);
        naming([&] {
            // A run that repeats a window writes its files anew: the parts that an earlier try of the
            // window wrote beyond this one's last would show its values twice. They go with the
            // publishing, in the same step; one that cannot go fails the entry.
            if (replacesOwnParts_)
                for (int k = files_; wasThere(part(k)) && isThere(part(k)); ++k)
                    staged_.retire(part(k));
            staged_.publish();
        });
        return {files_};
    }

    const std::string& path() const override { return failing_.empty() ? path_ : failing_; }

  private:
    static std::unique_ptr<ValueWriter> makeWriter(const EntryFilesOutput::Settings& s) {
        if (s.format == FileFormat::Csv) return std::make_unique<CsvWriter>(s.separators, s.quality);
        return std::make_unique<LineWriter>(s.separators, LineWriter::kDefaultBufferSize, s.quality);
    }

    std::string part(int k) const { return continuationFileName(directory_, base_, k, extension_); }

    // Whether the folder held the file when the run began. Only this run writes an entry's names.
    bool wasThere(const std::string& path) const { return names_.has(path.substr(directory_.size())); }

    // Whether an earlier part is there; none of a path too long for the system can be.
    static bool isThere(const std::string& path) {
        try {
            checkPathLength(path);
        } catch (const PathTooLongError&) {
            return false;
        }
        return platform::isThere(path);
    }

    // Runs f; a file error names the file that path() then gives. Only for steps whose errors name a
    // final name: those of the files being written name their temporary ones.
    template <class F> void naming(const F& f) {
        try {
            f();
        } catch (const platform::FileError& e) {
            failing_ = e.path();
            throw;
        }
    }

    void open(std::string path) {
        path_ = std::move(path);
        checkPathLength(path_);
        writer_->create(staged_.add(path_));
        writer_->writeHeader(settings_.caption);
        inFile_ = 0;
        ++files_;
    }

    const EntryFilesOutput::Settings& settings_;
    const EntryFilesOutput::FolderNames& names_;
    platform::StagedFiles staged_; // destroyed after the writer has let go of its file
    std::string directory_;
    std::string base_;
    std::string extension_;
    bool replacesOwnParts_;
    std::string path_;    // the final name of the file being written, or of the first one due
    std::string failing_; // the final name that a check or the publishing failed at
    std::unique_ptr<ValueWriter> writer_;
    int files_ = 0;           // files begun
    std::int64_t inFile_ = 0; // value lines in the file being written
};

} // namespace

namespace {

// The folder after the dead runs' files are gone.
const std::string& cleared(const std::string& folder, const platform::Staging& staging) {
    platform::removeDeadRunsFiles(folder, staging.run());
    return folder;
}

} // namespace

EntryFilesOutput::FolderNames::FolderNames(const std::string& folder) {
    for (const std::string& name : platform::filesIn(folder, ""))
        names_.insert(platform::asciiLower(name));
}

bool EntryFilesOutput::FolderNames::has(std::string_view name) const {
    return names_.count(platform::asciiLower(name)) > 0;
}

EntryFilesOutput::EntryFilesOutput(Settings settings, platform::Staging& staging)
    : settings_(std::move(settings)), staging_(staging),
      names_(cleared(exportDirectory(settings_.exportPath), staging)) {}

std::unique_ptr<EntrySink> EntryFilesOutput::entry(const EntryInfo& entry) {
    return std::make_unique<EntryFiles>(settings_, staging_, names_, entry);
}

} // namespace exporting
