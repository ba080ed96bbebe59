#pragma once
// Incremental exports: each tag's window starts where the last run into the same folder ended for it,
// as the folder's state says, and ends a lag before the run's start. Windows are half-open, so runs one
// after another export each value once.
//
// The state is keyed on the tag (server, project, archive, tag's name), never on its label: a comment
// that an engineer edits changes the names of later files, not where the tag's values resume. What an
// entry reached is made durable in constant time: a line appended to a journal beside the state and
// flushed to the disk, as a write-ahead log takes a commit. The journal is folded into a freshly
// written state when the run ends, and by the next run when one died before.
#include "export/ArchiveCommand.h"
#include "export/EntryPlan.h"
#include "export/TimeWindow.h"
#include "platform/DateTime.h"
#include "platform/File.h"
#include "platform/Staging.h"
#include "platform/TimeZone.h"

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace console {

// In the export folder: what each tag has been exported up to, what entries reached since the state
// was last written, and the lock of the run under way.
inline constexpr const char* kStateFileName = "TarvelloExport.state";
inline constexpr const char* kJournalFileName = "TarvelloExport.journal";
inline constexpr const char* kLockFileName = "TarvelloExport.lock";

using exporting::TagReference;

// A state or journal that cannot be read or understood; its text names the file and the line.
class StateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// For each tag, the end of the last window exported.
class ExportState {
  public:
    // Reads the file at path; a missing file is an empty state. Throws StateError, also when whether
    // the file exists cannot be told.
    static ExportState read(const std::string& path);
    // The state as the file holds it, read from its text; file names it in errors. Lines of the
    // earlier format, keyed on an entry's text, are read as the tag that the text names. Throws
    // StateError.
    static ExportState parse(std::string_view text, const std::string& file);

    bool empty() const { return ends_.empty(); }
    std::optional<platform::SysTime> end(const TagReference& tag) const;
    void setEnd(const TagReference& tag, platform::SysTime end);
    // Whether a line was of the earlier format: the state is to be written anew.
    bool upgraded() const { return upgraded_; }

    // The file's text: UTF-8, a comment that says what it is, then a line per tag.
    std::string text() const;
    // Writes the file whole at path: under a temporary name beside it, flushed, then renamed.
    void write(const std::string& path, platform::Staging& staging) const;

  private:
    std::map<TagReference, platform::SysTime> ends_;
    bool upgraded_ = false;
};

// The journal's line of a tag's new end, with the checksum that tells a whole line from a cut one.
std::string journalLine(const TagReference& tag, platform::SysTime end);
// Applies the journal's text to the state, in order. A last line that a kill cut off (no line end) is
// ignored; any other line that cannot be read is a StateError naming the file and the line.
void replayJournal(std::string_view text, const std::string& file, ExportState& state);

// An incremental run's hold on its export folder: the lock, for the whole run, and the state, kept up
// to date after each entry at a cost that does not grow with the number of tags.
class IncrementalFolder {
  public:
    // Takes the lock, reads the state and replays a journal that a run left, then folds them into a
    // freshly written state when there was one. Throws
    // std::runtime_error when another run holds the lock, StateError when the state or the journal
    // cannot be read (they are then left as they are), a FileError naming the file otherwise.
    explicit IncrementalFolder(const std::string& folder);
    // Folds what the run's journal holds, when fold() did not; quietly: the next run folds otherwise.
    ~IncrementalFolder();
    IncrementalFolder(const IncrementalFolder&) = delete;
    IncrementalFolder& operator=(const IncrementalFolder&) = delete;

    bool knowsNothing() const { return state_.empty(); }
    std::optional<platform::SysTime> end(const TagReference& tag) const { return state_.end(tag); }
    const std::string& statePath() const { return statePath_; }

    // The tag's files have their final names: its next window starts at end. On the disk on return.
    void exported(const TagReference& tag, platform::SysTime end);
    // Writes the state anew with what the journal holds, then removes the journal; writes a state of
    // the earlier format anew too. Nothing when there is nothing to fold.
    void fold();

  private:
    std::string statePath_;
    std::string journalPath_;
    platform::FileLock lock_;
    ExportState state_;
    platform::Staging staging_;
    platform::OutFile journal_;  // open once the run's first entry is journalled
    bool unfolded_ = false;      // the journal holds lines that the state file does not
    bool earlierFormat_ = false; // the state file is keyed on entries' texts
};

// An entry's next window: from start (whole seconds) to the run's start less the lag, cut to the whole
// second, and with an aggregation cut to a whole number of its periods, local days in zone. Nothing when
// it holds no instant.
std::optional<exporting::HalfOpenWindow> nextWindow(platform::SysTime start, platform::SysTime runStart,
                                                    std::chrono::seconds lag,
                                                    const std::optional<exporting::Aggregation>& aggregation,
                                                    const platform::Zone& zone);

} // namespace console
