#include "export/EntryFiles.h"

#include "export/CsvWriter.h"
#include "export/ExportFormat.h"
#include "export/LineWriter.h"
#include "platform/File.h"

namespace exporting {
namespace {

// One entry's files: the first, then continuation files 1, 2, ... The first row opens the first file.
class EntryFiles final : public EntrySink {
  public:
    EntryFiles(const EntryFilesOutput::Settings& settings, platform::Staging& staging, const EntryInfo& entry)
        : settings_(settings), staged_(staging), directory_(exportDirectory(settings.exportPath)),
          base_(entry.baseName), extension_(settings.format == FileFormat::Csv ? ".csv" : ".txt"),
          replacesOwnParts_(entry.ownWindow), path_(firstFileName(directory_, base_, extension_)),
          writer_(makeWriter(settings)) {}

    ~EntryFiles() override { writer_->abandon(); }

    void write(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
               const datasources::Variant& value, const datasources::Variant& quality) override {
        if (files_ == 0) {
            open(path_);
        } else if (settings_.split && inFile_ >= kValuesPerFile) {
            writer_->closeToDisk();
            open(continuationFileName(directory_, base_, files_, extension_));
        }
        writer_->writeValueLine(row, universal, local, value, quality);
        ++inFile_;
    }

    EntryFinish finish(const std::function<void()>& meanwhile) override {
        if (files_ == 0) return {};
        writer_->closeToDisk(meanwhile);
        staged_.publish();
        // A run that repeats a window writes its files anew: the parts that an earlier try of the window
        // wrote beyond this one's last would show its values twice.
        if (replacesOwnParts_)
            for (int k = files_; removeIfThere(continuationFileName(directory_, base_, k, extension_)); ++k) {
            }
        return {files_};
    }

    const std::string& path() const override { return path_; }

  private:
    static std::unique_ptr<ValueWriter> makeWriter(const EntryFilesOutput::Settings& s) {
        if (s.format == FileFormat::Csv) return std::make_unique<CsvWriter>(s.separators, s.quality);
        return std::make_unique<LineWriter>(s.separators, LineWriter::kDefaultBufferSize, s.quality);
    }

    static bool removeIfThere(const std::string& path) {
        return platform::exists(path) && platform::removeFile(path);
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
    platform::StagedFiles staged_; // destroyed after the writer has let go of its file
    std::string directory_;
    std::string base_;
    std::string extension_;
    bool replacesOwnParts_;
    std::string path_; // the final name of the file being written, or of the first one due
    std::unique_ptr<ValueWriter> writer_;
    int files_ = 0;           // files begun
    std::int64_t inFile_ = 0; // value lines in the file being written
};

} // namespace

EntryFilesOutput::EntryFilesOutput(Settings settings, platform::Staging& staging)
    : settings_(std::move(settings)), staging_(staging) {
    platform::removeDeadRunsFiles(exportDirectory(settings_.exportPath), staging.run());
}

std::unique_ptr<EntrySink> EntryFilesOutput::entry(const EntryInfo& entry) {
    return std::make_unique<EntryFiles>(settings_, staging_, entry);
}

} // namespace exporting
