#pragma once
// The export run without a window: a request for one entry, the rows written, and the moment the first
// value line reached the file.
#include "export/ExportRun.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace bench {

// Entries of a project into a folder, with no split, as the window asks for them.
inline exporting::ExportRequest headlessRequest(std::string project, std::vector<std::string> entries,
                                                std::string folder, const exporting::TimeWindow& window) {
    return {.project = std::move(project),
            .entries = std::move(entries),
            .exportPath = std::move(folder),
            .window = window,
            .splitFiles = false};
}

struct HeadlessView : exporting::ExportProgress {
    std::int64_t rows = 0;
    void entryStarted(int, int) override {}
    void rowsStarted() override {}
    void rowsWritten(std::int64_t n, int) override { rows = n; }
    void processMessages() override {}
};

// Watches an export folder from another thread, from its construction: when did a file in it first hold
// anything? A file is written under a temporary name, created at its entry's first row and first
// written when its buffer is full, so that is the moment the first value lines reached the disk.
class FirstLineWatch {
  public:
    explicit FirstLineWatch(std::filesystem::path folder)
        : folder_(std::move(folder)), begin_(std::chrono::steady_clock::now()), thread_([this] { watch(); }) {
    }
    ~FirstLineWatch() { stop(); }

    // Seconds from the construction to the first bytes in a file; -1 when none came.
    double seconds() {
        stop();
        return seconds_;
    }

  private:
    void watch() {
        while (!done_) {
            std::error_code error;
            for (const auto& e : std::filesystem::directory_iterator(folder_, error))
                if (e.is_regular_file(error) && e.file_size(error) > 0 && !error) {
                    seconds_ =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
                    return;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
    }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::filesystem::path folder_;
    std::chrono::steady_clock::time_point begin_;
    std::atomic<bool> done_{false};
    double seconds_ = -1;
    std::thread thread_;
};

} // namespace bench
