#pragma once
// Files that a run writes under temporary names beside their final ones, so that a file under a final
// name is whole at every instant, whatever ends the run, and a run that fails leaves the earlier file
// of that name as it was.
//
// In each folder it writes to, a run keeps a mark, ~Tarvello-<run>.lock, locked for as long as the run
// lives: the system lets it go when the process ends, however it ends. The run's temporary files are
// ~Tarvello-<run>-<n>.tmp. A run that comes to a folder removes the temporary files of every run whose
// mark nobody holds, the runs that died there, and never those of a run that is alive.
#include "platform/File.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

// One run's temporary files.
class Staging {
  public:
    Staging();
    // Removes the run's marks. Its temporary files are gone by then: StagedFiles removes them.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // A new temporary path in the folder of finalPath. The run's first in a folder sets its mark there
    // and removes what dead runs left; a FileError names finalPath when the mark cannot be set.
    std::string temporaryFor(const std::string& finalPath);
    // The path that temporaryFor(finalPath) gives `ahead` calls from now (1: the next one), as a path
    // whose length can be checked before anything is written. Sets no mark.
    std::string temporaryPathAhead(const std::string& finalPath, int ahead) const;

    const std::string& run() const { return run_; }

  private:
    struct Mark {
        std::string folder;
        std::string path;
        FileLock lock;
    };
    std::string run_;
    std::vector<Mark> marks_;
    int next_ = 0;
};

// The folder part of a path, as a prefix to put before a file name: up to and with its last "\" or "/";
// "C:" for a path on a drive without one; "" for a bare name.
std::string folderOf(const std::string& path);

// Removes the temporary files of the runs that left them in the folder and hold their mark no more.
// Returns how many files it removed.
int removeDeadRunsFiles(const std::string& folder, const std::string& ownRun = {});

// Files written under temporary names that take their final names together, once each one is whole:
// until then no file of those names is touched.
//
// publish() is one step for the names it touches, the final names of the files added and the files
// retired: it ends with the new files under every final name and the retired files gone, or it throws
// and leaves each name with the file it had before (or none, as before). It first sets the earlier
// files aside under temporary names of the run (all but the last file's, which its rename replaces in
// one step), then moves the new files in; on a failure it moves them back out and the earlier files
// back in. A rename that fails while it puts things back leaves that name as it then is.
//
// A run killed in the middle of publish() has no chance to put things back: a name then holds its
// earlier file, its new one, or none (its earlier file set aside, its new one not yet in). The next run
// into the folder removes the dead run's temporary files, the set-aside earlier files among them: its
// sweep does not put them back. A run that counts an entry as done only once publish() has returned
// (the incremental state) writes that entry's files again.
class StagedFiles {
  public:
    explicit StagedFiles(Staging& staging) : staging_(staging) {}
    // Removes the temporary files of the files that were not published.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // The path to write the next file at; publish() gives it the name finalPath. A failure is the
    // FileError that replacing finalPath would meet, named so.
    std::string add(const std::string& finalPath);
    // A file that publish() removes, in the same step: one that the files added take the place of. A
    // failure is the FileError that removing it would meet, named so.
    void retire(const std::string& path);
    // Gives each file its final name, and removes the retired files, in one step (above). Each file must
    // be written, on the disk and closed. A failure is a FileError naming the final name (or the retired
    // file) that could not be changed.
    void publish();

  private:
    Staging& staging_;
    std::vector<std::pair<std::string, std::string>> files_; // temporary, final
    std::vector<std::string> retired_;
};

} // namespace platform
