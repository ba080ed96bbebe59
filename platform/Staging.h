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
class StagedFiles {
  public:
    explicit StagedFiles(Staging& staging) : staging_(staging) {}
    // Removes the temporary files of the files that were not published.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // The path to write the next file at; publish() gives it the name finalPath. A failure is the
    // FileError that writing finalPath would meet, named so.
    std::string add(const std::string& finalPath);
    // Gives each file its final name, in the order added. Each must be written, on the disk and closed.
    void publish();

  private:
    Staging& staging_;
    std::vector<std::pair<std::string, std::string>> files_; // temporary, final
};

} // namespace platform
