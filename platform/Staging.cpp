#include "platform/Staging.h"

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
            throw FileError(e.code(), finalPath);
        }
        if (!lock) throw FileError(32, finalPath); // a run of the same name holds it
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

void StagedFiles::publish() {
    while (!files_.empty()) {
        const auto& [temporary, final] = files_.front();
        replaceFile(temporary, final);
        files_.erase(files_.begin());
    }
}

} // namespace platform
