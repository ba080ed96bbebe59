#include "platform/Staging.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace platform {
namespace {

const std::string kPrefix = "~Tarvello-";

std::string markName(const std::string& run) {
    return kPrefix + run + ".lock";
}

// The run that a file of ours belongs to: the text between the prefix and the first "-" or ".".
std::string runOf(const std::string& name) {
    const std::size_t end = name.find_first_of("-.", kPrefix.size());
    return end == std::string::npos ? std::string() : name.substr(kPrefix.size(), end - kPrefix.size());
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The process and a count of the runs it made, with bits of the clock against a process of the same
// number that died before.
std::string newRun() {
    static int runs = 0;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char text[32];
    std::snprintf(text, sizeof text, "%lx%02x%04x", processId(), ++runs & 0xff,
                  static_cast<unsigned>(ticks ^ (ticks >> 16)) & 0xffff);
    return text;
}

} // namespace

std::string folderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos) return path.substr(0, separator + 1);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

int removeDeadRunsFiles(const std::string& folder, const std::string& ownRun) {
    const std::vector<std::string> names = filesIn(folder, kPrefix);
    std::set<std::string> runs;
    for (const std::string& name : names)
        if (const std::string run = runOf(name); !run.empty() && run != ownRun) runs.insert(run);
    int removed = 0;
    for (const std::string& run : runs) {
        const std::string mark = folder + markName(run);
        std::optional<FileLock> lock;
        try {
            lock = FileLock::tryTake(mark);
        } catch (const FileError&) {
            continue; // cleaning up is for another time
        }
        if (!lock) continue; // that run is alive
        const std::string ownPrefix = kPrefix + run + "-";
        for (const std::string& name : names)
            if (name.compare(0, ownPrefix.size(), ownPrefix) == 0 && endsWith(name, ".tmp") &&
                removeFile(folder + name))
                ++removed;
        lock->release();
        removeFile(mark);
    }
    return removed;
}

Staging::Staging() : run_(newRun()) {}

Staging::~Staging() {
    for (Mark& mark : marks_) {
        mark.lock.release();
        removeFile(mark.path);
    }
}

std::string Staging::temporaryFor(const std::string& finalPath) {
    const std::string folder = folderOf(finalPath);
    bool marked = false;
    for (const Mark& mark : marks_)
        marked = marked || mark.folder == folder;
    if (!marked) {
        const std::string path = folder + markName(run_);
        std::optional<FileLock> lock;
        try {
            lock = FileLock::tryTake(path);
        } catch (const FileError& e) {
            throw FileError(e.code(), finalPath, FileOperation::Create);
        }
        if (!lock) throw FileError(32, finalPath, FileOperation::Create); // a run of the same name holds it
        marks_.push_back({folder, path, std::move(*lock)});
        removeDeadRunsFiles(folder, run_);
    }
    std::string path = temporaryPathAhead(finalPath, 1);
    ++next_;
    return path;
}

std::string Staging::temporaryPathAhead(const std::string& finalPath, int ahead) const {
    return folderOf(finalPath) + kPrefix + run_ + "-" + std::to_string(next_ + ahead) + ".tmp";
}

StagedFiles::~StagedFiles() {
    for (const auto& [temporary, final] : files_)
        removeFile(temporary);
}

std::string StagedFiles::add(const std::string& finalPath) {
    checkReplaceable(finalPath);
    std::string temporary = staging_.temporaryFor(finalPath);
    files_.emplace_back(temporary, finalPath);
    return temporary;
}

void StagedFiles::retire(const std::string& path) {
    checkReplaceable(path);
    retired_.push_back(path);
}

namespace {

// A rename whose failure names `named`, the file whose name was to change.
void rename(const std::string& from, const std::string& to, const std::string& named) {
    try {
        replaceFile(from, to);
    } catch (const FileError& e) {
        if (e.path() == named) throw;
        throw FileError(e.code(), named, FileOperation::Rename);
    }
}

struct SetAside {
    std::string temporary;
    std::string final;
};

} // namespace

void StagedFiles::publish() {
    std::vector<SetAside> asides; // the earlier files, under temporary names
    std::size_t movedIn = 0;      // files that have their final names
    try {
        const auto setAside = [&](const std::string& final) {
            if (!isThere(final)) return;
            SetAside aside{staging_.temporaryFor(final), final};
            rename(final, aside.temporary, final);
            asides.push_back(std::move(aside));
        };
        // The last file's rename replaces its earlier one in one step: nothing to set aside for it.
        for (std::size_t i = 0; i + 1 < files_.size(); ++i)
            setAside(files_[i].second);
        for (const std::string& path : retired_)
            setAside(path);
        for (; movedIn < files_.size(); ++movedIn)
            rename(files_[movedIn].first, files_[movedIn].second, files_[movedIn].second);
    } catch (...) {
        // Back as it was: a new file leaves a name that had none, an earlier file takes its name again
        // (over the new one). The new files' temporary names go with the destructor.
        for (std::size_t i = movedIn; i-- > 0;) {
            const auto& [temporary, final] = files_[i];
            const bool hadOne = std::any_of(asides.begin(), asides.end(),
                                            [&](const SetAside& a) { return a.final == final; });
            if (hadOne) continue;
            try {
                replaceFile(final, temporary);
            } catch (const FileError&) {
                removeFile(final);
            }
        }
        for (auto a = asides.rbegin(); a != asides.rend(); ++a) {
            try {
                replaceFile(a->temporary, a->final);
            } catch (const FileError&) {
            }
        }
        throw;
    }
    files_.clear();
    retired_.clear();
    // What stays of them (a program holds one) goes with the temporary files of a later run's sweep.
    for (const SetAside& aside : asides)
        removeFile(aside.temporary);
}

} // namespace platform
