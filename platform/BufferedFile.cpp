/*
 * Written bytes gather in buffer_ until a write would overflow it. flush() then hands them to the
 * OutFile and counts them in notOnDisk_, forcing them to the disk once toDiskEvery_ is reached.
 * create() starts a file and clears closed_; close() and closeToDisk() end it and set closed_.
 * abandon() deletes a file whose end was not reached.
 */
#include "platform/BufferedFile.h"

#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>
#include <utility>

namespace platform {

BufferedFile::BufferedFile(std::size_t capacity)
    : capacity_(capacity > 0 ? capacity : 1), buffer_(new char[capacity_]) {}

BufferedFile::~BufferedFile() {
    if (!file_.isOpen()) return;
    try {
        flush();
    } catch (...) {
        // A destructor reports nothing; the file is closed below as it stands.
    }
}

void BufferedFile::create(const std::string& path) {
    close();
    // The counts start again for the new file, after close() has flushed the previous one; if that
    // close throws, path_ and the open file stay as they were.
    used_ = 0;
    notOnDisk_ = 0;
    path_ = path;
    file_ = OutFile::create(path);
    closed_ = false;
}

void BufferedFile::write(std::string_view text) {
    if (text.size() > capacity_ - used_) flush();
    // Text larger than the whole buffer goes straight to the file after what was buffered, and is
    // counted so that the next flush weighs it against toDiskEvery_.
    if (text.size() > capacity_) {
        file_.write(text);
        notOnDisk_ += text.size();
        return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

void BufferedFile::flush() {
    if (!file_.isOpen()) throw std::logic_error("BufferedFile: no file is open");
    const std::size_t size = std::exchange(used_, 0);
    if (size > 0) file_.write(buffer_.get(), size);
    notOnDisk_ += size;
    if (toDiskEvery_ > 0 && notOnDisk_ >= toDiskEvery_) {
        notOnDisk_ = 0;
        file_.flushToDisk();
    }
}

void BufferedFile::close() {
    if (!file_.isOpen()) return;
    flush();
    file_.close();
    closed_ = true;
}

void BufferedFile::closeToDisk(const std::function<void()>& meanwhile) {
    if (!file_.isOpen()) return;
    flush();
    if (meanwhile) {
        std::future<void> onDisk = std::async(std::launch::async, [this] { file_.flushToDisk(); });
        while (onDisk.wait_for(std::chrono::milliseconds{10}) != std::future_status::ready)
            meanwhile();
        // get() rethrows here any error from the worker thread's flushToDisk, before the file is
        // closed.
        onDisk.get();
    } else {
        file_.flushToDisk();
    }
    file_.close();
    closed_ = true;
}

void BufferedFile::abandon() {
    if (closed_) return;
    used_ = 0;
    try {
        file_.close();
    } catch (const FileError&) {
    }
    // Windows deletes no open file: the close above comes first.
    removeFile(path_);
    closed_ = true;
}

} // namespace platform
